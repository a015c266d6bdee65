#pragma once
// Least-squares regression of one field on another: the straight line with its
// standard error, R squared and t and F tests, and polynomials of a chosen
// degree fitted by Householder QR on centred and scaled x.
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "model/DynamicArrayUnit.h"
#include "model/Exception.h"

class TKVRShapeList;

OSTREL_DECLARE_ERROR(ERegressionError, Exception)

struct TLinearRegression {
    int n = 0;
    // False with fewer than 3 observations or all x equal: the statistics are
    // then not defined ("n/a").
    bool Defined = false;
    double Slope = 0.0, Intercept = 0.0;
    std::optional<double> SlopeSE, RSquared, t, tP, F, FP;
    int df = 0; // n - 2
    TDoublePoint LineFrom, LineTo; // the fitted line over x_min .. x_max
    double XMin = 0.0, XMax = 0.0, YMin = 0.0, YMax = 0.0;
};

// From centred sums: Sxx, Syy, Sxy about the means; s^2 = (Syy - Sxy^2 / Sxx) / (n - 2);
// the slope's t has n - 2 df with a two-sided P, F = t^2 with 1 and n - 2 df.
TLinearRegression LinearRegression(const TDoublePointArray& Points);

struct TPolynomialRegression {
    int Degree = 0;
    // Coefficients of Y = b0 + b1 X + ... + bk X^k, with X = x (or x - x_min
    // and Y = y - y_min when scaled to the minimum).
    std::vector<double> Coefficients;
    bool Scaled = false;
    double XShift = 0.0, YShift = 0.0; // x_min and y_min when scaled, else 0
    // The fit as computed: Y = sum g_j ((X - Centre) / Spread)^j, evaluated
    // stably whatever the size of x.
    std::vector<long double> Centred;
    long double Centre = 0.0L, Spread = 1.0L;
    double XMin = 0.0, XMax = 0.0;
    double Evaluate(double X) const; // X in the (scaled) coordinates
};

// The largest degree a set of points allows: min(20, distinct x - 1).
int MaximumPolynomialDegree(const TDoublePointArray& Points);
// Raises ERegressionError for a degree above MaximumPolynomialDegree or below 1,
// and for a rank-deficient system ("singular").
TPolynomialRegression PolynomialRegression(const TDoublePointArray& Points, int Degree, bool ScaleToMinimum);
// "Y = b0 + b1 X^1 - b2 X^2 ...", coefficients through Format.
QString PolynomialEquation(const std::vector<double>& Coefficients, const std::function<QString(double)>& Format);
// 100 points of the fit: x_i = x_min + i |x_max - x_min| / 100, i = 1 .. 100.
std::vector<TDoublePoint> PolynomialCurve(const TPolynomialRegression& Fit);

// The observations of a layer: (independent, dependent) of every row of the
// active view where both read as numbers.
TDoublePointArray RegressionPoints(TKVRShapeList* Layer, const QString& Independent, const QString& Dependent);
