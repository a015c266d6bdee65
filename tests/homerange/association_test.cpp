// Grid association: the 2x2 statistics and indices against R, Schluter's
// variance ratio, permutation probabilities for fixed shuffles, undefined
// values, and a run over a real grid.
#include <gtest/gtest.h>

#include "display/DataFileList.h"
#include "homerange/DensityBins.h"
#include "homerange/GridAssociation.h"
#include "model/GISShapeList.h"
#include "spatialstats/GridDefinitionsUnit.h"
#include "support/MovementFixtures.h"

using namespace movementfix;

namespace {

const std::vector<double> LayerA = {1, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0};
const std::vector<double> LayerB = {1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0};
const std::vector<double> LayerC = {0, 0, 1, 1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0};

TDoubleArray Array(const std::vector<double>& v) {
    TDoubleArray a;
    for (double x : v) a.Add(x);
    return a;
}

std::vector<TDoubleArray> Arrays(std::initializer_list<std::vector<double>> values) {
    std::vector<TDoubleArray> out;
    for (const std::vector<double>& v : values) out.push_back(Array(v));
    return out;
}

} // namespace

// R: m <- matrix(c(A, C, B, D), 2); chisq.test(m, correct = FALSE) and TRUE;
//   M <- rbind(x, y); 1 - vegan::vegdist(M, "jaccard", binary = TRUE);
//   1 - vegdist(M, "bray", binary = TRUE); 1 - ade4::dist.binary(as.data.frame(M), method = 7)^2
TEST(Association, PairStatisticsMatchR) {
    struct Case {
        const std::vector<double>*x, *y;
        int A, B, C, D;
        double chi, p, yates, yatesP, jaccard, dice, ochiai;
        const char* sign;
    };
    const Case cases[] = {
        {&LayerA, &LayerB, 5, 3, 2, 6, 2.28571428571429, 0.130570018115737, 1.01587301587302, 0.313499945583588, 0.5,
         0.666666666666667, 0.668153104781061, "+"},
        {&LayerA, &LayerC, 1, 7, 7, 1, 9, 0.00269979606326019, 6.25, 0.0124193306515523, 0.0666666666666667, 0.125,
         0.125, "-"},
    };
    for (const Case& c : cases) {
        int A, B, C, D;
        PairCounts(Array(*c.x), Array(*c.y), A, B, C, D);
        EXPECT_EQ((std::vector<int>{A, B, C, D}), (std::vector<int>{c.A, c.B, c.C, c.D}));
        const TPairStatistics s = PairStatistics(16, A, B, C, D);
        ASSERT_TRUE(s.ChiDefined);
        EXPECT_NEAR(double(s.Chi.ChiSquare), c.chi, 1e-12);
        EXPECT_NEAR(double(s.Chi.P), c.p, 1e-12);
        EXPECT_NEAR(double(s.Chi.YatesChiSquare), c.yates, 1e-12);
        EXPECT_NEAR(double(s.Chi.YatesP), c.yatesP, 1e-12);
        EXPECT_NEAR(*s.Jaccard, c.jaccard, 1e-12);
        EXPECT_NEAR(*s.Dice, c.dice, 1e-12);
        EXPECT_NEAR(*s.Ochiai, c.ochiai, 1e-12);
        EXPECT_EQ(s.Sign, QString::fromLatin1(c.sign));
    }
}

TEST(Association, ZeroMarginsAndEmptyPairsAreUndefined) {
    // Both layers in every cell: indices 1, chi-square undefined, the row says so.
    const TPairStatistics full = PairStatistics(4, 4, 0, 0, 0);
    EXPECT_FALSE(full.ChiDefined);
    EXPECT_EQ(*full.Jaccard, 1);
    EXPECT_EQ(*full.Dice, 1);
    EXPECT_EQ(*full.Ochiai, 1);
    TPairResult row;
    row.NameI = QStringLiteral("deer.shp");
    row.NameJ = QStringLiteral("elk.shp");
    row.Observed = full;
    EXPECT_EQ(AddTableRow(row), QStringLiteral("deer + elk\t-\tundefined\tundefined\tundefined\tundefined\tundefined\t"
                                               "1.000\t1.000\t1.000"));
    // Neither layer anywhere: 0/0 indices.
    const TPairStatistics none = PairStatistics(4, 0, 0, 0, 4);
    EXPECT_FALSE(none.Jaccard.has_value());
    EXPECT_FALSE(none.Ochiai.has_value());
    // With permutations the run goes on and the block says why there is no test.
    TAssociationSettings s;
    s.Permutations = true;
    s.PermutationCount = 9;
    TAnalysisReport report;
    const TPairResult r = PairwiseAssociation("a", Array({1, 1, 1, 1}), "b", Array({1, 1, 1, 1}), s, {}, &report);
    EXPECT_TRUE(r.Differences.empty());
    EXPECT_EQ(report.LineStarting("Permutation Comparison"), QStringLiteral("Permutation Comparison for ChiSquare : \tundefined"));
}

TEST(Association, PermutationProbabilityForFixedShuffles) {
    // Rotating a presence array by one cell per shuffle.
    const TPresenceShuffle rotate = [](TDoubleArray& a) {
        const double first = a.GetItem(0);
        for (int i = 0; i + 1 < a.Count(); ++i) a.SetItem(i, a.GetItem(i + 1));
        a.SetItem(a.Count() - 1, first);
    };
    TAssociationSettings s;
    s.Permutations = true;
    s.PermutationCount = 6;
    TAnalysisReport report;
    const TPairResult r = PairwiseAssociation("a", Array(LayerA), "c", Array(LayerC), s, rotate, &report);
    // Direct recount of the same arrangements: A then C then A ... rotated in turn.
    TDoubleArray a = Array(LayerA), c = Array(LayerC);
    int greater = 0, less = 0, same = 0;
    rotate(a);
    for (int k = 1; k <= 6; ++k) {
        int A, B, C, D;
        PairCounts(a, c, A, B, C, D);
        const double diff = double(PairStatistics(16, A, B, C, D).Chi.ChiSquare) - 9.0;
        (diff > 0 ? greater : diff < 0 ? less : same)++;
        rotate(k % 2 == 0 ? a : c);
    }
    EXPECT_EQ(r.Greater, greater);
    EXPECT_EQ(r.Less, less);
    EXPECT_EQ(r.Same, same);
    EXPECT_EQ(r.Greater + r.Less + r.Same, 6);
    EXPECT_DOUBLE_EQ(r.P, double(greater + same + 1) / 7.0);
    EXPECT_EQ(r.Reject, r.P < 0.05);
    EXPECT_FALSE(report.LineStarting("Probability (P)").isEmpty());
}

// R: T <- a + b + c; N <- 16; p <- colMeans(cbind(a, b, c));
//   var(T)*(N-1)/N / sum(p*(1-p)) = 0.49738219895288; W = N * that = 7.95811518324607;
//   qchisq(c(.025, .975), 16) = 6.907664353497, 28.8453507234048
//   covariation: ca, cb counts; pv(v) = var(v)*(N-1)/N; pv(ca + cb) / (pv(ca) + pv(cb)) = 1.14776632302405
TEST(Association, SchluterMatchesR) {
    TAssociationSettings s;
    s.Pairwise = false;
    const TAssociationRun run = RunTests({"a", "b", "c"}, Arrays({LayerA, LayerB, LayerC}), s);
    ASSERT_TRUE(run.Schluter && run.Schluter->Defined);
    EXPECT_NEAR(run.Schluter->VR, 0.49738219895288, 1e-12);
    EXPECT_NEAR(run.Schluter->W, 7.95811518324607, 1e-11);
    EXPECT_NEAR(run.Schluter->Lower, 6.907664353497, 1e-9);
    EXPECT_NEAR(run.Schluter->Upper, 28.8453507234048, 1e-9);
    EXPECT_FALSE(run.Schluter->Reject);
    EXPECT_TRUE(run.Report.Texts().contains(QStringLiteral("Multivariate Association - Schluter Test")));

    s.Covariation = true;
    s.Pairwise = true;
    const TAssociationRun cov = RunTests({"a", "b"}, Arrays({{2, 1, 3, 0, 1, 0, 0, 4, 1, 0, 0, 0, 2, 1, 0, 0},
                                                             {1, 3, 0, 0, 2, 0, 1, 1, 0, 0, 0, 2, 1, 0, 0, 0}}),
                                         s);
    EXPECT_NEAR(cov.Schluter->VR, 1.14776632302405, 1e-12);
    EXPECT_TRUE(cov.Report.Texts().contains(QStringLiteral("  Pairwise Covariation not yet available. ")));
    EXPECT_TRUE(cov.Pairs.empty());

    // One layer: no pair, Schluter still runs; a layer without variance leaves it undefined.
    const TAssociationRun one = RunTests({"a"}, Arrays({{1, 1, 1, 1}}), TAssociationSettings());
    EXPECT_TRUE(one.Pairs.empty());
    EXPECT_FALSE(one.Schluter->Defined);
    EXPECT_EQ(one.Report.LineStarting("Variance Ratio"), QStringLiteral("Variance Ratio : undefined"));
}

TEST(Association, GridRunCountsEachLayerOnce) {
    auto a = PathLayer({0, 100, 100, 200}, {0, 0, 100, 200}, {}, {}, QStringLiteral("a.shp"));
    auto b = PathLayer({0, 200, 210}, {0, 200, 190}, {}, {}, QStringLiteral("b.shp"));
    auto c = PathLayer({100}, {200}, {}, {}, QStringLiteral("c.shp"));
    a->Name = QStringLiteral("a.shp");
    b->Name = QStringLiteral("b.shp");
    c->Name = QStringLiteral("c.shp");
    TDataFileList list;
    list.AddLayer(a.get());
    list.AddLayer(b.get());
    list.AddLayer(c.get());
    TGridFunctions grid;
    grid.SetLimits({0, 0, 300, 300});
    grid.GridType = gtSquares;
    grid.CenterDistance = 100;
    std::unique_ptr<TKVRShapeList> gridLayer;
    const TAssociationRun run = AnalyseOnGrid(grid, list, TAssociationSettings(), gridLayer);
    ASSERT_TRUE(gridLayer);
    EXPECT_EQ(run.Pairs.size(), 3u);
    EXPECT_EQ(run.Table.size(), 4);
    EXPECT_TRUE(run.Table[1].startsWith(QStringLiteral("a + b\t")));
    // Eight points in all, each counted once into the grid left on the canvas.
    double total = 0;
    const QString column = TGridFunctions::CountColumnName(gridLayer.get());
    for (int i = 0; i < gridLayer->ShapeCount(); ++i)
        total += gridLayer->Table()->GetRecordValue(column, gridLayer->Shapes(i)->Record()).toDouble();
    EXPECT_EQ(total, 8);
}

// R: library(e1071); x <- c(0, 0, 3, 1, 2, 0, 5, 1, 0, 2, 1, 0); mean(x); var(x)*(n-1)/n;
//   skewness(x, type = 1) = 1.26531665565069; kurtosis(x, type = 1) + 3 = 3.83102040816327
TEST(DensityBins, MomentsMatchR) {
    const TBinStatistics s = BinStatistics(Array({0, 0, 3, 1, 2, 0, 5, 1, 0, 2, 1, 0}), 15);
    EXPECT_EQ(s.n, 12);
    EXPECT_DOUBLE_EQ(s.Mean, 1.25);
    EXPECT_NEAR(s.M2, 2.1875, 1e-14);
    EXPECT_NEAR(*s.Skew, 1.26531665565069, 1e-12);
    EXPECT_NEAR(*s.Kurtosis, 3.83102040816327, 1e-12);
    TAnalysisReport report;
    BinStatisticsReport(report, "elk.shp", s);
    EXPECT_EQ(report.LineStarting("Point Count"), QStringLiteral("Point Count (N)\t15"));
    EXPECT_EQ(report.LineStarting("Bin Density Skew"), QStringLiteral("Bin Density Skew\t1.265"));

    const TBinStatistics flat = BinStatistics(Array({2, 2, 2}), 6);
    EXPECT_FALSE(flat.Skew.has_value());
    TAnalysisReport flatReport;
    BinStatisticsReport(flatReport, "flat", flat);
    EXPECT_EQ(flatReport.LineStarting("Bin Density Kurtosis"), QStringLiteral("Bin Density Kurtosis\tundefined"));
    EXPECT_THROW(BinStatistics(TDoubleArray(), 0), EDensityBinsError);
}

TEST(DensityBins, CountsIncludeEmptyCellsThatLeaveTheShownGrid) {
    // 100 m cells centred on 0, 100, 200 and 300; a hidden point is not counted but is in N.
    auto layer = PathLayer({10, 20, 100, 200, 200}, {10, 5, 100, 200, 10}, {}, {true, true, true, true, false});
    TGridFunctions grid;
    grid.SetLimits({0, 0, 300, 300});
    grid.GridType = gtSquares;
    grid.CenterDistance = 100;
    TDensityBinsSettings s;
    s.Statistics = true;
    TDensityBinsLayerResult r = DensityBinsForLayer(grid, layer.get(), s);
    const int cells = r.Counts.Count();
    EXPECT_EQ(r.Statistics.n, cells);
    EXPECT_DOUBLE_EQ(r.Counts.Sum(), 4);
    EXPECT_EQ(r.Statistics.PointCount, 5);
    double maxCount = 0;
    for (int i = 0; i < cells; ++i) maxCount = std::max(maxCount, r.Counts.GetItem(i));
    EXPECT_EQ(maxCount, 2);
    ASSERT_TRUE(r.Grid);
    EXPECT_EQ(r.Grid->ShapeCount(), 3); // only the occupied cells are shown
    s.DeleteEmptyCells = false;
    EXPECT_EQ(DensityBinsForLayer(grid, layer.get(), s).Grid->ShapeCount(), cells);
    s.ShowGrids = false;
    EXPECT_FALSE(DensityBinsForLayer(grid, layer.get(), s).Grid);
}
