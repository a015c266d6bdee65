// Nearest-neighbour search, the Clark and Evans test and the refined
// nearest-neighbour analysis against spatstat.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "model/GISShapeList.h"
#include "model/RandomGenerator.h"
#include "spatialstats/NearestNeighbor.h"
#include "spatialstats/NeighbourIndex.h"

namespace {

// The fixture and every expected number below come from R 4.2 with spatstat 3:
//   set.seed(29); x <- round(runif(25, 0, 100), 2); y <- round(runif(25, 0, 60), 2)
//   W <- owin(range(x), range(y)); X <- ppp(x, y, window = W)
//   nndist(X); nnwhich(X)
//   clarkevans(X, correction = "none"); clarkevans.test(X, correction = "none")$p.value
//   H <- convexhull(X); XH <- ppp(x, y, window = H)   (the same on XH, area(H), perimeter(H))
//   Donnelly: E <- 0.5*sqrt(A/n) + (0.0514 + 0.041/sqrt(n))*P/n;
//             SE <- sqrt(0.07*A/n^2 + 0.037*P*sqrt(A/n^5))  (A, P of W; spatstat's own uses 0.0412)
//   torus: pd <- pairdist(X, periodic = TRUE); diag(pd) <- Inf; sum(apply(pd, 1, min))
//   disregard: b <- bdist.points(X); keep <- nndist(X) < b; sum(keep); sum(nndist(X)[keep])
//   refined: for each r = d_i (d sorted) k <- sum(d <= r); c <- sum(d > r & e < r);
//            F <- k/(n - c); P <- 1 - exp(-n/A*pi*r^2); the first largest |F - P| (e = bdist.points)
const std::vector<TDoublePoint>& Fixture() {
    static const std::vector<TDoublePoint> points = [] {
        const double x[] = {9.97,  24.09, 10.32, 32.56, 58.5,  9.31,  82.82, 86.63, 12,    23.31, 98.26, 39.31, 30.1,
                            63.15, 17.62, 82.74, 66.25, 36.21, 86.67, 36.26, 66.59, 61.83, 97.29, 98.23, 62.17};
        const double y[] = {21.08, 29.24, 53.95, 40.89, 9.64,  21.97, 7.91,  4.48,  43.33, 29.53, 5.97,  55.3, 18.96,
                            19.66, 4.02,  36.67, 0.13,  59.16, 40.98, 4.42,  52.06, 57.6,  43.25, 35.99, 38.96};
        std::vector<TDoublePoint> p;
        for (int i = 0; i < 25; ++i) p.push_back({x[i], y[i]});
        return p;
    }();
    return points;
}
const double kNndist[] = {1.108016245, 0.8321658489, 10.75206027, 14.40358983, 11.0463976,  1.108016245, 5.126499781,
                          5.126499781, 10.75206027,  0.8321658489, 11.72505864, 4.95071712, 11.90791753, 11.0463976,
                          18.64429135, 5.832752352,  12.26795011, 4.95071712,  5.832752352, 15.7910481,  7.304053669,
                          7.304053669, 7.320601068,  7.320601068, 13.82557051};
const int kNnwhich[] = {6, 10, 9, 2, 14, 1, 8, 7, 3, 2, 8, 18, 2, 5, 20, 19, 5, 12, 16, 13, 22, 21, 24, 23, 21};

TEST(NeighbourIndex, AgreesWithNndistAndWithALinearScan) {
    const auto hits = NearestNeighbours(Fixture());
    for (int i = 0; i < 25; ++i) {
        EXPECT_NEAR(hits[i].Distance, kNndist[i], 1e-8) << i;
        EXPECT_EQ(hits[i].Index + 1, kNnwhich[i]) << i;
    }
    // Random sets with many exact ties (integer grid) and duplicates, clustered
    // and along a line: the index gives the linear scan's answer, lowest row on ties.
    std::mt19937 gen(5);
    for (int round = 0; round < 4; ++round) {
        std::vector<TDoublePoint> pts;
        std::uniform_int_distribution<int> cell(0, 30);
        std::normal_distribution<double> blob(0, 0.01);
        for (int i = 0; i < 700; ++i) {
            if (round == 0) pts.push_back({double(cell(gen)), double(cell(gen))});
            else if (round == 1) pts.push_back({blob(gen) + (i % 3) * 100, blob(gen)});
            else if (round == 2) pts.push_back({double(cell(gen)), 5.0});
            else pts.push_back({blob(gen) * 1e6, blob(gen)});
        }
        const auto got = NearestNeighbours(pts);
        for (int i = 0; i < int(pts.size()); ++i) {
            int best = -1;
            double bd = 0;
            for (int j = 0; j < int(pts.size()); ++j) {
                if (j == i) continue;
                const double dx = pts[j].X - pts[i].X, dy = pts[j].Y - pts[i].Y, d2 = dx * dx + dy * dy;
                if (best < 0 || d2 < bd) best = j, bd = d2;
            }
            ASSERT_EQ(got[i].Index, best) << "round " << round << " point " << i;
            ASSERT_EQ(got[i].Distance, std::sqrt(bd));
        }
    }
    EXPECT_EQ(NearestNeighbours({{1, 1}})[0].Index, -1);
}

std::unique_ptr<TKVRShapeList> ExtentBoundary(double buffer = 0) {
    return RectangleBoundaryLayer(QStringLiteral("Deer"), PointExtent(Fixture()), buffer);
}

TEST(ClarkEvans, AgreesWithSpatstatOnRectangleAndHull) {
    auto rect = ExtentBoundary();
    EXPECT_EQ(rect->Name, QStringLiteral("Deer Boundary"));
    const TDispersionResult r = NearestNeighbourDispersion(Fixture(), TNNBoundary(rect.get()), nemBuffer, 0.05);
    ASSERT_EQ(r.Status, TDispersionResult::dsOk);
    EXPECT_EQ(r.N, 25);
    EXPECT_NEAR(r.Mean / r.Expected, 1.14328838006, 1e-9);
    EXPECT_NEAR(r.ZProbability, 0.170501185926, 2e-4);  // spatstat's SE constant is 0.26136^2 = 0.06831
    EXPECT_NEAR(r.ZCritical, 1.959964, 1e-5);
    EXPECT_EQ(r.Pattern, 0);
    ASSERT_EQ(r.Rows.size(), 25u);
    EXPECT_EQ(r.Rows[3].Point, 4);
    EXPECT_EQ(r.Rows[3].Neighbour, 2);

    std::vector<TDoublePoint> pts = Fixture();
    auto hull = HullBoundaryLayer(QStringLiteral("Deer"), pts);
    const TNNBoundary hb(hull.get());
    EXPECT_NEAR(hb.Area(), 4517.66065, 1e-5);
    const TDispersionResult h = NearestNeighbourDispersion(pts, hb, nemBuffer, 0.05);
    EXPECT_EQ(h.N, 25);  // hull vertices lie on the boundary and count
    EXPECT_NEAR(h.Mean / h.Expected, 1.23256080933, 1e-9);
    EXPECT_NEAR(h.ZProbability, 0.0261140142913, 2e-4);
    EXPECT_EQ(h.Pattern, 1);
}

TEST(ClarkEvans, EdgeMethodsAgreeWithR) {
    auto rect = ExtentBoundary();
    const TNNBoundary b(rect.get());
    const TDispersionResult d = NearestNeighbourDispersion(Fixture(), b, nemCorrectionFactor, 0.05);
    EXPECT_NEAR(d.Expected, 7.95175280824, 1e-9);
    EXPECT_NEAR(d.StandardError, 0.917604938362, 1e-9);
    EXPECT_NEAR(d.Z, 0.362601962123, 1e-9);

    const TDispersionResult t = NearestNeighbourDispersion(Fixture(), b, nemTorus, 0.05);
    EXPECT_EQ(t.N, 25);
    EXPECT_NEAR(double(t.S), 160.508470498, 1e-8);
    for (const TNNTableRow& row : t.Rows) EXPECT_TRUE(row.Neighbour >= 1 && row.Neighbour <= 25 && row.Neighbour != row.Point);

    const TDispersionResult g = NearestNeighbourDispersion(Fixture(), b, nemDisregard, 0.05);
    EXPECT_EQ(g.N, 9);
    EXPECT_NEAR(double(g.S), 69.6398116622, 1e-8);
    EXPECT_EQ(g.Rows.size(), 9u);
}

// The regular grid: 100 points 10 apart in a 100 by 100 boundary.
TEST(ClarkEvans, RegularGridIsUniformWithAndWithoutCorrection) {
    std::vector<TDoublePoint> grid;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) grid.push_back({5.0 + 10 * i, 5.0 + 10 * j});
    auto square = RectangleBoundaryLayer(QStringLiteral("Grid"), {0, 0, 100, 100}, 0);
    const TNNBoundary b(square.get());
    const TDispersionResult r = NearestNeighbourDispersion(grid, b, nemBuffer, 0.05);
    EXPECT_EQ(r.N, 100);
    EXPECT_DOUBLE_EQ(r.Mean, 10);
    EXPECT_DOUBLE_EQ(r.Expected, 5);
    EXPECT_NEAR(r.StandardError, 0.2613, 1e-4);
    EXPECT_NEAR(r.Z, 19.13, 0.01);
    EXPECT_EQ(r.Pattern, 1);
    const TDispersionResult c = NearestNeighbourDispersion(grid, b, nemCorrectionFactor, 0.05);
    EXPECT_DOUBLE_EQ(c.P, 400);
    EXPECT_NEAR(c.Expected, 5 + (0.0514 + 0.041 / 10) * 4, 1e-12);
}

TEST(ClarkEvans, DegenerateInputsEndWithTheirStatus) {
    // One point: no neighbour, not enough points.
    auto one = RectangleBoundaryLayer(QStringLiteral("One"), {0, 0, 10, 10}, 0);
    EXPECT_EQ(NearestNeighbourDispersion({{5, 5}}, TNNBoundary(one.get()), nemBuffer, 0.05).Status,
              TDispersionResult::dsPointCount);
    // A buffer of -1000 on a layer 500 wide leaves no area (not an inverted ring).
    auto shrunk = RectangleBoundaryLayer(QStringLiteral("L"), {0, 0, 500, 300}, -1000);
    EXPECT_EQ(shrunk->ShapeCount(), 0);
    EXPECT_EQ(NearestNeighbourDispersion({{1, 1}, {2, 2}, {3, 1}}, TNNBoundary(shrunk.get()), nemBuffer, 0.05).Status,
              TDispersionResult::dsBoundaryArea);
    // Collinear points: the hull holds no polygon.
    auto line = HullBoundaryLayer(QStringLiteral("L"), {{0, 0}, {1, 1}, {2, 2}});
    EXPECT_EQ(line->ShapeCount(), 0);
}

TEST(Sampling, SizesAndReplacement) {
    RandomGenerator::Seed(3);
    EXPECT_EQ(SamplePositions(30, 50, true).size(), 30u);  // fewer points than asked: all
    const auto without = SamplePositions(100, 40, false);
    ASSERT_EQ(without.size(), 40u);
    EXPECT_TRUE(std::is_sorted(without.begin(), without.end()));
    EXPECT_EQ(std::adjacent_find(without.begin(), without.end()), without.end());
    const auto with = SamplePositions(5, 200, false).size();
    EXPECT_EQ(with, 5u);
    const auto repl = SamplePositions(5, 5, true);
    EXPECT_EQ(repl.size(), 5u);
    for (int p : repl) EXPECT_TRUE(p >= 0 && p < 5);
}

TEST(Refined, StatisticAgreesWithR) {
    // The two pairs (1, 5) and (2, 0.5): at r = 1 the second point is uncertain, F(1) = 1.
    const TRefinedStatistic two = RefinedStatistic({{2, 0.5}, {1, 5}}, 1e6);
    EXPECT_DOUBLE_EQ(two.F, 1.0);
    EXPECT_NEAR(two.P, 1 - std::exp(-2e-6 * M_PI), 1e-15);
    EXPECT_EQ(RefinedStatistic({}, 10).D, 0);

    auto rect = ExtentBoundary();
    TRefinedSettings s;
    s.Permutations = 1;
    const TRefinedResult r = RefinedNearestNeighbour(Fixture(), TNNBoundary(rect.get()), s);
    EXPECT_NEAR(r.Observed.D, 0.226166511432, 1e-9);
    EXPECT_NEAR(r.Observed.F, 0.625, 1e-12);
    EXPECT_NEAR(r.Observed.P, 0.398833488568, 1e-9);

    auto hull = HullBoundaryLayer(QStringLiteral("Deer"), Fixture());
    const TRefinedResult h = RefinedNearestNeighbour(Fixture(), TNNBoundary(hull.get()), s);
    EXPECT_NEAR(h.Observed.D, 0.228882521416, 1e-9);
    EXPECT_NEAR(h.Observed.F, 0.25, 1e-12);
    EXPECT_NEAR(h.Observed.P, 0.021117478584, 1e-9);
}

TEST(Refined, MonteCarloDecisions) {
    auto rect = ExtentBoundary();
    const TNNBoundary b(rect.get());
    TRefinedSettings s;
    s.Permutations = 1;  // no pattern: p = 1, never rejected
    TRefinedResult one = RefinedNearestNeighbour(Fixture(), b, s);
    EXPECT_EQ(one.Greater + one.Less + one.Equal, 0);
    EXPECT_DOUBLE_EQ(one.P, 1.0);
    EXPECT_FALSE(one.Reject);

    // Tight clusters are rejected with F > P; the fixture itself is not.
    std::vector<TDoublePoint> clusters;
    std::mt19937 gen(11);
    std::normal_distribution<double> jitter(0, 0.3);
    for (int c = 0; c < 6; ++c)
        for (int k = 0; k < 5; ++k) clusters.push_back({10 + 15 * c + jitter(gen), 10 + 8 * (c % 3) + jitter(gen)});
    clusters.push_back({0, 0});
    clusters.push_back({100, 50});
    auto cb = RectangleBoundaryLayer(QStringLiteral("C"), PointExtent(clusters), 0);
    RandomGenerator::Seed(42);
    s.Permutations = 100;
    const TRefinedResult c = RefinedNearestNeighbour(clusters, TNNBoundary(cb.get()), s);
    EXPECT_EQ(c.Greater + c.Less + c.Equal, 99);
    EXPECT_TRUE(c.Reject);
    EXPECT_GT(c.Observed.F, c.Observed.P);
    EXPECT_DOUBLE_EQ(c.P, (1.0 + c.Greater + c.Equal) / 100);

    RandomGenerator::Seed(42);
    const TRefinedResult f = RefinedNearestNeighbour(Fixture(), b, s);
    EXPECT_FALSE(f.Reject);
    EXPECT_GT(f.P, 0.05);
}

TEST(Refined, StopsBeforeSimulatingWithoutAreaOrPoints) {
    // Collinear points: the hull has no area.
    const std::vector<TDoublePoint> line = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    auto hull = HullBoundaryLayer(QStringLiteral("L"), line);
    TRefinedSettings s;
    const TRefinedResult r = RefinedNearestNeighbour(line, TNNBoundary(hull.get()), s);
    EXPECT_EQ(r.Status, TRefinedResult::rsBoundaryArea);
    EXPECT_EQ(r.Greater + r.Less + r.Equal, 0);
    EXPECT_EQ(RefinedNearestNeighbour({}, TNNBoundary(hull.get()), s).Status, TRefinedResult::rsPointCount);
    // A sliver boundary that random draws over its extent (almost) never hit
    // stops the sampler with an error instead of looping.
    auto sliver = std::make_unique<TKVRShapeList>();
    sliver->ShapeType = stPolygon;
    auto part = std::make_unique<TKVRShapePointArray>();
    for (TDoublePoint p : std::vector<TDoublePoint>{{0, 0}, {1e6, 1e6}, {1e6, 1e6 + 1e-6}, {0, 0}}) part->AddXY(p.X, p.Y);
    (new TKVRPolygonShape(sliver.get()))->AddPart(std::move(part));
    EXPECT_THROW(RandomPointsInBoundary(TNNBoundary(sliver.get()), 3), ENearestNeighbourError);
}

} // namespace
