#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "spatialstats/Distributions.h"
#include "RDistributionReference.h"

namespace {

// Probabilities must agree within 1e-9 absolute or 1e-6 relative, whichever is looser.
::testing::AssertionResult ProbabilityNear(long double actual, double expected) {
    const double tolerance = std::max(1e-9, 1e-6 * std::fabs(expected));
    if (std::fabs(static_cast<double>(actual) - expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << static_cast<double>(actual) << ", expected " << expected;
}

// Quantiles must agree within 1e-6 relative (1e-12 absolute at 0).
::testing::AssertionResult QuantileNear(long double actual, double expected) {
    const double tolerance = std::max(1e-12, 1e-6 * std::fabs(expected));
    if (std::fabs(static_cast<double>(actual) - expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << static_cast<double>(actual) << ", expected " << expected;
}

} // namespace

TEST(Distributions, ChiSquareAgainstR) {
    for (const auto& c : kChiSquareQuantiles) {
        EXPECT_TRUE(QuantileNear(InverseChiSquare(c.df, c.p), c.q)) << "df " << c.df << " p " << c.p;
        EXPECT_TRUE(ProbabilityNear(ChiSquareProbability(c.df, c.q), c.p)) << "df " << c.df << " p " << c.p;
    }
}

TEST(Distributions, StudentTAgainstR) {
    for (const auto& c : kTQuantiles) {
        EXPECT_TRUE(QuantileNear(InverseT(c.df, c.p), c.q)) << "df " << c.df << " p " << c.p;
        EXPECT_TRUE(ProbabilityNear(TProbability(c.df, c.q), c.p)) << "df " << c.df << " p " << c.p;
    }
}

TEST(Distributions, FAgainstR) {
    for (const auto& c : kFQuantiles) {
        EXPECT_TRUE(QuantileNear(InverseF(c.df1, c.df2, c.p), c.q)) << c.df1 << "," << c.df2 << " p " << c.p;
        EXPECT_TRUE(ProbabilityNear(FProbability(c.df1, c.df2, c.q), c.p)) << c.df1 << "," << c.df2 << " p " << c.p;
    }
}

TEST(Distributions, NormalAgainstR) {
    for (const auto& c : kNormalQuantiles) EXPECT_TRUE(QuantileNear(InverseNormal(c.x), c.y)) << c.x;
    for (const auto& c : kNormalTails) EXPECT_TRUE(ProbabilityNear(NormalQ(c.x), c.y)) << c.x;
    EXPECT_EQ(InverseNormal(0.5L), 0.0L);
    EXPECT_NEAR(static_cast<double>(InverseNormal(0.975L)), -1.959963984540054, 1e-12);
}

TEST(Distributions, IncompleteBetaAndLnGammaAgainstR) {
    for (const auto& c : kIncompleteBeta)
        EXPECT_TRUE(ProbabilityNear(IncompleteBeta(c.a, c.b, c.x), c.value)) << c.a << "," << c.b << " x " << c.x;
    for (const auto& c : kLnGammaHalf)
        EXPECT_NEAR(static_cast<double>(LnGammaHalf(c.n)), c.value, 1e-12 * std::max(1.0, std::fabs(c.value))) << c.n;
}

TEST(Distributions, BoundaryValues) {
    for (int a : {1, 2, 7, 40, 41, 300}) {
        EXPECT_EQ(IncompleteBeta(a, a, 0.5L), 0.5L) << a;
        EXPECT_EQ(IncompleteBeta(a, 3, 0.0L), 0.0L) << a;
        EXPECT_EQ(IncompleteBeta(a, 3, 1.0L), 1.0L) << a;
        EXPECT_EQ(ChiSquareProbability(a, 0.0L), 1.0L) << a;
        EXPECT_EQ(TProbability(a, 0.0L), 0.5L) << a;
        EXPECT_EQ(InverseT(a, 0.5L), 0.0L) << a;
    }
    // One degree of freedom far in the tail ends in the asymptotic branch, which adds nothing.
    EXPECT_EQ(ChiSquareProbability(1, 100.0L), 0.0L);
    // Closed forms of the inverse beta.
    EXPECT_NEAR(static_cast<double>(InverseF(1, 1, 0.05L)), 161.4476387, 1e-6);
    EXPECT_EQ(InverseIncompleteBeta(2, 2, 0.3L), 0.3L);
    EXPECT_EQ(InverseIncompleteBeta(1, 2, 0.3L), 0.09L);
}

TEST(Distributions, CriticalValueSources) {
    // The tabulated F rows with 2 numerator df are reproduced exactly, and any
    // denominator gets its own value:
    // R: qf(0.05, 2, n, lower.tail = FALSE) for n = 11, 25, 60, 1000
    const double fRows[][2] = {{11, 3.982297957094485}, {25, 3.3851899614491696}, {60, 3.1504113105827325},
                               {1000, 3.0047246355778823}};
    for (const auto& r : fRows) EXPECT_NEAR(FCriticalTable(2, int(r[0]), 95), r[1], 1e-9 * r[1]) << r[0];
    struct TabulatedF { int n; double percentage; double value; };
    const TabulatedF tabulated[] = {{1, 95, 199.5}, {1, 55, 1.969}, {2, 90, 9.0}, {3, 60, 1.26303},
                                    {4, 75, 2.0},   {7, 85, 2.51826}, {10, 50, 0.74349}, {10, 95, 4.10288}};
    // (the printed cells carry 4 to 6 significant digits)
    for (const auto& t : tabulated) EXPECT_NEAR(FCriticalTable(2, t.n, t.percentage), t.value, 1.5e-4) << t.n;
    // Other numerator df go through the F quantile: R qf(0.05, 3, 40, lower.tail = FALSE)
    EXPECT_NEAR(FCriticalTable(3, 40, 95), 2.8387453980206443, 1e-6);

    // R: qchisq(p / 100, 2) for p = 10, 47, 95, 99.5
    const double chiRows[][2] = {{10, 0.21072103131565262}, {47, 1.269756544871939}, {95, 5.9914645471079799},
                                 {99.5, 10.596634733096071}};
    for (const auto& r : chiRows) EXPECT_NEAR(ChiSquare2Critical(r[0]), r[1], 1e-12 * r[1]) << r[0];
}

TEST(Distributions, RaoSpacingTableKeepsPrintedAndPublishedRows) {
    const auto& t = RaoSpacingTable();
    const int rows = RaoSpacingTableRows();
    const auto row = [&](int n) -> const double* {
        for (int r = 1; r < rows; ++r)
            if (t[std::size_t(r * RaoTableColumns)] == n) return &t[std::size_t(r * RaoTableColumns + 1)];
        return nullptr;
    };
    const double header[] = {50, 0.01, 0.05, 0.10, 0.50, 0.90, 0.95, 0.99};
    for (int c = 0; c < RaoTableColumns; ++c) EXPECT_EQ(t[std::size_t(c)], header[c]);
    // Rows printed with the test's description, kept as they are.
    const double printed[][8] = {
        {4, 221.14, 186.45, 168.02, 111.72, 61.41, 48.62, 27.86},
        {5, 211.94, 183.44, 168.66, 116.30, 69.97, 58.81, 39.23},
        {10, 192.37, 171.98, 161.23, 124.64, 90.95, 82.08, 66.42},
        {50, 160.53, 151.70, 147.05, 130.93, 115.37, 111.08, 103.17},
        {60, 158.15, 150.12, 145.88, 131.18, 116.96, 113.02, 105.75},
        {100, 152.46, 146.29, 143.03, 131.69, 120.62, 117.54, 111.83},
        {200, 146.67, 142.35, 140.06, 132.06, 124.20, 122.00, 117.91},
        {300, 144.09, 140.57, 138.71, 132.19, 125.76, 123.96, 120.59},
        {1000, 138.84, 136.94, 135.92, 132.36, 128.83, 127.83, 125.97},
    };
    for (const auto& p : printed) {
        const double* r = row(int(p[0]));
        ASSERT_NE(r, nullptr) << p[0];
        for (int c = 0; c < 7; ++c) EXPECT_EQ(r[c], p[c + 1]) << "n " << p[0] << " column " << c;
    }
    // The published critical values for 0.01, 0.05 and 0.10, as R's circular
    // package carries them: R: library(circular); rao.table[, 2:4]
    const double published[][4] = {
        {6, 206.79, 180.65, 166.30}, {17, 179.46, 163.98, 155.84}, {30, 168.38, 156.87, 150.80},
        {35, 165.81, 155.19, 149.59}, {45, 162.00, 152.68, 147.76}, {75, 155.49, 148.34, 144.56},
        {150, 148.84, 143.83, 141.18}, {400, 142.54, 139.50, 137.89}, {900, 139.19, 137.18, 136.11},
    };
    for (const auto& p : published) {
        const double* r = row(int(p[0]));
        ASSERT_NE(r, nullptr) << p[0];
        for (int c = 0; c < 3; ++c) EXPECT_EQ(r[c], p[c + 1]) << "n " << p[0] << " column " << c;
    }
    // Every row falls from the 0.01 column to the 0.99 column.
    for (int r = 1; r < rows; ++r)
        for (int c = 2; c < RaoTableColumns; ++c)
            EXPECT_LT(t[std::size_t(r * RaoTableColumns + c)], t[std::size_t(r * RaoTableColumns + c - 1)]) << r;
}

TEST(Distributions, RaoSpacingProbability) {
    // The least-squares cubic does not pass exactly through the tabulated 0.50 point.
    EXPECT_NEAR(static_cast<double>(RaoSpacingProbability(10, 124.64)), 0.513, 0.0015);
    for (int n : {4, 9, 50, 55, 64, 75, 76, 120, 250, 999, 1000, 5000}) {
        long double previous = 1.0L;
        for (double u = 0; u <= 360; u += 5) {
            const long double p = RaoSpacingProbability(n, u);
            EXPECT_GE(p, 0.0L);
            EXPECT_LE(p, 1.0L);
            EXPECT_LE(p, previous + 1e-12) << "n " << n << " U " << u;
            previous = p;
        }
    }
    // Beyond the 0.01 critical value the probability stays at the top of the table
    // instead of turning back up (four angles: U at most 270).
    EXPECT_LT(RaoSpacingProbability(4, 265), 0.02L);
    EXPECT_GT(RaoSpacingProbability(4, 10), 0.98L);
    // Near the 0.05 critical value the cubic approximation gives about 0.05.
    EXPECT_NEAR(static_cast<double>(RaoSpacingProbability(150, 143.83)), 0.05, 0.015);
    EXPECT_NEAR(static_cast<double>(RaoSpacingProbability(55, 150.7)), 0.05, 0.015);
}

TEST(Distributions, BadArgumentsRaiseClearErrors) {
    const std::function<void()> cases[] = {
        [] { InverseNormal(0.0L); },
        [] { InverseNormal(1.0L); },
        [] { InverseNormal(std::nan("")); },
        [] { ChiSquareQ(0, 1.0L); },
        [] { ChiSquareProbability(3, std::nan("")); },
        [] { InverseChiSquare(5, 1.2L); },
        [] { InverseChiSquare(-2, 0.5L); },
        [] { InverseT(0, 0.1L); },
        [] { InverseT(4, 0.0L); },
        [] { InverseF(2, 3, 0.0L); },
        [] { InverseIncompleteBeta(3, 4, -0.1L); },
        [] { IncompleteBeta(0, 4, 0.2L); },
        [] { FProbability(3, 0, 2.0L); },
        [] { LnGammaHalf(0); },
        [] { RaoSpacingProbability(3, 100); },
        [] { RayleighProbability(0, 0.5); },
        [] { RayleighProbability(10, 1.5); },
        [] { ChiSquare2Critical(100); },
        [] { ChiSquare2Critical(0); },
        [] { FCriticalTable(2, 0, 95); },
        [] { FCriticalTable(2, 10, 120); },
    };
    int i = 0;
    for (const auto& c : cases) EXPECT_THROW(c(), EStatisticsError) << "case " << i++;
}
