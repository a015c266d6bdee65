#pragma once
// Quadrat variance of contiguous quadrats: the rows of a grid of cell counts
// are transects, and the paired (PQV) and two-term local (TTLQV) quadrat
// variances are computed as functions of scale, averaged over the rows, with
// an optional permutation test on shuffled counts.
//
// Formulas: M. O. Hill (1973), The intensity of spatial pattern in plant
// communities, Journal of Ecology 61: 225-235; J. A. Ludwig and J. F. Reynolds
// (1988), Statistical Ecology, chapter 3 (Wiley, New York).
#include <QString>

#include <cstdint>
#include <vector>

#include "model/Exception.h"

OSTREL_DECLARE_ERROR(EQuadratVarianceError, Exception)

enum TQuadratVarianceMethod : std::uint8_t { qvPaired = 0, qvTwoTermLocal = 1 };

// PQV(d) = sum_{i <= n-d} (x_i - x_{i+d})^2 / (2 (n - d)) for one transect x_1..x_n;
// no value for d < 1 or d >= n.
bool PairedQuadratVariance(const std::vector<double>& x, int d, double& value);
// TTLQV(b) = sum_{i <= n+1-2b} (sum_{j=i}^{i+b-1} x_j - sum_{j=i+b}^{i+2b-1} x_j)^2 / (2 b (n + 1 - 2b));
// no value for b < 1 or 2b > n.
bool TwoTermLocalQuadratVariance(const std::vector<double>& x, int b, double& value);

struct TQuadratVarianceSettings {
    bool Paired = true;
    bool TwoTermLocal = false;
    int PercentOfColumns = 100;  // 1..100
    int InitialColumn = 1;       // at least 1
    int InitialPairDistance = 1; // at least 1
    bool EntireGrid = true;
    int RandomRows = 100;        // rows drawn (from all rows) when not EntireGrid
    int Permutations = 0;        // total passes including the first; 0 or 1: none
};

// The columns analysed p of a grid of cols columns.
int AnalysedColumns(int cols, int percent, int initialColumn);

// The grid of counts: cell r * Columns + c is row r (from the top), column c.
struct TCountGrid {
    int Columns = 0;
    int Rows = 0;
    std::vector<double> Counts;
};

// Each chosen row's items InitialColumn - 1 .. Columns - InitialColumn: the transect.
std::vector<std::vector<double>> TransectRows(const TCountGrid& grid, const std::vector<int>& rows,
                                              int initialColumn);

struct TQuadratVarianceCurve {
    TQuadratVarianceMethod Method = qvPaired;
    QString Name;                  // "PQV" or "TTLQV"
    std::vector<int> Scales;       // pair distance d or block size b
    std::vector<double> Values;    // mean over the rows
    // With permutations, per scale: mean and 95th percentile (R's default
    // quantile, type 7) of the passes, and p = (1 + passes >= observed) / (passes + 1).
    std::vector<double> PassMean, PassPercentile95, PValue;
    int Passes = 0;
};

struct TQuadratVarianceResult {
    int Columns = 0;   // p, the number of scales asked for
    int Transect = 0;  // items per transect
    std::vector<int> Rows;
    std::vector<TQuadratVarianceCurve> Curves;
};

// The curves of one grid. Raises EQuadratVarianceError for settings out of range.
TQuadratVarianceResult QuadratVariance(const TCountGrid& grid, const TQuadratVarianceSettings& settings);

// R's default sample quantile (type 7) of values; values are sorted.
double QuantileType7(std::vector<double> values, double probability);
