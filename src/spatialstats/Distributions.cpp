#include "spatialstats/Distributions.h"

#include <algorithm>
#include <array>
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

// e^y, with an exponent of -1000 or less giving 0 instead of underflowing.
long double ExpGuard(long double y) { return y <= -1000.0L ? 0.0L : std::exp(y); }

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
    const long double halfDf = df / 2.0L;
    if (x >= halfDf && x >= 42.0L) {
        // Asymptotic series of the upper tail.
        long double t = ExpGuard((halfDf - 1.0L) * std::log(x) - x - LnGammaHalf(df));
        long double sum = 0.0L;
        for (int j = 0;; j += 2) {
            if ((2.0L * x - df + j) * 5e-21L >= t * x) break;
            if (df - j - 1 <= 0) break;
            sum += t;
            t = t * (df - j - 2) / (2.0L * x);
        }
        return std::fabs(sum);
    }
    // Series of the lower tail.
    long double t = ExpGuard(halfDf * std::log(x) - x - LnGammaHalf(df + 2));
    long double sum = 0.0L;
    int j = 0;
    for (int terms = 0; (df + j - 2.0L * x) * 1e-20L < (df + j) * t; ++terms) {
        if (terms > kMaxSeriesTerms) NoConvergence();
        sum += t;
        t = t * 2.0L * x / (df + j + 2);
        j += 2;
    }
    return std::fabs(1.0L - sum);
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
    long double t = std::exp(LnGammaHalf(a + b) - LnGammaHalf(b) - LnGammaHalf(a + 2) + (a / 2.0L) * std::log(x));
    long double sum = 0.0L;
    int i = 0;
    while (i < b || std::fabs(t) > 1e-20L) {
        if (i > 2 * kMaxSeriesTerms) NoConvergence();
        sum += t;
        i += 2;
        t = -t * x * (b - i) * (a + i - 2) / (static_cast<long double>(i) * (a + i));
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
    bool swapped = false;
    if (x > 1.0L - x) {
        std::swap(a, b);
        x = 1.0L - x;
        swapped = true;
    }
    long double r;
    if (a + b <= 40) {
        r = IncompleteBetaSeries(a, b, x);
    } else {
        long double T = ExpGuard(LnGammaHalf(a + b) + (b / 2.0L - 1.0L) * std::log(1.0L - x) +
                                 (a / 2.0L) * std::log(x) - LnGammaHalf(a + 2) - LnGammaHalf(b));
        const long double mean = static_cast<long double>(a) / (a + b);
        if (T < 1e-35L && x != mean) {
            r = x < mean ? 0.0L : 1.0L;
        } else {
            r = 0.0L;
            int j = 0;
            while (std::fabs(T) > 1e-25L || (1.0L - x) * (a + j) < (b - j) * x) {
                if (j > 2 * kMaxSeriesTerms) NoConvergence();
                r += T;
                j += 2;
                T = T * x * (b - j) / ((1.0L - x) * (a + j));
            }
        }
    }
    return swapped ? std::fabs(1.0L - r) : std::fabs(r);
}

long double FProbability(int df1, int df2, long double F) {
    CheckDf(df1);
    CheckDf(df2);
    if (std::isnan(F)) Fail("Statistic must be a finite number.");
    if (F <= 0.0L) return 1.0L;
    return IncompleteBeta(df2, df1, df2 / (df1 * F + df2));
}

long double TProbability(int df, long double t) {
    CheckDf(df);
    if (std::isnan(t)) Fail("Statistic must be a finite number.");
    if (t == 0.0L) return 0.5L;
    const long double h = IncompleteBeta(df, 1, df / (t * t + df)) / 2.0L;
    return t >= 0.0L ? h : 1.0L - h;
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
    if (df == 1) {
        const long double z = InverseNormal(p / 2.0L);
        return z * z / 2.0L;
    }
    long double x;
    if (df > 100) {
        const long double s = InverseNormal(p) + std::sqrt(2.0L * df - 1.0L);
        x = s * s / 4.0L;
    } else {
        x = df / 2.0L;
    }
    long double q = ChiSquareQ(df, x), change = 1.0L;
    const long double lg = LnGammaHalf(df);
    for (int step = 0; change > 1e-7L; ++step) {
        if (step >= kMaxNewtonSteps) NoConvergence();
        const long double x0 = x;
        const long double g = (df / 2.0L - 1.0L) * std::log(x) - lg - x;
        const long double h = (df / 2.0L - 1.0L) / x - 1.0L;
        const long double e = std::exp(-g) * (q - p);
        long double next;
        if (std::fabs(e * h) < 1e-5L) {
            next = x + e;
        } else {
            const long double arg = 1.0L + e * h;
            next = arg > 0.0L ? x + std::log(arg) / h : x + e;
        }
        // Keep the iterate inside the support.
        x = (next > 0.0L && std::isfinite(next)) ? next : x0 / 2.0L;
        q = ChiSquareQ(df, x);
        change = std::fabs(x - x0);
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
    const long double L = LnGammaHalf(a + b) - LnGammaHalf(a) - LnGammaHalf(b);
    long double x;
    if (a == 1) {
        const long double y = InverseChiSquareHalf(1, 1.0L - p);
        x = 2.0L * y / (2.0L * y + b - 0.5L);
    } else {
        x = static_cast<long double>(a) / (a + b);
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
    const long double c = InverseIncompleteBetaOrdered(df2, df1, p);
    if (c <= 0.0L) Fail("The F quantile is too large to represent.");
    return (static_cast<long double>(df2) / df1) * (1.0L - c) / c;
}

long double InverseT(int df, long double p) {
    CheckDf(df);
    CheckOpenProbability(p);
    if (p == 0.5L) return 0.0L;
    if (p < 0.5L) return std::sqrt(InverseF(1, df, 2.0L * p));
    return -std::sqrt(InverseF(1, df, 2.0L * (1.0L - p)));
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

long double RaoSpacingProbability(int n, double U) {
    if (n < 4) Fail("Rao's spacing test needs at least 4 angles.");
    if (!std::isfinite(U)) Fail("Statistic must be a finite number.");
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
    const long double p = CubicMaximum(c, std::clamp(U, lowest, highest), highest);
    return std::clamp(p, 0.0L, 1.0L);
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
