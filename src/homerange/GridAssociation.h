#pragma once
// Grid association: whether point layers (species, groups) occupy the same
// cells of an analysis grid more or less often than chance allows. Pairwise:
// the 2x2 table of cells with both, one or neither, chi-square with and
// without Yates's correction, the Ochiai, Jaccard and Dice indices and a
// permutation test of chi-square. Multivariate: Schluter's variance ratio on
// presence (association) or counts (covariation).
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "homerange/AnalysisReport.h"
#include "model/DynamicArrayUnit.h"
#include "spatialstats/StatisticalFunctions.h"

class TDataFileList;
class TGridFunctions;
class TKVRShapeList;

struct TAssociationSettings {
    bool Covariation = false;  // "Covariation" (else "Association")
    bool Pairwise = true;      // "Pair Wise"
    bool Multivariate = true;  // "Multivariate"
    bool Permutations = false; // "Permutations:"
    int PermutationCount = 100;
    bool PlotGraphs = true;    // "Plot Graphs"
    double Alpha = 0.05;
    int P() const { return Permutations ? std::max(PermutationCount, 0) : 0; }
};

struct TPairStatistics {
    int N = 0, A = 0, B = 0, C = 0, D = 0;
    QString Sign;
    bool ChiDefined = false; // false when a row or column total is 0
    T2x2ChiSqrResults Chi;
    std::optional<double> Ochiai, Jaccard, Dice; // none for 0/0
};
// A, B, C, D: cells with (1, 1), (1, 0), (0, 1), (0, 0).
void PairCounts(const TDoubleArray& xi, const TDoubleArray& xj, int& A, int& B, int& C, int& D);
TPairStatistics PairStatistics(int N, int A, int B, int C, int D);

// Reorders a presence array for one permutation (default: a shuffle from the
// program's generator).
using TPresenceShuffle = std::function<void(TDoubleArray& presence)>;

struct TPairResult {
    QString NameI, NameJ;
    TPairStatistics Observed;
    std::vector<double> Differences; // chi-square(r) - observed, r = 1..P
    std::int64_t Greater = 0, Less = 0, Same = 0;
    double P = 1.0;        // (greater + same + 1) / (P + 1)
    bool Reject = false;   // P < alpha
};
// Copies of the presence arrays are shuffled, Xi after an even r and Xj after an odd r.
TPairResult PairwiseAssociation(const QString& nameI, const TDoubleArray& xi, const QString& nameJ,
                                const TDoubleArray& xj, const TAssociationSettings& settings,
                                const TPresenceShuffle& shuffle = {}, TAnalysisReport* report = nullptr);
// The association table's columns and one row of a pair.
QStringList AssociationColumns();
QString AddTableRow(const TPairResult& pair);
// A layer's name without its extension.
QString NameWithoutExtension(const QString& name);

struct TSchluterResult {
    int N = 0;
    bool Defined = false; // false without cells or without variance
    double VR = 0.0, W = 0.0, Lower = 0.0, Upper = 0.0;
    bool Reject = false;
};
// T: the per-cell totals over the layers; S: the summed layer variances.
TSchluterResult SchluterTest(const std::vector<double>& T, double S, double alpha);
void SchluterReport(TAnalysisReport& report, const TSchluterResult& r, bool covariation, double alpha);

struct TAssociationRun {
    std::vector<TPairResult> Pairs;
    std::optional<TSchluterResult> Schluter;
    QStringList Table; // column captions, then one row per pair
    TAnalysisReport Report;
    int Cells = 0;
};
// The tests on per-layer cell counts (one array per layer, one value per cell).
TAssociationRun RunTests(const QStringList& names, const std::vector<TDoubleArray>& counts,
                         const TAssociationSettings& settings, const TPresenceShuffle& shuffle = {});
// Builds the grid of the grid functions, counts each layer's visible points
// into it once, runs the tests; the grid layer is handed back when the grid
// functions' PlotGrid is set (coloured by its counts), else freed.
TAssociationRun AnalyseOnGrid(TGridFunctions& grid, TDataFileList& layers, const TAssociationSettings& settings,
                              std::unique_ptr<TKVRShapeList>& gridLayer, const TPresenceShuffle& shuffle = {});
