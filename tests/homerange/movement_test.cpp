// Movement paths: the step table (a zero step without direction, equal times
// with velocity 0), the vector layer, and the circular and runs tests against R.
#include <gtest/gtest.h>

#include <cmath>

#include "homerange/MovementPaths.h"
#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "spatialstats/Distributions.h"
#include "spatialstats/StatisticalFunctions.h"
#include "support/MovementFixtures.h"

using namespace movementfix;

namespace {

// The fixture path: a zero step (2), equal times (steps 2 and 3) and point 6 hidden.
const std::vector<double> X = {0, 3, 3, 0, -2, 1, 4, 6, 6, 2, 5, 3, 7};
const std::vector<double> Y = {0, 4, 4, 8, 5, 1, 1, 3, 9, 9, 12, 15, 14};
const std::vector<double> T = {0, 0.5, 1, 1, 2, 2.5, 3, 3.25, 4, 5, 5.5, 6, 8};
const std::vector<bool> Visible = {true, true, true, true, true, false, true, true, true, true, true, true, true};

struct StepRow {
    double d, v, bearing, angle, change; // NAN: no value
};
// R (x, y, t as above; NA where a step has no direction or change):
//   dx <- diff(x); dy <- diff(y); d <- sqrt(dx^2 + dy^2); v <- ifelse(diff(t) == 0, 0, d / abs(diff(t)))
//   ang <- atan2(dy, dx) * 180 / pi; b <- (90 - ang) %% 360
//   ch: b[i] - the last real bearing, taken into [-180, 180]
const StepRow Rows[] = {
    {5, 10, 36.869897645844, 53.130102354156, NAN},
    {0, 0, NAN, NAN, NAN},
    {5, 0, 323.130102354156, 126.869897645844, -73.7397952916881},
    {3.60555127546399, 3.60555127546399, 213.690067525980, -123.6900675259798, -109.4400348281762},
    {5, 10, 143.130102354156, -53.130102354156, -70.5599651718238},
    {3, 6, 90, 0, -53.130102354156},
    {2.82842712474619, 11.31370849898476, 45, 45, -45},
    {6, 8, 0, 90, -45},
    {4, 4, 270, 180, -90},
    {4.24264068711928, 8.48528137423857, 45, 45, 135},
    {3.60555127546399, 7.21110255092798, 326.309932474020, 123.6900675259798, -78.6900675259798},
    {4.12310562561766, 2.06155281280883, 104.036243467926, -14.0362434679265, 137.7263109939063},
};

void ExpectOptional(std::optional<double> got, double want, int i, const char* what) {
    if (std::isnan(want)) {
        EXPECT_FALSE(got.has_value()) << what << " step " << i + 1;
    } else {
        ASSERT_TRUE(got.has_value()) << what << " step " << i + 1;
        EXPECT_NEAR(*got, want, 1e-9) << what << " step " << i + 1;
    }
}

TMovementSettings AllOn() {
    TMovementSettings s;
    s.Velocities = true;
    s.RunsTest = true;
    return s;
}

} // namespace

TEST(Movement, StepsMatchR) {
    auto layer = PathLayer(X, Y, Texts(T), Visible);
    const TMovementLayerResult r = AnalysePath(layer.get(), AllOn());
    ASSERT_EQ(r.Path.Steps.size(), std::size(Rows));
    for (int i = 0; i < int(std::size(Rows)); ++i) {
        const TMovementStep& s = r.Path.Steps[std::size_t(i)];
        EXPECT_NEAR(s.Distance, Rows[i].d, 1e-12) << i;
        ExpectOptional(s.Velocity, Rows[i].v, i, "velocity");
        EXPECT_EQ(s.HasDirection, !std::isnan(Rows[i].bearing)) << i;
        if (s.HasDirection) {
            EXPECT_NEAR(s.Bearing, Rows[i].bearing, 1e-9) << i;
            EXPECT_NEAR(s.Angle, Rows[i].angle, 1e-9) << i;
        }
        ExpectOptional(s.Change, Rows[i].change, i, "change");
    }
    // R: sum(d)
    EXPECT_NEAR(r.Path.TotalLength, 46.4052759884111, 1e-10);
    // Every step of the view, hidden points included, is in the table.
    ASSERT_EQ(r.Path.Table.size(), 13);
    EXPECT_EQ(r.Path.Table[0], QStringLiteral("Movement\tDistance\tVelocity\tBearing\tAngle\tBearing Change"));
    EXPECT_EQ(r.Path.Table[1], QStringLiteral("1\t5.00\t10.00\t36.87\t53.13\t"));
    EXPECT_EQ(r.Path.Table[2], QStringLiteral("2\t0.00\t0.00\t\t\t"));
    EXPECT_EQ(r.Path.Table[3], QStringLiteral("3\t5.00\t0.00\t323.13\t126.87\t-73.74"));
}

TEST(Movement, RowsCarryTheHeadersColumns) {
    auto layer = PathLayer(X, Y);
    TMovementSettings s;
    s.Angles = false;
    s.AngularChange = false;
    const TMovementLayerResult r = AnalysePath(layer.get(), s);
    EXPECT_EQ(r.Path.Table[0], QStringLiteral("Movement\tDistance\tBearing"));
    EXPECT_EQ(r.Path.Table[3], QStringLiteral("3\t5.00\t323.13"));
    EXPECT_EQ(r.Path.Table[0].count(QLatin1Char('\t')), r.Path.Table[3].count(QLatin1Char('\t')));
}

// R: library(circular); bv: the bearings of the visible path's steps of non-zero
// length; rayleigh.test(circular(bv, units = "degrees")) -> 0.340211816256242,
// p 0.322468849077573; rao.spacing.test(...)$statistic 115.346175941947;
// library(tseries); runs.test(factor(sign(ch[ch != 0])))$statistic -0.226133508433323.
TEST(Movement, CircularAndRunsTestsMatchR) {
    auto layer = PathLayer(X, Y, Texts(T), Visible);
    TDoublePointArray visible;
    layer->GetVisiblePoints(visible);
    TDoubleArray b = DirectionalBearings(visible);
    ASSERT_EQ(b.Count(), 10); // 12 visible points, one zero step left out
    const double R = double(MeanResultantLength(b));
    EXPECT_NEAR(R, 0.340211816256242, 1e-12);
    EXPECT_NEAR(double(RayleighProbability(b.Count(), R)), 0.322468849077573, 1e-9);
    EXPECT_NEAR(RaoSpacingU(b), 115.346175941947, 1e-9);

    const TMovementLayerResult r = AnalysePath(layer.get(), AllOn());
    ASSERT_EQ(r.Path.ChangeSeries.Count(), 10);
    EXPECT_NEAR(RunsTestZ(r.Path.ChangeSeries), -0.226133508433323, 1e-12);
    EXPECT_EQ(r.Report.LineStarting("Angle Count (N)"), QStringLiteral("Angle Count (N)\t10"));
    EXPECT_EQ(r.Report.LineStarting("Result Statistic (R)"), QStringLiteral("Result Statistic (R)\t0.340"));
    EXPECT_EQ(r.Report.LineStarting("Result Statistic (U)"), QStringLiteral("Result Statistic (U)\t115.346"));
    const QStringList texts = r.Report.Texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Rayleigh\u00B4s Test")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Null Hypothsis (Ho) : Change in direction is random.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Compared to Z score 1.960 for alpha 0.0500")));
}

TEST(Movement, MovingAveragesAreTrailingWindows) {
    auto layer = PathLayer(X, Y);
    TMovementSettings s;
    s.MovingAverages = true;
    s.MovingAverageWindow = 3;
    const TMovementLayerResult r = AnalysePath(layer.get(), s);
    // R: stats::filter(ch, rep(1/3, 3), sides = 1) on the ten real changes.
    const double full[] = {-84.579931763896, -77.710034118052, -56.2300225086599, -47.710034118052,
                           -60, 0, -11.2300225086599, 64.6787478226422};
    ASSERT_EQ(r.Path.MovingAverageSeries.Count(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(r.Path.MovingAverageSeries.GetItem(i), full[i], 1e-9) << i;
    // Before the window fills, a step's mean covers the values so far.
    EXPECT_NEAR(*r.Path.Steps[0].MeanLength, 5.0, 1e-12);
    EXPECT_NEAR(*r.Path.Steps[1].MeanLength, 2.5, 1e-12);
    EXPECT_FALSE(r.Path.Steps[1].MeanAngle.has_value()); // no change has entered yet
    EXPECT_NEAR(*r.Path.Steps[3].MeanAngle, (-73.7397952916881 - 109.4400348281762) / 2, 1e-9);
    EXPECT_TRUE(r.Report.Texts().contains(QStringLiteral("Runs Test On Direction Change Moving Average")));
}

TEST(Movement, VectorLayerNameFieldsAndTotal) {
    auto layer = PathLayer(X, Y, Texts(T), Visible);
    TMovementSettings s = AllOn();
    s.MovingAverages = true;
    s.ArrowPlacement = 2;
    const TMovementLayerResult r = AnalysePath(layer.get(), s);
    ASSERT_TRUE(r.VectorLayer);
    TKVRShapeList& v = *r.VectorLayer;
    EXPECT_EQ(v.Name, QStringLiteral("elk  Movement "));
    EXPECT_EQ(v.FileType, sftOther);
    EXPECT_EQ(v.FieldNames(), (QStringList{"X_Min", "Y_Min", "X_Max", "Y_Max", "Length", "TotalLen", "Velocity",
                                            "Angle", "MeanLength", "MeanSpeed", "MeanAngle"}));
    ASSERT_EQ(v.ShapeCount(), 12);
    auto* line = dynamic_cast<TKVRLineShape*>(v.Shapes(3));
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->ShowArrows);
    EXPECT_EQ(line->ArrowPosition, 2);
    const auto value = [&](const char* name, int row) {
        return v.Table()->GetRecordValue(QString::fromLatin1(name), v.Shapes(row)->Record());
    };
    // Float fields keep the table's default of 4 decimals.
    EXPECT_NEAR(value("Length", 3).toDouble(), 3.60555127546399, 1e-4);
    EXPECT_NEAR(value("TotalLen", 11).toDouble(), 46.4052759884111, 1e-4);
    EXPECT_DOUBLE_EQ(value("X_Min", 3).toDouble(), -2);
    EXPECT_DOUBLE_EQ(value("Y_Max", 3).toDouble(), 8);
    EXPECT_NEAR(value("Angle", 3).toDouble(), 213.69006752598, 1e-4);
    EXPECT_TRUE(value("Angle", 1).isEmpty()); // the zero step has no direction

    s.Velocities = s.Angles = s.MovingAverages = false;
    const TMovementLayerResult plain = AnalysePath(layer.get(), s);
    EXPECT_EQ(plain.VectorLayer->FieldNames(), (QStringList{"X_Min", "Y_Min", "X_Max", "Y_Max", "Length", "TotalLen"}));
}

TEST(Movement, MissingTimesAndShortPaths) {
    // No date/time variable: one message, no velocity, the rest goes on.
    auto layer = PathLayer(X, Y);
    const TMovementLayerResult r = AnalysePath(layer.get(), AllOn());
    EXPECT_TRUE(r.Report.Texts().contains(QStringLiteral("Time variable not assigned, or of wrong type, for file : elk.shp")));
    EXPECT_FALSE(r.Path.Steps[0].Velocity.has_value());
    EXPECT_EQ(r.Path.Table[1], QStringLiteral("1\t5.00\t\t36.87\t53.13\t"));

    // A time that does not read stops the velocities from that step on.
    std::vector<QString> times = Texts(T);
    times[4] = QStringLiteral("soon");
    auto bad = PathLayer(X, Y, times);
    const TMovementLayerResult b = AnalysePath(bad.get(), AllOn());
    EXPECT_TRUE(b.Path.Steps[2].Velocity.has_value());
    EXPECT_FALSE(b.Path.Steps[3].Velocity.has_value());
    EXPECT_FALSE(b.Path.Steps[8].Velocity.has_value());

    // One point: the header only, an empty vector layer, tests say why they cannot run.
    auto one = PathLayer({1}, {1});
    const TMovementLayerResult o = AnalysePath(one.get(), AllOn());
    EXPECT_EQ(o.Path.Table.size(), 1);
    ASSERT_TRUE(o.VectorLayer);
    EXPECT_EQ(o.VectorLayer->ShapeCount(), 0);
    EXPECT_TRUE(o.Report.Texts().contains(QStringLiteral("Angle Count (N)\t0")));
    EXPECT_FALSE(o.Report.LineStarting("Rao's spacing statistic needs").isEmpty());
}

// Rao's spacing test beyond the table: U = (1/2) sum |spacing - 360/n|, so four
// angles 0, a, 2a, 3a (a < 90) give U = 270 - 3a and ten angles 0..9 give 315.
// Table rows (0.01, 0.05, 0.10, 0.99 critical values): n 4: 221.14, 186.45,
// 168.02, 27.86; n 10: 192.37, 171.98, 161.23, 66.42.
TEST(Movement, RaoDecidesAgainstTheColumnOfAlpha) {
    struct Case {
        std::vector<double> angles;
        const char* probability;
        bool reject01, reject05, reject10;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, "Probability\t< 0.01", true, true, true},                       // U 267
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "Probability\t< 0.01", true, true, true},     // U 315
        {{0, 32, 64, 96}, nullptr, false, false, true},                                // U 174
        {{0, 90, 180, 270}, "Probability\t> 0.99", false, false, false},               // U 0
    };
    for (const Case& c : cases) {
        TDoubleArray bearings;
        for (double a : c.angles) bearings.Add(a);
        const double u = RaoSpacingU(bearings);
        const std::pair<double, bool> decisions[] = {{0.01, c.reject01}, {0.05, c.reject05}, {0.10, c.reject10}};
        for (const auto& [alpha, reject] : decisions) {
            TAnalysisReport report;
            RaoBlock(report, bearings, alpha);
            const QStringList texts = report.Texts();
            EXPECT_EQ(texts.contains(QStringLiteral("Reject Ho.  Angles are not evenly spaced.")), reject)
                << "U " << u << " alpha " << alpha;
            if (c.probability) {
                EXPECT_EQ(report.LineStarting("Probability"), QString::fromLatin1(c.probability)) << "U " << u;
            } else {
                // Inside the table the interpolated value is shown, between the levels U lies between.
                const QString line = report.LineStarting("Probability");
                const double p = line.section(QLatin1Char('\t'), 1).toDouble();
                EXPECT_GT(p, 0.05) << line.toStdString();
                EXPECT_LE(p, 0.10) << line.toStdString();
            }
        }
    }
}
