#pragma once
// Confidence (frequency) ellipses: the ellipse about the mean centre whose
// axes follow the eigenvectors of the points' covariance matrix, scaled to
// cover a percentage of a bivariate normal cloud, as polygon layers.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "homerange/MCP.h"
#include "model/DynamicArrayUnit.h"
#include "spatialstats/StatisticalFunctions.h"

class TKVRShapeList;

// "Probabilty Function" (as stored): its items and their order.
enum TEllipseMethod : int { emChiSquared = 0, emAdjustedChiSquared = 1, emFDistribution = 2 };
extern const std::array<const char*, 3> EllipseMethodCaptions;

// Result codes of the area computations.
inline constexpr int ellipseOk = 0;
inline constexpr int ellipseFloatError = 6;
inline constexpr int ellipseTooLarge = 7;
inline constexpr int ellipseNoArea = 8;

struct TEllipseSettings {
    QString Levels = QStringLiteral("95, 75, 50");  // "Confidence Interval"
    int Method = emChiSquared;                       // "Probabilty Function"
    bool Combine = false;
    bool Areas = false;
    bool Perimeters = false;
    bool Vertices = false;
    int Delimiter = -1;
    bool AnyOutput() const { return Areas || Perimeters || Vertices; }
};

// Scale factor c: the 2-df chi-square critical value of the level (methods 0
// and 1), 2(n - 1)/(n - 2) F(2, n - 2) (method 2), 0 for any other method.
double EllipseScaleFactor(int Level, int Method, int n);
// Divisor of the covariance: n - 1 for method 0, n - 2 otherwise.
int EllipseDivisor(int Method, int n);
// Area pi c sqrt(det S) divided by the program's area divisor; EigenOut gets
// the eigen record. Codes: 7 above MaxArea (with CheckMax), 8 no area,
// 6 a floating-point failure, else 0.
int EllipseArea(double& AreaOut, double MaxArea, double c, const TMatrix2x2& Covariance, TEigenValues& EigenOut,
                bool CheckMax);
// The same area without the divisor: 8, 6 or 0.
int EllipseAreaCheck(const TEigenValues& Eigen, const TMatrix2x2& Covariance, double c);
// Direction of the major axis from the x axis: half of atan2(2 sxy, sxx - syy)
// (0 for a circular scatter).
double EllipseOrientation(const TMatrix2x2& Covariance);
// Outline of 360 div StepDegrees points (the last repeats the first) about the centre.
void EllipsePolygon(TDoublePointArray& Points, const TMatrix2x2& Covariance, const TEigenValues& Eigen, double c,
                    int StepDegrees, double CentreX, double CentreY);

// The computations behind the confidence-ellipse dialog, which fills the settings.
class TConfidenceEllipse {
public:
    TEllipseSettings Settings;
    std::function<void(const QString& Line)> OnLog;
    // Puts a finished layer on the map right after Source and its child layers;
    // the map owns it then. Unset: the canvas hooks of Source's canvas.
    std::function<void(TKVRShapeList* Source, TKVRShapeList* Layer)> PlaceLayer;
    // Receives the report of each layer made, when an output is chosen.
    std::function<void(const std::vector<TReportLine>& Lines)> OnReport;

    int EllipseStatistics(TKVRShapeList* Layer, TDoublePoint& Centre, TMatrix2x2& Covariance, TEigenValues& Eigen) const;
    static void PrepareEllipseLayer(const QString& SourceName, const QString& LevelText, TKVRShapeList* Layer);
    static bool BuildEllipse(TKVRShapeList* Layer, const TDoublePoint& Centre, double c, const TMatrix2x2& Covariance,
                             const TEigenValues& Eigen);
    // One layer per level put on the map; false for no point layer or too few points.
    bool RunEllipseLayer(TKVRShapeList* Layer);
    // The ellipse of one level into Target (named and given fields, not put on a map).
    bool EllipseForLevel(int Level, TKVRShapeList* Source, TKVRShapeList* Target);
    QStringList EllipseLevels() const;
    int EllipseLevel(int i) const;
    std::vector<TReportLine> ReportEllipse(TKVRShapeList* Layer) const;
    // Layers made by the last RunEllipseLayer, in level order.
    const std::vector<TKVRShapeList*>& Made() const { return m_made; }

private:
    void Log(const QString& line) const {
        if (OnLog) OnLog(line);
    }
    std::vector<TKVRShapeList*> m_made;
};
