/*
 * Turns the point shapes of a layer, taken in shape order, into a path of steps, a tab-separated
 * step table, a report with statistical tests and a line layer. AnalysePath drives it: it gathers
 * points and times in parallel lists, has AnalysePathSteps measure the steps, then passes the
 * result to the report blocks and CreateVectorLayer. Step i runs from point i to point i + 1
 * throughout, so points, times and steps must stem from the same list. Rayleigh's and Rao's tests
 * work on bearings between visible points, while the runs tests read the series that
 * AnalysePathSteps leaves in the path and so must follow it.
 */
#include "homerange/MovementPaths.h"

#include <cmath>
#include <numbers>

#include "model/DataFields.h"
#include "model/Exception.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/GISShapeParts.h"
#include "model/LayerProjection.h"
#include "model/ProgramValues.h"
#include "model/TableValues.h"
#include "spatialstats/Distributions.h"
#include "spatialstats/StatisticalFunctions.h"

QString FixedReportNumber(double value, int digits) { return FormatFloat(value, 15, digits); }

// A null layer gives false before its table is touched. AnalysePath uses value only on true and
// otherwise stores an empty time, which later ends the velocities.
bool ReadTimeValue(TKVRShapeList* layer, const QString& variable, TKVRDataRecord* record, double& value) {
    return layer && TableValues::TryRecordFloat(*layer->Table(), variable, record, value);
}

namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;

QString Number(double x) { return FormatReportNumber(x); }

const QString SRejectUse = QStringLiteral("Reject Ho.  There is a significant difference in observed use to expected use.");
const QString SFailUse = QStringLiteral("Failed to reject Ho.  There is no significant difference in observed use to expected use.");
const QString SHypothesis = QStringLiteral("Null Hypothsis (Ho) : Change in direction is random.");

// Indent goes back to 0 first because the previous block leaves the report at 10. The title then
// stands at the margin, and the lines the caller adds afterwards stay indented beneath it.
void BlockHead(TAnalysisReport& report, const QString& title, const QString& tabLabel, int extra,
               const QString& hypothesis) {
    report.Blank();
    report.Indent(0);
    report.Bold(title);
    report.Indent(10);
    report.Tab(tabLabel, extra);
    report.Line(hypothesis, rcGreen);
}

} // namespace

// ---------------------------------------------------------------------------
// Steps

void TMovingWindow::Add(double x) {
    // The value is added before the oldest is dropped. With a length of 3, adding 2, 4, 6, 8
    // leaves 4, 6, 8 and a mean of 6. As the length is at least 1, the newest value always stays.
    m_values.push_back(x);
    if (int(m_values.size()) > m_length) m_values.erase(m_values.begin());
}

// The sum is taken afresh on each call, so no rounding error builds up as values leave the window.
// An empty window gives 0 instead of a division by zero; callers that must tell the two apart ask
// Empty() first.
double TMovingWindow::Mean() const {
    if (m_values.empty()) return 0.0;
    long double s = 0.0L;
    for (double v : m_values) s += v;
    return double(s / m_values.size());
}

bool StepDirection(double dx, double dy, double& bearing, double& angle) {
    if (dx == 0.0 && dy == 0.0) return false;
    double a;
    if (dx != 0.0) a = std::atan2(dy, dx);
    else a = dy > 0.0 ? std::numbers::pi / 2.0 : -std::numbers::pi / 2.0;
    angle = a * kDegrees;
    // The angle runs anticlockwise from east and the bearing clockwise from north, so the bearing
    // is 90 minus the angle, plus 360 where that would be negative. For dx 1, dy -1 the angle is
    // -45 and the bearing 135; for dx -1, dy 1 they are 135 and 315.
    if (a < 0.0) bearing = std::fabs(angle - 90.0);
    else if (a <= std::numbers::pi / 2.0) bearing = 90.0 - angle;
    else bearing = 360.0 - angle + 90.0;
    if (bearing >= 360.0) bearing -= 360.0;
    return true;
}

// Takes the shorter way round through north; a positive result is a clockwise turn. From 350 to 10
// the difference of -340 becomes 20, and from 10 to 350 the difference of 340 becomes -20. Both
// bearings must lie in [0, 360), since one correction by 360 is all that is made.
double BearingChange(double bearing, double previous) {
    double c = bearing - previous;
    if (c > 180.0) c = -(360.0 - c);
    else if (c < -180.0) c += 360.0;
    return c;
}

// The order of the columns must match the order of the cell calls in AnalysePathSteps, or values
// land under the wrong heading.
QString TableHeader(const TMovementSettings& s) {
    QString h = QStringLiteral("Movement");
    if (s.Distances) h += QStringLiteral("\tDistance");
    if (s.Velocities) h += QStringLiteral("\tVelocity");
    if (s.DirectionChanges) h += QStringLiteral("\tBearing");
    if (s.Angles) h += QStringLiteral("\tAngle");
    if (s.AngularChange) h += QStringLiteral("\tBearing Change");
    return h;
}

// Makes one pass over the points, carrying the last real bearing and the three windows from step
// to step. Fewer than two points give no steps and a table with just the header.
TMovementPath AnalysePathSteps(const TDoublePointArray& points, const std::vector<std::optional<double>>& times,
                               const TMovementSettings& s) {
    TMovementPath path;
    path.Table << TableHeader(s);
    const int n = points.Count();
    const bool directions = s.NeedsDirections();
    bool velocities = s.Velocities;
    std::optional<double> previousBearing;
    TMovingWindow distanceWindow(s.MovingAverageWindow), speedWindow(s.MovingAverageWindow),
        changeWindow(s.MovingAverageWindow);
    for (int i = 0; i + 1 < n; ++i) {
        const TDoublePoint p = points.GetItem(i), q = points.GetItem(i + 1);
        TMovementStep step;
        step.Distance = std::hypot(p.X - q.X, p.Y - q.Y);
        path.TotalLength += step.Distance;
        if (velocities) {
            // The size check also covers an empty times list: the velocities then end at step 0.
            // Once ended they stay off, even if later points have times, and TimeMissingStep keeps
            // the zero-based index of that first failure.
            const bool have = int(times.size()) > i + 1 && times[std::size_t(i)] && times[std::size_t(i + 1)];
            if (!have) {
                velocities = false;
                path.TimeMissing = true;
                path.TimeMissingStep = i;
            } else {
                // The absolute difference keeps the velocity from going negative when times run
                // backwards. Two equal times give velocity 0, not an infinite value that would
                // spoil the moving mean.
                const double dt = std::fabs(*times[std::size_t(i + 1)] - *times[std::size_t(i)]);
                step.Velocity = dt == 0.0 ? 0.0 : step.Distance / dt;
            }
        }
        if (directions) {
            step.Dx = q.X - p.X;
            step.Dy = q.Y - p.Y;
            step.HasDirection = StepDirection(step.Dx, step.Dy, step.Bearing, step.Angle);
            if (step.HasDirection) {
                // The change is worked out before previousBearing is overwritten. A step of length
                // 0 leaves previousBearing alone, so bearings of 350, none and 10 give the third
                // step a change of 20.
                if (previousBearing) step.Change = BearingChange(step.Bearing, *previousBearing);
                previousBearing = step.Bearing;
                if (step.Change && s.RunsTest) path.ChangeSeries.Add(*step.Change);
            }
        }
        if (s.MovingAverages) {
            if (s.Distances) {
                distanceWindow.Add(step.Distance);
                step.MeanLength = distanceWindow.Mean();
            }
            // Tests the step's value as well as the setting, because the velocities may have ended
            // earlier; such steps get no MeanSpeed.
            if (s.Velocities && step.Velocity) {
                speedWindow.Add(*step.Velocity);
                step.MeanSpeed = speedWindow.Mean();
            }
            if (s.Angles) {
                if (step.Change) {
                    changeWindow.Add(*step.Change);
                    // Only full windows enter the series for the runs test, while MeanAngle also
                    // takes the partial ones. With a length of 3 and changes 10, 20, 30, 40 the
                    // series gets 20 and 30, but the steps show 10, 15, 20 and 30. A step without
                    // a change repeats the last mean.
                    if (changeWindow.Full()) path.MovingAverageSeries.Add(changeWindow.Mean());
                }
                if (!changeWindow.Empty()) step.MeanAngle = changeWindow.Mean();
            }
        }
        // The row: exactly the header's columns, empty where the step has no value.
        QStringList cells;
        // A step with no value in any chosen column gets no row, yet still counts in the
        // numbering. With bearings as the sole column and a second step of length 0, the rows are
        // numbered 1, 3 and so on.
        bool any = false;
        const auto cell = [&](bool shown, std::optional<double> v) {
            if (!shown) return;
            cells << (v ? Number(*v) : QString());
            any = any || v.has_value();
        };
        cell(s.Distances, step.Distance);
        cell(s.Velocities, step.Velocity);
        cell(s.DirectionChanges, step.HasDirection ? std::optional<double>(step.Bearing) : std::nullopt);
        cell(s.Angles, step.HasDirection ? std::optional<double>(step.Angle) : std::nullopt);
        cell(s.AngularChange, step.Change);
        if (any) path.Table << QString::number(i + 1) + QLatin1Char('\t') + cells.join(QLatin1Char('\t'));
        path.Steps.push_back(step);
    }
    return path;
}

// Bearing i is taken to belong to the step from point i to i + 1. Steps of length 0 are dropped
// because they point nowhere, and a made-up bearing would shift the circular statistics.
TDoubleArray DirectionalBearings(const TDoublePointArray& points) {
    TDoubleArray all;
    SuccessiveBearings(&points, &all);
    TDoubleArray kept;
    for (int i = 0; i < all.Count(); ++i) {
        const TDoublePoint p = points.GetItem(i), q = points.GetItem(i + 1);
        if (p.X != q.X || p.Y != q.Y) kept.Add(all.GetItem(i));
    }
    return kept;
}

// ---------------------------------------------------------------------------
// Report blocks

void RayleighBlock(TAnalysisReport& report, const TDoubleArray& bearings, double alpha) {
    BlockHead(report, QStringLiteral("Rayleigh\u00B4s Test"), QStringLiteral("Result Statistic (R)"), 3, SHypothesis);
    const int n = bearings.Count();
    report.Line(QStringLiteral("Angle Count (N)\t") + QString::number(n));
    try {
        const double r = double(MeanResultantLength(bearings));
        // Rounding can lift the resultant length of nearly equal bearings slightly above 1, so it
        // is capped for the probability. The report shows r uncapped.
        const double p = double(RayleighProbability(n, std::min(r, 1.0)));
        report.Line(QStringLiteral("Result Statistic (R)\t") + FixedReportNumber(r, 3));
        report.Line(QStringLiteral("Probability\t") + FixedReportNumber(p, 3));
        report.Line(QStringLiteral("For alpha\t") + FixedReportNumber(alpha, 4));
        if (p < alpha) report.Line(SRejectUse, rcRed);
        else report.Line(SFailUse, rcGreen);
    } catch (const Exception& e) {
        // The heading and the count are already written, so a test that throws leaves its message
        // in place of the result and the following blocks still run.
        report.Line(e.Message(), rcRed);
    }
}

void RaoBlock(TAnalysisReport& report, const TDoubleArray& bearings, double alpha) {
    BlockHead(report, QStringLiteral("Rao\u00B4s Spacing Test"), QStringLiteral("Result Statistic (U)"), 6,
              SHypothesis);
    const int n = bearings.Count();
    report.Line(QStringLiteral("Angle Count (N)\t") + QString::number(n));
    try {
        TDoubleArray angles;
        // RaoSpacingU works on a copy, which leaves the caller's bearings in their order.
        angles.AssignArray(bearings);
        const double u = RaoSpacingU(angles);
        const TRaoSpacingResult test = RaoSpacingTest(n, u);
        // Beyond the table's first and last columns only a bound is known.
        const QString p = test.Bound < 0   ? QStringLiteral("< ") + FixedReportNumber(double(test.P), 2)
                          : test.Bound > 0 ? QStringLiteral("> ") + FixedReportNumber(double(test.P), 2)
                                           : FixedReportNumber(double(test.P), 3);
        report.Line(QStringLiteral("Result Statistic (U)\t") + FixedReportNumber(u, 3));
        report.Line(QStringLiteral("Probability\t") + p);
        report.Line(QStringLiteral("For alpha\t") + FixedReportNumber(alpha, 4));
        if (test.Reject(alpha)) report.Line(QStringLiteral("Reject Ho.  Angles are not evenly spaced."), rcRed);
        else report.Line(SFailUse, rcGreen);
    } catch (const Exception& e) {
        report.Line(e.Message(), rcRed);
    }
}

namespace {

void RunsBlock(TAnalysisReport& report, const QString& title, const QString& countLabel, const QString& hypothesis,
               const TDoubleArray& series, double z, double alpha, int zDigits) {
    BlockHead(report, title, countLabel, 6, hypothesis);
    report.Line(countLabel + QLatin1Char('\t') + QString::number(series.Count()));
    try {
        const double k = RunsTestZ(series);
        report.Line(QStringLiteral("Runs Test Result (K)\t") + Number(k));
        report.Line(QStringLiteral("Compared to Z score ") + FixedReportNumber(z, zDigits) + QStringLiteral(" for alpha ") +
                    FixedReportNumber(alpha, 4));
        // The sign of K is ignored, so both too few and too many runs can reject. With z at 1.96,
        // a K of -2.1 rejects and one of 1.5 does not.
        if (std::fabs(k) > z) report.Line(SRejectUse, rcRed);
        else report.Line(SFailUse, rcGreen);
    } catch (const Exception& e) {
        report.Line(e.Message(), rcRed);
    }
}

} // namespace

void RunsTests(TAnalysisReport& report, const TMovementPath& path, const TMovementSettings& s) {
    if (!s.RunsTest && !s.MovingAverages) return;
    // Half of alpha goes to each tail, as the test is two-sided: alpha 0.05 looks up 0.025.
    // RunsBlock needs z as the positive critical value.
    const double z = double(InverseNormal(s.Alpha / 2.0));
    if (s.RunsTest)
        RunsBlock(report, QStringLiteral("Runs Test On Direction Change"), QStringLiteral("Angle Count (N)"), SHypothesis,
                  path.ChangeSeries, z, s.Alpha, 3);
    if (s.MovingAverages)
        RunsBlock(report, QStringLiteral("Runs Test On Direction Change Moving Average"),
                  QStringLiteral("Moving Average Count (N)"),
                  QStringLiteral("Null Hypothsis (Ho) : Moving average change in direction is random."),
                  path.MovingAverageSeries, z, s.Alpha, 4);
}

// ---------------------------------------------------------------------------
// Vector layer

QString MovementLayerName(const QString& sourceFileName) {
    QString base = sourceFileName;
    // Accepts both kinds of slash. With neither present the index is -1 and the whole name is
    // kept. The folder goes before the extension is sought, so a dot in a folder name cuts
    // nothing: "data.v2/deer.shp" gives the base "deer".
    const int slash = int(std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\'))));
    base = base.mid(slash + 1);
    const int dot = int(base.lastIndexOf(QLatin1Char('.')));
    if (dot >= 0) base.truncate(dot);
    return base + QLatin1Char(' ') + QStringLiteral(" Movement ");
}

// The points must be those the path was built from, since line i joins points i and i + 1 but
// takes its values from step i. A null source is allowed: the layer then gets no projection,
// extent or base name. The caller owns the result.
std::unique_ptr<TKVRShapeList> CreateVectorLayer(TKVRShapeList* source, const TDoublePointArray& points,
                                                 const TMovementPath& path, const TMovementSettings& s) {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->ShapeType = stLine;
    layer->FileType = sftOther;
    if (source) TakeProjectionFrom(*layer, *source);
    const QString sourceName = source ? (source->FileName.isEmpty() ? source->Name : source->FileName) : QString();
    layer->Name = MovementLayerName(sourceName);
    layer->FileName = layer->Name;
    QStringList names = {QStringLiteral("X_Min"), QStringLiteral("Y_Min"), QStringLiteral("X_Max"),
                         QStringLiteral("Y_Max"), QStringLiteral("Length"), QStringLiteral("TotalLen")};
    if (s.Velocities) names << QStringLiteral("Velocity");
    if (s.Angles) names << QStringLiteral("Angle");
    if (s.MovingAverages) {
        if (s.Distances) names << QStringLiteral("MeanLength");
        if (s.Velocities) names << QStringLiteral("MeanSpeed");
        if (s.Angles) names << QStringLiteral("MeanAngle");
    }
    for (const QString& name : names) {
        TKVRDataField* field = layer->Table()->NewField();
        field->SetName(name);
        field->SetFieldType(ftFloat);
        field->SetWidth(15);
    }
    TKVRDataFields* table = layer->Table();
    const auto set = [&](TKVRShapeObject* shape, const QString& name, std::optional<double> v) {
        // Skips empty values and fields that were not created, so the calls below need not repeat
        // the settings checks that chose the fields.
        if (v && table->FieldByName(name)) table->SetRecordVariant(name, *v, shape->Record());
    };
    for (int i = 0; i < int(path.Steps.size()) && i + 1 < points.Count(); ++i) {
        const TMovementStep& step = path.Steps[std::size_t(i)];
        auto part = std::make_unique<TKVRShapePointArray>();
        part->AddXY(points.GetItem(i).X, points.GetItem(i).Y);
        part->AddXY(points.GetItem(i + 1).X, points.GetItem(i + 1).Y);
        auto* line = new TKVRLineShape(layer.get());
        line->AddPart(std::move(part));
        line->ShowArrows = true;
        // Clamped before narrowing, as a negative setting would otherwise wrap round to a large
        // unsigned value.
        line->ArrowPosition = std::uint8_t(std::clamp(s.ArrowPlacement, 0, 2));
        set(line, QStringLiteral("Length"), step.Distance);
        set(line, QStringLiteral("Velocity"), step.Velocity);
        // This field holds the compass bearing, so a step due east stores 90, not 0. A step of
        // length 0 leaves it unset.
        if (step.HasDirection) set(line, QStringLiteral("Angle"), step.Bearing);
        set(line, QStringLiteral("MeanLength"), step.MeanLength);
        set(line, QStringLiteral("MeanSpeed"), step.MeanSpeed);
        set(line, QStringLiteral("MeanAngle"), step.MeanAngle);
    }
    // A second pass once all the lines exist; each line carries the same total for the whole path.
    for (int i = 0; i < layer->ShapeCount(); ++i) {
        UpdateGeometryFields(i, layer.get());
        set(layer->Shapes(i), QStringLiteral("TotalLen"), path.TotalLength);
    }
    if (source) layer->SetExtent(source->GetExtent());
    return layer;
}

// ---------------------------------------------------------------------------
// One layer

TMovementLayerResult AnalysePath(TKVRShapeList* layer, const TMovementSettings& s) {
    TMovementLayerResult r;
    if (!layer) return r;
    r.Name = layer->Name;
    std::vector<std::optional<double>> times;
    TDoublePointArray visible;
    const QString dateVariable = layer->FileParameters().Variables().DateVariable.trimmed();
    // A variable that is named but absent from the table counts as no date. With velocities chosen
    // and at least two points, that leads to the missing-time line in the report.
    const bool haveDate = !dateVariable.isEmpty() && layer->Table()->FieldByName(dateVariable);
    for (int i = 0, n = layer->ShapeCount(); i < n; ++i) {
        const auto* point = dynamic_cast<const TKVRPointShape*>(layer->ShapeAt(i));
        if (!point) continue;
        r.Points.Add(point->PointXY());
        // Hidden points stay in the path but are left out here. With B hidden between A and C, the
        // path has steps A to B and B to C, while the circular tests see the single bearing from A
        // to C.
        if (point->GetVisible()) visible.Add(point->PointXY());
        std::optional<double> t;
        double value = 0.0;
        if (haveDate && s.Velocities &&
            ReadTimeValue(layer, dateVariable, point->Record(), value))
            t = value;
        // Pushed for each point even when empty, so that times[i] stays matched to point i. Shapes
        // that are not points are skipped in both lists.
        times.push_back(t);
    }
    r.Path = AnalysePathSteps(r.Points, times, s);
    if (r.Path.TimeMissing) {
        r.Report.Blank();
        r.Report.Bold(QString::fromLatin1(STimeVariableNotAssigned).arg(layer->Name));
    }
    r.Report.Blank();
    r.Report.Indent(0);
    r.Report.Bold(layer->Name);
    const TDoubleArray bearings = DirectionalBearings(visible);
    if (s.RayleighsTest) RayleighBlock(r.Report, bearings, s.Alpha);
    if (s.RaoTest) RaoBlock(r.Report, bearings, s.Alpha);
    RunsTests(r.Report, r.Path, s);
    if (s.VectorPlots) r.VectorLayer = CreateVectorLayer(layer, r.Points, r.Path, s);
    return r;
}
