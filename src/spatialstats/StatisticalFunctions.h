#pragma once
// Statistical building blocks shared by the analyses: covariance and eigenvalues
// of point sets, sums-of-products matrices, heap sorts carrying a second array,
// quartiles, Poisson and negative binomial probabilities, the 2x2 contingency
// test, goodness of fit, turning points and runs, bearings and circular
// statistics, quadrat dispersion indices, result-line writers and random
// variates on the program-wide generator. Bad arguments raise EStatisticsError.
#include <QString>

#include <array>
#include <functional>
#include <optional>

#include "model/DynamicArrayUnit.h"
#include "spatialstats/Distributions.h"

// c00, c01, c10, c11 in row order.
using TMatrix2x2 = std::array<long double, 4>;

struct TEigenValues {
    long double Root = 0.0L;    // square root of the discriminant
    long double Lambda1 = 0.0L; // larger eigenvalue
    long double Lambda2 = 0.0L; // smaller eigenvalue
};

struct T2x2ChiSqrResults {
    QString Sign; // the caller's text, not touched by Contingency2x2
    bool Invalid = false;
    long double ChiSquare = 0.0L;
    long double P = 0.0L;
    long double YatesChiSquare = 0.0L;
    long double YatesP = 0.0L;
};

// Writes a number of a report line in the program's report number format.
using TNumberFormatter = std::function<QString(double)>;

// The program-wide significance level the tests compare their probabilities with.
inline constexpr double DefaultSignificanceLevel = 0.05;

// Mean centre of the points, and the sums of squares and cross products about it
// divided by n.
void PointCovariance(const TDoublePointArray& Points, TMatrix2x2& Matrix, int n, TDoublePoint& Mean);
TEigenValues Eigen2x2(const TMatrix2x2& Matrix);
// Appends m rows of m items to Centred and Raw (m = number of arrays in Values):
// centred and raw sums of products of every pair of arrays.
void SumsOfProductsMatrices(const TArrayList& Values, TArrayList& Centred, TArrayList& Raw);
// (a - o) x (b - o); positive when a, b turn counter-clockwise about o.
double CrossProduct3(const TDoublePoint& a, const TDoublePoint& b, const TDoublePoint& o);

// Heap sort of ra into ascending order (a child replaces its parent only when
// strictly greater); every move of a value is applied to rb at the same positions.
template <typename Carried>
void HeapSortCarrying(double* ra, Carried* rb, std::size_t n) {
    if (n < 2) return;
    // 1-based indexing, as the classic formulation of the algorithm.
    auto A = [ra](std::size_t i) -> double& { return ra[i - 1]; };
    auto B = [rb](std::size_t i) -> Carried& { return rb[i - 1]; };
    std::size_t l = (n >> 1) + 1, ir = n;
    for (;;) {
        double rra;
        Carried rrb;
        if (l > 1) {
            --l;
            rra = A(l);
            rrb = B(l);
        } else {
            rra = A(ir);
            rrb = B(ir);
            A(ir) = A(1);
            B(ir) = B(1);
            if (--ir == 1) {
                A(1) = rra;
                B(1) = rrb;
                break;
            }
        }
        std::size_t i = l, j = l + l;
        while (j <= ir) {
            if (j < ir && A(j) < A(j + 1)) ++j;
            if (rra < A(j)) {
                A(i) = A(j);
                B(i) = B(j);
                i = j;
                j <<= 1;
            } else {
                j = ir + 1;
            }
        }
        A(i) = rra;
        B(i) = rrb;
    }
}

// Heap sort of Values into ascending order; Points follows every move.
void HeapSortWithPoints(TDoubleArray& Values, TDoublePointArray& Points);
// Index reordered by ascending Values; Values unchanged.
void HeapSortIndex(TIntegerArray& Index, const TDoubleArray& Values);

// n!; 1 for n <= 0.
long double Factorial(int n);
// First and third quartile (items at Count * 0.25 and Count * 0.75, rounded half
// to even); the array is left sorted. With 3 items or fewer nothing changes.
void Quartiles(TIntegerArray& Values, double& Q1, double& Q3);
void Quartiles(TDoubleArray& Values, double& Q1, double& Q3);

long double PoissonProbability(int x, double m);
long double NegativeBinomialProbability(int x, double m, double k);
// Estimate of the negative binomial exponent k from N quadrats of which N0 are
// empty; no value ("not applicable") when no quadrat is empty or the variance
// does not exceed the mean.
std::optional<long double> NegativeBinomialK(int N, int N0, double Mean, double Variance);
inline constexpr char SNotApplicable[] = "not applicable";

// Cells a b / c d with grand total n.
void Contingency2x2(int n, int a, int b, int c, int d, T2x2ChiSqrResults& Results);
void ChiSquareGoodnessOfFit(int df, double& Chi, double& P, const TDoubleArray& Observed, const TDoubleArray& Expected);
int TurningPoints(const TDoubleArray& Series);
double RunsTestZ(const TDoubleArray& Series);
double RunsZ(int Runs, int n1, int n2);
// Bearings (north 0, east 90, clockwise) from each point to the next; nothing when
// either array is missing.
void SuccessiveBearings(const TDoublePointArray* Points, TDoubleArray* Bearings);
// Rao's spacing statistic U in degrees; the angles are taken modulo 360 and left
// sorted.
double RaoSpacingU(TDoubleArray& Angles);
long double MeanResultantLength(const TDoubleArray& Angles);

// Quadrat dispersion indices of counts per quadrat; false (Value unset) when the
// mean is 0 or the variance cannot be formed.
bool IndexOfDispersion(const TDoubleArray& Counts, double& Value);
bool IndexOfClumping(const TDoubleArray& Counts, double& Value);
bool GreensIndex(const TDoubleArray& Counts, double& Value);
bool LloydsMeanCrowding(const TDoubleArray& Counts, double& Value);
bool LloydsPatchiness(const TDoubleArray& Counts, double& Value);
bool MorisitasPatchiness(const TDoubleArray& Counts, double& Value);

// Result-line fragments; numbers go through Format.
QString PValueText(double P, const TNumberFormatter& Format);
QString AlphaText(double Alpha, const TNumberFormatter& Format);
QString StatisticText(const QString& Name, double Value, const TNumberFormatter& Format);
QString TestResultLine(int df, const QString& Name, double Statistic, double Alpha, double P,
                       const TNumberFormatter& Format);
QString TTestLine(int df, double t, const TNumberFormatter& Format, double Alpha = DefaultSignificanceLevel);
QString FTestLine(int df1, int df2, double F, const TNumberFormatter& Format, double Alpha = DefaultSignificanceLevel);

// Random variates drawn from the program-wide generator.
// Symmetric triangular on [Mean - |Range|/2, Mean + |Range|/2].
long double TriangleVariate(long double Mean, long double Range);
// 0 or 1, equally likely for a positive Midpoint; always 1 for a negative one.
long double BinomialVariate(long double Midpoint);
// Epanechnikov kernel density (3 / (4 sqrt(a))) (1 - (t - Mean)^2 / a) on
// |t - Mean| <= sqrt(a), a = ShapeFactor.
long double EpanechnikovVariate(long double Mean, long double ShapeFactor);
// Exponential of the given mean truncated to [0, |Range|).
long double ExponentialVariate(long double Mean, long double Range);
