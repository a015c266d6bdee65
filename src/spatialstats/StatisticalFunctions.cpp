/*
 * Numerical routines for point and quadrat statistics, free functions without state of their own;
 * the random variates at the end draw from the shared RandomGenerator, so a call moves its
 * sequence on. Where arguments are tested, a bad one throws EStatisticsError through Fail. The
 * quadrat indices form a chain, in which a false from DispersionBase travels up through the
 * indices built on it. The report-line writers are layered too: they join small text fragments,
 * and the t and F lines work out their own probability. Several functions sort or rewrite the
 * arrays they are given.
 */
#include "spatialstats/StatisticalFunctions.h"

#include <cmath>
#include <vector>

#include "model/RandomGenerator.h"

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;
// Rejection samplers accept within a few draws; this many means unusable arguments.
constexpr long long kMaxRejections = 100000000LL;

[[noreturn]] void Fail(const char* text) { throw EStatisticsError(QString::fromLatin1(text)); }

void CheckFiniteArgument(long double v) {
    if (!std::isfinite(v)) Fail("Arguments must be finite numbers.");
}

// Items are picked from the sorted array by zero-based position n * 0.25 and n * 0.75, rounded
// half to even in the default rounding mode. With n = 10 the positions 2.5 and 7.5 become 2 and 8;
// with n = 4 they are 1 and 3, still inside the array.
template <typename Array>
void QuartilesOf(Array& values, double& q1, double& q3) {
    const int n = values.Count();
    if (n <= 3) return;
    values.Sort();
    q1 = static_cast<double>(values.GetItem(static_cast<int>(std::nearbyint(n * 0.25))));
    q3 = static_cast<double>(values.GetItem(static_cast<int>(std::nearbyint(n * 0.75))));
}

// Mean and sample variance of the counts; false when the mean is 0 or either
// cannot be formed.
bool DispersionBase(const TDoubleArray& counts, double& mean, double& variance) {
    // A throw from Mean or Variance counts as "no index" rather than an error, so callers only
    // have to test the result.
    try {
        mean = counts.Mean();
        if (mean == 0.0) return false;
        variance = counts.Variance();
        return std::isfinite(variance / mean);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// The divisor n is the caller's choice and need not be the number of points, so n - 1 gives the
// sample covariance. For (0,0) and (2,2) the sums about the mean (1,1) are all 2: n = 2 yields
// four entries of 1, n = 1 four entries of 2.
void PointCovariance(const TDoublePointArray& Points, TMatrix2x2& Matrix, int n, TDoublePoint& Mean) {
    if (n <= 0) Fail("The covariance divisor must be positive.");
    Points.MeanCenter(Mean);
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (int i = 0; i < Points.Count(); ++i) {
        const TDoublePoint p = Points.GetItem(i);
        const double dx = p.X - Mean.X, dy = p.Y - Mean.Y;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    Matrix = {sxx / static_cast<long double>(n), sxy / static_cast<long double>(n), sxy / static_cast<long double>(n),
              syy / static_cast<long double>(n)};
}

// Closed form for a symmetric matrix: Matrix[2] is not read and is taken to equal Matrix[1]. Root
// is never negative, so Lambda1 is the larger value. For {2, 1, 1, 2} Root is 2 and the
// eigenvalues are 3 and 1.
TEigenValues Eigen2x2(const TMatrix2x2& Matrix) {
    const long double c00 = Matrix[0], c01 = Matrix[1], c11 = Matrix[3];
    TEigenValues e;
    e.Root = std::sqrt((c11 - c00) * (c11 - c00) + 4.0L * c01 * c01);
    e.Lambda1 = (c00 + c11 + e.Root) / 2.0L;
    e.Lambda2 = (c00 + c11 - e.Root) / 2.0L;
    return e;
}

// The first loop checks each list item before a row is added, so a wrong item type throws with
// both outputs unchanged. The arrays must be equally long, since k runs over the length of the
// first of each pair. {1, 3} and {2, 4} give a centred sum of 2 and a raw sum of 14.
void SumsOfProductsMatrices(const TArrayList& Values, TArrayList& Centred, TArrayList& Raw) {
    const int m = Values.Count();
    std::vector<const TDoubleArray*> v(static_cast<std::size_t>(m));
    std::vector<double> mean(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
        v[static_cast<std::size_t>(i)] = dynamic_cast<const TDoubleArray*>(Values.At(i));
        if (!v[static_cast<std::size_t>(i)]) Fail("Sums of products need a list of double arrays.");
        mean[static_cast<std::size_t>(i)] = v[static_cast<std::size_t>(i)]->Mean();
    }
    // Rows already in Centred and Raw stay; the new matrix starts behind them, so the row indices
    // below carry this offset.
    const int firstRow = Centred.Count(), firstRawRow = Raw.Count();
    // All m rows must exist before the sums are formed, because the pair (i, j) also writes its
    // mirrored value into the later row j.
    for (int i = 0; i < m; ++i) {
        Centred.Add(new TDoubleArray(m));
        Raw.Add(new TDoubleArray(m));
    }
    for (int i = 0; i < m; ++i) {
        const TDoubleArray& a = *v[static_cast<std::size_t>(i)];
        auto* centredRow = static_cast<TDoubleArray*>(Centred.At(firstRow + i));
        auto* rawRow = static_cast<TDoubleArray*>(Raw.At(firstRawRow + i));
        for (int j = i; j < m; ++j) {
            const TDoubleArray& b = *v[static_cast<std::size_t>(j)];
            double centred = 0.0, raw = 0.0;
            for (int k = 0; k < a.Count(); ++k) {
                const double x = a.GetItem(k), y = b.GetItem(k);
                centred += (x - mean[static_cast<std::size_t>(i)]) * (y - mean[static_cast<std::size_t>(j)]);
                raw += x * y;
            }
            centredRow->SetItem(j, centred);
            rawRow->SetItem(j, raw);
            static_cast<TDoubleArray*>(Centred.At(firstRow + j))->SetItem(i, centred);
            static_cast<TDoubleArray*>(Raw.At(firstRawRow + j))->SetItem(i, raw);
        }
    }
}

double CrossProduct3(const TDoublePoint& a, const TDoublePoint& b, const TDoublePoint& o) {
    return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X);
}

void HeapSortWithPoints(TDoubleArray& Values, TDoublePointArray& Points) {
    if (Values.Count() != Points.Count()) Fail("The values and the points to sort must have the same count.");
    std::vector<double> values = Values.ToVector();
    std::vector<TDoublePoint> points(Points.Data(), Points.Data() + Points.Count());
    HeapSortCarrying(values.data(), points.data(), values.size());
    for (int i = 0; i < Values.Count(); ++i) {
        Values.SetItem(i, values[static_cast<std::size_t>(i)]);
        Points.SetItem(i, points[static_cast<std::size_t>(i)]);
    }
}

// Only a copy of the values is sorted, and Index is carried along. Fill Index with 0, 1, 2
// beforehand to get positions: values 30, 10, 20 then give 1, 2, 0, the places of the smallest to
// the largest value.
void HeapSortIndex(TIntegerArray& Index, const TDoubleArray& Values) {
    if (Values.Count() != Index.Count()) Fail("The index and the values to sort must have the same count.");
    std::vector<double> values = Values.ToVector();
    std::vector<std::int32_t> index = Index.ToVector();
    HeapSortCarrying(values.data(), index.data(), values.size());
    for (int i = 0; i < Index.Count(); ++i) Index.SetItem(i, index[static_cast<std::size_t>(i)]);
}

long double Factorial(int n) {
    long double f = 1.0L;
    for (int i = 2; i <= n; ++i) {
        f *= i;
        if (!std::isfinite(f)) Fail("The factorial is too large to represent.");
    }
    return f;
}

void Quartiles(TIntegerArray& Values, double& Q1, double& Q3) { QuartilesOf(Values, Q1, Q3); }

void Quartiles(TDoubleArray& Values, double& Q1, double& Q3) { QuartilesOf(Values, Q1, Q3); }

long double PoissonProbability(int x, double m) {
    if (!(m >= 0.0) || !std::isfinite(m)) Fail("The Poisson mean must be a finite number of at least 0.");
    if (x < 0) return 0.0L;
    // With m = 0 the logarithm below would be minus infinity, and multiplying it by x = 0 would
    // give NaN.
    if (m == 0.0) return x == 0 ? 1.0L : 0.0L;
    // m^x e^-m / x!, formed through logarithms so that large x and m do not overflow.
    return std::exp(x * std::log(static_cast<long double>(m)) - m - std::lgamma(x + 1.0L));
}

// Starts from P(0) = (1 + m/k)^-k and multiplies up to P(x), since P(i) / P(i - 1) = ((k + i - 1)
// / i) * m / (m + k). With m = 1 and k = 1 this runs 0.5, 0.25, 0.125 for x = 0, 1, 2. The time
// grows with x.
long double NegativeBinomialProbability(int x, double m, double k) {
    if (!(m >= 0.0) || !std::isfinite(m)) Fail("The negative binomial mean must be a finite number of at least 0.");
    if (!(k > 0.0) || !std::isfinite(k)) Fail("The negative binomial exponent k must be positive.");
    if (x < 0) return 0.0L;
    const long double mk = static_cast<long double>(m), kk = static_cast<long double>(k);
    long double p = std::exp(-kk * std::log1p(mk / kk));
    const long double ratio = mk / (mk + kk);
    for (int i = 1; i <= x; ++i) p *= ((kk + i - 1.0L) / i) * ratio;
    return p;
}

std::optional<long double> NegativeBinomialK(int N, int N0, double Mean, double Variance) {
    if (N < 1) Fail("The number of quadrats must be at least 1.");
    if (N0 < 0 || N0 > N) Fail("The number of empty quadrats must lie between 0 and the number of quadrats.");
    if (!(Mean >= 0.0) || !std::isfinite(Mean)) Fail("The mean count must be a finite number of at least 0.");
    if (!(Variance >= 0.0) || !std::isfinite(Variance)) Fail("The variance must be a finite number of at least 0.");
    // Both tests also guard the formulas below: N0 divides N in the target, and Variance - Mean
    // divides in the moment estimate.
    if (N0 == 0 || Variance <= Mean) return std::nullopt;
    const long double m = Mean;
    const long double k0 = m * m / (static_cast<long double>(Variance) - m);
    if (m > 4.0L && k0 > 4.0L) return k0; // moment estimate
    // Zero-frequency estimate: solve log10(N / N0) = k log10(1 + m / k). The right
    // side rises with k towards m / ln 10; without a root the moment estimate stays.
    const long double target = std::log10(static_cast<long double>(N) / N0);
    // f is negative below the root and rises with k, which the doubling of hi and the bisection
    // rely on. N = 100, N0 = 50, mean 1 and variance 2 give k0 = 1, and k = 1 also solves the
    // equation, as log10(2) stands on both sides.
    const auto f = [&](long double k) { return k * std::log10(1.0L + m / k) - target; };
    if (target >= m / std::log(10.0L)) return k0;
    long double lo = 1e-12L, hi = std::max(k0, 1.0L);
    while (f(hi) < 0.0L) hi *= 2.0L;
    for (int i = 0; i < 200 && hi - lo > 1e-14L * hi; ++i) {
        const long double mid = (lo + hi) / 2.0L;
        (f(mid) < 0.0L ? lo : hi) = mid;
    }
    return (lo + hi) / 2.0L;
}

// Both chi-squares use N * diff^2 / margins with 1 degree of freedom, where diff is |ad - bc|; the
// Yates form first takes N / 2 off diff. Cells 10, 20, 20, 10 give diff 300 and margins 30^4, so
// 6.67 uncorrected and, with diff 270, 5.4 corrected.
void Contingency2x2(int n, int a, int b, int c, int d, T2x2ChiSqrResults& Results) {
    if (a < 0 || b < 0 || c < 0 || d < 0) Fail("The cells of a 2x2 table must not be negative.");
    if (static_cast<long long>(a) + b + c + d != n) Fail("The grand total must equal the sum of the four cells.");
    const long double A = a, B = b, C = c, D = d, N = n;
    const long double margins = (A + B) * (C + D) * (A + C) * (B + D);
    if (margins == 0.0L) Fail("A row or column total of the 2x2 table is 0.");
    const long double diff = std::fabs(A * D - B * C);
    Results.ChiSquare = N * diff * diff / margins;
    Results.P = ChiSquareProbability(1, Results.ChiSquare);
    const long double e11 = (A + B) * (A + C) / N, e12 = (A + B) * (B + D) / N;
    const long double e21 = (C + D) * (A + C) / N, e22 = (C + D) * (B + D) / N;
    // The result is marked invalid when an expected count is below 1 or when three of the four add
    // up to less than 5; the statistics are filled in all the same.
    if (e11 < 1.0L || e12 < 1.0L || e21 < 1.0L || e22 < 1.0L) {
        Results.Invalid = true;
    } else {
        Results.Invalid = e11 + e12 + e21 < 5.0L || e11 + e21 + e22 < 5.0L || e11 + e12 + e22 < 5.0L ||
                          e12 + e21 + e22 < 5.0L;
    }
    // The continuity correction never takes the difference below 0.
    const long double corrected = std::max(diff - N / 2.0L, 0.0L);
    Results.YatesChiSquare = N * corrected * corrected / margins;
    Results.YatesP = ChiSquareProbability(1, Results.YatesChiSquare);
}

// Chi and P are written only after the sum and the probability are formed, so a throw leaves the
// caller's values alone. Expected must have an entry for each observed one; df is taken as given.
void ChiSquareGoodnessOfFit(int df, double& Chi, double& P, const TDoubleArray& Observed, const TDoubleArray& Expected) {
    double chi = 0.0;
    for (int i = 0; i < Observed.Count(); ++i) {
        const double e = Expected.GetItem(i);
        if (!(e > 0.0)) Fail("Every expected frequency must be greater than 0.");
        const double d = Observed.GetItem(i) - e;
        chi += d * d / e;
    }
    const long double p = ChiSquareProbability(df, chi);
    Chi = chi;
    P = static_cast<double>(p);
}

// Both comparisons are strict, so a flat top is no turning point: 1, 3, 3, 1 has none, while 1, 3,
// 2, 4 has two. Fewer than three values give 0.
int TurningPoints(const TDoubleArray& Series) {
    const int n = Series.Count();
    int turns = 0;
    for (int i = 1; i + 1 < n; ++i) {
        const double prev = Series.GetItem(i - 1), x = Series.GetItem(i), next = Series.GetItem(i + 1);
        if ((x > prev && x > next) || (x < prev && x < next)) ++turns;
    }
    return turns;
}

// Zeros are skipped and do not break a run: 1, 2, 0, 3, -1 has 2 runs with n1 = 3 and n2 = 1.
// lastSign starts at 0, so the first non-zero value opens the first run.
double RunsTestZ(const TDoubleArray& Series) {
    int runs = 0, n1 = 0, n2 = 0, lastSign = 0;
    for (int i = 0; i < Series.Count(); ++i) {
        const double x = Series.GetItem(i);
        if (x == 0.0) continue;
        const int sign = x > 0.0 ? 1 : -1;
        if (sign != lastSign) ++runs;
        (sign > 0 ? n1 : n2)++;
        lastSign = sign;
    }
    return RunsZ(runs, n1, n2);
}

// Standardises the run count with the mean 2ab / n + 1 and its standard deviation. Runs = 2 with
// n1 = n2 = 3 has mean 4 and variance 1.2, so z is about -1.83.
double RunsZ(int Runs, int n1, int n2) {
    if (Runs < 0 || n1 < 0 || n2 < 0) Fail("Runs and counts must not be negative.");
    long double n = static_cast<long double>(n1) + n2;
    if (n == 0.0L) n = 1.0L;
    if (n <= 1.0L) Fail("The runs test needs at least two non-zero values.");
    const long double a = n1 == 0 ? 1 : n1, b = n2 == 0 ? 1 : n2;
    const long double h = 2.0L * a * b;
    const long double s = std::sqrt(h * (h - n) / (n * n * (n - 1.0L)));
    if (s == 0.0L) return 0.0;
    return static_cast<double>((Runs - (h / n + 1.0L)) / s);
}

// The angle theta runs counter-clockwise from east in [0, 2 pi), and 90 degrees minus theta is the
// bearing. Results therefore lie above -270 and up to 90: west comes out as -90 and south as -180.
// Two equal points give 0.
void SuccessiveBearings(const TDoublePointArray* Points, TDoubleArray* Bearings) {
    if (!Points || !Bearings) return;
    const int n = Points->Count();
    Bearings->SetCount(std::max(n - 1, 0));
    for (int i = 0; i + 1 < n; ++i) {
        const TDoublePoint a = Points->GetItem(i), b = Points->GetItem(i + 1);
        const long double dx = static_cast<long double>(b.X) - a.X, dy = static_cast<long double>(b.Y) - a.Y;
        long double theta;
        if (dx > 0.0L) theta = std::atan(dy / dx);
        else if (dx < 0.0L) theta = std::atan(dy / dx) + kPi;
        else theta = dy >= 0.0L ? kPi / 2.0L : 3.0L * kPi / 2.0L;
        if (theta < 0.0L) theta += 2.0L * kPi;
        Bearings->SetItem(i, static_cast<double>((kPi / 2.0L - theta) * 180.0L / kPi));
    }
}

// U is half the sum of how far each gap between neighbouring angles departs from 360 / n. Four
// angles at 0, 90, 180, 270 give 0; two equal angles have gaps 0 and 360 against 180, so U is 180.
double RaoSpacingU(TDoubleArray& Angles) {
    const int n = Angles.Count();
    if (n < 1) Fail("Rao's spacing statistic needs at least one angle.");
    for (int i = 0; i < n; ++i) {
        const double a = Angles.GetItem(i);
        if (!std::isfinite(a)) Fail("Angles must be finite numbers.");
        double r = std::fmod(a, 360.0);
        if (r < 0.0) r += 360.0;
        // Adding 360 to a tiny negative remainder can round to exactly 360, which would sort to
        // the wrong end of the circle.
        if (r >= 360.0) r = 0.0;
        Angles.SetItem(i, r);
    }
    Angles.Sort();
    const long double lambda = 360.0L / n;
    long double u = 0.0L;
    for (int i = 0; i + 1 < n; ++i) u += std::fabs(static_cast<long double>(Angles.GetItem(i + 1)) - Angles.GetItem(i) - lambda);
    u += std::fabs(360.0L - Angles.GetItem(n - 1) + Angles.GetItem(0) - lambda);
    return static_cast<double>(u / 2.0L);
}

long double MeanResultantLength(const TDoubleArray& Angles) {
    const int n = Angles.Count();
    if (n < 1) Fail("The mean resultant length needs at least one angle.");
    long double c = 0.0L, s = 0.0L;
    for (int i = 0; i < n; ++i) {
        const long double t = Angles.GetItem(i) * kPi / 180.0L;
        c += std::cos(t);
        s += std::sin(t);
    }
    return std::sqrt(c * c + s * s) / n;
}

// Base of the indices below. Counts 0, 0, 4, 0 have mean 1 and sample variance 4: dispersion 4,
// clumping 3, Green's index 3 / (4 - 1) = 1, mean crowding 4 and patchiness 4.
bool IndexOfDispersion(const TDoubleArray& Counts, double& Value) {
    double m, v;
    if (!DispersionBase(Counts, m, v)) return false;
    Value = v / m;
    return true;
}

bool IndexOfClumping(const TDoubleArray& Counts, double& Value) {
    double id;
    if (!IndexOfDispersion(Counts, id)) return false;
    Value = id - 1.0;
    return true;
}

bool GreensIndex(const TDoubleArray& Counts, double& Value) {
    // (s^2 / m - 1) / (total count - 1): ranges from -1 / (total - 1) (regular)
    // through 0 (random) to 1 (all points in one quadrat) whatever the number
    // of quadrats; a single point has no index.
    double clumping;
    if (!IndexOfClumping(Counts, clumping)) return false;
    const double total = Counts.Sum();
    if (total <= 1.0) return false;
    Value = clumping / (total - 1.0);
    return true;
}

bool LloydsMeanCrowding(const TDoubleArray& Counts, double& Value) {
    double clumping;
    if (!IndexOfClumping(Counts, clumping)) return false;
    Value = Counts.Mean() + clumping;
    return true;
}

bool LloydsPatchiness(const TDoubleArray& Counts, double& Value) {
    double crowding;
    if (!LloydsMeanCrowding(Counts, crowding)) return false;
    Value = crowding / Counts.Mean();
    return true;
}

bool MorisitasPatchiness(const TDoubleArray& Counts, double& Value) {
    double patchiness;
    if (!LloydsPatchiness(Counts, patchiness)) return false;
    const double n = Counts.Count();
    Value = n / (n - 1.0) * patchiness;
    return true;
}

QString PValueText(double P, const TNumberFormatter& Format) { return QStringLiteral("  P = ") + Format(P); }

QString AlphaText(double Alpha, const TNumberFormatter& Format) { return QStringLiteral("  Alpha = ") + Format(Alpha); }

QString StatisticText(const QString& Name, double Value, const TNumberFormatter& Format) {
    return QStringLiteral("  %1 = ").arg(Name) + Format(Value);
}

QString TestResultLine(int df, const QString& Name, double Statistic, double Alpha, double P,
                       const TNumberFormatter& Format) {
    return StatisticText(Name, Statistic, Format) + QStringLiteral("  df = ") + QString::number(df) +
           PValueText(P, Format) + AlphaText(Alpha, Format);
}

QString TTestLine(int df, double t, const TNumberFormatter& Format, double Alpha) {
    return TestResultLine(df, QStringLiteral("t"), t, Alpha, static_cast<double>(TProbability(df, t)), Format);
}

QString FTestLine(int df1, int df2, double F, const TNumberFormatter& Format, double Alpha) {
    return StatisticText(QStringLiteral("F"), F, Format) + QStringLiteral("  df1 = ") + QString::number(df1) +
           QStringLiteral("  df2 = ") + QString::number(df2) +
           PValueText(static_cast<double>(FProbability(df1, df2, F)), Format) + AlphaText(Alpha, Format);
}

// u1 picks the distance and u2 the side: a point at distance x right of Mean is kept with
// probability 1 - x / c, otherwise it is folded to c - x on the left, which gives both sides the
// same slope. Mean 10 and Range 4 with u1 = 0.25 yield 10.5 for u2 = 0.5 and 8.5 for u2 = 0.1.
long double TriangleVariate(long double Mean, long double Range) {
    CheckFiniteArgument(Mean);
    CheckFiniteArgument(Range);
    if (Range == 0.0L) Fail("The range of a triangular variate must not be 0.");
    const long double c = std::fabs(Range / 2.0L);
    const long double u1 = RandomGenerator::Uniform();
    const long double x = c * u1;
    const long double u2 = RandomGenerator::Uniform();
    return u2 >= u1 ? Mean + x : Mean - (c - x);
}

long double BinomialVariate(long double Midpoint) {
    CheckFiniteArgument(Midpoint);
    if (Midpoint == 0.0L) Fail("The midpoint of a binomial variate must not be 0.");
    if (std::fabs(Midpoint) > 1e15L) Fail("The midpoint of a binomial variate is too large.");
    const auto k = static_cast<std::int64_t>(2.0L * std::ceil(std::fabs(Midpoint)));
    const auto r = RandomGenerator::UniformInt(k);
    return Midpoint > r ? 0.0L : 1.0L;
}

long double EpanechnikovVariate(long double Mean, long double ShapeFactor) {
    CheckFiniteArgument(Mean);
    CheckFiniteArgument(ShapeFactor);
    if (ShapeFactor <= 0.0L) Fail("The shape factor of an Epanechnikov variate must be positive.");
    const long double halfWidth = std::sqrt(ShapeFactor);
    for (long long i = 0; i < kMaxRejections; ++i) {
        const long double t = Mean - halfWidth + 2.0L * halfWidth * RandomGenerator::Uniform();
        const long double u2 = RandomGenerator::Uniform();
        // Acceptance follows the height of the kernel at t, so points near Mean are kept most
        // often; with ShapeFactor 4 a point 1 away from Mean passes with probability 0.75.
        if (u2 < 1.0L - (t - Mean) * (t - Mean) / ShapeFactor) return t;
    }
    Fail("No Epanechnikov variate was accepted.");
}

long double ExponentialVariate(long double Mean, long double Range) {
    CheckFiniteArgument(Mean);
    CheckFiniteArgument(Range);
    if (Mean <= 0.0L) Fail("The mean of an exponential variate must be positive.");
    const long double range = std::fabs(Range);
    // About Range / Mean candidates are spent per variate when the range is much wider than the
    // mean; the cap turns a hopeless ratio into an error instead of an endless loop.
    for (long long i = 0; i < kMaxRejections; ++i) {
        const long double x = range * RandomGenerator::Uniform();
        if (RandomGenerator::Uniform() < std::exp(-x / Mean)) return x;
    }
    Fail("No exponential variate was accepted; the range is too wide for the mean.");
}
