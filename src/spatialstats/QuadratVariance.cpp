/*
 * Computes quadrat variances along the rows of a count grid and, if asked, tests them by
 * permutation. QuadratVariance checks the settings, chooses the rows, cuts each one to a transect
 * and has Curve average the one-row variances at each scale. The permutation passes keep the
 * chosen rows and only move the counts, so observed and shuffled values match by scale index. Rows
 * and shuffles draw from the same RandomGenerator, rows first, so changing the order of the draws
 * changes the results for a given generator state.
 */
#include "spatialstats/QuadratVariance.h"

#include "model/RandomGenerator.h"

#include <algorithm>
#include <cmath>

bool PairedQuadratVariance(const std::vector<double>& x, int d, double& value) {
    const int n = int(x.size());
    if (d < 1 || d >= n) return false;
    long double sum = 0.0L;
    // There are n - d pairs, and the check above leaves at least one, so the divisor below is not
    // 0. For x = {1, 3, 2} and d = 1 the squares are 4 and 1, giving 5 / (2 * 2) = 1.25.
    for (int i = 0; i + d < n; ++i) {
        const long double diff = x[std::size_t(i)] - x[std::size_t(i + d)];
        sum += diff * diff;
    }
    value = double(sum / (2.0L * (n - d)));
    return true;
}

bool TwoTermLocalQuadratVariance(const std::vector<double>& x, int b, double& value) {
    const int n = int(x.size());
    if (b < 1 || 2 * b > n) return false;
    // Running block sums: prefix[i] = x_0 + ... + x_{i-1}.
    std::vector<long double> prefix(std::size_t(n) + 1, 0.0L);
    for (int i = 0; i < n; ++i) prefix[std::size_t(i) + 1] = prefix[std::size_t(i)] + x[std::size_t(i)];
    // The number of places where two adjacent blocks of b fit. The prefix sums give each block in
    // one subtraction, so the cost does not grow with b. For x = {1, 3, 2, 4} and b = 2 there is
    // one place, with sums 4 and 6, giving 4 / (2 * 2 * 1) = 1.
    const int positions = n + 1 - 2 * b;
    long double sum = 0.0L;
    for (int i = 0; i < positions; ++i) {
        const long double first = prefix[std::size_t(i + b)] - prefix[std::size_t(i)];
        const long double second = prefix[std::size_t(i + 2 * b)] - prefix[std::size_t(i + b)];
        sum += (first - second) * (first - second);
    }
    value = double(sum / (2.0L * b * positions));
    return true;
}

int AnalysedColumns(int cols, int percent, int initialColumn) {
    // nearbyint rounds halves to even in the default rounding mode: 25 columns at 50 percent give
    // 12.5 and so 12.
    int p = int(std::nearbyint(cols * double(percent) / 100.0));
    // Caps p by the starting column: 10 columns from column 3 at 100 percent give 7. The result is
    // negative when initialColumn exceeds cols, so callers must clamp it.
    if (p + initialColumn > cols) p = cols - initialColumn;
    return p;
}

std::vector<std::vector<double>> TransectRows(const TCountGrid& grid, const std::vector<int>& rows,
                                              int initialColumn) {
    std::vector<std::vector<double>> out;
    // The margin is cut from both ends: 10 columns with initialColumn 3 keep items 2 to 7, six in
    // all. If first passes last, the transect is empty and Curve finds no scales.
    const int first = initialColumn - 1, last = grid.Columns - initialColumn;
    for (int r : rows) {
        std::vector<double> row;
        for (int c = first; c <= last; ++c) {
            const std::size_t k = std::size_t(r) * std::size_t(grid.Columns) + std::size_t(c);
            row.push_back(k < grid.Counts.size() ? grid.Counts[k] : 0.0);
        }
        out.push_back(std::move(row));
    }
    return out;
}

double QuantileType7(std::vector<double> values, double probability) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    // Fractional position in the sorted values, so probability must lie in 0..1. For {1, 2, 3, 4,
    // 10} at 0.95, h is 3.8 and the result is 4 + 0.8 * 6 = 8.8. At probability 1 the clamp on hi
    // keeps the index inside.
    const double h = (double(values.size()) - 1.0) * probability;
    const std::size_t lo = std::size_t(std::floor(h));
    const std::size_t hi = std::min(lo + 1, values.size() - 1);
    return values[lo] + (h - double(lo)) * (values[hi] - values[lo]);
}

namespace {

// The scales of a method and the mean over the rows at each.
void Curve(TQuadratVarianceMethod method, const std::vector<std::vector<double>>& rows, int p, int d0, int n,
           std::vector<int>& scales, std::vector<double>& values) {
    scales.clear();
    values.clear();
    if (method == qvPaired) {
        // Gives at most p distances from d0 on, each below the transect length: d0 = 3, p = 5, n =
        // 6 gives 3, 4, 5.
        for (int d = d0; d < d0 + p && d < n; ++d) scales.push_back(d);
    } else {
        // Block sizes start at 1 whatever d0 is, and stop at n / 2 because two blocks must fit
        // side by side.
        for (int b = 1; b <= std::min(p, n / 2); ++b) scales.push_back(b);
    }
    for (int s : scales) {
        long double sum = 0.0L;
        int used = 0;
        for (const auto& row : rows) {
            double v = 0.0;
            const bool ok = method == qvPaired ? PairedQuadratVariance(row, s, v) : TwoTermLocalQuadratVariance(row, s, v);
            // A row without a value is left out of both the sum and the divisor, so it does not
            // pull the mean towards 0.
            if (!ok) continue;
            sum += v;
            ++used;
        }
        values.push_back(used > 0 ? double(sum / used) : 0.0);
    }
}

} // namespace

TQuadratVarianceResult QuadratVariance(const TCountGrid& grid, const TQuadratVarianceSettings& s) {
    if (s.InitialColumn < 1) throw EQuadratVarianceError(QStringLiteral("The initial column must be at least 1."));
    if (s.InitialPairDistance < 1)
        throw EQuadratVarianceError(QStringLiteral("The initial pair distance must be at least 1."));
    if (s.PercentOfColumns < 1 || s.PercentOfColumns > 100)
        throw EQuadratVarianceError(QStringLiteral("The percent of columns must lie between 1 and 100."));
    if (grid.Columns < 1 || grid.Rows < 1 || grid.Counts.size() != std::size_t(grid.Columns) * std::size_t(grid.Rows))
        throw EQuadratVarianceError(QStringLiteral("The grid has no cells to analyse."));
    if (!s.EntireGrid && s.RandomRows < 1)
        throw EQuadratVarianceError(QStringLiteral("At least one random row must be used."));

    TQuadratVarianceResult result;
    result.Columns = AnalysedColumns(grid.Columns, s.PercentOfColumns, s.InitialColumn);
    if (s.EntireGrid) {
        for (int r = 0; r < grid.Rows; ++r) result.Rows.push_back(r);
    } else {
        // Rows are drawn independently, so one may appear more than once and then weighs more in
        // the mean.
        for (int k = 0; k < s.RandomRows; ++k) result.Rows.push_back(int(RandomGenerator::UniformInt(grid.Rows)));
    }
    const std::vector<std::vector<double>> rows = TransectRows(grid, result.Rows, s.InitialColumn);
    result.Transect = rows.empty() ? 0 : int(rows.front().size());
    // AnalysedColumns can return a negative number; as 0 it yields empty curves.
    const int p = std::max(result.Columns, 0);

    std::vector<TQuadratVarianceMethod> methods;
    if (s.Paired) methods.push_back(qvPaired);
    if (s.TwoTermLocal) methods.push_back(qvTwoTermLocal);
    for (TQuadratVarianceMethod m : methods) {
        TQuadratVarianceCurve curve;
        curve.Method = m;
        curve.Name = m == qvPaired ? QStringLiteral("PQV") : QStringLiteral("TTLQV");
        Curve(m, rows, p, s.InitialPairDistance, result.Transect, curve.Scales, curve.Values);
        result.Curves.push_back(std::move(curve));
    }

    // The observed pass counts as one of the permutations, so a setting of 1000 means 999
    // shuffles.
    const int passes = s.Permutations > 1 ? s.Permutations - 1 : 0;
    if (passes == 0 || result.Curves.empty()) return result;
    // Each pass shuffles the counts over the whole grid and rebuilds the same rows.
    std::vector<std::vector<std::vector<double>>> passValues(result.Curves.size());
    for (std::size_t c = 0; c < result.Curves.size(); ++c)
        passValues[c].assign(result.Curves[c].Scales.size(), {});
    TCountGrid shuffled = grid;
    for (int pass = 0; pass < passes; ++pass) {
        // Fisher-Yates shuffle from the last cell down. It starts from the order the previous pass
        // left, which is as good a start as the original grid.
        for (std::size_t i = shuffled.Counts.size(); i > 1; --i) {
            const std::size_t j = std::size_t(RandomGenerator::UniformInt(std::int64_t(i)));
            std::swap(shuffled.Counts[i - 1], shuffled.Counts[j]);
        }
        const auto passRows = TransectRows(shuffled, result.Rows, s.InitialColumn);
        for (std::size_t c = 0; c < result.Curves.size(); ++c) {
            std::vector<int> scales;
            std::vector<double> values;
            // The same p, pair distance and transect length give the same scales as the observed
            // curve, which is what makes index k valid in passValues.
            Curve(result.Curves[c].Method, passRows, p, s.InitialPairDistance, result.Transect, scales, values);
            for (std::size_t k = 0; k < values.size(); ++k) passValues[c][k].push_back(values[k]);
        }
    }
    for (std::size_t c = 0; c < result.Curves.size(); ++c) {
        TQuadratVarianceCurve& curve = result.Curves[c];
        curve.Passes = passes;
        for (std::size_t k = 0; k < curve.Scales.size(); ++k) {
            const std::vector<double>& v = passValues[c][k];
            long double sum = 0.0L;
            int atLeast = 0;
            for (double x : v) {
                sum += x;
                // Ties count as at least as large, which can only raise the P value.
                if (x >= curve.Values[k]) ++atLeast;
            }
            curve.PassMean.push_back(double(sum / passes));
            curve.PassPercentile95.push_back(QuantileType7(v, 0.95));
            // The observed grid counts as one arrangement, so P never reaches 0: with 99 passes
            // and 4 at or above the observed value, it is 5 / 100 = 0.05.
            curve.PValue.push_back((1.0 + atLeast) / (passes + 1.0));
        }
    }
    return result;
}
