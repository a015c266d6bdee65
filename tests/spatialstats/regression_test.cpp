// Linear and polynomial regression against R's lm, refused degrees, undefined
// statistics and the equation text.
#include <gtest/gtest.h>

#include "spatialstats/Regression.h"

#include <cmath>

namespace {

TDoublePointArray Points(const std::vector<double>& x, const std::vector<double>& y) {
    TDoublePointArray p;
    for (std::size_t i = 0; i < x.size(); ++i) p.Add(x[i], y[i]);
    return p;
}

void ExpectRelative(double got, double want, double tolerance, const char* what) {
    EXPECT_NEAR(got, want, tolerance * std::max(1.0, std::fabs(want))) << what;
}

const std::vector<double> X = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const std::vector<double> Y = {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8, 16.1, 18.0, 20.3};
// UTM-sized eastings.
const std::vector<double> XU = {512345.5, 512358.7, 512373.4, 512376.9, 512394.3,
                                512400.6, 512408.5, 512423.2, 512429.7, 512445.4};
const std::vector<double> YU = {4.1, 3.2, 5.9, 2.2, 7.4, 6.1, 8.8, 5.5, 9.9, 7.7};

} // namespace

// Rscript -e 's <- summary(lm(y ~ x)); co <- s$coefficients; ft <- s$fstatistic;
//   print(c(co[2,1], co[1,1], co[2,2], s$r.squared, co[2,3], co[2,4], ft[1],
//           pf(ft[1], ft[2], ft[3], lower.tail = FALSE)), digits = 16)'
// with x, y as X, Y and as XU, YU (xu <- 512345.5 + c(0, 13.2, 27.9, 31.4, 48.8, 55.1, 63.0, 77.7, 84.2, 99.9)).
TEST(Regression, LinearAgreesWithLm) {
    struct Case { std::vector<double> x, y, expected; };
    const Case cases[] = {
        {X, Y,
         {2.012727272727273e+00, -1.999999999999950e-02, 1.952606508313575e-02, 9.992476451537938e-01,
          1.030790005132997e+02, 8.763542658568975e-14, 1.062528034682083e+04, 8.763542658568975e-14}},
        {XU, YU,
         {5.481442152887663e-02, -2.808058950423009e+04, 1.868825961962325e-02, 5.181605358626931e-01,
          2.933093966188257e+00, 1.890839507012111e-02, 8.603040214489962e+00, 1.890839507012111e-02}},
    };
    for (const Case& c : cases) {
        const TLinearRegression r = LinearRegression(Points(c.x, c.y));
        ASSERT_TRUE(r.Defined);
        EXPECT_EQ(r.df, 8);
        ExpectRelative(r.Slope, c.expected[0], 1e-10, "slope");
        ExpectRelative(r.Intercept, c.expected[1], 1e-8, "intercept");
        ExpectRelative(*r.SlopeSE, c.expected[2], 1e-10, "SE");
        ExpectRelative(*r.RSquared, c.expected[3], 1e-12, "R2");
        ExpectRelative(*r.t, c.expected[4], 1e-10, "t");
        EXPECT_NEAR(*r.tP, c.expected[5], 1e-6 * c.expected[5]) << "P of t";
        ExpectRelative(*r.F, c.expected[6], 1e-10, "F");
        EXPECT_NEAR(*r.FP, c.expected[7], 1e-6 * c.expected[7]) << "P of F";
        EXPECT_EQ(r.LineFrom.X, c.x.front());
        EXPECT_NEAR(r.LineTo.Y, r.Slope * c.x.back() + r.Intercept, 1e-9);
    }
}

TEST(Regression, LinearStatisticsUndefined) {
    // Two points: a line, no statistics.
    TLinearRegression r = LinearRegression(Points({1, 2}, {3, 5}));
    EXPECT_FALSE(r.Defined);
    EXPECT_DOUBLE_EQ(r.Slope, 2.0);
    EXPECT_FALSE(r.SlopeSE.has_value());
    // All x equal: a vertical line at the common x up to the largest y.
    r = LinearRegression(Points({4, 4, 4, 4}, {1, 9, 3, 2}));
    EXPECT_FALSE(r.Defined);
    EXPECT_EQ(r.LineFrom, (TDoublePoint{4, 0}));
    EXPECT_EQ(r.LineTo, (TDoublePoint{4, 9}));
    // A perfect fit has no t.
    r = LinearRegression(Points({1, 2, 3, 4}, {3, 5, 7, 9}));
    ASSERT_TRUE(r.Defined);
    EXPECT_EQ(*r.SlopeSE, 0.0);
    EXPECT_FALSE(r.t.has_value());
}

// Rscript -e 'print(coef(lm(y ~ poly(x, 2, raw = TRUE))), digits = 16);
//   x3 <- c(-2, -1, 0, 1, 2, 3); y3 <- c(-7.9, -1.2, 1.1, 0.8, 3.2, 19.5);
//   print(coef(lm(y3 ~ poly(x3, 3, raw = TRUE))), digits = 16)'
TEST(Regression, PolynomialCoefficientsAgreeWithLm) {
    struct Case { std::vector<double> x, y; int degree; std::vector<double> expected; };
    const Case cases[] = {
        {X, Y, 2, {0.138333333333333031, 1.933560606060606535, 0.007196969696969651}},
        {{-2, -1, 0, 1, 2, 3}, {-7.9, -1.2, 1.1, 0.8, 3.2, 19.5}, 3,
         {0.5238095238095259, -0.8575396825396860, -0.6273809523809534, 0.9944444444444451}},
    };
    for (const Case& c : cases) {
        const TPolynomialRegression fit = PolynomialRegression(Points(c.x, c.y), c.degree, false);
        ASSERT_EQ(fit.Coefficients.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(fit.Coefficients[i], c.expected[i], 1e-10) << c.degree << " " << i;
    }
    // Degree 1 is the straight line.
    const TPolynomialRegression line = PolynomialRegression(Points(X, Y), 1, false);
    const TLinearRegression linear = LinearRegression(Points(X, Y));
    EXPECT_NEAR(line.Coefficients[0], linear.Intercept, 1e-12);
    EXPECT_NEAR(line.Coefficients[1], linear.Slope, 1e-12);
}

// The cubic on UTM-sized x, whose raw powers lm cannot separate (its raw fit
// drops the cubic term), against the same model in orthogonal polynomials:
// Rscript -e 'print(fitted(lm(yu ~ poly(xu, 3))), digits = 16)'
TEST(Regression, PolynomialFittedCurveOnUtmX) {
    const double fitted[] = {3.887672162119320, 3.582912086277540, 4.241913384116911, 4.505719369271866,
                             6.115745332473132, 6.723458228226674, 7.418758935015189, 8.283656493720718,
                             8.391633037956561, 7.648530970822090};
    const TPolynomialRegression fit = PolynomialRegression(Points(XU, YU), 3, false);
    for (std::size_t i = 0; i < XU.size(); ++i) EXPECT_NEAR(fit.Evaluate(XU[i]), fitted[i], 1e-8) << i;
    // Scaled to the minimum, the same curve in x - x_min and y - y_min.
    const TPolynomialRegression scaled = PolynomialRegression(Points(XU, YU), 3, true);
    EXPECT_EQ(scaled.XShift, 512345.5);
    EXPECT_EQ(scaled.YShift, 2.2);
    for (std::size_t i = 0; i < XU.size(); ++i) {
        EXPECT_NEAR(scaled.Evaluate(XU[i] - 512345.5), fitted[i] - 2.2, 1e-8) << i;
        // The coefficients in x - x_min are well conditioned.
        const double u = XU[i] - 512345.5;
        const auto& b = scaled.Coefficients;
        EXPECT_NEAR(b[0] + u * (b[1] + u * (b[2] + u * b[3])), fitted[i] - 2.2, 1e-7) << i;
    }
    const std::vector<TDoublePoint> curve = PolynomialCurve(scaled);
    ASSERT_EQ(curve.size(), 100u);
    EXPECT_NEAR(curve.front().X, 0.999, 1e-9); // one step right of x_min
    EXPECT_NEAR(curve.back().X, 99.9, 1e-9);
}

TEST(Regression, PolynomialRefusals) {
    EXPECT_EQ(MaximumPolynomialDegree(Points({1, 1, 2, 3}, {0, 1, 2, 3})), 2);
    EXPECT_THROW(PolynomialRegression(Points({1, 1, 2, 3}, {0, 1, 2, 3}), 3, false), ERegressionError);
    EXPECT_THROW(PolynomialRegression(Points(X, Y), 0, false), ERegressionError);
    std::vector<double> many(30), values(30);
    for (int i = 0; i < 30; ++i) many[std::size_t(i)] = i, values[std::size_t(i)] = i % 3;
    EXPECT_EQ(MaximumPolynomialDegree(Points(many, values)), 20);
    EXPECT_THROW(PolynomialRegression(Points(many, values), 21, false), ERegressionError);
}

TEST(Regression, EquationText) {
    const auto g5 = [](double v) { return QString::number(v, 'g', 5); };
    EXPECT_EQ(PolynomialEquation({0.52381, -0.85754, 0.99444}, g5), QStringLiteral("Y = 0.52381 - 0.85754 X^1 + 0.99444 X^2"));
}
