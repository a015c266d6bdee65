#pragma once
// Sample-size area curves: the home-range area of the first m, m + inc, ...
// locations of a layer (and of all of them last), estimated by one method,
// to show whether an animal has been located often enough for its estimate
// to settle.
#include <QString>

#include <functional>
#include <vector>

#include "homerange/EllipseFunctions.h"
#include "homerange/MCP.h"
#include "model/DynamicArrayUnit.h"
#include "model/Progress.h"

class TKVRShapeList;

// The "Area Estimation Method:" list, in its order.
enum TAreaCurveMethod : int {
    acMinimumConvexPolygon = 0,
    acFrequencyEllipse,
    acHarmonicMean,
    acFixedKernel,
    acAdaptiveKernel,
};
QStringList AreaCurveMethodNames();

struct TAreaCurveSettings {
    int MinSampleSize = 5;   // "Minimum Sample Size:", from 3
    int DataIncrement = 1;   // "Data Increment:", from 1
    int DataPercent = 100;   // "Data Percent:", 5 to 100
    int Method = acMinimumConvexPolygon;
};

// What a change of method does to the settings: the grid methods cap the
// percentage at 95 (100 less the significance level) and raise the minimum
// sample to 30; the ellipse caps the percentage at 95 too.
void ApplyMethodChangeRule(TAreaCurveSettings& Settings);

// Sample sizes for n locations: m, m + inc, ... below n, then n. Empty when
// n < m.
std::vector<int> AreaCurveSampleSizes(int n, int m, int inc);

// " MCP " (with the centroid caption below 100 %), " CE", " HM", " FK", " AK".
QString AreaCurveMethodText(const TAreaCurveSettings& Settings, const TMCPSettings& MCP);

struct TAreaCurvePoint {
    int SampleSize = 0;
    double Area = 0.0;
};

class TSampleSizeAreaCurves {
public:
    TAreaCurveSettings Settings;
    TMCPSettings MCP;          // copy of the MCP dialog's settings
    TEllipseSettings Ellipse;  // copy of the ellipse dialog's settings
    TKVRShapeList* Grid = nullptr;  // value grid of the grid methods (not owned)
    TProgressEvent OnProgress;
    void* Sender = nullptr;
    // Area of a kernel estimate of a sample at a level (the dialog supplies it
    // when the kernel estimator is at hand); false when it failed.
    using TKernelArea = std::function<bool(bool Adaptive, const TDoublePointArray& Sample, TKVRShapeList* Source,
                                           TKVRShapeList* Grid, int Level, double& Area)>;
    TKernelArea KernelArea;

    // The area of one sample, divided by the program's area divisor. False
    // when the step failed (it is skipped); EndCurve set when the curve of
    // the layer ends here (a harmonic mean of no area).
    bool SampleArea(const TDoublePointArray& Sample, TKVRShapeList* Source, double& Area, bool& EndCurve);
    // The curve of a layer's visible points; empty when it has fewer than the
    // minimum sample.
    std::vector<TAreaCurvePoint> Curve(TKVRShapeList* Layer);
};
