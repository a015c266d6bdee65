// Paired and two-term local quadrat variance: single transects, grids of rows,
// the columns analysed, refused settings and the permutation summary.
#include <gtest/gtest.h>

#include "model/RandomGenerator.h"
#include "spatialstats/QuadratVariance.h"

#include <cmath>

namespace {

// Reference formulas, in R:
//   pqv <- function(x, d) { n <- length(x); sum((x[1:(n-d)] - x[(1+d):n])^2) / (2*(n-d)) }
//   ttlqv <- function(x, b) { n <- length(x); s <- sapply(1:(n+1-2*b), function(i)
//     sum(x[i:(i+b-1)]) - sum(x[(i+b):(i+2*b-1)])); sum(s^2) / (2*b*(n+1-2*b)) }
const std::vector<double> Transect = {0, 0, 5, 5, 0, 0, 5, 5, 0, 0};

// g <- matrix(c(3,0,1,4,2,0,0,1,5,2, 1,1,0,0,3,6,2,0,0,1, 0,2,2,1,0,0,4,3,1,0), nrow = 3, byrow = TRUE)
const TCountGrid Grid{10, 3, {3, 0, 1, 4, 2, 0, 0, 1, 5, 2, 1, 1, 0, 0, 3, 6, 2, 0, 0, 1, 0, 2, 2, 1, 0, 0, 4, 3, 1, 0}};

} // namespace

TEST(QuadratVariance, OneTransect) {
    // sapply(1:5, function(b) ttlqv(x, b)); sapply(1:9, function(d) pqv(x, d))
    const double ttlqv[] = {5.55555555555556, 14.28571428571429, 1.66666666666667, 0, 0};
    const double pqv[] = {5.55555555555556, 12.5, 7.14285714285714, 0, 5, 12.5, 8.33333333333333, 0, 0};
    for (int b = 1; b <= 5; ++b) {
        double v = -1;
        ASSERT_TRUE(TwoTermLocalQuadratVariance(Transect, b, v)) << b;
        EXPECT_NEAR(v, ttlqv[b - 1], 1e-12) << b;
    }
    for (int d = 1; d <= 9; ++d) {
        double v = -1;
        ASSERT_TRUE(PairedQuadratVariance(Transect, d, v)) << d;
        EXPECT_NEAR(v, pqv[d - 1], 1e-12) << d;
    }
    double v = -1;
    EXPECT_FALSE(PairedQuadratVariance(Transect, 10, v));
    EXPECT_FALSE(PairedQuadratVariance(Transect, 0, v));
    EXPECT_FALSE(TwoTermLocalQuadratVariance(Transect, 6, v));
    EXPECT_EQ(v, -1);
}

TEST(QuadratVariance, ColumnsAnalysed) {
    // A 10-column grid with initial column 1: 100 % gives 9 (10 + 1 exceeds the
    // columns), 50 % gives 5; the rows hold all 10 columns either way.
    EXPECT_EQ(AnalysedColumns(10, 100, 1), 9);
    EXPECT_EQ(AnalysedColumns(10, 50, 1), 5);
    const auto rows = TransectRows(Grid, {0, 2}, 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].size(), 10u);
    EXPECT_EQ(rows[1][6], 4.0);
    EXPECT_EQ(TransectRows(Grid, {1}, 2)[0], (std::vector<double>{1, 0, 0, 3, 6, 2, 0, 0}));
}

TEST(QuadratVariance, MeanOverTheRowsOfAGrid) {
    // rows <- lapply(1:3, function(r) g[r, 2:9]);
    // sapply(2:7, function(d) mean(sapply(rows, pqv, d = d))); sapply(1:4, function(b) mean(sapply(rows, ttlqv, b = b)))
    TQuadratVarianceSettings s;
    s.TwoTermLocal = true;
    s.InitialColumn = 2;
    s.InitialPairDistance = 2;
    s.PercentOfColumns = 60;
    const TQuadratVarianceResult r = QuadratVariance(Grid, s);
    EXPECT_EQ(r.Columns, 6);
    EXPECT_EQ(r.Transect, 8);
    ASSERT_EQ(r.Curves.size(), 2u);
    EXPECT_EQ(r.Curves[0].Name, QStringLiteral("PQV"));
    EXPECT_EQ(r.Curves[0].Scales, (std::vector<int>{2, 3, 4, 5, 6, 7}));
    const double pqv[] = {5.277777777777778, 5.433333333333334, 2.916666666666667,
                          0.388888888888889, 1.666666666666667, 4.5};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(r.Curves[0].Values[std::size_t(k)], pqv[k], 1e-12) << k;
    EXPECT_EQ(r.Curves[1].Scales, (std::vector<int>{1, 2, 3, 4}));
    const double ttlqv[] = {2.30952380952381, 6.76666666666667, 5.27777777777778, 1.08333333333333};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(r.Curves[1].Values[std::size_t(k)], ttlqv[k], 1e-12) << k;
    EXPECT_TRUE(r.Curves[0].PValue.empty());
}

TEST(QuadratVariance, RefusesSettingsOutOfRange) {
    struct Case { int initialColumn, pairDistance, percent; };
    for (const Case c : {Case{0, 1, 100}, Case{1, 0, 100}, Case{1, 1, 0}, Case{1, 1, 101}}) {
        TQuadratVarianceSettings s;
        s.InitialColumn = c.initialColumn;
        s.InitialPairDistance = c.pairDistance;
        s.PercentOfColumns = c.percent;
        EXPECT_THROW(QuadratVariance(Grid, s), EQuadratVarianceError) << c.initialColumn << c.pairDistance << c.percent;
    }
    EXPECT_THROW(QuadratVariance(TCountGrid{3, 3, {1, 2}}, TQuadratVarianceSettings{}), EQuadratVarianceError);
}

TEST(QuadratVariance, RandomRowsComeFromEveryRow) {
    RandomGenerator::Seed(7);
    TQuadratVarianceSettings s;
    s.EntireGrid = false;
    s.RandomRows = 200;
    const TQuadratVarianceResult r = QuadratVariance(Grid, s);
    ASSERT_EQ(r.Rows.size(), 200u);
    EXPECT_EQ(*std::min_element(r.Rows.begin(), r.Rows.end()), 0);
    EXPECT_EQ(*std::max_element(r.Rows.begin(), r.Rows.end()), 2); // the last row is drawn too
}

TEST(QuadratVariance, PermutationsShuffleAndRebuildTheRows) {
    // A grid of alternating blocks of 2: strongly patterned at block size 2,
    // which shuffled counts seldom reach.
    TCountGrid blocks{20, 6, {}};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 20; ++c) blocks.Counts.push_back((c / 2) % 2 == 0 ? 6.0 : 0.0);
    RandomGenerator::Seed(11);
    TQuadratVarianceSettings s;
    s.Paired = false;
    s.TwoTermLocal = true;
    s.Permutations = 200;
    const TQuadratVarianceResult r = QuadratVariance(blocks, s);
    const TQuadratVarianceCurve& c = r.Curves.at(0);
    EXPECT_EQ(c.Passes, 199);
    ASSERT_EQ(c.PValue.size(), c.Scales.size());
    EXPECT_EQ(c.Scales[1], 2);
    EXPECT_NEAR(c.PValue[1], 1.0 / 200, 1e-12); // no pass reaches the observed peak
    EXPECT_LT(c.PassPercentile95[1], c.Values[1]);
    EXPECT_GT(c.PassMean[1], 0.0);
    for (std::size_t k = 0; k < c.Scales.size(); ++k) {
        EXPECT_GE(c.PValue[k], 1.0 / 200);
        EXPECT_LE(c.PValue[k], 1.0);
        EXPECT_GE(c.PassPercentile95[k], c.PassMean[k] * 0.5);
    }
}

TEST(QuadratVariance, QuantileAsR) {
    // Rscript -e 'print(quantile(c(3.2, 1, 7, 2.5, 9, 4, 4, 0.5), 0.95), digits = 17);
    //   print(quantile(c(5, 1, 2), c(0.95, 0.5)), digits = 17)'
    EXPECT_NEAR(QuantileType7({3.2, 1, 7, 2.5, 9, 4, 4, 0.5}, 0.95), 8.2999999999999989, 1e-12);
    EXPECT_NEAR(QuantileType7({5, 1, 2}, 0.95), 4.7, 1e-12);
    EXPECT_NEAR(QuantileType7({5, 1, 2}, 0.5), 2.0, 1e-12);
}
