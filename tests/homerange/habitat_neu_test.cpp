// Neu's method: counts per habitat from layers, proportions, expected use,
// selection ratios, G, its probability and critical value and the intervals
// against R; unchecking, merging and the refusals.
#include <gtest/gtest.h>

#include "homerange/NeuAnalysis.h"
#include "support/habitat_layers.h"

using namespace habitat_test;

namespace {

// Field 100, Forest 150 (two polygons), Marsh 75 ("Marsh" and "MARSH"),
// Water 50; 12, 20, 3 and 0 locations, one more outside every polygon.
struct NeuFixture {
    std::unique_ptr<TKVRShapeList> region, deer, elk;
    NeuFixture() {
        region = PolygonLayer({{{Box(0, 0, 10, 10)}, "Forest"},
                               {{Box(10, 0, 20, 10)}, "Field"},
                               {{Box(20, 0, 25, 10)}, "forest"},
                               {{Box(0, 10, 10, 15)}, "Marsh"},
                               {{Box(10, 10, 15, 15)}, "MARSH"},
                               {{Box(15, 10, 25, 15)}, "Water"}},
                              "Type", "region");
        std::vector<TDoublePoint> a, b;
        Spread(a, 0, 0, 10, 10, 15);
        Spread(a, 10, 0, 20, 10, 8);
        Spread(b, 20, 0, 25, 10, 5);
        Spread(b, 10, 0, 20, 10, 4);
        Spread(b, 0, 10, 10, 15, 3);
        b.push_back({40, 40});
        deer = PointLayer(a, "deer");
        elk = PointLayer(b, "elk");
    }
};

} // namespace

// c <- c(12, 20, 3, 0); a <- c(100, 150, 75, 50); k <- 4
// E <- chisq.test(c, p = a/sum(a))$expected          -> 9.33333333333 14 7 4.66666666667
// G <- 2*sum(c[c>0]*log(c[c>0]/E[c>0]))              -> 15.214756874
// pchisq(G, k-1, lower.tail = FALSE); qchisq(0.95, k-1) -> 0.00164202403826, 7.81472790325
// u <- sum(c); o <- c/u; f <- qnorm(1 - 0.05/(2*k))*sqrt(o*(1-o)/u); o - f; o + f
// w <- (c/u)/(a/sum(a)); w/sum(w)                    -> 0.409090909091 0.454545454545 0.136363636364 0
TEST(NeuAnalysis, TableTestAndIntervalsMatchR) {
    NeuFixture f;
    TNeuAnalysis neu;
    neu.Calculate({f.deer.get(), f.elk.get()}, f.region.get(), "Type");
    ASSERT_EQ(neu.Rows.size(), 4u);
    const char* names[] = {"Field", "Forest", "Marsh", "Water"};
    const double counts[] = {12, 20, 3, 0}, areas[] = {100, 150, 75, 50};
    const double expected[] = {9.33333333333, 14, 7, 4.66666666667};
    const double standardized[] = {0.409090909091, 0.454545454545, 0.136363636364, 0};
    const double lower[] = {0.14245899643, 0.362499061027, -0.0324740931616, 0};
    const double upper[] = {0.543255289284, 0.78035808183, 0.20390266459, 0};
    TNeuTest t;
    ASSERT_TRUE(neu.Test(t));
    const auto iv = neu.Intervals();
    ASSERT_EQ(iv.size(), 4u);
    for (size_t r = 0; r < 4; ++r) {
        EXPECT_EQ(neu.Rows[r].Name, QString::fromLatin1(names[r]));
        EXPECT_EQ(neu.Rows[r].Count, counts[r]);
        EXPECT_DOUBLE_EQ(neu.Rows[r].Area, areas[r]);
        EXPECT_NEAR(neu.Rows[r].Expected, expected[r], 1e-10);
        EXPECT_NEAR(neu.Rows[r].Standardized, standardized[r], 1e-11);
        EXPECT_NEAR(iv[r].Lower, lower[r], 1e-9);
        EXPECT_NEAR(iv[r].Upper, upper[r], 1e-9);
    }
    EXPECT_NEAR(t.G, 15.214756874, 1e-8);
    EXPECT_NEAR(t.P, 0.00164202403826, 1e-9);
    EXPECT_NEAR(t.Critical, 7.81472790325, 1e-8);
    EXPECT_TRUE(t.Reject);
    // An expected 4.67 raises the note although it would round to 5.
    EXPECT_TRUE(t.ExpectedBelowFive);
    EXPECT_EQ(neu.Totals.Count, 35);
    EXPECT_NEAR(neu.Totals.Proportion, 1.0, 1e-12);
    EXPECT_NEAR(neu.Totals.Expected, 35.0, 1e-12);
}

// Water unchecked: c3 <- c(12, 20, 3); a3 <- c(100, 150, 75)
// chisq.test(c3, p = a3/sum(a3))$expected -> 10.7692307692 16.1538461538 8.07692307692
// G -> 5.19769781912, pchisq(G, 2, lower.tail = FALSE) -> 0.0743591230456, qchisq(0.95, 2) -> 5.99146454711
TEST(NeuAnalysis, UncheckingChangesEveryProportion) {
    NeuFixture f;
    TNeuAnalysis neu;
    neu.Calculate({f.deer.get(), f.elk.get()}, f.region.get(), "Type");
    neu.Rows[3].Checked = false;
    TNeuTest t;
    ASSERT_TRUE(neu.Test(t));
    EXPECT_NEAR(neu.Rows[0].Expected, 10.7692307692, 1e-9);
    EXPECT_NEAR(neu.Rows[2].Expected, 8.07692307692, 1e-9);
    EXPECT_NEAR(neu.Rows[1].Proportion, 150.0 / 325.0, 1e-12);
    EXPECT_NEAR(t.G, 5.19769781912, 1e-9);
    EXPECT_NEAR(t.P, 0.0743591230456, 1e-9);
    EXPECT_NEAR(t.Critical, 5.99146454711, 1e-8);
    EXPECT_FALSE(t.Reject);
    EXPECT_FALSE(t.ExpectedBelowFive);
    EXPECT_EQ(neu.HabitatNames(), (QStringList{"Field", "Forest", "Marsh"}));
    EXPECT_EQ(neu.Intervals().size(), 3u);
}

TEST(NeuAnalysis, MergeSumsCountsAndAreas) {
    NeuFixture f;
    TNeuAnalysis neu;
    neu.Calculate({f.deer.get(), f.elk.get()}, f.region.get(), "Type");
    EXPECT_FALSE(neu.Merge(2, 2));
    ASSERT_TRUE(neu.Merge(3, 2));  // Water onto Marsh
    ASSERT_EQ(neu.Rows.size(), 3u);
    EXPECT_EQ(neu.Rows[2].Name, QStringLiteral("Marsh + Water"));
    EXPECT_EQ(neu.Rows[2].Count, 3);
    EXPECT_EQ(neu.Rows[2].Area, 125);
    TNeuTest t;
    ASSERT_TRUE(neu.Test(t));
    EXPECT_FALSE(t.ExpectedBelowFive);
}

TEST(NeuAnalysis, RefusesWithoutLocationsAreaOrHabitats) {
    NeuFixture f;
    TNeuAnalysis neu;
    neu.Calculate({f.deer.get(), f.elk.get()}, f.region.get(), "Type");
    TNeuTest t;
    QString message;
    // Only Marsh and Water checked, then no location left in them.
    neu.Rows[0].Checked = neu.Rows[1].Checked = false;
    ASSERT_TRUE(neu.ComputeProportions());  // cells that would go stale
    neu.Rows[2].Count = 0;
    EXPECT_FALSE(neu.Test(t, &message));
    EXPECT_EQ(message, QStringLiteral("No location lies in the checked habitats."));
    for (const TNeuRow& r : neu.Rows)
        if (r.Checked) EXPECT_FALSE(r.Valid);
    EXPECT_TRUE(neu.Intervals().empty());
    neu.Rows[1].Checked = true;
    neu.Rows[2].Area = 0;  // a checked habitat without area
    EXPECT_FALSE(neu.Test(t, &message));
    EXPECT_TRUE(message.contains("\"Marsh\"")) << message.toStdString();
    for (TNeuRow& r : neu.Rows) r.Checked = false;
    neu.Rows[1].Checked = true;
    EXPECT_FALSE(neu.Test(t, &message));
    EXPECT_EQ(message, QStringLiteral("Insufficient habitat count to perform analysis."));
}
