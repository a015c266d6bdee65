#pragma once
// Landscape metrics: one small class per metric, each computing one number for
// a polygon layer (a patch, a class of patches or the whole map) measured
// against the layer that plays the landscape. Class patches of the landscape
// are its child layers (strata). Areas are in the program's area units (the
// layer's divisor applied), perimeters in map units.
#include <QString>

#include <vector>

class TKVRShapeList;
class TKVRPolygonShape;

class TKVRShapeMetric {
public:
    TKVRShapeMetric();
    virtual ~TKVRShapeMetric() = default;
    TKVRShapeMetric(const TKVRShapeMetric&) = delete;
    TKVRShapeMetric& operator=(const TKVRShapeMetric&) = delete;

    QString Caption;
    bool Selected = false;
    TKVRShapeList* Landscape = nullptr;
    TKVRShapeList* Layer = nullptr;

    // The metric's value for Layer against Landscape; non-finite where the
    // metric is undefined (an empty layer, a zero divisor).
    virtual long double Value();
    long double Evaluate(TKVRShapeList* ALayer, TKVRShapeList* ALandscape);

protected:
    // Shared quantities.
    static long double CountOf(TKVRShapeList* layer);
    static long double AreaOf(TKVRShapeList* layer);
    static long double PerimeterOf(TKVRShapeList* layer);
    // The polygons of the layer's active view that exist.
    static std::vector<TKVRPolygonShape*> Patches(TKVRShapeList* layer);
    static std::vector<double> PatchAreas(TKVRShapeList* layer);
    static std::vector<double> PatchPerimeters(TKVRShapeList* layer);
    static long double MeanOf(const std::vector<double>& v, long double n);
    // sqrt(sum (v - m)^2 / n): the population standard deviation.
    static long double StdDevOf(const std::vector<double>& v, long double m, long double n);
    static long double MedianOf(const std::vector<double>& v);
    static long double RangeOf(const std::vector<double>& v);
    static long double MaxOf(const std::vector<double>& v);
    // Shares of the landscape's class strata with area above 0.
    static std::vector<long double> ClassShares(TKVRShapeList* landscape);
};

// The metric classes (captions as the program has always shown them).
#define OSTREL_METRIC(Name, Parent)                                                                                  \
    class Name : public Parent {                                                                                     \
    public:                                                                                                          \
        Name();                                                                                                      \
        long double Value() override;                                                                                \
    };

OSTREL_METRIC(TKVRShapeCount, TKVRShapeMetric)
OSTREL_METRIC(TKVRShapeDensity, TKVRShapeCount)
OSTREL_METRIC(TKVRShapeArea, TKVRShapeCount)
OSTREL_METRIC(TKVRShapeMaxArea, TKVRShapeArea)
OSTREL_METRIC(TKVRShapeAreaMean, TKVRShapeArea)
OSTREL_METRIC(TKVRShapeAreaDensity, TKVRShapeArea)
OSTREL_METRIC(TKVRShapeAreaWeightedMean, TKVRShapeAreaMean)
OSTREL_METRIC(TKVRShapeAreaMedian, TKVRShapeArea)
OSTREL_METRIC(TKVRShapeAreaRange, TKVRShapeArea)
OSTREL_METRIC(TKVRShapeAreaStdDev, TKVRShapeAreaMean)
OSTREL_METRIC(TKVRShapeAreaCoffVar, TKVRShapeAreaStdDev)
OSTREL_METRIC(TKVRShapePerimeter, TKVRShapeArea)
OSTREL_METRIC(TKVRShapePerimeterSum, TKVRShapePerimeter)
OSTREL_METRIC(TKVRShapePerimeterMaxValue, TKVRShapePerimeterSum)
OSTREL_METRIC(TKVRShapePerimeterMean, TKVRShapePerimeterSum)
OSTREL_METRIC(TKVRShapePerimeterWeightedMean, TKVRShapePerimeterMean)
OSTREL_METRIC(TKVRShapePerimeterMedian, TKVRShapePerimeterSum)
OSTREL_METRIC(TKVRShapePerimeterRange, TKVRShapePerimeterSum)
OSTREL_METRIC(TKVRShapePerimeterStdDev, TKVRShapePerimeterMean)
OSTREL_METRIC(TKVRShapePerimeterCoffVar, TKVRShapePerimeterStdDev)
OSTREL_METRIC(TKVRShapeTotalEdge, TKVRShapePerimeterSum)
OSTREL_METRIC(TKVRShapeEdgeDensity, TKVRShapeTotalEdge)
OSTREL_METRIC(TKVRShapePerimAreaRatio, TKVRShapePerimeter)
OSTREL_METRIC(TKVRShapeFractalDimension, TKVRShapePerimAreaRatio)
OSTREL_METRIC(TKVRRadiusOfGyration, TKVRShapeMetric)
OSTREL_METRIC(TKVRShapeCircumscribingCircle, TKVRShapeArea)
OSTREL_METRIC(TKVRShapeRelatedCircumscribingCircle, TKVRShapeCircumscribingCircle)
OSTREL_METRIC(TKVRShapePercentOfLandscape, TKVRShapeArea)
OSTREL_METRIC(TKVRShapeProportion, TKVRShapeMetric)
OSTREL_METRIC(TKVRShapePatchRichness, TKVRShapeProportion)
OSTREL_METRIC(TKVRShapePatchRichnessDensity, TKVRShapePatchRichness)
OSTREL_METRIC(TKVRShapeShannonDiversityIndex, TKVRShapePatchRichness)
OSTREL_METRIC(TKVRShapeSimpsonDiversityIndex, TKVRShapePatchRichness)
OSTREL_METRIC(TKVRShapeModifiedSimpsonDiversityIndex, TKVRShapeSimpsonDiversityIndex)
OSTREL_METRIC(TKVRShapeShannonEvennessIndex, TKVRShapeShannonDiversityIndex)
OSTREL_METRIC(TKVRShapeSimpsonEvennessIndex, TKVRShapeSimpsonDiversityIndex)
OSTREL_METRIC(TKVRShapeModifedSimpsonEvennessIndex, TKVRShapeSimpsonDiversityIndex)

#undef OSTREL_METRIC

// The report text of a metric value: "n/a" when not finite; a whole number
// with up to 18 significant digits; below 0.0001 in magnitude in scientific
// form with 5 significant digits ("5.0000E-5"); otherwise 4 decimals.
QString MetricValueText(long double v);
