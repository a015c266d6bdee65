// Moran's I of grid cell counts against spdep: rook, queen, bishop and hexagon
// neighbours found by probing, weighted diagonals, unlinked border cells, and
// the cases without a test.
#include <gtest/gtest.h>

#include "model/GISShapeList.h"
#include "model/RandomGenerator.h"
#include "spatialstats/GridDefinitionsUnit.h"
#include "spatialstats/MoransI.h"

#include <cmath>

namespace {

// 6 x 5 squares (centres x = 0..500, y = 400..0, rows from the top) and 6 x 6
// hexagons over the limits 0..500 x 0..400 with D = 100.
const std::vector<double> Squares = {3, 0, 1, 4, 2, 0, 0, 1, 5, 2, 1, 1, 0, 0, 3, 6, 2, 0,
                                     0, 1, 0, 2, 2, 1, 0, 0, 4, 3, 1, 0};
const std::vector<double> Hexagons = {2, 0, 1, 3, 0, 0, 1, 4, 2, 0, 0, 1, 0, 2, 5, 3, 1, 0,
                                      0, 1, 3, 2, 0, 0, 1, 0, 0, 1, 2, 4, 0, 0, 1, 0, 3, 2};

struct Grid {
    TGridFunctions f;
    TKVRShapeList layer;
    explicit Grid(int type) {
        f.SetLimits({0, 0, 500, 400});
        f.GridType = std::uint8_t(type);
        f.CenterDistance = 100;
        f.CreateGrid(&layer);
    }
};

TMoranResult Moran(int gridType, const std::vector<double>& counts, TMoranSettings s) {
    Grid g(gridType);
    return MoransI(counts, ProbeNeighbours(&g.layer, 100, s), s.Permutations);
}

} // namespace

TEST(MoransI, ProbeDirections) {
    struct Case { int type; int probes; };
    for (const Case c : {Case{adQueen, 8}, Case{adBishop, 4}, Case{adRook, 4}, Case{adHexagon, 6}}) {
        double start = 0, step = 0;
        int k = 0;
        ProbeDirections(c.type, start, step, k);
        EXPECT_EQ(k, c.probes) << c.type;
    }
}

// sq <- c(3,0,1,4,2,0, 0,1,5,2,1,1, 0,0,3,6,2,0, 0,1,0,2,2,1, 0,0,4,3,1,0)
// cs <- as.matrix(expand.grid(i = 0:5, j = 0:4)); co <- cbind(100 * cs[, 1], 400 - 100 * cs[, 2])
// rook <- dnearneigh(co, 0, 101); queen <- dnearneigh(co, 0, 142); bishop <- diffnb(queen, rook)
// gl <- lapply(seq_along(queen), function(i) ifelse(queen[[i]] %in% rook[[i]], 1, 1 / sqrt(2)))
// s <- 50 / sin(pi / 3); hc <- expand.grid(i = 0:5, j = 0:5)
// hco <- cbind(-50 + (hc$j %% 2) * 50 + 50 + 100 * hc$i, 450 - hc$j * 1.5 * s - s); hnb <- dnearneigh(hco, 0, 101)
// t <- moran.test(x, nb2listw(nb, style = "B"[, glist = gl]), randomisation = TRUE, alternative = "two.sided")
// print(c(t$estimate, t$statistic, t$p.value), digits = 16)
TEST(MoransI, AgreesWithSpdep) {
    struct Case { const char* name; int grid, adjacency; bool weighted; std::vector<double> counts, expected; };
    const Case cases[] = {
        {"rook", gtSquares, adRook, false, Squares,
         {0.18290335001925298, -0.03448275862068965, 0.01754099088337342, 1.64136333182267680, 0.10072201675744989}},
        {"queen", gtSquares, adQueen, false, Squares,
         {0.183379266482934067, -0.034482758620689655, 0.008354089318367688, 2.383592329138878974,
          0.017144583147704558}},
        {"bishop", gtSquares, adBishop, false, Squares,
         {0.18396226415094341, -0.03448275862068965, 0.02144994978708721, 1.49151976871315139, 0.13582508497454807}},
        {"queen, diagonals 1/sqrt(2)", gtSquares, adQueen, true, Squares,
         {0.183290888311910205, -0.034482758620689655, 0.008709192180255957, 2.333546111538096213,
          0.019619501134040190}},
        {"hexagons", gtHexagons, adHexagon, false, Hexagons,
         {0.3207272727272727497, -0.0285714285714285705, 0.0099050807734364522, 3.5096835504196288724,
          0.0004486402869177045}},
    };
    for (const Case& c : cases) {
        TMoranSettings s;
        s.Adjacency = c.adjacency;
        s.WeightDiagonals = c.weighted;
        s.CompensateEdges = false;
        const TMoranResult r = Moran(c.grid, c.counts, s);
        ASSERT_TRUE(r.Contiguous) << c.name;
        EXPECT_EQ(r.n, int(c.counts.size())) << c.name;
        EXPECT_NEAR(r.I, c.expected[0], 1e-12) << c.name;
        EXPECT_NEAR(r.Expected, c.expected[1], 1e-12) << c.name;
        EXPECT_NEAR(r.Variance, c.expected[2], 1e-12) << c.name;
        EXPECT_NEAR(r.z, c.expected[3], 1e-10) << c.name;
        EXPECT_NEAR(r.p, c.expected[4], 1e-10) << c.name;
    }
}

// Cells with fewer than 8 queen neighbours get none, but stay neighbours of
// the inner cells:
// cq <- queen; for (i in seq_along(cq)) if (length(queen[[i]]) < 8) cq[[i]] <- 0L
// lw <- nb2listw(cq, style = "B", zero.policy = TRUE)
// t <- moran.test(sq, lw, randomisation = TRUE, alternative = "two.sided", zero.policy = TRUE, adjust.n = TRUE)
// I and E(I) from t; the variance with b2 over the n cells with neighbours:
// wc <- spweights.constants(lw, zero.policy = TRUE, adjust.n = TRUE); z <- sq - mean(sq); n <- wc$n
// K <- n * sum(z^4) / sum(z^2)^2; EI <- -1 / (n - 1)
// VI <- (n * (wc$S1 * (n^2 - 3*n + 3) - n * wc$S2 + 3 * wc$S0^2) - K * (wc$S1 * (n^2 - n) - 2 * n * wc$S2
//        + 6 * wc$S0^2)) / ((n - 1) * (n - 2) * (n - 3) * wc$S0^2) - EI^2
TEST(MoransI, EdgeCompensationLeavesBorderCellsUnlinked) {
    TMoranSettings s;
    s.WeightDiagonals = false;
    const TMoranResult r = Moran(gtSquares, Squares, s);
    ASSERT_TRUE(r.Contiguous);
    EXPECT_EQ(r.n, 12);
    EXPECT_EQ(r.S0, 96);
    EXPECT_EQ(r.S1, 154);
    EXPECT_EQ(r.S2, 2100);
    EXPECT_NEAR(r.I, 0.084119496855345907, 1e-12);
    EXPECT_NEAR(r.Expected, -0.090909090909090912, 1e-12);
    EXPECT_NEAR(r.Variance, 1.371168157717176e-02, 1e-12);
    EXPECT_NEAR(r.z, 1.494733021640477, 1e-10);
    EXPECT_NEAR(r.p, 1.349841325937221e-01, 1e-10);
}

TEST(MoransI, NoTest) {
    TMoranSettings s;
    const TMoranResult equal = Moran(gtSquares, std::vector<double>(30, 2.0), s);
    EXPECT_FALSE(equal.Contiguous);
    EXPECT_EQ(equal.Message, QStringLiteral("No contiguous quadrats."));
    // A 3 x 3 grid with edge compensation: only the centre cell has all 8.
    Grid small(gtSquares);
    TKVRShapeList three;
    small.f.SetLimits({0, 0, 200, 200});
    small.f.CreateGrid(&three);
    ASSERT_EQ(three.ShapeCount(), 9);
    const TMoranResult few = MoransI({1, 0, 2, 0, 5, 1, 3, 0, 1}, ProbeNeighbours(&three, 100, s));
    EXPECT_FALSE(few.Contiguous);
    EXPECT_EQ(few.Message, QStringLiteral("Too few contiguous quadrats."));
}

TEST(MoransI, PermutationsShuffleTheCounts) {
    TMoranSettings s;
    s.CompensateEdges = false;
    s.Permutations = 499;
    RandomGenerator::Seed(3);
    const TMoranResult r = Moran(gtHexagons, Hexagons, s);
    ASSERT_TRUE(r.PermutationP.has_value());
    EXPECT_EQ(r.Passes, 499);
    EXPECT_DOUBLE_EQ(*r.PermutationP, (1.0 + r.Greater + r.Equal) / 500.0);
    // A strong positive association (normal p 0.00045): few shuffles reach it.
    EXPECT_LT(*r.PermutationP, 0.01);
}
