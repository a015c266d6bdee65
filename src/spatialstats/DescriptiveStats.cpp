/*
 * Computes summary statistics of a list of doubles and turns them into report lines. ColumnValues
 * gathers the cells of a layer column that parse as numbers, Describe fills one optional slot per
 * statistic, and DescriptiveLines formats the chosen slots. Slots, captions and choices are
 * matched by index alone, so the enum, the caption list and the Values vector must keep the same
 * order and length.
 */
#include "spatialstats/DescriptiveStats.h"

#include "model/DataFields.h"
#include "model/GISShapeList.h"

#include <algorithm>
#include <cmath>
#include <functional>

QStringList DescriptiveStatisticNames() {
    return {QStringLiteral("Count"),    QStringLiteral("Sum"),      QStringLiteral("Minimum Value"),
            QStringLiteral("Maximum Value"), QStringLiteral("Mean"), QStringLiteral("Median"),
            QStringLiteral("Variance"), QStringLiteral("Standard Deviation"), QStringLiteral("Skewness"),
            QStringLiteral("Kurtosis"), QStringLiteral("Harmonic Mean")};
}

TDescriptiveStatistics Describe(const TDoubleArray& a) {
    TDescriptiveStatistics s;
    s.Values.assign(dsStatisticCount, std::nullopt);
    const int n = a.Count();
    s.Count = n;
    s.Values[dsCount] = double(n);
    // Leaves with a count of 0 and the other slots empty, before a[0] is read and the sum is
    // divided by n.
    if (n == 0) return s;
    long double sum = 0.0L;
    double lo = a[0], hi = a[0];
    bool anyNonZero = false;
    for (int i = 0; i < n; ++i) {
        sum += a[i];
        lo = std::min(lo, a[i]);
        hi = std::max(hi, a[i]);
        anyNonZero = anyNonZero || a[i] != 0.0;
    }
    const long double mean = sum / n;
    long double m2 = 0.0L, m3 = 0.0L, m4 = 0.0L;
    for (int i = 0; i < n; ++i) {
        const long double d = a[i] - mean, d2 = d * d;
        m2 += d2;
        m3 += d2 * d;
        m4 += d2 * d2;
    }
    s.Values[dsSum] = double(sum);
    s.Values[dsMinimum] = lo;
    s.Values[dsMaximum] = hi;
    s.Values[dsMean] = double(mean);
    s.Values[dsMedian] = a.Median();
    if (n > 1) {
        // Uses the raw sum of squares, so it must come before m2 is divided by n below. For 2, 4,
        // 6 the sum is 8, the variance 8 / 2 = 4 and the deviation 2.
        const long double variance = m2 / (n - 1);
        s.Values[dsVariance] = double(variance);
        s.Values[dsStandardDeviation] = double(std::sqrt(variance));
    }
    m2 /= n;
    m3 /= n;
    m4 /= n;
    // Equal values make m2 zero, which would divide by zero. For 1, 1, 4 the moments are 2, 2 and
    // 6, giving skewness 0.707 and kurtosis 6 / 4 = 1.5; no 3 is subtracted from the kurtosis.
    if (m2 > 0.0L) {
        s.Values[dsSkewness] = double(m3 / std::pow(m2, 1.5L));
        s.Values[dsKurtosis] = double(m4 / (m2 * m2));
    }
    if (anyNonZero) s.Values[dsHarmonicMean] = a.HarmonicMean();
    return s;
}

TDoubleArray ColumnValues(TKVRShapeList* Layer, TKVRDataField* Column) {
    TDoubleArray out;
    if (!Layer || !Column) return out;
    const std::uint8_t type = Column->FieldType();
    const bool numeric = type == ftSmallint || type == ftInteger || type == ftWord || type == ftFloat ||
                         type == ftCurrency || type == ftBCD;
    if (!numeric && type != ftString) return out;
    const int index = Column->Index();
    for (TKVRDataRecord* record : Layer->Records()->ActiveList()) {
        const QString text = record->GetRawValue(index).trimmed();
        if (text.isEmpty()) continue;
        double v = 0.0;
        // Text that does not parse is skipped, so the resulting count can be lower than the number
        // of records.
        if (TryTextToFloat(QStringView(text), v)) out.Add(v);
    }
    return out;
}

QStringList DescriptiveLines(const TDescriptiveStatistics& Stats, const std::vector<bool>& Chosen,
                             const std::function<QString(double)>& Format) {
    if (Stats.Count == 0) return {QStringLiteral("No valid numeric data.")};
    QStringList lines;
    const QStringList names = DescriptiveStatisticNames();
    for (int i = 0; i < dsStatisticCount; ++i) {
        // A Chosen list shorter than the statistics list counts as not chosen for the rest.
        if (std::size_t(i) >= Chosen.size() || !Chosen[std::size_t(i)]) continue;
        const std::optional<double>& v = Stats.Values[std::size_t(i)];
        lines << names[i] + QStringLiteral(" : ") + (v ? Format(*v) : QStringLiteral("n/a"));
    }
    return lines;
}
