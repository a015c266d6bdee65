#pragma once
// Compositional analysis of habitat use: per animal, the use and availability
// of each habitat; log-ratios against a denominator habitat; Wilks' lambda of
// the log-ratio differences (det of the centred over det of the raw sums of
// products) with a sign-flip randomisation test; and the confidence intervals
// of the mean log-ratio difference per habitat.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/Exception.h"
#include "model/Progress.h"

class TKVRShapeList;

OSTREL_DECLARE_ERROR(ECompositionalError, Exception)

// "Habitat Use Zero Values:" choices.
enum TZeroValueMode : int { zvReplaceWith = 0, zvCalculateFromData = 1, zvRemoveRow = 2 };

// How use values are obtained.
enum TUseMode : int {
    umCountPoints = 0,   // point animals: locations counted per habitat polygon
    umSumRecords = 1,    // polygon animals: areas summed by the habitat their use column names
    umPreCalculated = 2  // values read from a use column and the habitat column
};

// One animal.
class TCAFileData {
public:
    TKVRShapeList* UseLayer = nullptr;      // not owned
    TKVRShapeList* HabitatLayer = nullptr;  // not owned
    QString UseField;
    QString HabitatField;
    QStringList Habitats;  // index = habitat index
    std::vector<double> UseValues;
    std::vector<double> AvailableValues;
    double UseTotal = 0.0;
    double AvailableTotal = 0.0;
    int DenominatorIndex = 0;
    QString DenominatorName;
    double ZeroValue = 0.0;
    bool PreCalculated = false;
    int UseMode = umCountPoints;
    // Zero handling of the log-ratios.
    int ZeroMode = zvReplaceWith;
    double ZeroReplace = 0.001;

    QString Name() const;
    // Fills Habitats, both value arrays and both totals; raises
    // ECompositionalError naming the animal when it cannot be computed.
    void Calculate();
    // 0.01 x the smallest non-zero use or available value (0 when all are 0);
    // stored in ZeroValue.
    double ZeroReplacement();
    double UseProportion(int i) const;
    double AvailableProportion(int i) const;
    // ln(v_i / v_d) with zeros replaced as ZeroMode says; raises
    // ECompositionalError on a zero operand under zvRemoveRow.
    double UseLogRatio(int i) const;
    double AvailableLogRatio(int i) const;
    double LogRatioDifference(int i) const { return UseLogRatio(i) - AvailableLogRatio(i); }
    void SetDenominator(const QString& name);
    // Index of a habitat name ignoring case; -1 when absent.
    int IndexOf(const QString& name) const;
    bool HasZero() const;
    // Puts the habitats in the order of names (same set ignoring case, else false).
    bool Reorder(const QStringList& names);
    // Joins habitat s into habitat t (name "t + s", values added, s deleted).
    void MergeHabitats(int t, int s);

private:
    double LogRatio(const std::vector<double>& v, int i) const;
    void Totals();
};

// Result of one test.
struct TCompositionalTest {
    double Lambda = 0.0;
    double Phi = 0.0;
    int Animals = 0;       // animals in the test
    int Permutations = 0;  // N, the data computation included
    int Equal = 0, Less = 0, Greater = 0;
    double P = 1.0;        // (less + equal + 1) / N
    bool Reject = false;
    std::vector<double> Lambdas;  // every lambda, the data's first
};

// Mean log-ratio difference and its interval of one habitat.
struct THabitatInterval {
    QString Name;
    double Mean = 0.0;
    double Lower = 0.0, Upper = 0.0;
    bool HasInterval = false;  // false with one animal
};

// Every animal of a run and the computations over them.
class TCompositionalAnalysis {
public:
    std::vector<std::unique_ptr<TCAFileData>> Animals;
    int ZeroMode = zvReplaceWith;
    double ZeroReplace = 0.001;
    double Alpha = 0.05;
    TProgressEvent OnProgress;
    // Re-seeds the program-wide generator once before a randomisation test
    // (the clock unless a test fixes it).
    std::function<std::uint64_t()> SeedSource;
    // Sign (+1 or -1) of animal row r in permuted computation k (1-based);
    // unset: a fair coin from the program-wide generator.
    std::function<int(int k, int r)> SignSource;
    // Called after each computation of a test (lambda, phi).
    std::function<void(double lambda, double phi)> OnLambda;

    TCAFileData* Add();
    void Clear() { Animals.clear(); }
    // Computes every animal, checks that all have the first one's habitats
    // (ignoring case) and puts them in its order, sets the zero values.
    void Calculate();
    // The habitat names, in the first animal's order.
    QStringList HabitatNames() const;
    // Animals taking part in the test: all but those with a zero under
    // "Remove the data row".
    std::vector<TCAFileData*> TestAnimals() const;
    std::vector<TCAFileData*> RemovedAnimals() const;
    void SetDenominator(const QString& name);
    // One row per animal, one array per non-denominator habitat: use minus
    // available log-ratio. Signs (+1/-1 per row) flip the rows when given.
    std::vector<std::vector<double>> BuildLogRatioDifferences(const std::vector<TCAFileData*>& animals,
                                                              const std::vector<int>* signs = nullptr) const;
    // Wilks' lambda det(R1)/det(R2) of the differences; raises
    // ECompositionalError when a matrix is singular.
    static double WilksLambda(const std::vector<std::vector<double>>& d);
    // The randomisation test with N computations (N >= 1).
    TCompositionalTest RunTest(int N);
    // Intervals per habitat in the first animal's order; Bonferroni divides
    // alpha by the habitat count.
    std::vector<THabitatInterval> ConfidenceIntervals(bool bonferroni) const;
    void MergeHabitats(int t, int s);
};

// Determinant of a square matrix by LU decomposition with partial pivoting.
double Determinant(std::vector<std::vector<double>> m);
