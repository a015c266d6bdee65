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

// Where the evaluation changes method: the chi-square tail at the switch from the
// lower-tail series to the continued fraction (x = df/2 + 1) and in its closed forms
// for 1 and 2 degrees of freedom; the F tail on both sides of the point where the
// beta fraction changes sides; t quantiles from the closed forms (df 1, 2), Hill's
// start with its small-df correction (3, 4, 5) and large df; each out to the extreme
// tails, where the value must hold its relative accuracy too.
TEST(Distributions, MethodSwitchesAndExtremeTailsAgainstR) {
    // Reference values from R 4.2 (Debian r-base-core), printed by Rscript with:
    //   f <- function(x) sprintf("%.17g", x)
    //   cat("// chi\n")
    //   for (d in c(1, 2, 3, 41, 501, 100000)) {
    //     a <- d / 2
    //     for (chi in unique(c(2 * (a + 1) * c(0.999, 1.001), d * c(1e-6, 0.5, 4), 2 * a + 60 * sqrt(2 * d), 83.9, 84.1, 1400)))
    //       cat(sprintf("{%d, %s, %s},\n", d, f(chi), f(pchisq(chi, d, lower.tail = FALSE))))
    //   }
    //   cat("// F\n")
    //   for (dd in list(c(1, 1), c(2, 501), c(501, 2), c(501, 501), c(100000, 1), c(1, 100000), c(100000, 100000))) {
    //     d1 <- dd[1]; d2 <- dd[2]; a <- d2 / 2; b <- d1 / 2
    //     xs <- (a + 1) / (a + b + 2); fs <- d2 * (1 / xs - 1) / d1
    //     Fs <- c(fs * c(0.999, 1.001), 1e-8, 1e6, qf(1e-200, d1, d2, lower.tail = FALSE))
    //     for (F in Fs[is.finite(Fs)])
    //       cat(sprintf("{%d, %d, %s, %s},\n", d1, d2, f(F), f(pf(F, d1, d2, lower.tail = FALSE))))
    //   }
    //   cat("// t\n")
    //   for (d in c(1, 2, 3, 4, 5, 501, 100000))
    //     for (p in c(1e-250, 1e-12, 1e-6, 0.05, 0.4999, 0.999999))
    //       cat(sprintf("{%d, %s, %s},\n", d, f(p), f(qt(p, d, lower.tail = FALSE))))
    struct TChiCase { int df; double chi; double p; };
    const TChiCase chiCases[] = {
        {1, 2.9969999999999999, 0.083418851289396731},
        {1, 3.0029999999999997, 0.083110490398518047},
        {1, 9.9999999999999995e-07, 0.99920211557217786},
        {1, 0.5, 0.47950012218695348},
        {1, 4, 0.045500263896358473},
        {1, 85.852813742385706, 1.9383939568189328e-20},
        {1, 83.900000000000006, 5.2044531145565616e-20},
        {1, 84.099999999999994, 4.7037070968271547e-20},
        {1, 1400, 2.1010145162641344e-306},
        {2, 3.996, 0.1356062246541897},
        {2, 4.0039999999999996, 0.13506488316034912},
        {2, 1.9999999999999999e-06, 0.9999990000004999},
        {2, 1, 0.60653065971263342},
        {2, 8, 0.018315638888734179},
        {2, 122, 3.2213402859925159e-27},
        {2, 83.900000000000006, 6.0443065744222338e-19},
        {2, 84.099999999999994, 5.469114754618021e-19},
        {2, 1400, 9.8596765437597708e-305},
        {3, 4.9950000000000001, 0.17216363519897901},
        {3, 5.004999999999999, 0.17143138564373755},
        {3, 3.0000000000000001e-06, 0.99999999861802469},
        {3, 1.5, 0.68227033033621254},
        {3, 12, 0.0073831605053597711},
        {3, 149.96938456699067, 2.6752892514695241e-32},
        {3, 83.900000000000006, 4.4694526603504397e-18},
        {3, 84.099999999999994, 4.0488344491390117e-18},
        {3, 1400, 2.9456193610163185e-303},
        {41, 42.957000000000001, 0.38736741333907038},
        {41, 43.042999999999992, 0.38385350539353053},
        {41, 4.1e-05, 1},
        {41, 20.5, 0.99689711893638511},
        {41, 164, 1.2307868626296265e-16},
        {41, 584.32310828824507, 3.1080613686482496e-97},
        {41, 83.900000000000006, 8.8887207203721796e-05},
        {41, 84.099999999999994, 8.4099282714725446e-05},
        {41, 1400, 5.6575781924139553e-267},
        {501, 502.49700000000001, 0.47277238087421247},
        {501, 503.50299999999993, 0.46017393060381556},
        {501, 0.00050099999999999993, 1},
        {501, 250.5, 1},
        {501, 2004, 2.3291474724865738e-178},
        {501, 2400.2630149613296, 7.043711178493546e-245},
        {501, 83.900000000000006, 1},
        {501, 84.099999999999994, 1},
        {501, 1400, 5.324731404557794e-86},
        {100000, 99901.998000000007, 0.58617633182054885},
        {100000, 100102.00199999999, 0.40924152494286842},
        {100000, 0.099999999999999992, 1},
        {100000, 50000, 1},
        {100000, 400000, 0},
        {100000, 126832.81572999747, 0},
        {100000, 83.900000000000006, 1},
        {100000, 84.099999999999994, 1},
        {100000, 1400, 1},
    };
    // Upper tails above 1e-290 keep 1e-6 relative accuracy, one degree of freedom included.
    const auto tailNear = [](long double actual, double expected) {
        return ProbabilityNear(actual, expected) &&
               (expected < 1e-290 || std::fabs(static_cast<double>(actual) - expected) <= 1e-6 * expected);
    };
    for (const auto& c : chiCases) {
        const long double p = ChiSquareProbability(c.df, c.chi);
        EXPECT_TRUE(tailNear(p, c.p)) << "df " << c.df << " chi " << c.chi;
    }
    struct TFCase { int df1, df2; double F; double p; };
    const TFCase fCases[] = {
        {1, 1, 0.999, 0.50015923456701405},
        {1, 1, 1.0009999999999999, 0.49984092458798884},
        {1, 1, 1e-08, 0.99993633802297544},
        {1, 1, 1000000, 0.00063661956016111774},
        {2, 501, 1.9900556660040016, 0.1377668589453942},
        {2, 501, 1.9940397614314367, 0.13722338780435533},
        {2, 501, 1e-08, 0.99999999000000006},
        {2, 501, 1000000, 0},
        {2, 501, 1324.2474864403762, 1.0000000000000033e-200},
        {501, 2, 0.50149401197604793, 0.86277688366358496},
        {501, 2, 0.50249800399201594, 0.86223341305744172},
        {501, 2, 1e-08, 1},
        {501, 2, 1000000, 9.9999949800415961e-07},
        {501, 2, 1.0000000000000255e+200, 9.9999999999997794e-201},
        {501, 501, 0.999, 0.50446468046711912},
        {501, 501, 1.0009999999999999, 0.49553978179665559},
        {501, 501, 1e-08, 1},
        {501, 501, 1000000, 0},
        {501, 501, 22.709223211504227, 1.0000000000000693e-200},
        {100000, 1, 0.33300666000000001, 0.91688350025804233},
        {100000, 1, 0.33367333999999998, 0.91657513196681417},
        {100000, 1, 1e-08, 1},
        {100000, 1, 1000000, 0.00079788243311221957},
        {1, 100000, 2.9969400611903341, 0.083425022372018279},
        {1, 100000, 3.0029399411927167, 0.083116653772439264},
        {1, 100000, 1e-08, 0.99992021174352352},
        {1, 100000, 1000000, 0},
        {1, 100000, 917.95486446415441, 9.9999999999485521e-201},
        {100000, 100000, 0.999, 0.56284748026254339},
        {100000, 100000, 1.0009999999999999, 0.43721481435396431},
        {100000, 100000, 1e-08, 1},
        {100000, 100000, 1000000, 0},
        {100000, 100000, 1.210680636561523, 1.0000000000008992e-200},
    };
    for (const auto& c : fCases)
        EXPECT_TRUE(tailNear(FProbability(c.df1, c.df2, c.F), c.p)) << c.df1 << "," << c.df2 << " F " << c.F;
    const TDfTailQuantile tCases[] = {
        {1, 1.0000000000000001e-250, 3.1830988618379065e+249},
        {1, 9.9999999999999998e-13, 318309886183.79071},
        {1, 9.9999999999999995e-07, 318309.88618274347},
        {1, 0.050000000000000003, 6.3137515146750438},
        {1, 0.49990000000000001, 0.00031415927569453578},
        {1, 0.99999899999999997, -318309.88617359026},
        {2, 1.0000000000000001e-250, 7.0710678118654745e+124},
        {2, 9.9999999999999998e-13, 707106.78118548694},
        {2, 9.9999999999999995e-07, 707.10572052593386},
        {2, 0.050000000000000003, 2.919985580353726},
        {2, 0.49990000000000001, 0.00028284271813144228},
        {2, 0.99999899999999997, -707.10572051576708},
        {3, 1.0000000000000001e-250, 2.2257698407747289e+83},
        {3, 9.9999999999999998e-13, 10331.108244292485},
        {3, 9.9999999999999995e-07, 103.29946778041933},
        {3, 0.050000000000000003, 2.3533634348018255},
        {3, 0.49990000000000001, 0.0002720699091105723},
        {3, 0.99999899999999997, -103.29946777942895},
        {4, 1.0000000000000001e-250, 4.1617914502878918e+62},
        {4, 9.9999999999999998e-13, 1316.0727465592572},
        {4, 9.9999999999999995e-07, 41.577854150450989},
        {4, 0.050000000000000003, 2.1318467863266499},
        {4, 0.49990000000000001, 0.00026666667061729334},
        {4, 0.99999899999999997, -41.577854150151516},
        {5, 1.0000000000000001e-250, 1.5683925590993383e+50},
        {5, 9.9999999999999998e-13, 393.95695957760387},
        {5, 9.9999999999999995e-07, 24.771029720515955},
        {5, 0.050000000000000003, 2.0150483733330233},
        {5, 0.49990000000000001, 0.00026343055607013752},
        {5, 0.99999899999999997, -24.771029720372496},
        {501, 1.0000000000000001e-250, 66.389253706522979},
        {501, 9.9999999999999998e-13, 7.2155605251580157},
        {501, 9.9999999999999995e-07, 4.8099708974152069},
        {501, 0.050000000000000003, 1.6479007483164316},
        {501, 0.49990000000000001, 0.00025078794247840894},
        {501, 0.99999899999999997, -4.8099708974091939},
        {100000, 1.0000000000000001e-250, 33.896434096038114},
        {100000, 9.9999999999999998e-13, 7.0353717423935773},
        {100000, 9.9999999999999995e-07, 4.7537047163912884},
        {100000, 0.050000000000000003, 1.6448688647849694},
        {100000, 0.49990000000000001, 0.0002506634567459054},
        {100000, 0.99999899999999997, -4.7537047163854771},
    };
    for (const auto& c : tCases) {
        const long double q = InverseT(c.df, c.p);
        EXPECT_TRUE(QuantileNear(q, c.q)) << "df " << c.df << " p " << c.p;
        EXPECT_TRUE(tailNear(TProbability(c.df, q), c.p)) << "df " << c.df << " p " << c.p;
    }
    // Below the smallest double a t quantile is refused rather than left to overflow.
    EXPECT_THROW(InverseT(5, 1e-320L), EStatisticsError);
}

// Far out in the tails the quantiles keep their relative accuracy: upper tails
// within 1e-11 of 1 (small quantiles, where an absolute stop of the iteration ends
// digits too early) and tails down to 1e-300 (where the F iteration used to stop
// without converging).
TEST(Distributions, QuantilesInFarTailsAgainstR) {
    for (const auto& c : kChiSquareFarTails)
        EXPECT_TRUE(QuantileNear(InverseChiSquare(c.df, c.p), c.q)) << "df " << c.df << " p " << c.p;
    for (const auto& c : kFFarTails)
        EXPECT_TRUE(QuantileNear(InverseF(c.df1, c.df2, c.p), c.q)) << c.df1 << "," << c.df2 << " p " << c.p;
    // Beyond the doubles: F(1, 1) has the closed form cot^2(pi p / 2), about 4.05e599 at 1e-300.
    const long double far = InverseF(1, 1, 1e-300L);
    const long double cot = 1.0L / std::tan(1.5707963267948966192313216916397514L * 1e-300L);
    EXPECT_NEAR(static_cast<double>(far / (cot * cot)), 1.0, 1e-9);
}

// Very large degrees of freedom, where the logarithms of the front factors are large
// numbers that cancel: the tails still meet the required accuracy.
TEST(Distributions, VeryLargeDegreesOfFreedomAgainstR) {
    // Reference values from R 4.2, printed by Rscript with:
    //   f <- function(x) sprintf("%.17g", x)
    //   for (v in list(c(41, 2147483647, 1.7222116939262866), c(2147483647, 44, 1.2382888940270453),
    //                  c(1000000, 1000000, 1.005)))
    //     cat(sprintf("{%d, %d, %s, %s},\n", v[1], v[2], f(v[3]), f(pf(v[3], v[1], v[2], lower.tail = FALSE))))
    //   for (v in list(c(10000000, 10010000), c(2147483647, 2147400000)))
    //     cat(sprintf("{%d, %s, %s},\n", v[1], f(v[2]), f(pchisq(v[2], v[1], lower.tail = FALSE))))
    //   for (v in list(c(2147483647, 0.0114), c(10000000, 1e-9)))
    //     cat(sprintf("{%d, %s, %s},\n", v[1], f(v[2]), f(qt(v[2], v[1], lower.tail = FALSE))))
    struct TFCase { int df1, df2; double F; double p; };
    const TFCase fCases[] = {
        {41, 2147483647, 1.7222116939262866, 0.0027507901483455042},
        {2147483647, 44, 1.2382888940270453, 0.18521701602067417},
        {1000000, 1000000, 1.0049999999999999, 0.006319741417504722},
    };
    for (const auto& c : fCases)
        EXPECT_TRUE(ProbabilityNear(FProbability(c.df1, c.df2, c.F), c.p)) << c.df1 << "," << c.df2;
    const TDfTailQuantile chiCases[] = {
        {10000000, 0.012693185164478458, 10010000},
        {2147483647, 0.89908556008018048, 2147400000},
    };
    for (const auto& c : chiCases) EXPECT_TRUE(ProbabilityNear(ChiSquareProbability(c.df, c.q), c.p)) << c.df;
    const TDfTailQuantile tCases[] = {
        {2147483647, 0.0114, 2.2767693972438798},
        {10000000, 1.0000000000000001e-09, 5.99781255903837},
    };
    for (const auto& c : tCases) EXPECT_TRUE(QuantileNear(InverseT(c.df, c.p), c.q)) << c.df;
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
    // Far tails keep their relative accuracy down to the smallest doubles and are 0
    // only where R's pchisq(q, df, lower.tail = FALSE) is 0 too:
    // Rscript -e 'options(digits=15); pchisq(84, 1, lower.tail=FALSE)' (and so on).
    const struct { int df; double q, p; } tails[] = {
        {1, 84, 4.94774761511173e-20},   {1, 100, 1.52397060483211e-23}, {1, 1400, 2.10101451626413e-306},
        {2, 1400, 9.85967654375977e-305}, {3, 100, 1.55415943138961e-21}, {3, 1000, 1.79942087653145e-216},
        {10, 1000, 1.87029072091595e-208}, {50, 2000, 0.0},               {1, 1500, 0.0},
    };
    for (const auto& t : tails) {
        const double p = static_cast<double>(ChiSquareProbability(t.df, t.q));
        EXPECT_NEAR(p, t.p, 1e-9 * t.p) << t.df << " " << t.q;
    }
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

// The fitted probability stays in the bracket of the 0.01, 0.05 and 0.10 columns
// that U falls in, so the test never decides against its own table. The cases
// beside their rows (n: 0.01, 0.05, 0.10 critical values): 20: 176.01, 161.79,
// 154.31; 6: 206.79, 180.65, 166.30; the fit alone gave 0.0149, 0.0171 and 0.044.
// Callers compare the probability with levels held in doubles, and so does this test.
TEST(Distributions, RaoSpacingProbabilityKeepsToTheTableBrackets) {
    EXPECT_LE(static_cast<double>(RaoSpacingProbability(20, 185.875)), 0.01);
    EXPECT_LE(static_cast<double>(RaoSpacingProbability(6, 237.904)), 0.01);
    const double p = static_cast<double>(RaoSpacingProbability(6, 177.72));
    EXPECT_GT(p, 0.05);
    EXPECT_LE(p, 0.10);
    // The fitted value is kept inside its bracket.
    EXPECT_NEAR(static_cast<double>(RaoSpacingProbability(10, 124.64)), 0.513, 0.0015);

    const auto& t = RaoSpacingTable();
    const int rows = RaoSpacingTableRows();
    for (int r = 1; r < rows; r += 3) {
        const double* row = &t[std::size_t(r * RaoTableColumns)];
        const int n = int(row[0]);
        const double c01 = row[1], c05 = row[2], c10 = row[3];
        for (double u = 0.013; u < 360; u += 0.3) {
            const double q = static_cast<double>(RaoSpacingProbability(n, u));
            if (u >= c01) {
                EXPECT_LE(q, 0.01) << "n " << n << " U " << u;
            } else if (u >= c05) {
                EXPECT_GT(q, 0.01) << "n " << n << " U " << u;
                EXPECT_LE(q, 0.05) << "n " << n << " U " << u;
            } else if (u >= c10) {
                EXPECT_GT(q, 0.05) << "n " << n << " U " << u;
                EXPECT_LE(q, 0.10) << "n " << n << " U " << u;
            } else {
                EXPECT_GT(q, 0.10) << "n " << n << " U " << u;
            }
        }
    }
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
