#include "spatialstats/Distributions.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "spatialstats/RaoSpacingTable.h"

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;
// Series stop long before this; reaching it means the arguments were unusable.
constexpr int kMaxSeriesTerms = 2000000;
constexpr int kMaxNewtonSteps = 200;

[[noreturn]] void Fail(const char* text) { throw EStatisticsError(QString::fromLatin1(text)); }

void CheckDf(int df) {
    if (df < 1) Fail("Degrees of freedom must be at least 1.");
}

void CheckOpenProbability(long double p) {
    if (!(p > 0.0L && p < 1.0L)) Fail("Probability must lie between 0 and 1 (exclusive).");
}

[[noreturn]] void NoConvergence() { Fail("The statistical computation did not converge."); }

// ln Gamma(n/2) by the sum of logarithms for n <= 500, kept in a table.
const std::array<long double, 501>& LnGammaHalfTable() {
    static const std::array<long double, 501> table = [] {
        std::array<long double, 501> t{};
        const long double halfLnPi = 0.5L * std::log(kPi);
        for (int n = 1; n <= 500; ++n) {
            long double sum = 0.0L;
            int k = n;
            while (k > 2) {
                k -= 2;
                sum += std::log(k / 2.0L);
            }
            if (k == 1) sum += halfLnPi;
            t[static_cast<std::size_t>(n)] = sum;
        }
        return t;
    }();
    return table;
}

// The kernels below work in double precision: every result they feed is compared
// at 1e-9 absolute or 1e-6 relative, they reach about 1e-14 relative, and the
// extended-precision transcendental functions cost five to forty times as much.

// Relative step at which the continued fractions and series stop.
constexpr double kKernelEpsilon = 1e-15;

// ln Gamma(n/2) in double: the table up to 500, Stirling's series beyond.
double LnGammaHalfD(long long n) {
    if (n <= 500) return static_cast<double>(LnGammaHalfTable()[static_cast<std::size_t>(n)]);
    const double z = n / 2.0, z2 = z * z;
    return 0.91893853320467274178 + (z - 0.5) * std::log(z) - z +
           (1.0 / 12.0 - (1.0 / 360.0 - 1.0 / (1260.0 * z2)) / z2) / z;
}

// Shape sums beyond which the logarithm of a front factor is formed in extended
// precision: its terms grow like n ln n and cancel, and double rounding of terms near
// 1e10 would cost digits of the result.
constexpr long long kLargeShapeSum = 100000;

// ln Gamma(n/2) in extended precision: the table up to 500, Stirling's series beyond.
long double LnGammaHalfL(long long n) {
    if (n <= 500) return LnGammaHalfTable()[static_cast<std::size_t>(n)];
    const long double z = n / 2.0L, z2 = z * z;
    return 0.918938533204672741780329736405617639861L + (z - 0.5L) * std::log(z) - z +
           (1.0L / 12.0L - (1.0L / 360.0L - 1.0L / (1260.0L * z2)) / z2) / z;
}

// ln(x^(a/2) y^(b/2) / B(a/2, b/2)) for 0 < x < 1 and y = 1 - x.
double LnBetaFront(int a, int b, double x, double y) {
    const double ha = a / 2.0, hb = b / 2.0;
    if (1LL * a + b <= kLargeShapeSum)
        return ha * std::log(x) + hb * std::log(y) - (LnGammaHalfD(a) + LnGammaHalfD(b) - LnGammaHalfD(a + b));
    // Large shapes: the logarithm of whichever of x and y is near 1 through log1p of
    // the other, everything in extended precision.
    const long double lx = x > 0.5 ? std::log1p(-static_cast<long double>(y)) : std::log(static_cast<long double>(x));
    const long double ly = y > 0.5 ? std::log1p(-static_cast<long double>(x)) : std::log(static_cast<long double>(y));
    const long double lnBeta = LnGammaHalfL(a) + LnGammaHalfL(b) - LnGammaHalfL(1LL * a + b);
    return static_cast<double>(ha * lx + hb * ly - lnBeta);
}

// ln(x^a e^-x / Gamma(a)) for a = df/2 and x > 0.
double LnGammaFront(int df, double x) {
    const double a = df / 2.0;
    if (df <= kLargeShapeSum) return a * std::log(x) - x - LnGammaHalfD(df);
    return static_cast<double>(a * std::log(static_cast<long double>(x)) - x - LnGammaHalfL(df));
}

// Keeps the numerators and denominators of two successive convergents of a
// continued fraction (whose ratios are all that matter) near 1 in magnitude.
void RescaleConvergents(double& A0, double& A1, double& B0, double& B1) {
    const double scale = std::fabs(B1);
    if (scale > 1e100 || scale < 1e-100) {
        const double f = 1.0 / scale;
        A0 *= f;
        A1 *= f;
        B0 *= f;
        B1 *= f;
    }
}

// Regularised upper incomplete gamma Q(df/2, x) for x > 0: the power series of the
// lower tail below x = df/2 + 1, the continued fraction of the upper tail above,
// where each converges fastest.
// Regularised lower incomplete gamma P(df/2, x) by its power series, for
// 0 < x < df/2 + 1; lnFront is LnGammaFront(df, x).
double LowerGammaSeries(int df, double x, double lnFront) {
    const double a = df / 2.0;
    double term = 1.0, sum = 1.0;
    for (int n = 1;; ++n) {
        if (n > kMaxSeriesTerms) NoConvergence();
        term *= x / (a + n);
        sum += term;
        if (term < sum * kKernelEpsilon) break;
    }
    return lnFront <= -745.0 ? 0.0 : std::exp(lnFront) * sum / a;
}

double UpperGammaRatio(int df, double x) {
    const double a = df / 2.0;
    const double lnFront = LnGammaFront(df, x);
    if (x < a + 1.0) {
        const double lower = LowerGammaSeries(df, x, lnFront);
        return lower >= 1.0 ? 0.0 : 1.0 - lower;
    }
    if (lnFront <= -745.0) return 0.0;
    // 1 / (b1 + a2 / (b2 + a3 / (b3 + ...))) with b_i = x + 2i - 1 - a and
    // a_(i+1) = -i (i - a), by the forward recurrence of numerators and denominators.
    double b = x + 1.0 - a, A0 = 0.0, B0 = 1.0, A1 = 1.0, B1 = b;
    for (int i = 1;; ++i) {
        if (i > kMaxSeriesTerms) NoConvergence();
        const double an = -i * (i - a);
        b += 2.0;
        const double A2 = b * A1 + an * A0, B2 = b * B1 + an * B0;
        A0 = A1;
        B0 = B1;
        A1 = A2;
        B1 = B2;
        if (std::fabs(A1 * B0 - A0 * B1) <= kKernelEpsilon * std::fabs(A1 * B0)) break;
        RescaleConvergents(A0, A1, B0, B1);
    }
    return std::exp(lnFront) * A1 / B1;
}

// P(chi-square with df degrees of freedom > 2x) and < 2x, each with its full
// relative accuracy where it is small (1 minus the other tail keeps only the digits
// that survive the subtraction). The upper tail of one degree of freedom goes on
// below 1e-19, where the asymptotic series of ChiSquareQ stops.
double UpperChiSquareHalf(int df, double x) {
    if (x <= 0.0) return 1.0;
    if (df == 1) return std::erfc(std::sqrt(x));
    if (df == 2) return std::exp(-x);
    return UpperGammaRatio(df, x);
}

double LowerChiSquareHalf(int df, double x) {
    if (x <= 0.0) return 0.0;
    if (df == 1) return std::erf(std::sqrt(x));
    if (df == 2) return -std::expm1(-x);
    if (x < df / 2.0 + 1.0) return LowerGammaSeries(df, x, LnGammaFront(df, x));
    const double upper = UpperGammaRatio(df, x);
    return upper >= 1.0 ? 0.0 : 1.0 - upper;
}

// Continued fraction of I_x(a, b); it converges quickly for x < (a + 1) / (a + b + 2).
double BetaFraction(double a, double b, double x) {
    // 1 / (1 + d1 / (1 + d2 / (1 + ...))) by the forward recurrence of numerators and
    // denominators: the recurrence itself needs no division (the partial numerators
    // do not depend on it), and the convergents are compared by cross-multiplication.
    const double qab = a + b, qap = a + 1.0, qam = a - 1.0;
    double A0 = 1.0, A1 = 1.0, B0 = 1.0, B1 = 1.0 - qab * x / qap;
    for (int m = 1;; ++m) {
        if (m > kMaxSeriesTerms) NoConvergence();
        const double m2 = 2.0 * m;
        const double even = m * (b - m) * x / ((qam + m2) * (a + m2));
        const double odd = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        const double A2 = A1 + even * A0, B2 = B1 + even * B0;
        const double A3 = A2 + odd * A1, B3 = B2 + odd * B1;
        A0 = A2;
        B0 = B2;
        A1 = A3;
        B1 = B3;
        if (std::fabs(A1 * B0 - A0 * B1) <= kKernelEpsilon * std::fabs(A1 * B0)) break;
        RescaleConvergents(A0, A1, B0, B1);
    }
    return A1 / B1;
}

// I_x(a/2, b/2) with y = 1 - x given apart, so that neither loses digits to the
// subtraction; the fraction runs on whichever side of the mean converges fast.
// lnFront and front, when asked for, receive ln(x^(a/2) y^(b/2) / B(a/2, b/2)) and
// its exponential (0 where it underflows), for 0 < x < 1.
double BetaRatioHalf(int a, int b, double x, double y, double* lnFrontOut = nullptr, double* frontOut = nullptr) {
    if (x <= 0.0) return 0.0;
    if (y <= 0.0) return 1.0;
    if (a == b && x == y && !lnFrontOut) return 0.5;
    const double ha = a / 2.0, hb = b / 2.0;
    const double lnFront = LnBetaFront(a, b, x, y);
    if (lnFrontOut) *lnFrontOut = lnFront;
    const double front = lnFront <= -745.0 ? 0.0 : std::exp(lnFront);
    if (frontOut) *frontOut = front;
    if (x * (ha + hb + 2.0) < ha + 1.0) return front * BetaFraction(ha, hb, x) / ha;
    const double upper = front * BetaFraction(hb, ha, y) / hb;
    return upper >= 1.0 ? 0.0 : 1.0 - upper;
}

// x = df / (df + t^2) and y = 1 - x for t > 0, without overflow at large t.
void TBetaArguments(int df, double t, double& x, double& y) {
    if (t < 1.0) {
        const double t2 = t * t, s = df + t2;
        x = df / s;
        y = t2 / s;
    } else {
        const double r = df / t, s = t + r;
        x = r / s;
        y = t / s;
    }
}

// P(T > t) with df degrees of freedom.
double TUpperTail(int df, double t) {
    if (t == 0.0) return 0.5;
    if (df == 1) {
        // Cauchy, in the form that keeps its accuracy far out in the tails.
        const double h = std::atan(1.0 / std::fabs(t)) / static_cast<double>(kPi);
        return t > 0.0 ? h : 1.0 - h;
    }
    double x, y;
    TBetaArguments(df, std::fabs(t), x, y);
    const double h = BetaRatioHalf(df, 1, x, y) / 2.0;
    return t > 0.0 ? h : 1.0 - h;
}

// (P(T > t) - q) / density at t, for t > 0: the Newton step of the t quantile. With
// x = df / (df + t^2) the density is x^((df + 1)/2) / (sqrt(df) B(df/2, 1/2)), which
// is the front factor of the beta ratio divided by t; where that underflows the
// quotient is formed through logarithms.
double TQuantileStep(int df, double t, double q) {
    double x, y, lnFront = 0.0, front = 0.0;
    TBetaArguments(df, t, x, y);
    const double excess = BetaRatioHalf(df, 1, x, y, &lnFront, &front) / 2.0 - q;
    if (front > 1e-290) return excess * t / front;
    return std::copysign(std::exp(std::log(std::fabs(excess)) + std::log(t) - lnFront), excess);
}

// Lower-tail standard normal quantile: the rational approximation of Abramowitz and
// Stegun 26.2.23 (error below 4.5e-4) refined by a Halley step on erfc to about 1e-10.
double NormalLowerQuantile(double p) {
    const bool upperHalf = p > 0.5;
    const double q = upperHalf ? 1.0 - p : p;
    const double w = std::sqrt(-2.0 * std::log(q));
    double z = -(w - (2.515517 + w * (0.802853 + w * 0.010328)) /
                         (1.0 + w * (1.432788 + w * (0.189269 + w * 0.001308))));
    const double e = 0.5 * std::erfc(-z / 1.4142135623730950488) - q;
    const double u = e * 2.5066282746310005024 * std::exp(z * z / 2.0);
    z -= u / (1.0 + z * u / 2.0);
    return upperHalf ? -z : z;
}

// First guess of the upper-tail t quantile for a two-sided probability p2, df >= 3:
// Hill's approximation (Algorithm 396), good to a few units in the sixth digit.
double HillTQuantile(int df, double p2) {
    const double n = df;
    const double a = 1.0 / (n - 0.5);
    const double b = 48.0 / (a * a);
    double c = ((20700.0 * a / b - 98.0) * a - 16.0) * a + 96.36;
    const double d = ((94.5 / (b + c) - 3.0) / b + 1.0) * std::sqrt(a * static_cast<double>(kPi) / 2.0) * n;
    double y = std::pow(d * p2, 2.0 / n);
    if (y > 0.05 + a) {
        // Expansion about the normal quantile.
        const double x = NormalLowerQuantile(0.5 * p2);
        y = x * x;
        if (df < 5) c += 0.3 * (n - 4.5) * (x + 0.6);
        c = (((0.05 * d * x - 5.0) * x - 7.0) * x - 2.0) * x + b + c;
        y = (((((0.4 * y + 6.3) * y + 36.0) * y + 94.5) / c - y - 3.0) / b + 1.0) * x;
        y = std::expm1(a * y * y);
    } else {
        y = ((1.0 / (((n + 6.0) / (n * y) - 0.089 * d - 0.822) * (n + 2.0) * 3.0) + 0.5 / (n + 4.0)) * y - 1.0) *
                (n + 1.0) / (n + 2.0) +
            1.0 / y;
    }
    return std::sqrt(n * y);
}

// ln I_x(a/2, b/2) for 0 < x < 1 and y = 1 - x, keeping its relative accuracy
// where I is small; lnFront receives ln(x^(a/2) y^(b/2) / B(a/2, b/2)).
double LnBetaRatioHalf(int a, int b, double x, double y, double& lnFront) {
    const double ha = a / 2.0, hb = b / 2.0;
    lnFront = LnBetaFront(a, b, x, y);
    if (x * (ha + hb + 2.0) < ha + 1.0) return lnFront + std::log(BetaFraction(ha, hb, x) / ha);
    const double upper = (lnFront <= -745.0 ? 0.0 : std::exp(lnFront)) * BetaFraction(hb, ha, y) / hb;
    return upper >= 1.0 ? -HUGE_VAL : std::log1p(-upper);
}

// The logarithm of one tail of F(df1, df2) at f = e^u: P(F > f) when upperTail,
// else P(F < f); lnFront receives ln(f times the density at f). Works on the
// logarithms throughout, so that quantiles beyond the range of a double (a tail
// of 1e-300 with one denominator degree of freedom lies near 1e600) are reached.
long double LnFTail(int df1, int df2, long double u, bool upperTail, long double& lnFront) {
    // x = df2 / (df1 f + df2) and y = 1 - x as 1 / (1 + r) and r / (1 + r).
    const long double lnR = std::log(static_cast<long double>(df1) / df2) + u;
    const long double lnX = lnR > 0.0L ? -(lnR + std::log1p(std::exp(-lnR))) : -std::log1p(std::exp(lnR));
    const long double lnY = lnR > 0.0L ? -std::log1p(std::exp(-lnR)) : lnR - std::log1p(std::exp(lnR));
    constexpr long double kSmallestSide = -640.0L; // about 1e-278, well inside a double
    if (lnX < kSmallestSide || lnY < kSmallestSide) {
        // One side is so small that its tail is the leading term of the series,
        // x^(a/2) y^(b/2) / (a/2 B(a/2, b/2)), to within that side's size.
        const long double lnBeta = LnGammaHalfL(df1) + LnGammaHalfL(df2) - LnGammaHalfL(1LL * df1 + df2);
        lnFront = df2 / 2.0L * lnX + df1 / 2.0L * lnY - lnBeta;
        const bool smallUpper = lnX < kSmallestSide;
        const long double lnSmall = lnFront - std::log((smallUpper ? df2 : df1) / 2.0L);
        if (smallUpper == upperTail) return lnSmall;
        return std::log1p(-std::exp(lnSmall));
    }
    const double x = static_cast<double>(std::exp(lnX)), y = static_cast<double>(std::exp(lnY));
    double front = 0.0, tail;
    if (upperTail)
        tail = LnBetaRatioHalf(df2, df1, x, y, front);
    else
        tail = LnBetaRatioHalf(df1, df2, y, x, front);
    lnFront = front;
    return tail;
}

} // namespace

long double LnGammaHalf(int n) {
    if (n < 1) Fail("The gamma function needs a positive argument.");
    if (n <= 500) return LnGammaHalfTable()[static_cast<std::size_t>(n)];
    const long double z = n / 2.0L;
    return 0.5L * std::log(2.0L * kPi) + (z - 0.5L) * std::log(z) - z + 1.0L / (12.0L * z) -
           1.0L / (360.0L * z * z * z);
}

long double ChiSquareQ(int df, long double x) {
    CheckDf(df);
    if (std::isnan(x)) Fail("Statistic must be a finite number.");
    if (x <= 0.0L) return 1.0L;
    if (std::isinf(x)) return 0.0L;
    const double half = static_cast<double>(x);
    // erfc keeps its relative accuracy down to the smallest doubles (x near 1400),
    // so very small tails are not cut to 0.
    if (df == 1) return std::erfc(std::sqrt(half));
    if (df == 2) return std::exp(-half);
    return UpperGammaRatio(df, half);
}

long double ChiSquareProbability(int df, long double ChiSquare) { return ChiSquareQ(df, ChiSquare / 2.0L); }

long double NormalQ(long double z) {
    if (std::isnan(z)) Fail("Statistic must be a finite number.");
    const long double q = ChiSquareQ(1, z * z / 2.0L) / 2.0L;
    return z >= 0.0L ? q : 1.0L - q;
}

long double IncompleteBetaSeries(int a, int b, long double x) {
    CheckDf(a);
    CheckDf(b);
    if (!(x > 0.0L && x < 1.0L)) Fail("The incomplete beta series needs 0 < x < 1.");
    long double t =
        std::exp(LnGammaHalfL(1LL * a + b) - LnGammaHalf(b) - LnGammaHalfL(a + 2LL) + (a / 2.0L) * std::log(x));
    long double sum = 0.0L;
    int i = 0;
    while (i < b || std::fabs(t) > 1e-20L) {
        if (i > 2 * kMaxSeriesTerms) NoConvergence();
        sum += t;
        i += 2;
        const long double k = i;
        t = -t * x * (b - k) * (a + k - 2.0L) / (k * (a + k));
    }
    return sum;
}

long double IncompleteBeta(int a, int b, long double x) {
    CheckDf(a);
    CheckDf(b);
    if (std::isnan(x)) Fail("Statistic must be a finite number.");
    if (a == b && x == 0.5L) return 0.5L;
    if (x <= 0.0L) return 0.0L;
    if (x >= 1.0L) return 1.0L;
    return BetaRatioHalf(a, b, static_cast<double>(x), static_cast<double>(1.0L - x));
}

long double FProbability(int df1, int df2, long double F) {
    CheckDf(df1);
    CheckDf(df2);
    if (std::isnan(F)) Fail("Statistic must be a finite number.");
    if (F <= 0.0L) return 1.0L;
    if (std::isinf(F)) return 0.0L;
    // I_x(df2/2, df1/2) at x = df2 / (df1 F + df2), with 1 - x formed without cancellation.
    const double scaled = df1 * static_cast<double>(F), sum = scaled + df2;
    return BetaRatioHalf(df2, df1, df2 / sum, scaled / sum);
}

long double TProbability(int df, long double t) {
    CheckDf(df);
    if (std::isnan(t)) Fail("Statistic must be a finite number.");
    if (t == 0.0L) return 0.5L;
    if (std::isinf(t)) return t > 0.0L ? 0.0L : 1.0L;
    const double h = TUpperTail(df, std::fabs(static_cast<double>(t)));
    return t > 0.0L ? static_cast<long double>(h) : 1.0L - h;
}

long double InverseNormal(long double p) {
    CheckOpenProbability(p);
    long double z = 0.0L, q = 0.5L, change = 1.0L;
    const long double halfLn2Pi = 0.5L * std::log(2.0L * kPi);
    for (int step = 0; change > 1e-10L; ++step) {
        if (step >= kMaxNewtonSteps) NoConvergence();
        const long double z0 = z;
        const long double g = -halfLn2Pi - z * z / 2.0L;
        const long double e = std::exp(-g) * (q - p);
        if (std::fabs(z) < 0.01L) {
            z = z + e;
        } else {
            const long double arg = 1.0L + z * e;
            z = arg > 0.0L ? z + std::log(arg) / z : z + e;
        }
        q = NormalQ(z);
        change = std::fabs(z - z0);
    }
    return z;
}

long double InverseChiSquareHalf(int df, long double p) {
    CheckDf(df);
    CheckOpenProbability(p);
    // Upper tails near 1 are solved on the lower tail r = 1 - p (exact in the
    // argument's precision), so that the small lower tail keeps its digits.
    const bool onLowerTail = p > 0.5L;
    const long double r = 1.0L - p;
    if (df == 2) return onLowerTail ? -std::log1p(-r) : -std::log(p);
    // Start: the normal quantile for one degree of freedom, the normal
    // approximation of the root for many, the mean otherwise.
    long double x = df / 2.0L;
    if (df == 1) {
        const double z = NormalLowerQuantile(static_cast<double>(p / 2.0L));
        x = 0.5L * z * z;
    } else if (df > 100) {
        const double s = std::sqrt(2.0 * df - 1.0) - NormalLowerQuantile(static_cast<double>(p));
        x = 0.25L * s * s;
    }
    if (!(x > 0.0L) || !std::isfinite(x)) x = df / 2.0L;
    // q - p at x, the upper tail's excess over the wanted one.
    const auto excess = [&](long double at) -> long double {
        if (onLowerTail) return r - LowerChiSquareHalf(df, static_cast<double>(at));
        return UpperChiSquareHalf(df, static_cast<double>(at)) - p;
    };
    long double diff = excess(x), change = 1.0L, previousChange = HUGE_VALL;
    const long double lg = LnGammaHalf(df);
    // Newton steps on the tail, stopped on a relative test: the quantile of a tail
    // near 1 is a small number, which an absolute test would end digits too early.
    for (int step = 0; change > 1e-12L * x; ++step) {
        if (step >= kMaxNewtonSteps) NoConvergence();
        const long double x0 = x;
        const long double g = (df / 2.0L - 1.0L) * std::log(x) - lg - x;
        const long double h = (df / 2.0L - 1.0L) / x - 1.0L;
        const long double e = std::exp(-g) * diff;
        long double next;
        if (std::fabs(e * h) < 1e-5L) {
            next = x + e;
        } else {
            const long double arg = 1.0L + e * h;
            next = arg > 0.0L ? x + std::log(arg) / h : x + e;
        }
        // Keep the iterate inside the support.
        x = (next > 0.0L && std::isfinite(next)) ? next : x0 / 2.0L;
        diff = excess(x);
        change = std::fabs(x - x0);
        if (diff == 0.0L) break;
        // Once close, a step that does not shrink is the rounding of the tail.
        if (change < 1e-6L * x && change >= previousChange) break;
        previousChange = change;
    }
    return x;
}

long double InverseChiSquare(int df, long double p) { return 2.0L * InverseChiSquareHalf(df, p); }

long double InverseIncompleteBeta(int a, int b, long double p) {
    CheckDf(a);
    CheckDf(b);
    if (!(p >= 0.0L && p <= 1.0L)) Fail("Probability must lie between 0 and 1.");
    if (p == 0.0L) return 0.0L;
    if (p == 1.0L) return 1.0L;
    if (a == 1 && b == 1) {
        const long double s = std::sin(p * kPi / 2.0L);
        return s * s;
    }
    if (a == 1 && b == 2) return p * p;
    if (a == 2 && b == 1) return 1.0L - (1.0L - p) * (1.0L - p);
    if (a == 2 && b == 2) return p;
    const long double L = LnGammaHalfL(1LL * a + b) - LnGammaHalf(a) - LnGammaHalf(b);
    long double x;
    if (a == 1) {
        const long double y = InverseChiSquareHalf(1, 1.0L - p);
        x = 2.0L * y / (2.0L * y + b - 0.5L);
    } else {
        x = static_cast<long double>(a) / (static_cast<long double>(a) + b);
    }
    long double I = IncompleteBeta(a, b, x), c = 1.0L;
    const long double m = a / 2.0L - 1.0L, o = b / 2.0L - 1.0L;
    for (int step = 0; c > 1e-8L; ++step) {
        if (step >= kMaxNewtonSteps) NoConvergence();
        const long double g = m * std::log(x) + o * std::log(1.0L - x) + L;
        const long double h = m / x - o / (1.0L - x);
        const long double e = std::exp(-g) * (I - p);
        long double d;
        if (std::fabs(e * h) < 1e-5L) {
            d = -e;
        } else {
            const long double arg = 1.0L - e * h;
            d = arg > 0.0L ? std::log(arg) / h : -e;
        }
        long double next = x + d;
        // Keep the iterate inside (0, 1).
        if (!(next > 0.0L)) next = x / 2.0L;
        else if (!(next < 1.0L)) next = (1.0L + x) / 2.0L;
        d = next - x;
        x = next;
        I = IncompleteBeta(a, b, x);
        c = std::fabs(d) / (x * (1.0L - x));
    }
    return x;
}

long double InverseIncompleteBetaOrdered(int a, int b, long double p) {
    if (b >= a) return InverseIncompleteBeta(a, b, p);
    return 1.0L - InverseIncompleteBeta(b, a, 1.0L - p);
}

long double InverseF(int df1, int df2, long double p) {
    CheckDf(df1);
    CheckDf(df2);
    if (!(p > 0.0L && p <= 1.0L)) Fail("Probability must lie between 0 (exclusive) and 1.");
    if (p == 1.0L) return 0.0L;
    // Newton steps on the logarithm of the smaller tail against u = ln F: both tails
    // are close to straight lines in u far out (a power of F), so the steps reach
    // tails of 1e-300 in a few dozen steps, and no tail loses digits to 1 - p.
    const bool upperTail = p <= 0.5L;
    const long double lnTarget = std::log(upperTail ? p : 1.0L - p);
    constexpr long double kLargestStep = 50.0L;
    long double u = 0.0L, previousChange = HUGE_VALL;
    for (int step = 0;; ++step) {
        if (step >= kMaxNewtonSteps) NoConvergence();
        long double lnFront;
        const long double lnTail = LnFTail(df1, df2, u, upperTail, lnFront);
        if (!std::isfinite(lnTail)) NoConvergence();
        // d ln(tail) / du is -f density / tail above, +f density / tail below.
        const long double slope = std::exp(lnFront - lnTail);
        if (!(slope > 0.0L) || !std::isfinite(slope)) NoConvergence();
        long double move = (lnTail - lnTarget) / slope;
        if (!upperTail) move = -move;
        move = std::clamp(move, -kLargestStep, kLargestStep);
        u += move;
        const long double change = std::fabs(move);
        if (change <= 1e-13L) break;
        // Once close, a step that does not shrink is the rounding of the tail.
        if (change < 1e-7L && change >= previousChange) break;
        previousChange = change;
    }
    if (u > std::log(LDBL_MAX)) Fail("The F quantile is too large to represent.");
    return std::exp(u);
}

long double InverseT(int df, long double p) {
    CheckDf(df);
    CheckOpenProbability(p);
    if (p == 0.5L) return 0.0L;
    // Work on the upper half: q = min(p, 1 - p) < 0.5, and the sign at the end.
    const bool upper = p < 0.5L;
    const double q = static_cast<double>(upper ? p : 1.0L - p);
    if (q < 1e-300) Fail("The probability is too small for a t quantile.");
    const double pi = static_cast<double>(kPi);
    double t;
    if (df == 1) {
        // Cauchy: t = cot(pi q), with the tangent form near the centre.
        t = q < 0.25 ? std::cos(pi * q) / std::sin(pi * q) : std::tan(pi * (0.5 - q));
    } else if (df == 2) {
        t = (1.0 - 2.0 * q) / std::sqrt(2.0 * q * (1.0 - q));
    } else {
        // Hill's approximation, then Halley steps on the tail probability until the
        // step is small enough that the next error (cubic in it) is far below 1e-12.
        t = HillTQuantile(df, 2.0 * q);
        for (int step = 0;; ++step) {
            if (step >= kMaxNewtonSteps || !(t > 0.0)) NoConvergence();
            const double u = TQuantileStep(df, t, q);
            const double move = u * (1.0 + u * t * (df + 1.0) / (2.0 * (t * t + df)));
            t += move;
            if (!std::isfinite(t)) NoConvergence();
            if (std::fabs(move) <= 1e-5 * std::fabs(t)) break;
        }
    }
    return upper ? t : -t;
}

long double RayleighProbability(int n, double R) {
    if (n < 1) Fail("The Rayleigh test needs at least one angle.");
    if (!(R >= 0.0 && R <= 1.0)) Fail("The mean resultant length must lie between 0 and 1.");
    const long double z = static_cast<long double>(n) * R * R;
    long double p = ChiSquareProbability(2, 2.0L * z);
    if (n < 50) {
        // Second-order correction of the e^-z approximation for small samples.
        const long double z2 = z * z, z3 = z2 * z, z4 = z3 * z;
        p *= 1.0L + (2.0L * z - z2) / (4.0L * n) -
             (24.0L * z - 132.0L * z2 + 76.0L * z3 - 9.0L * z4) / (288.0L * n * static_cast<long double>(n));
    }
    return std::clamp(p, 0.0L, 1.0L);
}

namespace {

// Least-squares cubic c0 + c1 x + c2 x^2 + c3 x^3 of Y on X (element 0 of both is
// a label): the 4x4 normal equations solved by Gauss-Jordan elimination with the
// diagonal pivots in order. False when a pivot is exactly 0.
bool FitCubic(const std::vector<double>& X, const std::vector<double>& Y, long double (&c)[4]) {
    if (X.size() != Y.size()) Fail("The value arrays of a table fit must have equal length.");
    long double S[7] = {}, T[4] = {};
    for (std::size_t k = 1; k < X.size(); ++k) {
        long double power = 1.0L;
        for (int i = 0; i <= 6; ++i) {
            S[i] += power;
            if (i <= 3) T[i] += power * Y[k];
            power *= X[k];
        }
    }
    long double M[4][5];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) M[i][j] = S[i + j];
        M[i][4] = T[i];
    }
    for (int p = 0; p < 4; ++p) {
        const long double pivot = M[p][p];
        if (pivot == 0.0L) return false;
        for (int j = p; j < 5; ++j) M[p][j] /= pivot;
        for (int i = 0; i < 4; ++i) {
            if (i == p) continue;
            const long double f = M[i][p];
            for (int j = p; j < 5; ++j) M[i][j] -= f * M[p][j];
        }
    }
    for (int i = 0; i < 4; ++i) c[i] = M[i][4];
    return true;
}

long double Cubic(const long double (&c)[4], long double x) { return c[0] + x * (c[1] + x * (c[2] + x * c[3])); }

// Largest value of the cubic over [from, to]: at the ends or where its slope is 0.
long double CubicMaximum(const long double (&c)[4], long double from, long double to) {
    long double best = std::max(Cubic(c, from), Cubic(c, to));
    // Slope c1 + 2 c2 x + 3 c3 x^2.
    const long double a = 3.0L * c[3], b = 2.0L * c[2], k = c[1];
    std::vector<long double> roots;
    if (a == 0.0L) {
        if (b != 0.0L) roots.push_back(-k / b);
    } else {
        const long double disc = b * b - 4.0L * a * k;
        if (disc >= 0.0L) {
            const long double r = std::sqrt(disc);
            roots.push_back((-b + r) / (2.0L * a));
            roots.push_back((-b - r) / (2.0L * a));
        }
    }
    for (long double x : roots)
        if (x > from && x < to) best = std::max(best, Cubic(c, x));
    return best;
}

} // namespace

long double PolyFitTableValue(const std::vector<double>& X, const std::vector<double>& Y, long double x) {
    long double c[4];
    if (!FitCubic(X, Y, c)) return -1.0L;
    return Cubic(c, x);
}

const std::vector<double>& RaoSpacingTable() { return RaoSpacingTableData(); }

int RaoSpacingTableRows() { return static_cast<int>(RaoSpacingTableData().size() / RaoTableColumns); }

namespace {
// The row of critical values for n angles (cell 0 n, cells 1..7 the columns):
// the table's own row up to its header's size, beyond it the cubic through the
// first row at or above n and the three rows before it.
std::vector<double> RaoCriticalRow(int n) {
    const std::vector<double>& table = RaoSpacingTableData();
    const int rows = RaoSpacingTableRows();
    const auto cell = [&](int row, int col) { return table[static_cast<std::size_t>(row * RaoTableColumns + col)]; };
    const int largestOwnRow = static_cast<int>(cell(0, 0));
    std::vector<double> critical(RaoTableColumns);
    critical[0] = n;
    if (n <= largestOwnRow) {
        // One row per sample size from 4 to the header's size.
        for (int c = 1; c < RaoTableColumns; ++c) critical[static_cast<std::size_t>(c)] = cell(n - 3, c);
    } else {
        // Interpolate on the first row at or above n and the three rows before it,
        // starting no earlier than the fourth row of the sparse part.
        const int firstSparse = largestOwnRow - 3; // row of the header's size
        int last = firstSparse + 3;
        while (last < rows - 1 && cell(last, 0) < n) ++last;
        std::vector<double> xs(5), ys(5);
        xs[0] = ys[0] = 0.0;
        for (int c = 1; c < RaoTableColumns; ++c) {
            for (int k = 0; k < 4; ++k) {
                xs[static_cast<std::size_t>(k + 1)] = cell(last - 3 + k, 0);
                ys[static_cast<std::size_t>(k + 1)] = cell(last - 3 + k, c);
            }
            critical[static_cast<std::size_t>(c)] = static_cast<double>(PolyFitTableValue(xs, ys, n));
        }
    }
    return critical;
}
} // namespace

long double RaoSpacingProbability(int n, double U) {
    if (n < 4) Fail("Rao's spacing test needs at least 4 angles.");
    if (!std::isfinite(U)) Fail("Statistic must be a finite number.");
    const std::vector<double>& table = RaoSpacingTableData();
    const auto cell = [&](int row, int col) { return table[static_cast<std::size_t>(row * RaoTableColumns + col)]; };
    const std::vector<double> critical = RaoCriticalRow(n);
    std::vector<double> probabilities(RaoTableColumns);
    probabilities[0] = 0.0;
    for (int c = 1; c < RaoTableColumns; ++c) probabilities[static_cast<std::size_t>(c)] = cell(0, c);
    // The least-squares cubic of probability on critical value is not monotone: near
    // the ends of the table, and beyond them, it turns back, so a more clustered
    // sample would get a larger probability. The probability of U is therefore the
    // largest value the cubic takes from U up to the 0.01 critical value, with U held
    // to the tabulated range.
    long double c[4];
    if (!FitCubic(critical, probabilities, c)) return 0.0L;
    const double highest = critical[1], lowest = critical[RaoTableColumns - 1];
    long double p = CubicMaximum(c, std::clamp(U, lowest, highest), highest);
    // The fit may still put p on the wrong side of a tabulated level, so that the
    // test would decide against its own table. Hold it to the bracket of the 0.01,
    // 0.05 and 0.10 columns that U falls in: at or above the 0.01 value at most
    // 0.01; between two of these values above the lower level (by at least one
    // step of a double, so that a comparison in doubles still sees it above) and
    // at most the upper; below the 0.10 value above 0.10. The fitted value does
    // not rise with U, and neither do the brackets, so p still does not.
    const auto above = [](double level) { return static_cast<long double>(std::nextafter(level, 1.0)); };
    const double c01 = critical[1], c05 = critical[2], c10 = critical[3];
    const double p01 = probabilities[1], p05 = probabilities[2], p10 = probabilities[3];
    if (U >= c01)
        p = std::min<long double>(p, p01);
    else if (U >= c05)
        p = std::clamp<long double>(p, above(p01), p05);
    else if (U >= c10)
        p = std::clamp<long double>(p, above(p05), p10);
    else
        p = std::max(p, above(p10));
    return std::clamp(p, 0.0L, 1.0L);
}

TRaoSpacingResult RaoSpacingTest(int n, double U) {
    TRaoSpacingResult r;
    r.U = U;
    r.P = RaoSpacingProbability(n, U);  // checks n and U
    const std::vector<double>& table = RaoSpacingTableData();
    const std::vector<double> critical = RaoCriticalRow(n);
    for (int c = 1; c < RaoTableColumns; ++c) {
        r.Levels[c - 1] = table[static_cast<std::size_t>(c)];
        r.Critical[c - 1] = critical[static_cast<std::size_t>(c)];
    }
    if (U >= r.Critical[0]) {
        r.Bound = -1;
        r.P = r.Levels[0];
    } else if (U < r.Critical[RaoTableColumns - 2]) {
        r.Bound = 1;
        r.P = r.Levels[RaoTableColumns - 2];
    }
    return r;
}

bool TRaoSpacingResult::Reject(double alpha) const {
    for (int c = 0; c < RaoTableColumns - 1; ++c)
        if (std::fabs(alpha - Levels[c]) <= 1e-12) return U >= Critical[c];
    if (Bound < 0) return P <= alpha;
    if (Bound > 0) return false;
    return P < alpha;
}

double ChiSquare2Critical(double Percentage) {
    if (!(Percentage > 0.0 && Percentage < 100.0)) Fail("Confidence percentage must lie between 0 and 100.");
    return static_cast<double>(-2.0L * std::log1p(-static_cast<long double>(Percentage) / 100.0L));
}

double FCriticalTable(int df1, int n, double Percentage) {
    CheckDf(df1);
    CheckDf(n);
    if (!(Percentage > 0.0 && Percentage < 100.0)) Fail("Confidence percentage must lie between 0 and 100.");
    const long double tail = 1.0L - static_cast<long double>(Percentage) / 100.0L;
    if (df1 == 2) return static_cast<double>((n / 2.0L) * (std::pow(tail, -2.0L / n) - 1.0L));
    return static_cast<double>(InverseF(df1, n, tail));
}
