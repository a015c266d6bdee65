/*
 * Checks the statistical functions against hand-worked values, figures computed in R and the
 * closed forms of the distributions. Many tests keep a table of cases and run it through one loop,
 * with a case value as the failure label. Random variates take another path: Draw reseeds the
 * shared generator and collects a sample, and KsDistance measures how far that sample lies from
 * the expected distribution function. Several functions return results through reference arguments
 * or sort their input in place, so the tests also check what the arguments hold afterwards.
 * Unusable input is mostly expected to throw, while the dispersion indices return false and leave
 * the output alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "model/RandomGenerator.h"
#include "spatialstats/StatisticalFunctions.h"

namespace {

// Braced literals, even {5} and {}, choose this overload; the std::vector members of the case
// tables choose the one below.
TDoubleArray Doubles(std::initializer_list<double> values) {
    TDoubleArray a;
    for (double v : values) a.Add(v);
    return a;
}

TDoubleArray Doubles(const std::vector<double>& values) {
    TDoubleArray a;
    for (double v : values) a.Add(v);
    return a;
}

// A plain formatter for the result lines: two decimals.
QString TwoDecimals(double v) { return QString::number(v, 'f', 2); }

::testing::AssertionResult ProbabilityNear(long double actual, double expected) {
    // The tolerance is a millionth of the expected value but at least 1e-9; the two meet at 0.001.
    // For 0.2386 it is about 2.4e-7. For an expected value near 1e-45 the floor applies, so the
    // check only says that the result is within 1e-9 of it.
    const double tolerance = std::max(1e-9, 1e-6 * std::fabs(expected));
    if (std::fabs(static_cast<double>(actual) - expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << static_cast<double>(actual) << ", expected " << expected;
}

// Kolmogorov-Smirnov distance of the sample from a distribution function.
double KsDistance(std::vector<double> sample, const std::function<double(double)>& cdf) {
    // The sample was passed by value, so sorting leaves the caller's vector in drawing order.
    std::sort(sample.begin(), sample.end());
    const double n = double(sample.size());
    double d = 0;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        const double f = cdf(sample[i]);
        // The empirical distribution jumps from i/n to (i+1)/n at each value, so both sides of the
        // step are measured. With n = 4, i = 1 and f = 0.4 the gaps are 0.4 - 0.25 = 0.15 and 0.5
        // - 0.4 = 0.1, and the larger one counts.
        d = std::max({d, f - double(i) / n, double(i + 1) / n - f});
    }
    return d;
}

// The critical distance below is derived from this count and is about 0.0062, so changing the
// number of draws also changes how strict the distribution tests are.
constexpr int kDraws = 100000;
// Critical KS distance at the 0.1% level for 100,000 draws: 1.949 / sqrt(n). A
// variate of the wrong shape or support lies far beyond it.
const double kKsCritical = 1.949 / std::sqrt(double(kDraws));

// kDraws variates from a freshly seeded generator.
std::vector<double> Draw(const std::function<long double()>& variate) {
    // Seeding on each call makes a sample independent of the tests and draws that ran before it.
    RandomGenerator::Seed(20260101);
    std::vector<double> v(kDraws);
    for (auto& x : v) x = static_cast<double>(variate());
    return v;
}

} // namespace

TEST(StatisticalFunctions, CovarianceAndEigenvalues) {
    TDoublePointArray pts;
    for (auto p : {TDoublePoint{0, 0}, TDoublePoint{2, 1}, TDoublePoint{4, 5}, TDoublePoint{6, 2}}) pts.Add(p);
    TMatrix2x2 m;
    TDoublePoint mean;
    // The deviations from the mean (3, 2) are (-3, -2), (-1, -1), (1, 3) and (3, 0). The sums are
    // divided by the count of 4, not by 3. The matrix is stored row by row, so elements 1 and 2
    // are the two equal covariances.
    PointCovariance(pts, m, 4, mean);
    EXPECT_EQ(mean, DoublePoint(3, 2));
    EXPECT_DOUBLE_EQ(double(m[0]), 5.0);  // (9 + 1 + 1 + 9) / 4
    EXPECT_DOUBLE_EQ(double(m[1]), 2.5);  // (6 + 1 + 3 + 0) / 4
    EXPECT_EQ(m[1], m[2]);
    EXPECT_DOUBLE_EQ(double(m[3]), 3.5);  // (4 + 1 + 9 + 0) / 4
    // Trace 5 and determinant 4 give the root sqrt(25 - 16) = 3, and the eigenvalues (5 + 3) / 2 =
    // 4 and (5 - 3) / 2 = 1, larger one first.
    const TEigenValues e = Eigen2x2({4, 0, 0, 1});
    EXPECT_EQ(e.Root, 3);
    EXPECT_EQ(e.Lambda1, 4);
    EXPECT_EQ(e.Lambda2, 1);
    EXPECT_THROW(PointCovariance(pts, m, 0, mean), EStatisticsError);
}

TEST(StatisticalFunctions, SumsOfProductsMatrices) {
    TArrayList values, centred, raw;
    values.Add(new TDoubleArray(Doubles({1, 2, 3})));
    values.Add(new TDoubleArray(Doubles({2, 0, 4})));
    // Each entry of values is one variable, and both have mean 2. The centred matrix sums products
    // of deviations, as in 0 + 4 + 4 = 8 for the second variable; the raw one sums plain products,
    // as in 1*2 + 2*0 + 3*4 = 14.
    SumsOfProductsMatrices(values, centred, raw);
    ASSERT_EQ(centred.Count(), 2);
    ASSERT_EQ(raw.Count(), 2);
    // The list entries are untyped, so the cast relies on each row being a TDoubleArray.
    const auto at = [](TArrayList& l, int i, int j) { return static_cast<TDoubleArray*>(l.At(i))->GetItem(j); };
    EXPECT_DOUBLE_EQ(at(centred, 0, 0), 2.0);
    EXPECT_DOUBLE_EQ(at(centred, 0, 1), 2.0); // (-1)(0) + 0(-2) + 1(2)
    EXPECT_DOUBLE_EQ(at(centred, 1, 0), 2.0);
    EXPECT_DOUBLE_EQ(at(centred, 1, 1), 8.0);
    EXPECT_DOUBLE_EQ(at(raw, 0, 1), 14.0);
    EXPECT_DOUBLE_EQ(at(raw, 1, 1), 20.0);
    // The sign tells the direction of turn about the third point: anticlockwise is positive, and
    // swapping the first two points reverses it.
    EXPECT_GT(CrossProduct3({1, 0}, {0, 1}, {0, 0}), 0);
    EXPECT_LT(CrossProduct3({0, 1}, {1, 0}, {0, 0}), 0);
}

TEST(StatisticalFunctions, HeapSortsCarryTheSecondArray) {
    TDoubleArray values = Doubles({3, 1, 2, 1, 5});
    TDoublePointArray pts;
    // Y is ten times the key, so each pair can be checked after sorting. The two equal keys also
    // have equal Y values, so the check does not depend on the order in which ties come out.
    for (int i = 0; i < 5; ++i) pts.Add(i, 10.0 * values.GetItem(i));
    HeapSortWithPoints(values, pts);
    EXPECT_EQ(values.ToVector(), (std::vector<double>{1, 1, 2, 3, 5}));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pts.GetItem(i).Y, 10.0 * values.GetItem(i)) << i;

    TDoubleArray keys = Doubles({0.5, -2, 9, 3});
    TIntegerArray index;
    for (int i = 0; i < 4; ++i) index.Add(i);
    // Only the index is rearranged: -2 is at position 1, 0.5 at 0, 3 at 3 and 9 at 2. The keys
    // must stay as they were, which is checked afterwards.
    HeapSortIndex(index, keys);
    EXPECT_EQ(index.ToVector(), (std::vector<std::int32_t>{1, 0, 3, 2}));
    EXPECT_EQ(keys.ToVector(), (std::vector<double>{0.5, -2, 9, 3}));
    // An index with fewer entries than the four keys is refused.
    TIntegerArray shortIndex(2);
    EXPECT_THROW(HeapSortIndex(shortIndex, keys), EStatisticsError);
}

TEST(StatisticalFunctions, FactorialAndQuartiles) {
    EXPECT_EQ(Factorial(0), 1);
    EXPECT_EQ(Factorial(10), 3628800);
    // 5000! is far beyond the range of a long double, so an exception is expected instead of
    // infinity.
    EXPECT_THROW(Factorial(5000), EStatisticsError);
    struct Case { std::vector<double> values; double q1, q3; };
    // The expected quartiles fit positions n/4 and 3n/4 in the sorted values, counted from 0, with
    // halves rounded to the even number. Six values give 1.5 -> 2 and 4.5 -> 4, so 3 and 5; ten
    // give 2.5 -> 2 and 7.5 -> 8, so 3 and 9.
    const Case cases[] = {
        {{3, 1, 2}, -1, -1}, // three values: unchanged
        {{4, 3, 2, 1}, 2, 4},
        {{6, 5, 4, 3, 2, 1}, 3, 5},
        {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 3, 9},
    };
    for (const auto& c : cases) {
        TDoubleArray a = Doubles(c.values);
        // -1 occurs in none of the samples, so it shows whether the outputs were written at all.
        double q1 = -1, q3 = -1;
        Quartiles(a, q1, q3);
        EXPECT_EQ(q1, c.q1) << c.values.size();
        EXPECT_EQ(q3, c.q3) << c.values.size();
    }
    TIntegerArray ints;
    for (int v : {8, 2, 6, 4}) ints.Add(v);
    double q1 = 0, q3 = 0;
    Quartiles(ints, q1, q3);
    EXPECT_EQ(q1, 4);
    EXPECT_EQ(q3, 8);
    // The integer overload sorts the caller's array in place, so the original order is lost after
    // the call.
    EXPECT_EQ(ints.ToVector(), (std::vector<std::int32_t>{2, 4, 6, 8}));
}

TEST(StatisticalFunctions, DiscreteProbabilitiesAgainstR) {
    // R: dpois(x, m)
    struct Pois { int x; double m, p; };
    // The cases run from a zero count to large ones. 400! and 140^150 are both beyond the range of
    // a double, so a direct product of powers and factorials in double would fail here.
    const Pois pois[] = {{0, 2.5, 0.0820849986238988}, {3, 2.5, 0.21376301724973648},
                         {10, 0.7, 3.8655494195937754e-09}, {150, 140, 0.022965953140223715},
                         {400, 380.5, 0.012201125681242046}};
    for (const auto& c : pois) EXPECT_TRUE(ProbabilityNear(PoissonProbability(c.x, c.m), c.p)) << c.x;
    // R: dnbinom(x, size = k, mu = m)
    struct NegBin { int x; double m, k, p; };
    // k is not a whole number in several cases and is below 1 in one, so factorials of k would not
    // do. In the last case k is large against the mean.
    const NegBin nb[] = {{0, 2.5, 1.2, 0.25892585939414414}, {4, 2.5, 1.2, 0.079784865761329163},
                         {12, 3, 0.4, 0.0095079122267516681}, {40, 30, 5, 0.016958258543384185},
                         {7, 0.5, 50, 1.3152703438403393e-06}};
    for (const auto& c : nb) EXPECT_TRUE(ProbabilityNear(NegativeBinomialProbability(c.x, c.m, c.k), c.p)) << c.x;
    EXPECT_THROW(PoissonProbability(2, -1), EStatisticsError);
    EXPECT_THROW(NegativeBinomialProbability(2, 1, 0), EStatisticsError);
}

TEST(StatisticalFunctions, NegativeBinomialK) {
    // Large mean and k: the moment estimate mean^2 / (variance - mean).
    EXPECT_DOUBLE_EQ(double(*NegativeBinomialK(40, 2, 10, 20)), 10.0);
    // Otherwise the zero-frequency relation log10(N/N0) = k log10(1 + mean/k), solved by
    // R: uniroot(function(k) k * log10(1 + m/k) - log10(N/N0), c(1e-9, 1e6), tol = 1e-14)
    struct Case { int N, N0; double mean, variance, k; };
    const Case cases[] = {{50, 20, 1.6, 4.0, 0.89166906111264799},
                          {100, 55, 0.9, 2.5, 0.77731929221378027},
                          {30, 6, 3.5, 9.0, 1.1543006166737066}};
    for (const auto& c : cases) {
        const auto k = NegativeBinomialK(c.N, c.N0, c.mean, c.variance);
        // The result is optional, so the test must stop here before it is dereferenced.
        ASSERT_TRUE(k.has_value());
        EXPECT_NEAR(double(*k), c.k, 1e-9) << c.N;
    }
    // Input that is possible but has no estimate gives an empty result: with N0 = 0 the ratio N/N0
    // is infinite, and with a variance not above the mean there is no positive finite k.
    EXPECT_FALSE(NegativeBinomialK(40, 0, 2, 5).has_value()) << "no empty quadrat";
    EXPECT_FALSE(NegativeBinomialK(40, 5, 2, 2).has_value()) << "variance equal to the mean";
    EXPECT_FALSE(NegativeBinomialK(40, 5, 2, 1).has_value()) << "variance below the mean";
    // Impossible input throws instead: a negative variance, or 11 empty quadrats out of 10.
    EXPECT_THROW(NegativeBinomialK(40, 5, 2, -1), EStatisticsError);
    EXPECT_THROW(NegativeBinomialK(10, 11, 2, 5), EStatisticsError);
}

TEST(StatisticalFunctions, Contingency2x2AgainstR) {
    // R: chisq.test(matrix(c(a, b, c, d), 2, byrow = TRUE), correct = FALSE / TRUE)
    struct Case { int a, b, c, d; double chi, p, yates, yatesP; bool invalid; };
    // First case by hand: ad - bc = 200 - 100 = 100 and n = 50, so chi-square is 50 * 100^2 / (20
    // * 30 * 20 * 30) = 1.3889. Yates takes n/2 = 25 off the difference: 50 * 75^2 / 360000 =
    // 0.78125.
    const Case cases[] = {
        {10, 10, 10, 20, 1.3888888888888888, 0.23859282931643552, 0.78125, 0.37675911781158206, false},
        {100, 0, 0, 100, 200, 2.0884875837625449e-45, 196.02, 1.543120021405311e-44, false},
        {12, 5, 7, 15, 5.7695961159583433, 0.01630578158465017, 4.3221203912186867, 0.037620016634840062, false},
        {3, 8, 9, 2, 6.6, 0.010197876776240266, 4.5833333333333339, 0.032284353910766873, false},
        // |ad - bc| below n/2: the correction stops at 0 instead of over-correcting.
        {20, 21, 19, 22, 0.048896839594514012, 0.82499409433337278, 0, 1, false},
        {1, 30, 2, 40, 0.10679540633457679, 0.74382243879021681, 0, 1, false},
        {0, 3, 2, 1, 3, 0.083264516663550558, 0.75, 0.38647623077123266, true}, // a sum of three expected below 5
    };
    for (const auto& c : cases) {
        T2x2ChiSqrResults r;
        // Sign is set beforehand to show that the call fills in the other results and leaves this
        // one to the caller.
        r.Sign = QStringLiteral("+");
        Contingency2x2(c.a + c.b + c.c + c.d, c.a, c.b, c.c, c.d, r);
        // The tolerance is absolute up to 1 and relative above it, so a statistic of 200 is not
        // held to more digits than a small one.
        EXPECT_NEAR(double(r.ChiSquare), c.chi, 1e-9 * std::max(1.0, c.chi)) << c.a;
        EXPECT_TRUE(ProbabilityNear(r.P, c.p)) << c.a;
        EXPECT_NEAR(double(r.YatesChiSquare), c.yates, 1e-9 * std::max(1.0, c.yates)) << c.a;
        EXPECT_TRUE(ProbabilityNear(r.YatesP, c.yatesP)) << c.a;
        EXPECT_EQ(r.Invalid, c.invalid) << c.a;
        EXPECT_EQ(r.Sign, QStringLiteral("+"));
    }
    T2x2ChiSqrResults r;
    // With four equal cells ad - bc is 0, which gives the smallest statistic, 0, and the largest
    // probability, 1.
    Contingency2x2(40, 10, 10, 10, 10, r);
    EXPECT_EQ(r.ChiSquare, 0);
    EXPECT_EQ(r.P, 1);
    EXPECT_THROW(Contingency2x2(20, 10, 10, 0, 0, r), EStatisticsError) << "zero row total";
    EXPECT_THROW(Contingency2x2(21, 5, 5, 5, 5, r), EStatisticsError) << "total differs from the cells";
}

TEST(StatisticalFunctions, GoodnessOfFit) {
    double chi = 0, p = 0;
    // R: chisq.test(c(18, 22, 30, 30), p = c(.25, .25, .25, .25))
    ChiSquareGoodnessOfFit(3, chi, p, Doubles({18, 22, 30, 30}), Doubles({25, 25, 25, 25}));
    // (49 + 9 + 25 + 25) / 25 = 108 / 25 = 4.32; the first argument above is the degrees of
    // freedom, 3.
    EXPECT_DOUBLE_EQ(chi, 4.32);
    EXPECT_TRUE(ProbabilityNear(p, 0.22891886433610492));
    // An expected count of 0 cannot be divided by and is refused. Arrays of unequal length fail
    // with a different exception type, EArrayError.
    EXPECT_THROW(ChiSquareGoodnessOfFit(1, chi, p, Doubles({1, 2}), Doubles({1, 0})), EStatisticsError);
    EXPECT_THROW(ChiSquareGoodnessOfFit(1, chi, p, Doubles({1, 2}), Doubles({1})), EArrayError);
}

TEST(StatisticalFunctions, SeriesTests) {
    // 3 is a peak and 2 a trough, so both inner values count. In the next line the plateau 2, 2
    // counts as no turn, and two values are too few to have an inner one.
    EXPECT_EQ(TurningPoints(Doubles({1, 3, 2, 4})), 2);
    EXPECT_EQ(TurningPoints(Doubles({1, 2, 2, 1})), 0);
    EXPECT_EQ(TurningPoints(Doubles({1, 2})), 0);
    // 1, 0, 1, -1: two runs (the zero neither ends nor starts one), n1 = 2, n2 = 1.
    EXPECT_DOUBLE_EQ(RunsTestZ(Doubles({1, 0, 1, -1})), RunsZ(2, 2, 1));
    // Wald-Wolfowitz: mean 2 n1 n2 / n + 1, variance 2 n1 n2 (2 n1 n2 - n) / (n^2 (n - 1)).
    const double mean = 2.0 * 5 * 7 / 12 + 1, var = 2.0 * 5 * 7 * (70 - 12) / (144.0 * 11);
    // Here the mean is 70 / 12 + 1 = 6.833 and the variance 4060 / 1584 = 2.563, so four runs give
    // a Z of about -1.77: fewer runs than expected is negative.
    EXPECT_NEAR(RunsZ(4, 5, 7), (4 - mean) / std::sqrt(var), 1e-12);
    EXPECT_THROW(RunsTestZ(Doubles({0, 3, 0})), EStatisticsError) << "a single non-zero value";
}

TEST(StatisticalFunctions, BearingsAndCircularStatistics) {
    TDoublePointArray pts;
    for (auto p : {TDoublePoint{0, 0}, TDoublePoint{1, 0}, TDoublePoint{1, -1}, TDoublePoint{0, -1},
                   TDoublePoint{0, -1}, TDoublePoint{1, 0}})
        pts.Add(p);
    TDoubleArray bearings;
    SuccessiveBearings(&pts, &bearings);
    // Bearings are in degrees clockwise from the positive Y axis: east is 90, west -90, and south
    // comes out as -180, not 180. Six points give five bearings, and the repeated point gives 0.
    EXPECT_EQ(bearings.ToVector(), (std::vector<double>{90, -180, -90, 0, 45}));
    // A null output array is accepted. The empty input that follows must clear the bearings left
    // from the first call.
    SuccessiveBearings(&pts, nullptr);
    TDoublePointArray none;
    SuccessiveBearings(&none, &bearings);
    EXPECT_EQ(bearings.Count(), 0);

    // R: library(circular); rao.spacing.test(circular(a, units = "degrees"))$statistic
    //    rayleigh.test(circular(a, units = "degrees")): statistic, p.value
    struct Case { std::vector<double> angles; double rbar, rayleighP, u; };
    std::vector<double> steps;
    // The steps run up to 60 * 7.3 = 438, past a full circle, so angles above 360 must be wrapped
    // before they are ordered and spaced.
    for (int i = 1; i <= 60; ++i) steps.push_back(i * 7.3);
    // U sums the excess of the gaps over the even spacing 360/n. In the first case the gaps are
    // 10, 10, 170, 150 and 20 against 72, so U = 98 + 78 = 176. Four equal angles leave one gap of
    // 360 against 90, so U = 270.
    const Case cases[] = {
        {{10, 20, 30, 200, 350}, 0.57587704831436337, 0.19706753368930172, 176},
        {{0, 90, 180, 270}, 0, 1, 0},
        {{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170}, 0.6374285136483252,
         0.0003274276320050841, 170},
        {steps, 0.16475708830956337, 0.19618564711301209, 50.7},
        {{45, 50, 55, 60, 48, 52, 58, 49}, 0.99644607091234982, 0, 300},
        {{0, 0, 0, 0}, 1, 0.0069955565200026373, 270},
    };
    for (const auto& c : cases) {
        TDoubleArray a = Doubles(c.angles);
        const long double rbar = MeanResultantLength(a);
        EXPECT_NEAR(double(rbar), c.rbar, 1e-12) << c.angles.size();
        EXPECT_TRUE(ProbabilityNear(RayleighProbability(a.Count(), double(rbar)), c.rayleighP)) << c.angles.size();
        EXPECT_NEAR(RaoSpacingU(a), c.u, 1e-9) << c.angles.size();
        // The angles are left in ascending order in the caller's array, so the input order is not
        // kept.
        EXPECT_TRUE(std::is_sorted(a.Data(), a.Data() + a.Count()));
    }
    TDoubleArray empty;
    EXPECT_THROW(RaoSpacingU(empty), EStatisticsError);
    EXPECT_THROW(MeanResultantLength(empty), EStatisticsError);
}

TEST(StatisticalFunctions, DispersionIndices) {
    const TDoubleArray counts = Doubles({0, 2, 4, 6}); // mean 3, variance 20/3
    // The squared deviations sum to 9 + 1 + 1 + 9 = 20 and are divided by n - 1 = 3. The ratio of
    // variance to mean is then about 2.222, which the other expected values build on.
    const double m = 3, id = (20.0 / 3) / 3;
    // The six indices share one signature, so a function pointer lets the same loop check both
    // their values and their refusals.
    struct Case { const char* name; bool (*index)(const TDoubleArray&, double&); double expected; };
    const Case cases[] = {
        {"dispersion", IndexOfDispersion, id},
        {"clumping", IndexOfClumping, id - 1},
        {"Green", GreensIndex, (id - 1) / 11}, // total count 12
        {"mean crowding", LloydsMeanCrowding, m + id - 1},
        {"patchiness", LloydsPatchiness, (m + id - 1) / m},
        {"Morisita", MorisitasPatchiness, 4.0 / 3 * (m + id - 1) / m},
    };
    for (const auto& c : cases) {
        double v = -99;
        EXPECT_TRUE(c.index(counts, v)) << c.name;
        EXPECT_NEAR(v, c.expected, 1e-12) << c.name;
        // All zeros give a mean of 0 to divide by, a single count has no sample variance, and an
        // empty list has neither. Each index must return false and keep -99 in the output.
        for (const TDoubleArray& bad : {Doubles({0, 0, 0}), Doubles({5}), Doubles({})}) {
            double untouched = -99;
            EXPECT_FALSE(c.index(bad, untouched)) << c.name;
            EXPECT_EQ(untouched, -99) << c.name;
        }
    }
    // Green's index reaches 1 with every point in one quadrat, and has no value for a single point.
    double green = 0;
    // The mean is 2.25 and the variance 20.25, so the ratio is 9 and Green's index is (9 - 1) / (9
    // - 1) = 1. With a total of 1, as below, the divisor total - 1 would be 0.
    ASSERT_TRUE(GreensIndex(Doubles({0, 0, 0, 9}), green));
    EXPECT_NEAR(green, 1.0, 1e-12);
    EXPECT_FALSE(GreensIndex(Doubles({0, 0, 1}), green));
}

TEST(StatisticalFunctions, ResultLines) {
    // The caller's formatter decides the decimals; the two leading spaces belong to the text and
    // let the parts be joined into one line.
    EXPECT_EQ(PValueText(0.25, TwoDecimals), QStringLiteral("  P = 0.25"));
    EXPECT_EQ(AlphaText(0.05, TwoDecimals), QStringLiteral("  Alpha = 0.05"));
    EXPECT_EQ(StatisticText(QStringLiteral("Chi-Square"), 3.14159, TwoDecimals), QStringLiteral("  Chi-Square = 3.14"));
    EXPECT_EQ(TestResultLine(4, QStringLiteral("G"), 9.5, 0.05, 0.0497, TwoDecimals),
              QStringLiteral("  G = 9.50  df = 4  P = 0.05  Alpha = 0.05"));
    // P of t = 2.228 with 10 df is 0.025; of F = 4.10 with 2 and 10 df 0.0501.
    EXPECT_EQ(TTestLine(10, 2.228, [](double v) { return QString::number(v, 'f', 3); }),
              QStringLiteral("  t = 2.228  df = 10  P = 0.025  Alpha = 0.050"));
    // The last argument sets alpha; the t line above leaves it out and prints 0.050. The degrees
    // of freedom are printed as whole numbers and do not pass through the formatter.
    EXPECT_EQ(FTestLine(2, 10, 4.1, [](double v) { return QString::number(v, 'f', 4); }, 0.01),
              QStringLiteral("  F = 4.1000  df1 = 2  df2 = 10  P = 0.0501  Alpha = 0.0100"));
}

TEST(StatisticalFunctions, VariatesFollowTheirDistributions) {
    const auto triangle = Draw([] { return TriangleVariate(100, 20); });
    EXPECT_LT(KsDistance(triangle, [](double x) {
                  // The second argument is the full width, so 20 means 100 +- 10 and s runs from
                  // -1 to 1. At x = 95, s = -0.5 and the function gives 0.5 * 0.25 = 0.125; at 105
                  // it gives 0.875.
                  const double s = (x - 100) / 10;
                  return s < 0 ? 0.5 * (1 + s) * (1 + s) : 1 - 0.5 * (1 - s) * (1 - s);
              }), kKsCritical);
    // The distance test would tolerate a few values outside the support, so the bounds are checked
    // separately.
    EXPECT_GE(*std::min_element(triangle.begin(), triangle.end()), 90);
    EXPECT_LE(*std::max_element(triangle.begin(), triangle.end()), 110);

    const auto epan = Draw([] { return EpanechnikovVariate(5, 4); }); // support 5 +- 2
    EXPECT_LT(KsDistance(epan, [](double x) {
                  // The cubic is a distribution function only for s from -1 to 1; the clamp holds
                  // it at 0 or 1 outside. At x = 6, s = 0.5 and it gives 0.5 + 0.375 - 0.03125 =
                  // 0.84375.
                  const double s = std::clamp((x - 5) / 2, -1.0, 1.0);
                  return 0.5 + 0.75 * s - 0.25 * s * s * s;
              }), kKsCritical);
    // The half-width is the square root of the second argument. For 4 the root and the half are
    // both 2, so this case is what tells them apart: the root of 0.25 is 0.5, the half 0.125.
    const auto narrow = Draw([] { return EpanechnikovVariate(0, 0.25); }); // support +- 0.5
    EXPECT_LT(KsDistance(narrow, [](double x) {
                  const double s = std::clamp(x / 0.5, -1.0, 1.0);
                  return 0.5 + 0.75 * s - 0.25 * s * s * s;
              }), kKsCritical);

    const auto expo = Draw([] { return ExponentialVariate(2, 10); });
    // An exponential with mean 2 cut off at 10, so it is divided by 1 - exp(-10 / 2), about
    // 0.9933, to reach 1 at the cut.
    EXPECT_LT(KsDistance(expo, [](double x) { return (1 - std::exp(-x / 2)) / (1 - std::exp(-5.0)); }), kKsCritical);

    const auto coin = Draw([] { return BinomialVariate(2.5); });
    const double zeros = double(std::count(coin.begin(), coin.end(), 0.0)) / kDraws;
    // The critical distance serves here as a plain tolerance: the share of zeros has a standard
    // error of about 0.0016, so 0.0062 is nearly four of them.
    EXPECT_LT(std::fabs(zeros - 0.5), kKsCritical);
    // A negative argument is accepted and gives 1 on every draw, while exactly 0 is refused in the
    // next test.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(BinomialVariate(-3), 1);
}

TEST(StatisticalFunctions, VariatesRefuseBadArguments) {
    // A zero width, a half-width from a zero or negative square, and a mean that is not positive
    // define no distribution, so each call must throw instead of returning a number.
    EXPECT_THROW(TriangleVariate(5, 0), EStatisticsError);
    EXPECT_THROW(BinomialVariate(0), EStatisticsError);
    EXPECT_THROW(EpanechnikovVariate(0, 0), EStatisticsError);
    EXPECT_THROW(EpanechnikovVariate(0, -2), EStatisticsError);
    EXPECT_THROW(ExponentialVariate(0, 5), EStatisticsError);
    EXPECT_THROW(ExponentialVariate(-1, 5), EStatisticsError);
}
