/*
 * Computes the autocorrelation of a point layer's X coordinates and then of its Y coordinates,
 * treating the order of the points as the time axis, and writes the results as report lines and a
 * lag table. AnalyseACFLayer gathers the two series and runs one pass on each. A pass starts with
 * Autocorrelations, which centres or detrends the series and fills the TACFResult. The Ljung-Box
 * test works from that result alone, while the turning-point test goes back to the raw series. A
 * series that is too short or has no variance raises EStatisticsError, which ends its own pass but
 * not the other one.
 */
#include "homerange/TimeSeriesACF.h"

#include <cmath>

#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"
#include "spatialstats/Distributions.h"
#include "spatialstats/StatisticalFunctions.h"

namespace {

QString Number(double x) { return FormatReportNumber(x); }

const char STooFewPoints[] = "The autocorrelation needs at least 4 points.";
const char SNoVariance[] = "The series has no variance: its autocorrelations are undefined.";

} // namespace

// The automatic rules nearly meet at the switch: n = 240 gives 60 lags, and n = 241 gives 16 + 45
// = 61.
int LagCount(int n, int lags) {
    int L;
    if (lags > 0) L = lags;
    else if (n > 240) L = int(std::nearbyint(std::sqrt(double(n)))) + 45;
    else L = n / 4;
    // The ceiling of n - 2 keeps the divisor n - k - 1 in Autocorrelations at 1 or more. The inner
    // max keeps the bounds in order for n below 3, since std::clamp is undefined when the low
    // bound exceeds the high one.
    return std::clamp(L, 1, std::max(1, n - 2));
}

// Fits the line through the means of index and value. For 1, 2, 4 the slope is 3 / 2 = 1.5 and the
// residuals are about 0.167, -0.333 and 0.167, which sum to 0.
std::vector<double> LinearResiduals(const TDoubleArray& series) {
    const int n = series.Count();
    std::vector<double> e(std::size_t(std::max(n, 0)), 0.0);
    // A single point would make sxx 0 and the slope 0 / 0, so short series get zero residuals
    // instead.
    if (n < 2) return e;
    long double st = 0, sx = 0;
    for (int t = 0; t < n; ++t) {
        st += t;
        sx += series.GetItem(t);
    }
    const long double mt = st / n, mx = sx / n;
    long double sxx = 0, sxy = 0;
    for (int t = 0; t < n; ++t) {
        sxx += (t - mt) * (t - mt);
        sxy += (t - mt) * (series.GetItem(t) - mx);
    }
    const long double b = sxy / sxx;
    for (int t = 0; t < n; ++t) e[std::size_t(t)] = double(series.GetItem(t) - (mx + b * (t - mt)));
    return e;
}

// The divisor is the count less the parameters fitted: one for the mean, two for a line.
// Detrending 1, 2, 4 leaves a sum of squares of about 0.167 over 3 - 2 = 1.
double SeriesVariance(const TDoubleArray& series, bool removeTrend) {
    const int n = series.Count();
    if (removeTrend) {
        if (n < 3) throw EStatisticsError(QStringLiteral("The detrended variance needs at least 3 points."));
        long double ss = 0;
        for (double e : LinearResiduals(series)) ss += static_cast<long double>(e) * e;
        return double(ss / (n - 2));
    }
    if (n < 2) throw EStatisticsError(QStringLiteral("The variance needs at least 2 points."));
    long double s = 0;
    for (int i = 0; i < n; ++i) s += series.GetItem(i);
    const long double m = s / n;
    long double ss = 0;
    for (int i = 0; i < n; ++i) ss += (series.GetItem(i) - m) * (series.GetItem(i) - m);
    return double(ss / (n - 1));
}

TACFResult Autocorrelations(const TDoubleArray& series, int lags, bool removeTrend) {
    TACFResult r;
    r.n = series.Count();
    if (r.n < 4) throw EStatisticsError(QString::fromLatin1(STooFewPoints));
    long double sum = 0;
    for (int i = 0; i < r.n; ++i) sum += series.GetItem(i);
    // This is the mean of the raw series even when the trend is removed, whereas Variance then
    // describes the residuals.
    r.Mean = double(sum / r.n);
    std::vector<double> x(std::size_t(r.n));
    if (removeTrend) {
        x = LinearResiduals(series);
    } else {
        for (int i = 0; i < r.n; ++i) x[std::size_t(i)] = series.GetItem(i) - r.Mean;
    }
    r.Variance = SeriesVariance(series, removeTrend);
    long double total = 0;
    for (double v : x) total += static_cast<long double>(v) * v;
    // Written as a negated comparison so that a NaN variance is refused too. It must come before
    // the loop, which divides by both values.
    if (!(r.Variance > 0.0) || total == 0.0L) throw EStatisticsError(QString::fromLatin1(SNoVariance));
    // Residuals about the line have mean 0 already; the plain series is centred above.
    r.Lags = LagCount(r.n, lags);
    r.r.resize(std::size_t(r.Lags));
    r.se.resize(std::size_t(r.Lags));
    // Worked case 1, 2, 3, 4 at lag 1: the deviations are -1.5, -0.5, 0.5, 1.5, so c = 1.25, total
    // = 5 and r = 0.25. The sum s leaves out the first k terms, giving 2.75, and se = sqrt(2.75 /
    // 2 / 1.667 / 3), about 0.524. Lag k is stored at index k - 1.
    for (int k = 1; k <= r.Lags; ++k) {
        long double c = 0, s = 0;
        for (int t = k; t < r.n; ++t) {
            c += static_cast<long double>(x[std::size_t(t)]) * x[std::size_t(t - k)];
            s += static_cast<long double>(x[std::size_t(t)]) * x[std::size_t(t)];
        }
        r.r[std::size_t(k - 1)] = double(c / total);
        r.se[std::size_t(k - 1)] = double(std::sqrt(s / (r.n - k - 1) / r.Variance / (r.n - k)));
    }
    return r;
}

// Compares the turn count with an interval around 2n / 3, using the large-sample variance 8n / 45.
// For n = 90 the centre is 60 and the standard deviation 4, so z = 1.96 gives 52.16 to 67.84. The
// report is optional; the returned result is the same without it.
TTurningPointsResult TurningPointsTest(const TDoubleArray& series, double alpha, TAnalysisReport* report) {
    TTurningPointsResult t;
    t.n = series.Count();
    const double z = double(InverseNormal(alpha / 2.0));
    t.T = TurningPoints(series);
    const double centre = 2.0 * t.n / 3.0, half = z * std::sqrt(8.0 * t.n / 45.0);
    t.Lower = centre - half;
    t.Upper = centre + half;
    // Both bounds are exclusive, so a count equal to either one rejects.
    t.Reject = !(t.Lower < t.T && t.T < t.Upper);
    if (report) {
        report->Blank();
        report->Indent(10);
        report->Bold(QStringLiteral("Runs Test On Direction Change"));
        report->Indent(10);
        report->Tab(QStringLiteral("Number of Turns in Series (T) :"), 6);
        report->Line(QStringLiteral("Null Hypothsis (Ho) : Number of turns in direction is random."), rcGreen);
        report->Line(QStringLiteral("Sample Size (N) :\t") + QString::number(t.n));
        report->Line(QStringLiteral("Number of Turns in Series (T) :\t") + Number(t.T));
        // The bounds are rounded for display only. With 52.16 to 67.84 the line shows 52 to 68,
        // yet a count of 52 is rejected.
        report->Line(QStringLiteral("Expected Number of Turns Range : ") + QString::number(std::nearbyint(t.Lower)) +
                     QStringLiteral(" to ") + QString::number(std::nearbyint(t.Upper)) + QStringLiteral(" for alpha ") +
                     FixedReportNumber(alpha, 4));
        if (t.Reject)
            report->Line(QStringLiteral("Reject Ho.  There is a significant difference in observed turn count to "
                                        "expected turn count."),
                         rcRed);
        else
            report->Line(QStringLiteral("Failed to reject Ho.  There is no significant difference in observed turn "
                                        "count to expected turn count."),
                         rcGreen);
    }
    return t;
}

TLjungBoxResult LjungBoxTest(const TACFResult& acf, double alpha, TAnalysisReport* report) {
    TLjungBoxResult q;
    // Held as long double so that n * (n + 2) can't overflow an int on long series.
    const long double n = acf.n;
    long double sum = 0;
    for (int k = 1; k <= acf.Lags; ++k) sum += static_cast<long double>(acf.r[std::size_t(k - 1)]) * acf.r[std::size_t(k - 1)] / (n - k);
    q.Q = double(n * (n + 2) * sum);
    q.df = acf.Lags;
    q.P = double(ChiSquareProbability(q.df, std::fabs(q.Q)));
    if (report) {
        report->Blank();
        report->Indent(10);
        report->Bold(QStringLiteral("Ljung-Box Q Test"));
        report->Indent(10);
        report->Tab(QStringLiteral("Degrees of Freedom (df) :"), 6);
        report->Line(QStringLiteral("Null Hypothsis (Ho) : Residuals are random."), rcGreen);
        report->Line(QStringLiteral("Sample Size (N) :\t") + QString::number(acf.n));
        report->Line(QStringLiteral("Test Value (Q) :\t") + Number(q.Q));
        report->Line(QStringLiteral("Degrees of Freedom (df) :\t") + QString::number(q.df));
        report->Line(QStringLiteral("Chi-Squared Probability (P) :") +
                     FormatFloat(q.P, ProgramSettings().FloatPrecision, 3) + QStringLiteral(" for alpha ") +
                     FixedReportNumber(alpha, 4));
        // A probability exactly equal to alpha counts as a rejection.
        if (std::fabs(q.P) > alpha)
            report->Line(QStringLiteral("Failed to reject Ho.  There is no significant difference.  No evidence for "
                                        "temporal correlation."),
                         rcGreen);
        else
            report->Line(QStringLiteral("Reject Ho.  There is a significant difference.  A temporal correlation may "
                                        "exist."),
                         rcRed);
    }
    return q;
}

// A null layer gives an empty result with Refused still false, so callers can't tell that case
// from Refused alone. An accepted layer yields two passes, X first, whether or not they are valid.
TACFLayerResult AnalyseACFLayer(TKVRShapeList* layer, const TACFSettings& s) {
    TACFLayerResult result;
    if (!layer) return result;
    result.Name = layer->Name;
    result.Report.Blank();
    result.Report.Bold(layer->Name, rcBlue);
    if (layer->ShapeType != stPoint) {
        result.Refused = true;
        result.Report.Line(QStringLiteral("The autocorrelation reads point layers only."), rcRed);
        return result;
    }
    TDoubleArray xs, ys;
    for (int i = 0, n = layer->ShapeCount(); i < n; ++i) {
        // Shapes that aren't point shapes are skipped, and the remaining points close up, so lags
        // count points kept rather than positions in the layer.
        const auto* point = dynamic_cast<const TKVRPointShape*>(layer->ShapeAt(i));
        if (!point) continue;
        xs.Add(point->PointXY().X);
        ys.Add(point->PointXY().Y);
    }
    const TVarStr& vars = layer->FileParameters().Variables();
    for (int pass = 0; pass < 2; ++pass) {
        TACFPass p;
        const TDoubleArray& series = pass == 0 ? xs : ys;
        p.VariableName = pass == 0 ? (vars.XVariable.isEmpty() ? QStringLiteral("X") : vars.XVariable)
                                   : (vars.YVariable.isEmpty() ? QStringLiteral("Y") : vars.YVariable);
        p.ChartTitle = layer->Name + QLatin1Char(' ') + p.VariableName;
        const QString fieldLabel = pass == 0 ? QStringLiteral("X Coordinate Field") : QStringLiteral("Y Coordinate Field");
        p.Report.Blank();
        p.Report.Indent(10);
        p.Report.Tab(QStringLiteral("X Coordinate Field"), 3);
        p.Report.Bold(fieldLabel + QStringLiteral(" : ") + p.VariableName);
        try {
            p.Acf = Autocorrelations(series, s.Lags, s.RemoveLinearTrend);
        } catch (const EStatisticsError& e) {
            p.Report.Line(QStringLiteral("Number\t") + Number(series.Count()));
            p.Report.Line(e.Message(), rcRed);
            result.Passes.push_back(std::move(p));
            continue;
        }
        p.Valid = true;
        p.Table << QStringLiteral("Lag\tCorrelation\tStandard Error");
        for (int k = 1; k <= p.Acf.Lags; ++k)
            p.Table << QString::number(k) + QLatin1Char('\t') + Number(p.Acf.r[std::size_t(k - 1)]) + QLatin1Char('\t') +
                           Number(p.Acf.se[std::size_t(k - 1)]);
        p.Report.Line(QStringLiteral("Number\t") + Number(p.Acf.n));
        p.Report.Line(QStringLiteral("Mean\t") + Number(p.Acf.Mean));
        p.Report.Line(QStringLiteral("Variance\t") + Number(p.Acf.Variance));
        // This is the standard error of the mean, unlike the per-lag errors in the table. With the
        // trend removed it rests on the residual variance.
        p.Report.Line(QStringLiteral("Standard Error\t") + Number(std::sqrt(p.Acf.Variance / p.Acf.n)));
        p.Report.Line(QStringLiteral("Lags\t") + Number(p.Acf.Lags));
        // Removing the trend doesn't affect this test, which gets the raw series; the Ljung-Box
        // test below does reflect it, through the autocorrelations.
        if (s.TurningPoints) TurningPointsTest(series, s.Alpha, &p.Report);
        if (s.LjungBox) LjungBoxTest(p.Acf, s.Alpha, &p.Report);
        result.Passes.push_back(std::move(p));
    }
    return result;
}
