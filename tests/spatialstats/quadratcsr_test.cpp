// Quadrat tests of complete spatial randomness: frequency tables, expected
// Poisson and negative binomial frequencies, the grouping walk, the chi-square
// and variance-ratio tests and their decisions, against R.
#include <gtest/gtest.h>

#include "spatialstats/QuadratCSR.h"
#include "spatialstats/StatisticalFunctions.h"

#include <cmath>

namespace {

TDoubleArray Doubles(const std::vector<double>& v) {
    TDoubleArray a;
    for (double x : v) a.Add(x);
    return a;
}

// Forty quadrat counts, cells of an 8 x 5 grid row by row from the top.
const std::vector<double> Clumped = {0, 3, 1, 0, 0, 5, 2, 0, 1, 0, 0, 0, 4, 1, 0, 0, 2, 6, 0, 1,
                                     3, 0, 0, 0, 1, 0, 0, 2, 0, 0, 7, 1, 0, 0, 0, 2, 0, 1, 0, 3};

TCSRFrequencyTable Table(const std::vector<double>& expected) {
    TCSRFrequencyTable t;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        t.Captions << QString::number(i);
        t.Observed.push_back(double(i + 1));
        t.Expected.push_back(expected[i]);
    }
    return t;
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << i;
}

} // namespace

TEST(QuadratCSR, GroupingWalk) {
    struct Case { std::vector<double> expected, grouped, observed; QStringList captions; };
    const Case cases[] = {
        // The last class absorbs the one below, and the merged 4 absorbs the 6.
        {{30, 40, 20, 6, 3, 1}, {30, 40, 20, 10}, {1, 2, 3, 15}, {"0", "1", "2", "3 + 4 + 5"}},
        // A small class absorbs the class above it.
        {{30, 2, 40}, {30, 42}, {1, 5}, {"0", "1 + 2"}},
        // Large enough everywhere: unchanged.
        {{36.79, 36.79, 26.42}, {36.79, 36.79, 26.42}, {1, 2, 3}, {"0", "1", "2"}},
        // Class 0 alone and small stays as it is.
        {{3}, {3}, {1}, {"0"}},
    };
    for (const Case& c : cases) {
        TCSRFrequencyTable t = Table(c.expected);
        GroupClasses(t, 5);
        ExpectNear(t.Expected, c.grouped, 1e-12);
        ExpectNear(t.Observed, c.observed, 1e-12);
        EXPECT_EQ(t.Captions, c.captions);
    }
}

// Rscript -e 'E <- c(100 * dpois(0:1, 1), 100 * (1 - sum(dpois(0:1, 1)))); print(E, digits = 15);
//   t <- (0 / 1 - 1) / sqrt(2 / 99); print(c(t, 2 * pt(-abs(t), 99)), digits = 15)'
TEST(QuadratCSR, OnePointInEveryQuadrat) {
    const TDoubleArray ones = Doubles(std::vector<double>(100, 1.0));
    TCSRTestResult r = CSRTest(ones, 100, TCSRSettings{cdPoissonChiSquare, true, 5});
    EXPECT_EQ(r.Lambda, 1.0);
    ExpectNear(r.Table.Observed, {0, 100, 0}, 0);
    ExpectNear(r.Table.Expected, {36.7879441171442, 36.7879441171442, 26.4241117657115}, 1e-9);
    // O <- c(0, 100, 0); chi <- sum((O - E)^2 / E); print(c(chi, pchisq(chi, 1, lower.tail = FALSE)), digits = 15)
    ASSERT_TRUE(r.Tested);
    EXPECT_EQ(r.df, 1);
    EXPECT_NEAR(r.Value, 171.828182845905, 1e-9);
    EXPECT_LT(r.P, 1e-30); // 2.95e-39
    // Two classes left give no degrees of freedom: no test.
    TCSRTestResult two = r;
    two.Table.Merge(1, 2);
    CSRTestTable(two);
    EXPECT_FALSE(two.Tested);
    EXPECT_TRUE(two.Insufficient);

    r = CSRTest(ones, 100, TCSRSettings{cdPoissonVarianceRatio, true, 5});
    ASSERT_TRUE(r.Tested);
    EXPECT_EQ(r.df, 99);
    EXPECT_NEAR(r.Value, -7.03562363973514, 1e-12);
    EXPECT_NEAR(r.P, 2.61126260899083e-10, 1e-20);
    const TCSRDecision d = CSRDecide(r, DefaultSignificanceLevel);
    EXPECT_TRUE(d.Reject);
    EXPECT_EQ(d.Pattern, QStringLiteral("A regular pattern is indicated."));
}

// a <- c(0,3,1,0,0,5,2,0,1,0, 0,0,4,1,0,0,2,6,0,1, 3,0,0,0,1,0,0,2,0,0, 7,1,0,0,0,2,0,1,0,3)
// n <- 40; m <- mean(a); mx <- max(a); O <- c(tabulate(a + 1, mx + 1), 0)
// E <- c(n * dpois(0:mx, m), n * (1 - sum(dpois(0:mx, m)))); chi <- sum((O - E)^2 / E)
// pchisq(chi, length(O) - 2, lower.tail = FALSE)
// grouped: Og <- c(O[1:2], sum(O[3:9])); Eg <- c(E[1:2], sum(E[3:9])); pchisq(chi_g, 1, lower.tail = FALSE)
// t <- (var(a) / m - 1) / sqrt(2 / (n - 1)); 2 * pt(-abs(t), n - 1)
// k <- uniroot(function(k) k * log10(1 + m / k) - log10(n / sum(a == 0)), c(1e-6, 100), tol = 1e-14)$root
// En <- c(n * dnbinom(0:mx, size = k, mu = m), n * (1 - sum(dnbinom(0:mx, size = k, mu = m))))
// pchisq(sum((O - En)^2 / En), length(O) - 3, lower.tail = FALSE)
TEST(QuadratCSR, TestsAgreeWithR) {
    const TDoubleArray a = Doubles(Clumped);
    struct Case {
        TCSRDistribution distribution;
        bool group;
        std::vector<double> expected;
        int df;
        double value, p;
    };
    const Case cases[] = {
        {cdPoissonChiSquare, false,
         {12.66547077516213093, 14.56529139143644969, 8.37504255007595866, 3.21043297752911716, 0.92299948103962115,
          0.21228988063911272, 0.04068889378916329, 0.00668460397964825, 0.00109944634879788},
         7, 186.260283318924, 9.26682938442537e-37},
        {cdPoissonChiSquare, true, {12.6654707751621, 14.5652913914364, 12.7692378334014}, 1, 11.0541945919603,
         0.000884867766397754},
        {cdPoissonVarianceRatio, true, {12.6654707751621, 14.5652913914364, 12.7692378334014}, 39, 7.70440677580997,
         2.35807125001786e-09},
        {cdNegativeBinomial, false,
         {22.000000000000007, 7.685512178483517, 4.017856180483711, 2.332755369129754, 1.421823674792881,
          0.891267532485774, 0.568994928062622, 0.367951978834957, 0.713838157726778},
         6, 2.51650453484875, 0.866615991421645},
    };
    for (const Case& c : cases) {
        const TCSRTestResult r = CSRTest(a, 46, TCSRSettings{c.distribution, c.group, 5});
        ExpectNear(r.Table.Expected, c.expected, 1e-9);
        ASSERT_TRUE(r.Tested) << int(c.distribution);
        EXPECT_EQ(r.df, c.df);
        EXPECT_NEAR(r.Value, c.value, 1e-9 * std::fabs(c.value));
        EXPECT_NEAR(r.P, c.p, 1e-8 * c.p);
    }
    // Grouped, the negative binomial keeps three classes: no test.
    const TCSRTestResult grouped = CSRTest(a, 46, TCSRSettings{cdNegativeBinomial, true, 5});
    EXPECT_EQ(grouped.Table.Count(), 3);
    EXPECT_TRUE(grouped.Insufficient);
    EXPECT_NEAR(*grouped.K, 0.501765313576692, 1e-9);
}

TEST(QuadratCSR, IndexOfDispersionIsQuadratTestStatistic) {
    // Points at the cell centres of an 8 x 5 grid of the unit square:
    // quadrat.test(X, 8, 5)$statistic = 107.04347826087
    double id = 0;
    ASSERT_TRUE(IndexOfDispersion(Doubles(Clumped), id));
    EXPECT_NEAR(id * (Clumped.size() - 1), 107.04347826087, 1e-9);
}

TEST(QuadratCSR, NegativeBinomialNotApplicable) {
    // No empty quadrat: k cannot be estimated, so there is no test.
    const TCSRTestResult r = CSRTest(Doubles({1, 2, 3, 1, 5, 2}), 14, TCSRSettings{cdNegativeBinomial, true, 5});
    EXPECT_TRUE(r.KNotApplicable);
    EXPECT_FALSE(r.Tested);
}

TEST(QuadratCSR, VarianceEqualToTheMeanIsNoEvidence) {
    // Counts 0, 2 (mean 1, variance 4/3 with n - 1) are not it; 0, 1, 2 are: mean 1, variance 1.
    const TCSRTestResult r = CSRTest(Doubles({0, 1, 2}), 3, TCSRSettings{cdPoissonVarianceRatio, false, 5});
    ASSERT_TRUE(r.Tested);
    EXPECT_EQ(r.Value, 0.0);
    EXPECT_EQ(r.P, 1.0);
    EXPECT_FALSE(CSRDecide(r, 0.05).Reject);
    EXPECT_EQ(CSRDecide(r, 0.05).Pattern, QStringLiteral("A random pattern may exist."));
}

TEST(QuadratCSR, RecalculateAfterMerging) {
    TCSRTestResult r = CSRTest(Doubles(Clumped), 46, TCSRSettings{cdPoissonChiSquare, false, 5});
    ASSERT_EQ(r.Table.Count(), 9);
    // Merge the classes 2..8 into class 2 by hand, as the grouping would.
    for (int i = 8; i >= 3; --i) r.Table.Merge(2, 3);
    EXPECT_EQ(r.Table.Captions[2], QStringLiteral("2 + 3 + 4 + 5 + 6 + 7 + 8+"));
    CSRTestTable(r);
    ASSERT_TRUE(r.Tested);
    EXPECT_EQ(r.df, 1);
    EXPECT_NEAR(r.Value, 11.0541945919603, 1e-9);
}

TEST(QuadratCSR, PermutationTally) {
    TCSRPermutationTally t;
    t.Original = 2.0;
    for (double v : {1.0, 2.0, 3.0, 4.0}) t.Add(v);
    EXPECT_EQ(t.Passes, 4);
    EXPECT_EQ(t.Greater, 2);
    EXPECT_EQ(t.Less, 1);
    EXPECT_EQ(t.Equal, 1);
}
