// Compositional analysis: Wilks' lambda, Phi, the sign-flip randomisation
// counts and the confidence intervals against base R; zero handling, habitat
// matching by name, merging, the denominator, and the refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "homerange/CompositionalAnalysis.h"
#include "support/habitat_layers.h"

using namespace habitat_test;

namespace {

// Seven animals, four habitats A..D (denominator A). In R:
//   U <- rbind(c(10,5,3,2),c(8,7,1,4),c(5,9,5,1),c(6,9,2,3),c(9,4,6,1),c(7,6,4,3),c(4,8,7,5))
//   A <- rbind(c(40,30,20,10),c(35,25,25,15),c(30,30,30,10),c(45,20,20,15),c(25,35,25,15),
//              c(40,25,15,20),c(30,30,20,20))
const double U[7][4] = {{10, 5, 3, 2}, {8, 7, 1, 4}, {5, 9, 5, 1}, {6, 9, 2, 3},
                        {9, 4, 6, 1},  {7, 6, 4, 3}, {4, 8, 7, 5}};
const double A[7][4] = {{40, 30, 20, 10}, {35, 25, 25, 15}, {30, 30, 30, 10}, {45, 20, 20, 15},
                        {25, 35, 25, 15}, {40, 25, 15, 20}, {30, 30, 20, 20}};

void Fill(TCompositionalAnalysis& ca, int animals = 7) {
    for (int r = 0; r < animals; ++r) {
        TCAFileData* a = ca.Add();
        a->Habitats = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
        a->UseValues.assign(U[r], U[r] + 4);
        a->AvailableValues.assign(A[r], A[r] + 4);
        for (double v : a->UseValues) a->UseTotal += v;
        for (double v : a->AvailableValues) a->AvailableTotal += v;
        a->ZeroMode = ca.ZeroMode;
        a->ZeroReplace = ca.ZeroReplace;
        a->SetDenominator(QStringLiteral("A"));
    }
}

} // namespace

// ulr <- log(U[,-1]/U[,1]); alr <- log(A[,-1]/A[,1]); D <- ulr - alr
// R1 <- crossprod(scale(D, scale = FALSE)); R2 <- crossprod(D); lambda <- det(R1)/det(R2)  -> 0.46248449858718
// -7*log(lambda) -> 5.39799567411727; prod(diag(R1))/prod(diag(R2)) -> 0.79092274736893 (the covariances matter)
// N <- 30; for k in 1:29: r <- 0:6; s <- ifelse(((k*7 + r*3 + k*r) %% 5) < 2, -1, 1); l <- lambda of D * s;
//   counted against lambda +- 1e-8 -> less 6, equal 6, greater 17
TEST(CompositionalAnalysis, LambdaPhiAndSignFlipCountsMatchR) {
    TCompositionalAnalysis ca;
    Fill(ca);
    ca.SeedSource = [] { return std::uint64_t(1); };
    ca.SignSource = [](int k, int r) { return ((k * 7 + r * 3 + k * r) % 5) < 2 ? -1 : 1; };
    const TCompositionalTest t = ca.RunTest(30);
    EXPECT_NEAR(t.Lambda, 0.46248449858718, 1e-12);
    EXPECT_NEAR(t.Phi, 5.39799567411727, 1e-11);
    EXPECT_EQ(t.Less, 6);
    EXPECT_EQ(t.Equal, 6);
    EXPECT_EQ(t.Greater, 17);
    EXPECT_NEAR(t.P, 13.0 / 30.0, 1e-15);
    EXPECT_FALSE(t.Reject);
    EXPECT_EQ(t.Lambdas.size(), 30u);
}

// p = (less + equal + 1) / N; reject only when p < alpha. The strong fixture
// (first six animals with habitat 3 shifted) gives 0 less, 0 equal in R:
//   U[3,] <- c(12,2,5,1); same loop with s <- ifelse(((k*7 + r*3) %% 5) < 2, -1, 1), N = 20 -> 0 0 19
// so p = 1/20 = alpha, which is not below it.
TEST(CompositionalAnalysis, DecisionOnTheLowerTailOnly) {
    TCompositionalAnalysis ca;
    Fill(ca, 6);
    ca.Animals[2]->UseValues = {12, 2, 5, 1};
    ca.Animals[2]->UseTotal = 20;
    ca.SignSource = [](int k, int r) { return ((k * 7 + r * 3) % 5) < 2 ? -1 : 1; };
    TCompositionalTest t = ca.RunTest(20);
    EXPECT_NEAR(t.Lambda, 0.245208675030173, 1e-12);
    EXPECT_EQ(t.Less + t.Equal, 0);
    EXPECT_EQ(t.Greater, 19);
    EXPECT_DOUBLE_EQ(t.P, 0.05);
    EXPECT_FALSE(t.Reject);
    // Under random signs with a fixed seed the run repeats itself.
    ca.SignSource = nullptr;
    ca.SeedSource = [] { return std::uint64_t(42); };
    const TCompositionalTest a = ca.RunTest(200), b = ca.RunTest(200);
    EXPECT_EQ(a.Lambdas, b.Lambdas);
    EXPECT_EQ(a.Reject, a.P < 0.05);
}

// Dfull <- cbind(0, D); m <- colMeans(Dfull); s <- apply(Dfull, 2, sd)
// t <- qt(1 - 0.05/(2*4), 6); m -/+ t*s/sqrt(7)
TEST(CompositionalAnalysis, ConfidenceIntervalsMatchR) {
    TCompositionalAnalysis ca;
    Fill(ca);
    const auto iv = ca.ConfidenceIntervals(true);
    ASSERT_EQ(iv.size(), 4u);
    const double mean[] = {0, 0.209036486037, -0.222949678324, -0.198042051589};
    const double lower[] = {0, -0.824956125431, -1.35054024051, -1.2126722843};
    const double upper[] = {0, 1.2430290975, 0.904640883866, 0.816588181119};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(iv[size_t(i)].Mean, mean[i], 1e-10) << i;
        EXPECT_NEAR(iv[size_t(i)].Lower, lower[i], 1e-9) << i;
        EXPECT_NEAR(iv[size_t(i)].Upper, upper[i], 1e-9) << i;
    }
    // One animal: a mean and no interval.
    TCompositionalAnalysis one;
    Fill(one, 1);
    const auto single = one.ConfidenceIntervals(true);
    EXPECT_FALSE(single[1].HasInterval);
    EXPECT_NEAR(single[1].Mean, std::log(5.0 / 10) - std::log(30.0 / 40), 1e-12);
}

// A zero use with "Replace with:" 0.001: log(0.001/8) - log(25/35) -> -8.65072458404076.
// "Calculate from data": 0.01 x the smallest non-zero value of all animals.
// "Remove the data row": the animal leaves the test; under two left, refused.
TEST(CompositionalAnalysis, ZeroValueModes) {
    TCompositionalAnalysis ca;
    Fill(ca);
    ca.Animals[1]->UseValues[2] = 0;
    EXPECT_NEAR(ca.Animals[1]->UseLogRatio(2), std::log(0.001 / 8), 1e-12);
    EXPECT_NEAR(ca.Animals[1]->LogRatioDifference(2), -8.65072458404076, 1e-12);

    for (auto& a : ca.Animals) a->ZeroReplacement();
    EXPECT_DOUBLE_EQ(ca.Animals[1]->ZeroValue, 0.04);  // its smallest non-zero value: 4
    EXPECT_DOUBLE_EQ(ca.Animals[4]->ZeroValue, 0.01);  // the smallest of all animals, given to each by a run
    for (auto& a : ca.Animals) {
        a->ZeroMode = zvCalculateFromData;
        a->ZeroValue = 0.01;
    }
    EXPECT_NEAR(ca.Animals[1]->UseLogRatio(2), std::log(0.01 / 8), 1e-12);

    ca.ZeroMode = zvRemoveRow;
    for (auto& a : ca.Animals) a->ZeroMode = zvRemoveRow;
    EXPECT_THROW(ca.Animals[1]->UseLogRatio(2), ECompositionalError);
    ASSERT_EQ(ca.RemovedAnimals().size(), 1u);
    EXPECT_EQ(ca.RemovedAnimals()[0], ca.Animals[1].get());
    EXPECT_EQ(ca.TestAnimals().size(), 6u);
    EXPECT_NO_THROW(ca.RunTest(10));

    TCompositionalAnalysis few;
    Fill(few, 2);
    few.ZeroMode = zvRemoveRow;
    few.Animals[0]->AvailableValues[3] = 0;
    EXPECT_THROW(few.RunTest(10), ECompositionalError);
}

TEST(CompositionalAnalysis, SingularMatrixIsRefused) {
    TCompositionalAnalysis ca;
    Fill(ca, 3);  // three animals, three log-ratios
    EXPECT_THROW(ca.RunTest(10), ECompositionalError);
    std::vector<std::vector<double>> same(5, std::vector<double>{1.0, 2.0});
    EXPECT_THROW(TCompositionalAnalysis::WilksLambda(same), ECompositionalError);
    EXPECT_NEAR(Determinant({{4, 3}, {6, 3}}), -6.0, 1e-12);
}

TEST(CompositionalAnalysis, MergeAndDenominator) {
    TCompositionalAnalysis ca;
    Fill(ca);
    ca.MergeHabitats(1, 3);  // D dropped on B
    for (auto& a : ca.Animals) {
        EXPECT_EQ(a->Habitats, (QStringList{"A", "B + D", "C"}));
    }
    EXPECT_EQ(ca.Animals[0]->UseValues, (std::vector<double>{10, 7, 3}));
    EXPECT_EQ(ca.Animals[0]->AvailableValues, (std::vector<double>{40, 40, 20}));
    ca.MergeHabitats(1, 1);
    EXPECT_EQ(ca.Animals[0]->Habitats.size(), 3);
    ca.SetDenominator(QStringLiteral("c"));
    EXPECT_EQ(ca.Animals[0]->DenominatorIndex, 2);
    EXPECT_NEAR(ca.Animals[0]->UseLogRatio(0), std::log(10.0 / 3), 1e-12);
    EXPECT_EQ(ca.Animals[0]->UseLogRatio(2), 0.0);
    ca.SetDenominator(QStringLiteral("nowhere"));
    EXPECT_THROW(ca.RunTest(5), ECompositionalError);
}

// Counting from layers: habitats match by name ignoring case and follow the
// first animal's order; another habitat set or a missing habitat layer is
// refused by the animal's name.
TEST(CompositionalAnalysis, CountsFromLayersAndRefusals) {
    auto habitat = PolygonLayer({{{Box(0, 0, 10, 10)}, "Forest"},
                                 {{Box(10, 0, 20, 10)}, "field"},
                                 {{Box(20, 0, 25, 10)}, "forest"}},
                                "Type", "habitat");
    auto habitat2 = PolygonLayer({{{Box(0, 0, 10, 10)}, "FOREST"}, {{Box(10, 0, 30, 10)}, "Field"}}, "Type", "h2");
    std::vector<TDoublePoint> p1, p2;
    Spread(p1, 0, 0, 10, 10, 6);
    Spread(p1, 10, 0, 20, 10, 3);
    p1.push_back({50, 50});  // outside every polygon
    Spread(p2, 0, 0, 10, 10, 2);
    Spread(p2, 10, 0, 20, 10, 5);
    auto deer = PointLayer(p1, "deer");
    auto elk = PointLayer(p2, "elk");
    TCompositionalAnalysis ca;
    for (auto [layer, h] : {std::pair{deer.get(), habitat.get()}, std::pair{elk.get(), habitat2.get()}}) {
        TCAFileData* a = ca.Add();
        a->UseLayer = layer;
        a->HabitatLayer = h;
        a->HabitatField = "Type";
    }
    ca.Calculate();
    EXPECT_EQ(ca.Animals[0]->Habitats, (QStringList{"field", "Forest"}));
    EXPECT_EQ(ca.Animals[0]->UseValues, (std::vector<double>{3, 6}));
    EXPECT_EQ(ca.Animals[0]->AvailableValues, (std::vector<double>{100, 150}));
    EXPECT_EQ(ca.Animals[1]->Habitats, (QStringList{"field", "Forest"}));
    EXPECT_EQ(ca.Animals[1]->UseValues, (std::vector<double>{5, 2}));
    EXPECT_EQ(ca.Animals[1]->AvailableValues, (std::vector<double>{200, 100}));

    auto other = PolygonLayer({{{Box(0, 0, 10, 10)}, "Forest"}, {{Box(10, 0, 20, 10)}, "Marsh"}}, "Type", "h3");
    ca.Animals[1]->HabitatLayer = other.get();
    try {
        ca.Calculate();
        FAIL();
    } catch (const ECompositionalError& e) {
        EXPECT_TRUE(e.Message().contains("\"elk\"")) << e.Message().toStdString();
    }
    ca.Animals[1]->HabitatLayer = nullptr;
    try {
        ca.Calculate();
        FAIL();
    } catch (const ECompositionalError& e) {
        EXPECT_TRUE(e.Message().contains("\"elk\": no habitat layer")) << e.Message().toStdString();
    }
}

// "Sum records of the same type": a polygon animal's areas summed by the
// habitat its use column names (case ignored, empty names skipped); counting
// takes point animals only. Pre-calculated: the i-th non-empty use value and
// the i-th non-empty habitat value form habitat "i"; unequal counts and
// non-numbers are refused by the animal's name.
TEST(CompositionalAnalysis, SummedAndPreCalculatedModes) {
    auto habitat = PolygonLayer({{{Box(0, 0, 10, 10)}, "Forest"}, {{Box(10, 0, 25, 10)}, "Field"}}, "Type", "habitat");
    auto home = PolygonLayer({{{Box(0, 0, 2, 5)}, "forest"},
                              {{Box(0, 0, 3, 2)}, "Field"},
                              {{Box(5, 5, 7, 7)}, "FOREST"},
                              {{Box(8, 8, 9, 9)}, ""}},
                             "Hab", "home");
    TCompositionalAnalysis ca;
    TCAFileData* a = ca.Add();
    a->UseLayer = home.get();
    a->HabitatLayer = habitat.get();
    a->HabitatField = "Type";
    a->UseField = "Hab";
    a->UseMode = umSumRecords;
    ca.Calculate();
    EXPECT_EQ(a->Habitats, (QStringList{"Field", "Forest"}));
    EXPECT_EQ(a->UseValues, (std::vector<double>{6, 14}));
    EXPECT_EQ(a->AvailableValues, (std::vector<double>{150, 100}));
    a->UseMode = umCountPoints;
    try {
        ca.Calculate();
        FAIL();
    } catch (const ECompositionalError& e) {
        EXPECT_TRUE(e.Message().startsWith("Animal \"home\": counting locations needs a point layer"))
            << e.Message().toStdString();
    }

    auto use = PolygonLayer({{{Box(0, 0, 1, 1)}, "3"}, {{Box(1, 0, 2, 1)}, ""}, {{Box(2, 0, 3, 1)}, "5.5"}}, "Use", "wolf");
    auto available = PolygonLayer({{{Box(0, 0, 1, 1)}, "40"}, {{Box(1, 0, 2, 1)}, "60"}}, "Avail", "site");
    a->UseLayer = use.get();
    a->UseField = "Use";
    a->HabitatLayer = available.get();
    a->HabitatField = "Avail";
    a->UseMode = umPreCalculated;
    ca.Calculate();
    EXPECT_EQ(a->Habitats, (QStringList{"1", "2"}));
    EXPECT_EQ(a->UseValues, (std::vector<double>{3, 5.5}));
    EXPECT_EQ(a->AvailableValues, (std::vector<double>{40, 60}));
    auto three = PolygonLayer({{{Box(0, 0, 1, 1)}, "40"}, {{Box(1, 0, 2, 1)}, "60"}, {{Box(2, 0, 3, 1)}, "25"}},
                              "Avail", "site3");
    a->HabitatLayer = three.get();
    try {
        ca.Calculate();
        FAIL();
    } catch (const ECompositionalError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Animal \"wolf\": the use column holds 2 values and the habitat column 3."));
    }
    auto text = PolygonLayer({{{Box(0, 0, 1, 1)}, "40"}, {{Box(1, 0, 2, 1)}, "lots"}}, "Avail", "site4");
    a->HabitatLayer = text.get();
    try {
        ca.Calculate();
        FAIL();
    } catch (const ECompositionalError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Animal \"wolf\": \"lots\" in column \"Avail\" is not a number of 0 or more."));
    }
}
