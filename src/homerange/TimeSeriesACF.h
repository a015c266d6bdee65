#pragma once
// Time-series autocorrelation of the X and then the Y coordinates of a layer's
// points in view order: count, mean and variance, the autocorrelation r(k)
// and its standard error for lags 1 .. L, the correlogram, the turning-point
// test and the Ljung-Box Q test.
#include <QString>
#include <QStringList>

#include <vector>

#include "homerange/AnalysisReport.h"
#include "model/DynamicArrayUnit.h"

class TKVRShapeList;

struct TACFSettings {
    int Lags = 0;                    // "Number Of Lags:"; 0 or less: automatic
    bool RemoveLinearTrend = false;  // "Remove Linear Trend"
    bool TurningPoints = false;      // "Runs Test" (enabled and checked)
    bool LjungBox = false;           // "Ljung-Box Q" (enabled and checked)
    double Alpha = 0.05;
};

// The lag count: the edit's value when above 0, else round(sqrt(n)) + 45 for
// n > 240, else n div 4; always within 1 .. n - 2.
int LagCount(int n, int lags);
// The sample variance (n - 1), or with the trend removed the variance of the
// residuals about the least-squares line on t = 0 .. n - 1 (n - 2).
double SeriesVariance(const TDoubleArray& series, bool removeTrend);
// The residuals of the least-squares line of the series on its index.
std::vector<double> LinearResiduals(const TDoubleArray& series);

struct TACFResult {
    int n = 0;
    int Lags = 0;
    double Mean = 0.0;
    double Variance = 0.0;
    std::vector<double> r;  // r(1) .. r(L)
    std::vector<double> se; // se(1) .. se(L)
};
// r(k) = sum (x_t - m)(x_{t-k} - m) / sum (x_t - m)^2 and se(k) =
// sqrt(S / (n - k - 1) / s2 / (n - k)), S the sum of squares over t = k .. n-1,
// on the series or, with the trend removed, on its residuals. Raises
// EStatisticsError under 4 points or for a series without variance.
TACFResult Autocorrelations(const TDoubleArray& series, int lags, bool removeTrend);

struct TTurningPointsResult {
    int n = 0;
    int T = 0;
    double Lower = 0.0, Upper = 0.0;
    bool Reject = false;
};
TTurningPointsResult TurningPointsTest(const TDoubleArray& series, double alpha, TAnalysisReport* report = nullptr);

struct TLjungBoxResult {
    double Q = 0.0;
    int df = 0;
    double P = 1.0;
};
// Q = n (n + 2) sum r(k)^2 / (n - k) with df = L (no model fitted).
TLjungBoxResult LjungBoxTest(const TACFResult& acf, double alpha, TAnalysisReport* report = nullptr);

// One pass (X or Y) of a layer: its table, summary and tests.
struct TACFPass {
    QString VariableName; // the layer's X or Y variable
    QString ChartTitle;   // layer name, a blank, the variable
    TACFResult Acf;
    QStringList Table;    // "Lag\tCorrelation\tStandard Error", then one row per lag
    TAnalysisReport Report;
    bool Valid = false;   // false: the report holds why and there is no table
};
struct TACFLayerResult {
    QString Name;
    TAnalysisReport Report; // the layer's heading
    std::vector<TACFPass> Passes;
    bool Refused = false;   // not a point layer
};
TACFLayerResult AnalyseACFLayer(TKVRShapeList* layer, const TACFSettings& settings);
