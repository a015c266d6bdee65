#pragma once
// Complete spatial randomness from quadrat counts: the observed frequency table
// of the counts, expected Poisson or negative binomial frequencies, grouping of
// small classes, and the chi-square and variance-ratio tests.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "model/DynamicArrayUnit.h"

enum TCSRDistribution : std::uint8_t { cdPoissonChiSquare = 0, cdPoissonVarianceRatio = 1, cdNegativeBinomial = 2 };

// The captions of the "Distribution:" choices.
QStringList CSRDistributionNames();

// One table of frequency classes: caption (the class index, or merged indices
// joined by " + "), observed and expected frequency.
struct TCSRFrequencyTable {
    QStringList Captions;
    std::vector<double> Observed;
    std::vector<double> Expected;
    int Count() const { return int(Observed.size()); }
    // Adds row `from` into row `into` (captions joined by " + ") and removes `from`.
    void Merge(int into, int from);
};

// Observed classes 0 .. the largest count (counts rounded).
TCSRFrequencyTable ObservedFrequencies(const TDoubleArray& Counts);

// Groups classes whose expected frequency, rounded down, is below MinFrequency,
// in one walk from the last class down: a small class absorbs the class visited
// before it (the one above), or the class below when it is itself that class.
void GroupClasses(TCSRFrequencyTable& Table, int MinFrequency);

struct TCSRTestResult {
    TCSRDistribution Distribution = cdPoissonChiSquare;
    int Quadrats = 0;           // n
    double Lambda = 0.0;        // points counted / n
    double Mean = 0.0, Variance = 0.0;
    std::optional<double> K;    // negative binomial exponent, when applicable
    bool KNotApplicable = false;
    bool Insufficient = false;  // too few classes left for the chi-square test
    bool Tested = false;
    int df = 0;
    double Value = 0.0;         // chi-square or t
    double P = 1.0;
    bool ExpectedBelowFive = false;
    TCSRFrequencyTable Table;   // after the tail class and grouping
};

struct TCSRSettings {
    TCSRDistribution Distribution = cdPoissonChiSquare;
    bool GroupBelow = true;
    int MinFrequency = 5;
};

// The test of one set of quadrat counts; PointsCounted is the number of points
// that fell into the quadrats (with overlapping circles, the total of the counts).
TCSRTestResult CSRTest(const TDoubleArray& Counts, double PointsCounted, const TCSRSettings& Settings);

// The chi-square test of an edited table (steps after grouping), as "Recalculate".
void CSRTestTable(TCSRTestResult& Result);

// The decision texts of a test at the significance level.
struct TCSRDecision {
    bool Reject = false;
    QString Verdict;      // "Reject Null Hypothesis." / "Failed to Reject Null Hypothesis."
    QString Pattern;      // "A random pattern may exist." ...
};
QString CSRTestTitle(TCSRDistribution d);
QString CSRNullHypothesis(TCSRDistribution d);
TCSRDecision CSRDecide(const TCSRTestResult& r, double Alpha);

// Permutation tallies of later passes against the first pass's test value.
struct TCSRPermutationTally {
    int Passes = 0;
    double Original = 0.0;
    int Greater = 0, Less = 0, Equal = 0;
    std::vector<double> Values; // every later pass's test value
    void Add(double value);
};
