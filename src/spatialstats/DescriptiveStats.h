#pragma once
// Summary statistics of a numeric attribute field: count, sum, extremes,
// mean, median, sample variance and deviation, moment skewness and kurtosis,
// and the harmonic mean, with values that cannot be formed left undefined.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "model/DynamicArrayUnit.h"

class TKVRShapeList;
class TKVRDataField;

enum TDescriptiveStatistic {
    dsCount = 0, dsSum, dsMinimum, dsMaximum, dsMean, dsMedian, dsVariance, dsStandardDeviation, dsSkewness,
    dsKurtosis, dsHarmonicMean, dsStatisticCount
};

// The captions of the statistics list, in its fixed order.
QStringList DescriptiveStatisticNames();

struct TDescriptiveStatistics {
    int Count = 0;
    // One value per statistic in list order; empty where it cannot be formed
    // (no values, a single value for the variance, equal values for the moments,
    // no non-zero value for the harmonic mean).
    std::vector<std::optional<double>> Values;
    const std::optional<double>& Value(TDescriptiveStatistic s) const { return Values[std::size_t(s)]; }
};

// Moments in two passes in long double: the mean first, then sums of powers of
// the deviations (the one-pass sum-of-squares form cancels on large values).
// Skewness m3 / m2^1.5 and kurtosis m4 / m2^2 use moments with divisor n; the
// harmonic mean skips zeros in both the sum and the count.
TDescriptiveStatistics Describe(const TDoubleArray& Values);

// The values of a column in the order of the layer's active view: numeric
// columns give every non-empty cell; text columns every cell that reads as a
// number; other types nothing.
TDoubleArray ColumnValues(TKVRShapeList* Layer, TKVRDataField* Column);

// The report lines "Name : value" of the chosen statistics (or the single line
// "No valid numeric data."); undefined values read "n/a".
QStringList DescriptiveLines(const TDescriptiveStatistics& Stats, const std::vector<bool>& Chosen,
                             const std::function<QString(double)>& Format);
