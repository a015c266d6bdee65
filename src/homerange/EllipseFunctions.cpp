/*
 * Draws confidence ellipses round the visible points of a point layer. The points give a centre, a
 * covariance matrix and its eigenvalues; level and method give a scale factor c, and the semi-axes
 * are the square roots of eigenvalue times c. RunEllipseLayer computes the point statistics once
 * and makes a new layer per level, while EllipseForLevel draws one level into a layer its caller
 * supplies. Both name the layer and add its fields first, then build the polygon, fill the
 * geometry fields and report.
 */
#include "homerange/EllipseFunctions.h"

#include <cmath>
#include <memory>
#include <numbers>

#include "data/TextFileParser.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/Exception.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/GISShapeParts.h"
#include "model/LayerProjection.h"
#include "model/ProgramValues.h"
#include "model/ShapeFlash.h"
#include "spatialstats/Distributions.h"

const std::array<const char*, 3> EllipseMethodCaptions = {"Chi-Squared", "Adjusted Chi-Squared", "F Distribution"};

namespace {

constexpr int EllipseStep = 4;     // degrees between outline points
constexpr int EllipsePoints = 90;  // 89 distinct points and the closing one
const char* const GeometryFields[] = {"X_Min", "Y_Min", "X_Max", "Y_Max", "Area", "Perimeter", "Vertex_Num"};

int VisibleShapeCount(TKVRShapeList* layer) {
    int n = 0;
    for (int i = 0, count = layer->ShapeCount(); i < count; ++i)
        if (layer->ShapeAt(i)) ++n;
    return n;
}

// The level text as a whole number; text that is none raises.
int LevelOf(const QString& text) {
    // Without the ok flag, text such as "95.5" would silently become level 0; raising lets the
    // caller log that level as failed.
    bool ok = false;
    const int level = text.trimmed().toInt(&ok);
    if (!ok) throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return level;
}

// sqrt(sxx syy - sxy^2), or a code when there is no area or it cannot be formed.
int RootDeterminant(const TMatrix2x2& s, long double& root) {
    // The matrix is stored row by row as sxx, sxy, syx, syy. For 4, 1, 1, 2 the determinant is 7
    // and the root 2.646.
    const long double det = s[0] * s[3] - s[1] * s[2];
    // A NaN fails the comparison with zero and so yields the float error, while a negative
    // determinant counts as no area.
    if (!std::isfinite(static_cast<double>(det)) || det < 0.0L) return det < 0.0L ? ellipseNoArea : ellipseFloatError;
    root = std::sqrt(det);
    return root == 0.0L ? ellipseNoArea : ellipseOk;
}

} // namespace

// Three points give a divisor of 2 for plain chi-squared and 1 for the other methods, so with
// fewer than three the latter would reach zero.
int EllipseDivisor(int Method, int n) { return Method == emChiSquared ? n - 1 : n - 2; }

// Both chi-squared methods share one critical value and differ only through EllipseDivisor. The F
// factor needs n above 2: with n = 12 it is 2 * 11 / 10 = 2.2 times the critical F for 2 and 10
// degrees of freedom. An unknown method gives 0, which the area check then turns into
// ellipseNoArea.
double EllipseScaleFactor(int Level, int Method, int n) {
    switch (Method) {
    case emChiSquared:
    case emAdjustedChiSquared:
        return ChiSquare2Critical(Level);
    case emFDistribution:
        return 2.0 * (n - 1) / (n - 2) * FCriticalTable(2, n - 2, Level);
    default:
        return 0.0;
    }
}

// The root equals the square root of the product of the eigenvalues, so pi * c * root is pi times
// both semi-axes. Covariance 4, 0, 0, 1 with c = 6 gives pi * 6 * 2 = 37.7. Unlike EllipseArea,
// this works in squared coordinate units, without ProgramAreaDivisor.
int EllipseAreaCheck(const TEigenValues& Eigen, const TMatrix2x2& Covariance, double c) {
    long double root = 0.0L;
    const int code = RootDeterminant(Covariance, root);
    if (code != ellipseOk) return code;
    const long double area = std::numbers::pi_v<long double> * c * root;
    if (!std::isfinite(static_cast<double>(area))) return ellipseFloatError;
    if (area == 0.0L || Eigen.Lambda2 < 0.0L) return ellipseNoArea;
    return ellipseOk;
}

// EigenOut is filled even when a code other than ellipseOk comes back. AreaOut is 0 on failure,
// except for ellipseTooLarge, where it keeps the area found. MaxArea must be in the units left
// after dividing by ProgramAreaDivisor.
int EllipseArea(double& AreaOut, double MaxArea, double c, const TMatrix2x2& Covariance, TEigenValues& EigenOut,
                bool CheckMax) {
    EigenOut = Eigen2x2(Covariance);
    long double root = 0.0L;
    AreaOut = 0.0;
    const int code = RootDeterminant(Covariance, root);
    if (code != ellipseOk) return code;
    if (ProgramAreaDivisor == 0.0) return ellipseFloatError;
    const long double area = std::numbers::pi_v<long double> * c * root / ProgramAreaDivisor;
    if (!std::isfinite(static_cast<double>(area))) return ellipseFloatError;
    AreaOut = static_cast<double>(area);
    if (CheckMax && AreaOut > MaxArea) return ellipseTooLarge;
    if (AreaOut == 0.0) return ellipseNoArea;
    return ellipseOk;
}

// Angle of the long axis from the x axis in radians, between -pi/2 and pi/2. Equal variances with
// positive sxy give half of 90 degrees, so 45; zero sxy with syy above sxx gives half of 180, so
// 90.
double EllipseOrientation(const TMatrix2x2& Covariance) {
    const double sxx = double(Covariance[0]), sxy = double(Covariance[1]), syy = double(Covariance[3]);
    return 0.5 * std::atan2(2.0 * sxy, sxx - syy);  // atan2(0, 0) is 0: a circle
}

void EllipsePolygon(TDoublePointArray& Points, const TMatrix2x2& Covariance, const TEigenValues& Eigen, double c,
                    int StepDegrees, double CentreX, double CentreY) {
    // Also keeps the division below from meeting a zero step.
    if (StepDegrees <= 0) StepDegrees = EllipseStep;
    const int m = 360 / StepDegrees;
    const double a = std::sqrt(double(Eigen.Lambda1) * c);
    // Rounding can leave the smaller eigenvalue of nearly collinear points just below zero, and
    // its square root would be NaN.
    const double b = std::sqrt(std::max(0.0, double(Eigen.Lambda2)) * c);
    const double theta = EllipseOrientation(Covariance);
    const double ct = std::cos(theta), st = std::sin(theta);
    Points.SetCount(0);
    // With a step of 4, m is 90 and k runs from 0 to 88, giving 89 points; the copy of the first
    // one closes the ring at 90, matching EllipsePoints.
    for (int k = 0; k <= m - 2; ++k) {
        const double t = k * StepDegrees * std::numbers::pi / 180.0;
        // The short axis points along (st, -ct), a quarter turn clockwise from the long one, so
        // the ring runs clockwise where y grows upwards. Swapping the signs of the b terms would
        // reverse it.
        Points.Add(CentreX + a * std::cos(t) * ct + b * std::sin(t) * st,
                   CentreY + a * std::cos(t) * st - b * std::sin(t) * ct);
    }
    // Below m = 2 the loop adds nothing, so there is no first point to repeat.
    if (m >= 2) Points.Add(Points[0]);
}

// Returns the number of points used, because the F scale factor needs the same n as the covariance
// divisor.
int TConfidenceEllipse::EllipseStatistics(TKVRShapeList* Layer, TDoublePoint& Centre, TMatrix2x2& Covariance,
                                          TEigenValues& Eigen) const {
    TDoublePointArray points;
    Layer->GetVisiblePoints(points);
    const int n = points.Count();
    PointCovariance(points, Covariance, EllipseDivisor(Settings.Method, n), Centre);
    Eigen = Eigen2x2(Covariance);
    return n;
}

void TConfidenceEllipse::PrepareEllipseLayer(const QString& SourceName, const QString& LevelText,
                                             TKVRShapeList* Layer) {
    Layer->FileType = sftOther;
    Layer->ShapeType = stPolygon;
    QString base = SourceName;
    const int slash = int(std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\'))));
    const int dot = int(base.lastIndexOf(QLatin1Char('.')));
    // Only a dot after the last path separator starts an extension: "gis.v2/deer" stays whole,
    // while "gis/deer.shp" at level 95 becomes "gis/deer 95% Confidence Ellipse".
    if (dot > slash) base.truncate(dot);
    Layer->Name = base + QLatin1Char(' ') + LevelText + QStringLiteral("% Confidence Ellipse");
    Layer->FileName = Layer->Name;
    for (const char* name : GeometryFields) {
        // A target layer passed to EllipseForLevel may already have these fields, and they must
        // not be added twice.
        if (Layer->Table()->FieldByName(QString::fromLatin1(name))) continue;
        TKVRDataField* field = Layer->Table()->NewField();
        field->SetName(QString::fromLatin1(name));
        field->SetFieldType(ftFloat);
    }
}

bool TConfidenceEllipse::BuildEllipse(TKVRShapeList* Layer, const TDoublePoint& Centre, double c,
                                      const TMatrix2x2& Covariance, const TEigenValues& Eigen) {
    // Checked before anything is added, so a level without area leaves no shape behind.
    if (EllipseAreaCheck(Eigen, Covariance, c) != ellipseOk) return false;
    TDoublePointArray outline(EllipsePoints);
    EllipsePolygon(outline, Covariance, Eigen, c, EllipseStep, Centre.X, Centre.Y);
    auto part = std::make_unique<TKVRShapePointArray>();
    for (int i = 0; i < outline.Count(); ++i) part->AddXY(outline[i].X, outline[i].Y);
    // The layer is passed to the constructor, and both callers then address the polygon as the
    // layer's last shape, ShapeCount() - 1.
    auto* polygon = new TKVRPolygonShape(Layer);
    polygon->AddPart(std::move(part));
    Layer->SetExtent(polygon->ShapeExtent());
    return true;
}

QStringList TConfidenceEllipse::EllipseLevels() const {
    QStringList levels;
    TextFileFunctions::SplitDelimited(Settings.Levels, levels);
    QStringList result;
    for (const QString& level : levels)
        if (!level.trimmed().isEmpty()) result << level.trimmed();
    return result;
}

// The index counts non-blank entries only. A bad index or text that is no whole number gives 0,
// whereas LevelOf raises for such text.
int TConfidenceEllipse::EllipseLevel(int i) const {
    const QStringList levels = EllipseLevels();
    if (i < 0 || i >= levels.size()) return 0;
    bool ok = false;
    const int level = levels[i].toInt(&ok);
    return ok ? level : 0;
}

std::vector<TReportLine> TConfidenceEllipse::ReportEllipse(TKVRShapeList* Layer) const {
    TMCPSettings report;
    report.Areas = Settings.Areas;
    report.Perimeters = Settings.Perimeters;
    report.Vertices = Settings.Vertices;
    report.Delimiter = Settings.Delimiter;
    return TMinimumConvexPolygon::ReportPolygons(Layer, report);
}

// False means the source layer could not be used at all. Once its statistics are formed the result
// is true, even if every level failed, so m_made tells which ellipses were placed.
bool TConfidenceEllipse::RunEllipseLayer(TKVRShapeList* Layer) {
    m_made.clear();
    if (!Layer || Layer->ShapeType != stPoint) return false;
    if (VisibleShapeCount(Layer) < 3) {
        ReportError(QString::fromLatin1(STooFewDataPoints), TMessageKind::mkInformation);
        return false;
    }
    TDoublePoint centre;
    TMatrix2x2 covariance{};
    TEigenValues eigen;
    int n = 0;
    // Centre, covariance and eigenvalues do not depend on the level, so one computation serves all
    // levels.
    try {
        n = EllipseStatistics(Layer, centre, covariance, eigen);
    } catch (const std::exception& e) {
        Log(QStringLiteral("%1 Ellipse failed with error: %2").arg(Layer->Name, QString::fromUtf8(e.what())));
        return false;
    }
    for (const QString& levelText : EllipseLevels()) {
        auto layer = std::make_unique<TKVRShapeList>();
        TakeProjectionFrom(*layer, *Layer);
        // Caught per level, so one unreadable or failing level is logged and the remaining ones
        // still run.
        try {
            PrepareEllipseLayer(Layer->Name, levelText, layer.get());
            const double c = EllipseScaleFactor(LevelOf(levelText), Settings.Method, n);
            if (!BuildEllipse(layer.get(), centre, c, covariance, eigen)) {
                Log(Layer->Name + QStringLiteral(" ellipse ") + levelText + QStringLiteral("% failed.  No ellipse area"));
                continue;
            }
            UpdateGeometryFields(layer->ShapeCount() - 1, layer.get());
            TKVRShapeList* placed = nullptr;
            // The PlaceLayer callback takes precedence over the map canvas hook. Either way the
            // layer is released first, so m_made holds plain pointers that do not own it.
            if (PlaceLayer) {
                placed = layer.release();
                PlaceLayer(Layer, placed);
            } else if (Layer->MapCanvas && MapCanvasHooks().AddLayer) {
                placed = layer.release();
                MapCanvasHooks().AddLayer(Layer->MapCanvas, placed);
            } else {
                // The unique_ptr still owns the layer here and deletes it.
                continue;  // no map to put it on
            }
            m_made.push_back(placed);
            if (Settings.AnyOutput() && OnReport) OnReport(ReportEllipse(placed));
        } catch (const std::exception& e) {
            Log(Layer->Name + QStringLiteral(" Ellipse ") + levelText + QStringLiteral("% failed with error: ") +
                QString::fromUtf8(e.what()));
        }
    }
    return true;
}

// Target stays with the caller, and too few points are logged here instead of shown as a message.
// Target is renamed and given its fields before the area check, so a false result can leave it
// changed but without a new ellipse.
bool TConfidenceEllipse::EllipseForLevel(int Level, TKVRShapeList* Source, TKVRShapeList* Target) {
    if (!Source || !Target || Source->ShapeType != stPoint) return false;
    const QString levelText = QString::number(Level);
    if (Level < 10) {
        Log(QStringLiteral("Error.  Confidence value of %1 is too small.  Confidence interval must be 10 or greater.")
                .arg(Level));
        return false;
    }
    if (VisibleShapeCount(Source) < 3) {
        Log(QStringLiteral("You have too few data points for %1 ellipse %2%").arg(Source->Name, levelText));
        return false;
    }
    try {
        TDoublePoint centre;
        TMatrix2x2 covariance{};
        TEigenValues eigen;
        const int n = EllipseStatistics(Source, centre, covariance, eigen);
        PrepareEllipseLayer(Source->Name, levelText, Target);
        const double c = EllipseScaleFactor(Level, Settings.Method, n);
        if (!BuildEllipse(Target, centre, c, covariance, eigen)) {
            Log(Source->Name + QStringLiteral(" ellipse ") + levelText + QStringLiteral("% failed.  No ellipse area"));
            return false;
        }
        UpdateGeometryFields(Target->ShapeCount() - 1, Target);
        if (Settings.AnyOutput() && OnReport) OnReport(ReportEllipse(Target));
        return true;
    } catch (const std::exception& e) {
        Log(Source->Name + QStringLiteral(" Ellipse ") + levelText + QStringLiteral("% failed with error: ") +
            QString::fromUtf8(e.what()));
        return false;
    }
}
