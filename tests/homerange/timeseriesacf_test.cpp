// Time-series autocorrelation against R's acf and Box.test, the lag counts,
// the turning-point bounds, and the series that give no autocorrelation.
#include <gtest/gtest.h>

#include "homerange/TimeSeriesACF.h"
#include "spatialstats/Distributions.h"
#include "support/MovementFixtures.h"

using namespace movementfix;

namespace {

// A series with a trend.
const std::vector<double> Series = {3.1, 4.7, 2.2, 5.9, 6.3, 4.1, 7.7,  6.0,  8.4,  5.5,
                                    9.2, 7.1, 10.6, 8.8, 9.9, 12.4, 10.1, 13.3, 11.0, 14.6};

TDoubleArray Array(const std::vector<double>& v) {
    TDoubleArray a;
    for (double x : v) a.Add(x);
    return a;
}

} // namespace

TEST(TimeSeriesACF, LagCounts) {
    struct Case { int n, lags, expected; };
    const Case cases[] = {{100, 0, 25}, {400, 0, 65}, {240, 0, 60}, {241, 0, 61}, {20, 0, 5},
                          {20, 7, 7},   {20, 50, 18}, {5, 0, 1},    {4, 0, 1}};
    for (const Case& c : cases) EXPECT_EQ(LagCount(c.n, c.lags), c.expected) << c.n << " " << c.lags;
}

// R: x as Series; n <- 20; L <- 5
//   acf(x, lag.max = L, plot = FALSE)$acf[-1]; var(x)
//   e <- residuals(lm(x ~ seq_along(x))); acf(e, lag.max = L, plot = FALSE)$acf[-1]; sum(e^2)/(n - 2)
//   se: sqrt(sum((x[(k+1):n] - m)^2) / (n-k-1) / s2 / (n-k)) (on e and its variance when detrended)
TEST(TimeSeriesACF, AutocorrelationsMatchR) {
    struct Case {
        bool detrend;
        double variance;
        double r[5], se[5];
    };
    const Case cases[] = {
        {false, 11.5362894736842,
         {0.544296031516108, 0.678811941265435, 0.373986550450638, 0.362434788162754, 0.243129232924022},
         {0.222165964624338, 0.228023911839162, 0.218189416939039, 0.228675265702214, 0.241879728673936}},
        {true, 2.04535964912281,
         {-0.738531807128674, 0.431239244867124, -0.193230388028604, 0.0780188201611242, 0.0810580473768705},
         {0.229412929753251, 0.238467082848917, 0.239513736527801, 0.248569893808801, 0.260025254293396}},
    };
    for (const Case& c : cases) {
        const TACFResult r = Autocorrelations(Array(Series), 0, c.detrend);
        ASSERT_EQ(r.Lags, 5);
        EXPECT_NEAR(r.Variance, c.variance, 1e-12);
        EXPECT_NEAR(SeriesVariance(Array(Series), c.detrend), c.variance, 1e-12);
        for (int k = 0; k < 5; ++k) {
            EXPECT_NEAR(r.r[std::size_t(k)], c.r[k], 1e-12) << c.detrend << " lag " << k + 1;
            EXPECT_NEAR(r.se[std::size_t(k)], c.se[k], 1e-12) << c.detrend << " lag " << k + 1;
            EXPECT_LE(std::fabs(r.r[std::size_t(k)]), 1.0);
        }
    }
}

// R: Box.test(x, lag = 5, type = "Ljung-Box"): 27.0907430622907, df 5, p 5.47676578275258e-05.
// Turning points by hand: 16 turns; 2n/3 -/+ qnorm(0.975) sqrt(8n/45) = 9.63758980173419, 17.0290768649325.
TEST(TimeSeriesACF, LjungBoxAndTurningPoints) {
    TAnalysisReport report;
    const TLjungBoxResult q = LjungBoxTest(Autocorrelations(Array(Series), 5, false), 0.05, &report);
    EXPECT_NEAR(q.Q, 27.0907430622907, 1e-9);
    EXPECT_EQ(q.df, 5);
    EXPECT_NEAR(q.P, 5.47676578275258e-05, 1e-12);
    EXPECT_EQ(report.LineStarting("Reject Ho."),
              QStringLiteral("Reject Ho.  There is a significant difference.  A temporal correlation may exist."));

    const TTurningPointsResult t = TurningPointsTest(Array(Series), 0.05, &report);
    EXPECT_EQ(t.T, 16);
    EXPECT_NEAR(t.Lower, 9.63758980173419, 1e-9);
    EXPECT_NEAR(t.Upper, 17.0290768649325, 1e-9);
    EXPECT_FALSE(t.Reject);
    EXPECT_EQ(report.LineStarting("Expected Number"),
              QStringLiteral("Expected Number of Turns Range : 10 to 17 for alpha 0.0500"));
}

TEST(TimeSeriesACF, LayerPassesAndRefusals) {
    std::vector<double> y(Series.size(), 7.0); // a constant Y
    auto layer = PathLayer(Series, y);
    layer->FileParameters().Variables().XVariable = QStringLiteral("East");
    TACFSettings s;
    s.TurningPoints = s.LjungBox = true;
    const TACFLayerResult r = AnalyseACFLayer(layer.get(), s);
    ASSERT_EQ(r.Passes.size(), 2u);
    const TACFPass& xPass = r.Passes[0];
    EXPECT_TRUE(xPass.Valid);
    EXPECT_EQ(xPass.ChartTitle, QStringLiteral("elk.shp East"));
    EXPECT_EQ(xPass.Table.size(), 6);
    EXPECT_EQ(xPass.Table[0], QStringLiteral("Lag\tCorrelation\tStandard Error"));
    EXPECT_EQ(xPass.Table[1], QStringLiteral("1\t0.54\t0.22"));
    EXPECT_EQ(xPass.Report.LineStarting("Standard Error"), QStringLiteral("Standard Error\t0.76")); // sqrt(s2 / n)
    EXPECT_TRUE(xPass.Report.Texts().contains(QStringLiteral("Ljung-Box Q Test")));
    // The constant Y gives a message and no table.
    const TACFPass& yPass = r.Passes[1];
    EXPECT_FALSE(yPass.Valid);
    EXPECT_TRUE(yPass.Table.isEmpty());
    EXPECT_TRUE(yPass.Report.Texts().contains(QStringLiteral("The series has no variance: its autocorrelations are undefined.")));

    // Under four points.
    auto three = PathLayer({1, 2, 4}, {1, 3, 2});
    const TACFLayerResult t = AnalyseACFLayer(three.get(), s);
    EXPECT_FALSE(t.Passes[0].Valid);
    EXPECT_TRUE(t.Passes[0].Report.Texts().contains(QStringLiteral("The autocorrelation needs at least 4 points.")));
}
