/*
 * Fits one field on another by least squares, as a straight line with its tests or as a
 * polynomial. RegressionPoints collects number pairs from a layer, and either fit can take them.
 * PolynomialRegression first checks the degree against MaximumPolynomialDegree, then solves in a
 * centred and scaled variable. It keeps that solution for Evaluate and PolynomialCurve, and also
 * expands it into plain powers of X, the form PolynomialEquation writes.
 */
#include "spatialstats/Regression.h"

#include "model/DataFields.h"
#include "model/GISShapeList.h"
#include "spatialstats/Distributions.h"

#include <algorithm>
#include <cmath>
#include <set>

TLinearRegression LinearRegression(const TDoublePointArray& Points) {
    TLinearRegression r;
    const int n = Points.GetCount();
    r.n = n;
    // Leaves the defaults for an empty set; the code below reads p[0].
    if (n == 0) return r;
    const TDoublePoint* p = Points.Data();
    long double sx = 0.0L, sy = 0.0L;
    r.XMin = r.XMax = p[0].X;
    r.YMin = r.YMax = p[0].Y;
    for (int i = 0; i < n; ++i) {
        sx += p[i].X;
        sy += p[i].Y;
        r.XMin = std::min(r.XMin, p[i].X);
        r.XMax = std::max(r.XMax, p[i].X);
        r.YMin = std::min(r.YMin, p[i].Y);
        r.YMax = std::max(r.YMax, p[i].Y);
    }
    // The means come first so that the second loop sums small deviations. Sums of raw squares
    // would lose digits when x is large beside its spread, as with years.
    const long double mx = sx / n, my = sy / n;
    long double sxx = 0.0L, syy = 0.0L, sxy = 0.0L;
    for (int i = 0; i < n; ++i) {
        const long double dx = p[i].X - mx, dy = p[i].Y - my;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    // The slope would divide by 0 here. Slope and Intercept keep their 0 defaults and Defined
    // stays false, so callers should test Defined before using them.
    if (sxx == 0.0L) {
        // All x equal: a vertical line at the common x.
        r.LineFrom = {p[0].X, 0.0};
        r.LineTo = {p[0].X, r.YMax};
        return r;
    }
    const long double b = sxy / sxx, a = my - b * mx;
    r.Slope = double(b);
    r.Intercept = double(a);
    r.LineFrom = {r.XMin, double(b * r.XMin + a)};
    r.LineTo = {r.XMax, double(b * r.XMax + a)};
    // Two points still give a slope, an intercept and line ends, but n - 2 would be 0 in the
    // variance below.
    if (n < 3) return r;
    r.Defined = true;
    r.df = n - 2;
    // With all y equal the ratio is 0 / 0, so RSquared stays unset.
    if (syy > 0.0L) r.RSquared = double(sxy * sxy / (sxx * syy));
    // The residual sum can fall just below 0 by rounding on a near-perfect fit, and the square
    // root below needs it non-negative. For (0,0), (1,1), (2,1): Sxx = 2, Sxy = 1, Syy = 2/3, so
    // the slope is 0.5, s2 is 1/6, t is about 1.73 and F is 3.
    const long double s2 = std::max(0.0L, (syy - sxy * sxy / sxx) / (n - 2));
    const long double se = std::sqrt(s2 / sxx);
    r.SlopeSE = double(se);
    // A standard error of 0 leaves t, F and their P values unset instead of dividing by 0.
    if (se > 0.0L) {
        const long double t = b / se;
        r.t = double(t);
        // One tail is doubled for the two-sided P, and the cap stops rounding from taking it above
        // 1.
        r.tP = std::min(1.0, double(2.0L * TProbability(n - 2, std::fabs(t))));
        r.F = double(t * t);
        r.FP = double(FProbability(1, n - 2, t * t));
    }
    return r;
}

int MaximumPolynomialDegree(const TDoublePointArray& Points) {
    std::set<double> xs;
    for (int i = 0; i < Points.GetCount(); ++i) xs.insert(Points[i].X);
    // k distinct x values fix a polynomial of degree k - 1 at most. Values are compared exactly,
    // and an empty set gives -1.
    return std::min(20, int(xs.size()) - 1);
}

double TPolynomialRegression::Evaluate(double X) const {
    // X must already have XShift taken off, and the result still lacks YShift. Within the fitted
    // range u lies in about -1..1; the loop is Horner's scheme from the highest power down.
    const long double u = (X - Centre) / Spread;
    long double y = 0.0L;
    for (std::size_t j = Centred.size(); j-- > 0;) y = y * u + Centred[j];
    return double(y);
}

TPolynomialRegression PolynomialRegression(const TDoublePointArray& Points, int Degree, bool ScaleToMinimum) {
    const int n = Points.GetCount();
    const int most = MaximumPolynomialDegree(Points);
    // This also rejects an empty set, whose limit is -1, so p[0] below exists.
    if (Degree < 1 || Degree > most)
        throw ERegressionError(QStringLiteral("A polynomial of degree %1 cannot be fitted: the degree must lie "
                                              "between 1 and %2 (20, or the number of distinct x values less 1).")
                                   .arg(Degree)
                                   .arg(std::max(most, 0)));
    TPolynomialRegression fit;
    fit.Degree = Degree;
    fit.Scaled = ScaleToMinimum;
    const TDoublePoint* p = Points.Data();
    double xmin = p[0].X, xmax = p[0].X, ymin = p[0].Y;
    for (int i = 0; i < n; ++i) {
        xmin = std::min(xmin, p[i].X);
        xmax = std::max(xmax, p[i].X);
        ymin = std::min(ymin, p[i].Y);
    }
    if (ScaleToMinimum) {
        fit.XShift = xmin;
        fit.YShift = ymin;
    }
    fit.XMin = xmin - fit.XShift;
    fit.XMax = xmax - fit.XShift;
    std::vector<long double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
    long double sum = 0.0L;
    for (int i = 0; i < n; ++i) {
        x[std::size_t(i)] = (long double)p[i].X - fit.XShift;
        y[std::size_t(i)] = (long double)p[i].Y - fit.YShift;
        sum += x[std::size_t(i)];
    }
    fit.Centre = sum / n;
    long double spread = 0.0L;
    for (long double v : x) spread = std::max(spread, std::fabs(v - fit.Centre));
    // Dividing by the largest distance from the centre keeps |u| at 1 or less, so high powers do
    // not swamp the low ones.
    fit.Spread = spread > 0.0L ? spread : 1.0L;

    // Least squares by Householder QR of the Vandermonde matrix in u = (x - c) / s.
    const int m = Degree + 1;
    // The matrix is stored by columns, A[j][i] being u_i to the power j, because each reflection
    // works on whole columns.
    std::vector<std::vector<long double>> A(static_cast<std::size_t>(m), std::vector<long double>(static_cast<std::size_t>(n)));
    for (int i = 0; i < n; ++i) {
        const long double u = (x[std::size_t(i)] - fit.Centre) / fit.Spread;
        long double power = 1.0L;
        for (int j = 0; j < m; ++j) {
            A[std::size_t(j)][std::size_t(i)] = power;
            power *= u;
        }
    }
    std::vector<long double> b = y, diag(static_cast<std::size_t>(m));
    long double largest = 0.0L;
    for (int k = 0; k < m; ++k) {
        std::vector<long double>& a = A[std::size_t(k)];
        long double norm = 0.0L;
        for (int i = k; i < n; ++i) norm += a[std::size_t(i)] * a[std::size_t(i)];
        norm = std::sqrt(norm);
        largest = std::max(largest, norm);
        // What remains of column k is negligible beside the largest norm so far, so it depends on
        // the earlier columns and the division by its diagonal would be meaningless.
        if (norm <= largest * 1e-15L || norm == 0.0L)
            throw ERegressionError(QStringLiteral("The polynomial system of degree %1 is singular.").arg(Degree));
        // alpha takes the sign opposite to the leading entry, so the subtraction below adds
        // magnitudes and cancels nothing: an entry of 3 with norm 5 gives alpha -5 and v_k = 8.
        const long double alpha = a[std::size_t(k)] > 0 ? -norm : norm;
        // v = a_k.. - alpha e_k, stored in place.
        a[std::size_t(k)] -= alpha;
        long double vnorm2 = 0.0L;
        for (int i = k; i < n; ++i) vnorm2 += a[std::size_t(i)] * a[std::size_t(i)];
        const auto reflect = [&](std::vector<long double>& col) {
            long double dot = 0.0L;
            for (int i = k; i < n; ++i) dot += a[std::size_t(i)] * col[std::size_t(i)];
            const long double f = 2.0L * dot / vnorm2;
            for (int i = k; i < n; ++i) col[std::size_t(i)] -= f * a[std::size_t(i)];
        };
        // Column k itself is not reflected because it now holds v; its new diagonal value goes
        // into diag instead.
        for (int j = k + 1; j < m; ++j) reflect(A[std::size_t(j)]);
        reflect(b);
        diag[std::size_t(k)] = alpha;
    }
    // Back substitution: R g = Q^T y, with R's diagonal in diag and above it in A.
    std::vector<long double> g(static_cast<std::size_t>(m));
    for (int k = m - 1; k >= 0; --k) {
        long double s = b[std::size_t(k)];
        for (int j = k + 1; j < m; ++j) s -= A[std::size_t(j)][std::size_t(k)] * g[std::size_t(j)];
        g[std::size_t(k)] = s / diag[std::size_t(k)];
    }
    fit.Centred = g;
    // Back in powers of X: ((X - c) / s)^j = s^-j sum_i C(j, i) X^i (-c)^(j - i).
    std::vector<long double> coef(static_cast<std::size_t>(m), 0.0L);
    for (int j = 0; j < m; ++j) {
        long double binom = 1.0L;
        const long double scale = g[std::size_t(j)] / std::pow(fit.Spread, (long double)j);
        for (int i = 0; i <= j; ++i) {
            coef[std::size_t(i)] += scale * binom * std::pow(-fit.Centre, (long double)(j - i));
            // Steps from C(j, i) to C(j, i + 1): for j = 3 the values used are 1, 3, 3, 1.
            binom = binom * (j - i) / (i + 1);
        }
    }
    for (long double c : coef) fit.Coefficients.push_back(double(c));
    return fit;
}

QString PolynomialEquation(const std::vector<double>& c, const std::function<QString(double)>& Format) {
    if (c.empty()) return {};
    QString text = QStringLiteral("Y = ") + Format(c[0]);
    for (std::size_t i = 1; i < c.size(); ++i) {
        // The sign becomes the operator, so Format sees a magnitude here, while the constant term
        // keeps its own sign. {1.5, -2, 0.5} reads as Y = 1.5 - 2 X^1 + 0.5 X^2 with a plain
        // Format.
        text += c[i] < 0 ? QStringLiteral(" - ") + Format(std::fabs(c[i])) : QStringLiteral(" + ") + Format(c[i]);
        text += QStringLiteral(" X^") + QString::number(i);
    }
    return text;
}

std::vector<TDoublePoint> PolynomialCurve(const TPolynomialRegression& fit) {
    std::vector<TDoublePoint> out;
    const double step = std::fabs(fit.XMax - fit.XMin) / 100.0;
    for (int i = 1; i <= 100; ++i) {
        // x is in the fit's own coordinates, so a scaled fit gives a curve measured from the
        // minima.
        const double x = fit.XMin + i * step;
        out.push_back({x, fit.Evaluate(x)});
    }
    return out;
}

TDoublePointArray RegressionPoints(TKVRShapeList* Layer, const QString& Independent, const QString& Dependent) {
    TDoublePointArray out;
    if (!Layer) return out;
    TKVRDataField* xc = Layer->Table()->FieldByName(Independent);
    TKVRDataField* yc = Layer->Table()->FieldByName(Dependent);
    if (!xc || !yc) return out;
    for (TKVRDataRecord* record : Layer->Records()->ActiveList()) {
        double x = 0, y = 0;
        const QString xt = record->GetRawValue(xc->Index()).trimmed(), yt = record->GetRawValue(yc->Index()).trimmed();
        // A row is dropped whole when either field is blank or not a number, which keeps each x
        // with its own y.
        if (xt.isEmpty() || yt.isEmpty()) continue;
        if (TryTextToFloat(QStringView(xt), x) && TryTextToFloat(QStringView(yt), y)) out.Add(x, y);
    }
    return out;
}
