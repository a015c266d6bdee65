/*
 * Turns a list of statistic codes into a choice text and back, and computes the chosen statistics
 * of a column as report lines. A code is an index into the name list, and the switch in
 * SummaryStatisticLines relies on the same numbering, so the names, their order and the cases must
 * change together. The statistics are all computed first; the choice then decides which are
 * written and in what order.
 */
#include "display/SummaryStatistics.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

const QStringList& SummaryStatisticNames() {
    static const QStringList names{"Count",   "Sum",      "Mean",   "Median",     "Maximum Value", "Minimum Value",
                                   "Standard Deviation", "Variance", "Harmonic Mean", "Kurtosis", "Skewness"};
    return names;
}

QString SummaryChoiceText(const std::vector<int>& codes) {
    QStringList items;
    for (int code : codes)
        if (code >= 0 && code < SummaryStatisticNames().size())
            items << QStringLiteral("\"%1=%2\"").arg(SummaryStatisticNames()[code]).arg(code);
    return items.join(QLatin1Char(','));
}

std::vector<int> ParseSummaryChoice(const QString& choice) {
    std::vector<int> codes;
    // Only the number counts; the name before "=" is not checked against the list.
    static const QRegularExpression item(QStringLiteral("\"[^\"=]*=(\\d+)\""));
    for (auto it = item.globalMatch(choice); it.hasNext();) codes.push_back(it.next().captured(1).toInt());
    return codes;
}

namespace {
QString Fixed(std::optional<double> v) {
    if (!v || !std::isfinite(*v)) return QStringLiteral("n/a");
    QString text = QString::number(*v, 'f', 6);
    // QString::number writes a point in every locale, so it is swapped for the default locale's
    // sign.
    const QString point = QLocale().decimalPoint();
    if (point != QStringLiteral(".")) text.replace(QLatin1Char('.'), point);
    return text;
}
} // namespace

QStringList SummaryStatisticLines(const QString& choice, const std::vector<double>& values) {
    if (values.empty()) return {QStringLiteral("No valid numeric data.")};
    const double n = double(values.size());
    long double sum = 0;
    for (double x : values) sum += x;
    const double mean = double(sum / values.size());
    // The sums of powers are taken about the mean, so this needs a second pass over the values.
    long double m2 = 0, m3 = 0, m4 = 0;
    for (double x : values) {
        const long double d = x - mean;
        m2 += d * d;
        m3 += d * d * d;
        m4 += d * d * d * d;
    }
    // Kept before the division by n, because the variance divides by n - 1. For 1, 2, 3, 4 the sum
    // is 5: the variance is 1.666667, while m2 is 1.25.
    const double ss = double(m2);
    m2 /= n;
    m3 /= n;
    m4 /= n;
    // Sorts a copy, whose ends also serve as minimum and maximum. The values must hold no NaN, as
    // the sort needs a consistent order.
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const size_t k = sorted.size();
    // Four values average items 1 and 2; five take item 2.
    const double median = k % 2 ? sorted[k / 2] : (sorted[k / 2 - 1] + sorted[k / 2]) / 2.0;
    std::optional<double> harmonic;
    if (std::none_of(values.begin(), values.end(), [](double x) { return x == 0.0; })) {
        long double r = 0;
        for (double x : values) r += 1.0L / x;
        // Reciprocals of mixed sign can cancel, as for -1 and 1, and then there is no harmonic
        // mean.
        if (r != 0) harmonic = double(n / r);
    }
    const std::optional<double> variance = k > 1 ? std::optional<double>(ss / (n - 1)) : std::nullopt;
    const std::optional<double> sd = variance ? std::optional<double>(std::sqrt(*variance)) : std::nullopt;
    // Equal values have no spread, and the skewness and kurtosis would divide by zero.
    const bool spread = m2 > 0;
    const std::optional<double> skew = spread ? std::optional<double>(double(m3 / std::pow(m2, 1.5L))) : std::nullopt;
    // Nothing is subtracted for the normal distribution: 1, 2, 3, 4 gives 2.5625 / 1.5625 = 1.64.
    const std::optional<double> kurt = spread ? std::optional<double>(double(m4 / (m2 * m2))) : std::nullopt;
    QStringList lines;
    // A code named twice gives two lines; an unknown one goes on to the next code without a line.
    for (int code : ParseSummaryChoice(choice)) {
        std::optional<double> v;
        switch (code) {
        case 0: v = n; break;
        case 1: v = double(sum); break;
        case 2: v = mean; break;
        case 3: v = median; break;
        case 4: v = sorted.back(); break;
        case 5: v = sorted.front(); break;
        case 6: v = sd; break;
        case 7: v = variance; break;
        case 8: v = harmonic; break;
        case 9: v = kurt; break;
        case 10: v = skew; break;
        default: continue;
        }
        lines << SummaryStatisticNames()[code] + QLatin1Char('\t') + Fixed(v);
    }
    return lines;
}
