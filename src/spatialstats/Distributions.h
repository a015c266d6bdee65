#pragma once
// Upper-tail probabilities and quantiles of the normal, chi-square, Student t and
// F distributions, the regularised incomplete beta ratio, and the critical-value
// sources of Rao's spacing test, the 2-df chi-square and the F with 2 numerator
// degrees of freedom. Every probability is P(X > x); every inverse returns the x
// with P(X > x) = p. Arguments outside a routine's domain raise EStatisticsError.
#include <vector>

#include "model/Exception.h"

OSTREL_DECLARE_ERROR(EStatisticsError, Exception)

// ln Gamma(n / 2), n >= 1.
long double LnGammaHalf(int n);
// P(chi-square with df degrees of freedom > 2x); x is half the chi-square value.
long double ChiSquareQ(int df, long double x);
long double ChiSquareProbability(int df, long double ChiSquare);
long double NormalQ(long double z);
// Power series of I_x(a/2, b/2).
long double IncompleteBetaSeries(int a, int b, long double x);
// I_x(a/2, b/2).
long double IncompleteBeta(int a, int b, long double x);
long double FProbability(int df1, int df2, long double F);
// One-sided P(T > t).
long double TProbability(int df, long double t);

long double InverseNormal(long double p);
long double InverseChiSquareHalf(int df, long double p);
long double InverseChiSquare(int df, long double p);
// x with I_x(a/2, b/2) = p; 0 for p = 0 and 1 for p = 1.
long double InverseIncompleteBeta(int a, int b, long double p);
long double InverseIncompleteBetaOrdered(int a, int b, long double p);
// F with P(F > F) = p, 0 < p <= 1.
long double InverseF(int df1, int df2, long double p);
long double InverseT(int df, long double p);

// P-value of Rayleigh's test for n angles of mean resultant length R: e^(-nR^2)
// with the small-sample correction for n < 50.
long double RayleighProbability(int n, double R);
// Upper-tail probability of Rao's spacing statistic U (degrees) for n >= 4 angles,
// from the table of critical values; in [0, 1].
long double RaoSpacingProbability(int n, double U);
// Rao's spacing test of U (degrees) for n >= 4 angles against the table.
// Beyond the table's extreme columns the probability is only known as a bound:
// below the first column's level when U reaches its critical value, above the
// last column's level when U lies below that column's value.
struct TRaoSpacingResult {
    long double P = 1.0L;  // RaoSpacingProbability, or the bound
    int Bound = 0;         // -1: p < P; +1: p > P; 0: P itself
    double Critical[7] = {};     // the row's critical values, columns 0.01 .. 0.99
    double Levels[7] = {};       // the columns' upper-tail probabilities
    double U = 0;
    // The decision at alpha: against the critical value of alpha's own column
    // when alpha is a tabulated level, else p against alpha (a bound rejects
    // only when it lies wholly below alpha).
    bool Reject(double alpha) const;
};
TRaoSpacingResult RaoSpacingTest(int n, double U);
// Value at x of the least-squares cubic of Y on X; element 0 of both is a label
// and ignored. -1 when the normal equations are singular.
long double PolyFitTableValue(const std::vector<double>& X, const std::vector<double>& Y, long double x);
// Chi-square critical value with 2 df for a confidence percentage in (0, 100).
double ChiSquare2Critical(double Percentage);
// F critical value for a confidence percentage in (0, 100): exact for 2 numerator
// degrees of freedom, through InverseF otherwise.
double FCriticalTable(int df1, int n, double Percentage);

// The critical-value table of Rao's spacing test: row 0 is the header (cell 0 the
// largest sample size with a row of its own, cells 1..7 the upper-tail
// probabilities of the columns); each further row is n and the seven critical
// values of U in degrees.
inline constexpr int RaoTableColumns = 8;
const std::vector<double>& RaoSpacingTable();
int RaoSpacingTableRows();
