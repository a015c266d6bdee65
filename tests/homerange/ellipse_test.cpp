// Confidence ellipses: scale factors and areas against R, every outline vertex
// on the ellipse's quadratic form, the orientation table, named nested layers
// per level, and the failures that are logged.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "homerange/EllipseFunctions.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "spatialstats/ConvexHull.h"

namespace {

using Points = std::vector<TDoublePoint>;

// x <- c(2, 5, 7, 3, 9, 4, 6, 8, 1, 5, 7, 3); y <- c(3, 4, 8, 2, 9, 5, 5, 7, 1, 6, 6, 4)
const Points Twelve = {{2, 3}, {5, 4}, {7, 8}, {3, 2}, {9, 9}, {4, 5},
                       {6, 5}, {8, 7}, {1, 1}, {5, 6}, {7, 6}, {3, 4}};

TDoublePointArray Array(const Points& points) {
    TDoublePointArray a;
    for (const TDoublePoint& p : points) a.Add(p);
    return a;
}

// The loop keeps no pointer to the shapes; each is tied to the layer through its constructor
// argument. The default name ends in .shp, which the expected names of the ellipse layers lack.
std::unique_ptr<TKVRShapeList> PointLayer(const Points& points, const QString& name = QStringLiteral("elk.shp")) {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->ShapeType = stPoint;
    layer->Name = name;
    for (const TDoublePoint& p : points) (new TKVRPointShape(layer.get()))->SetXY(p.X, p.Y);
    return layer;
}

// The same method must choose both the covariance divisor and the scale factor, as each method
// pairs the two. The area starts at -1 so that a result never written cannot pass for a real one.
double Area(const Points& points, int level, int method) {
    TMatrix2x2 s;
    TDoublePoint mean;
    const int n = int(points.size());
    PointCovariance(Array(points), s, EllipseDivisor(method, n), mean);
    TEigenValues eigen;
    double area = -1;
    EXPECT_EQ(EllipseArea(area, 0, EllipseScaleFactor(level, method, n), s, eigen, false), ellipseOk);
    return area;
}

} // namespace

// R: S <- cov(cbind(x, y)); pi*qchisq(0.95, 2)*sqrt(det(S)), the same at 0.50,
// pi*qchisq(0.95, 2)*sqrt(det(S*(n-1)/(n-2))) and
// pi*2*(n-1)/(n-2)*qf(0.95, 2, n-2)*sqrt(det(S*(n-1)/(n-2))).
TEST(Ellipse, AreasMatchR) {
    EXPECT_NEAR(Area(Twelve, 95, emChiSquared), 42.469831454636, 1e-9);
    // With two degrees of freedom the chi-squared quantile is -2 ln(1 - p): 5.991 at 95% and 1.386
    // at 50%. The areas stand in that same ratio.
    EXPECT_NEAR(Area(Twelve, 50, emChiSquared), 9.826593715170, 1e-9);
    // Dividing by n - 2 instead of n - 1 multiplies the covariance by 11/10, and the root of a 2x2
    // determinant grows by the same factor: 42.4698 x 1.1 = 46.7168.
    EXPECT_NEAR(Area(Twelve, 95, emAdjustedChiSquared), 46.716814600099, 1e-9);
    EXPECT_NEAR(Area(Twelve, 95, emFDistribution), 70.379387181096, 1e-8);
    // Three points: n - 2 = 1. R: qf(0.95, 2, 1) = 199.5; x3 <- c(0, 4, 1); y3 <- c(0, 1, 3);
    // pi*2*2/1*qf(0.95, 2, 1)*sqrt(det(cov(cbind(x3, y3))*2))
    EXPECT_NEAR(EllipseScaleFactor(95, emFDistribution, 3), 798.0, 1e-9);
    // With divisor 1 the matrix has sxx = 26/3, syy = 14/3 and sxy = 1/3, so the determinant is
    // 40.333 and its root 6.3509; pi x 798 x 6.3509 gives the area.
    EXPECT_NEAR(Area({{0, 0}, {4, 1}, {1, 3}}, 95, emFDistribution), 15921.530819247935, 1e-7);
    EXPECT_EQ(EllipseScaleFactor(95, 3, 12), 0.0);
}

TEST(Ellipse, VerticesLieOnTheQuadraticForm) {
    for (int method : {emChiSquared, emFDistribution}) {
        TMatrix2x2 s;
        TDoublePoint m;
        PointCovariance(Array(Twelve), s, EllipseDivisor(method, 12), m);
        const TEigenValues eigen = Eigen2x2(s);
        const double c = EllipseScaleFactor(75, method, 12);
        TDoublePointArray outline;
        EllipsePolygon(outline, s, eigen, c, 4, m.X, m.Y);
        // A step of 4 degrees gives 89 distinct vertices, and the 90th point repeats the first to
        // close the ring.
        ASSERT_EQ(outline.Count(), 90);
        EXPECT_EQ(outline[89], outline[0]);
        const double det = double(s[0] * s[3] - s[1] * s[1]);
        for (int i = 0; i < 90; ++i) {
            const double dx = outline[i].X - m.X, dy = outline[i].Y - m.Y;
            // This is the offset from the mean multiplied on both sides by the inverse covariance,
            // written out for a symmetric 2x2 matrix. On the outline it equals the scale factor c,
            // hence a tolerance relative to c.
            const double q = (double(s[3]) * dx * dx - 2 * double(s[1]) * dx * dy + double(s[0]) * dy * dy) / det;
            EXPECT_NEAR(q, c, 1e-9 * c) << i;
        }
    }
}

// The major axis: sxy = 0 with sxx > syy along x, with sxx < syy along y, with
// sxx = syy a circle; a rotated cloud against R's
// v <- eigen(cov(cbind(x, y)))$vectors[, 1]; atan2(v[2], v[1]) (taken into (-pi/2, pi/2]).
TEST(Ellipse, OrientationTable) {
    const struct { TMatrix2x2 s; double theta; } cases[] = {
        {{4, 0, 0, 1}, 0.0},
        {{1, 0, 0, 4}, std::numbers::pi / 2},
        {{2, 0, 0, 2}, 0.0},
    };
    // Equal variances without covariance have no major axis, and the angle is then expected to be
    // 0.
    for (const auto& c : cases) EXPECT_NEAR(EllipseOrientation(c.s), c.theta, 1e-15);
    TMatrix2x2 s;
    TDoublePoint m;
    // 11 is n - 1, the divisor of R's cov. The angle would be the same with another divisor, since
    // scaling a matrix leaves its eigenvectors alone.
    PointCovariance(Array(Twelve), s, 11, m);
    EXPECT_NEAR(EllipseOrientation(s), 0.760418965536, 1e-11);

    // A circle: every vertex at one radius.
    TMatrix2x2 circle{2, 0, 0, 2};
    TDoublePointArray outline;
    // Variance 2 times scale factor 3 gives a squared radius of 6 round the centre (10, 20).
    EllipsePolygon(outline, circle, Eigen2x2(circle), 3.0, 4, 10, 20);
    for (int i = 0; i < outline.Count(); ++i)
        EXPECT_NEAR(std::hypot(outline[i].X - 10, outline[i].Y - 20), std::sqrt(6.0), 1e-12);
}

TEST(Ellipse, NestedLayersPerLevel) {
    auto source = PointLayer(Twelve);
    TConfidenceEllipse ellipse;
    std::vector<std::unique_ptr<TKVRShapeList>> placed;
    // The callback receives a raw pointer to each finished layer and takes ownership of it here,
    // so the layers live until the test ends.
    ellipse.PlaceLayer = [&](TKVRShapeList* from, TKVRShapeList* layer) {
        EXPECT_EQ(from, source.get());
        placed.emplace_back(layer);
    };
    std::vector<std::vector<TReportLine>> reports;
    ellipse.OnReport = [&](const std::vector<TReportLine>& lines) { reports.push_back(lines); };
    ellipse.Settings.Areas = true;
    ASSERT_TRUE(ellipse.RunEllipseLayer(source.get()));
    ASSERT_EQ(placed.size(), 3u);
    const char* names[] = {"elk 95% Confidence Ellipse", "elk 75% Confidence Ellipse", "elk 50% Confidence Ellipse"};
    // Larger than any area here, so the first comparison passes and each later level must be
    // strictly smaller than the one before.
    double previous = 1e300;
    for (int i = 0; i < 3; ++i) {
        TKVRShapeList& layer = *placed[std::size_t(i)];
        EXPECT_EQ(layer.Name, QString::fromLatin1(names[i]));
        EXPECT_EQ(layer.ShapeType, stPolygon);
        EXPECT_EQ(layer.FileType, sftOther);
        ASSERT_EQ(layer.ShapeCount(), 1);
        const double area = layer.Table()->GetRecordValue(QStringLiteral("Area"), layer.Records()->GetRecord(0)).toDouble();
        EXPECT_LT(area, previous);  // nested
        previous = area;
    }
    // The outline's 89 vertices run 0 to 352 degrees of the parameter, so the
    // polygon holds ab/2 (88 sin 4 + sin 8 degrees) of the ellipse's pi ab.
    const double exact = 42.469831454636;
    const double d = std::numbers::pi / 180;
    auto* polygon = dynamic_cast<TKVRPolygonShape*>(placed[0]->Shapes(0));
    ASSERT_NE(polygon, nullptr);
    // exact / pi is ab. The 88 steps of 4 degrees and the closing one of 8 degrees each add a
    // triangle of ab/2 times the sine of the step, about 42.433 in all against 42.470 for the full
    // ellipse.
    EXPECT_NEAR(polygon->PolygonArea(), exact / std::numbers::pi / 2 * (88 * std::sin(4 * d) + std::sin(8 * d)), 1e-9);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_TRUE(reports[0][3].Text.startsWith(QStringLiteral("Area 1 = ")));
    EXPECT_EQ(ellipse.EllipseLevels(), (QStringList{"95", "75", "50"}));
    EXPECT_EQ(ellipse.EllipseLevel(1), 75);
    // Levels are indexed from 0, so 3 is one past the last and yields 0.
    EXPECT_EQ(ellipse.EllipseLevel(3), 0);
}

TEST(Ellipse, FailuresAreLogged) {
    TConfidenceEllipse ellipse;
    QStringList log;
    ellipse.OnLog = [&](const QString& line) { log << line; };
    std::vector<std::unique_ptr<TKVRShapeList>> placed;
    ellipse.PlaceLayer = [&](TKVRShapeList*, TKVRShapeList* layer) { placed.emplace_back(layer); };

    // Points on one straight line make the covariance determinant 0, so the ellipse has no area.
    auto line = PointLayer({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, QStringLiteral("line.shp"));
    ellipse.Settings.Levels = QStringLiteral("95;abc");
    // The run returns true although neither level gives a layer: a failing level is logged and the
    // next one still tried.
    ASSERT_TRUE(ellipse.RunEllipseLayer(line.get()));
    EXPECT_TRUE(placed.empty());
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], QStringLiteral("line.shp ellipse 95% failed.  No ellipse area"));
    // Only the start is compared, because the text of the conversion error follows it.
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("line.shp Ellipse abc% failed with error: ")));

    log.clear();
    auto source = PointLayer(Twelve);
    TKVRShapeList target;
    EXPECT_FALSE(ellipse.EllipseForLevel(5, source.get(), &target));
    // value() returns an empty string for a missing entry, so an absent message fails the
    // comparison and does not index past the end.
    EXPECT_EQ(log.value(0),
              QStringLiteral("Error.  Confidence value of 5 is too small.  Confidence interval must be 10 or greater."));
    auto two = PointLayer({{0, 0}, {1, 2}}, QStringLiteral("two.shp"));
    EXPECT_FALSE(ellipse.EllipseForLevel(95, two.get(), &target));
    // The log was not cleared after the previous call, so this message is the second entry.
    EXPECT_EQ(log.value(1), QStringLiteral("You have too few data points for two.shp ellipse 95%"));
    ASSERT_TRUE(ellipse.EllipseForLevel(90, source.get(), &target));
    EXPECT_EQ(target.Name, QStringLiteral("elk 90% Confidence Ellipse"));
    // The same target went through both refused calls, so a count of 1 also shows that they left
    // no shape in it.
    EXPECT_EQ(target.ShapeCount(), 1);

    // The reporter is shared by the whole program, so the old one is kept and put back at the end.
    // The checks in between are EXPECTs, which do not return early and skip that.
    auto previous = SetErrorReporter(std::make_unique<TRecordingReporter>());
    // Here the whole run is refused: it returns false and the message goes to the error reporter.
    EXPECT_FALSE(ellipse.RunEllipseLayer(two.get()));
    EXPECT_EQ(static_cast<TRecordingReporter&>(ErrorReporter()).Messages,
              QStringList{QStringLiteral("You have too few data points.")});
    SetErrorReporter(std::move(previous));
}
