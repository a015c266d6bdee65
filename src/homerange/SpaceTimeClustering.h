#pragma once
// Space-time clustering of a point layer whose records carry a date/time
// variable: Knox's test (pairs closer than a critical distance and a critical
// time difference, with a 1-df chi-square) and Mantel's test (the sum over all
// pairs of reciprocal transformed distance times reciprocal transformed time
// difference), each with a permutation test in which the points are shuffled
// against the times.
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "homerange/AnalysisReport.h"
#include "model/DynamicArrayUnit.h"
#include "model/Exception.h"
#include "model/Progress.h"

class TKVRShapeList;

OSTREL_DECLARE_ERROR(ESpaceTimeError, Exception)

// "Data Transform :" items; tdNoItem when none is chosen.
enum TDataTransform : int { tdNoItem = -1, tdNone = 0, tdReciprocal = 1, tdLog10 = 2, tdLn = 3 };

struct TSpaceTimeSettings {
    bool Knox = true;                // "Knox Test"
    bool Mantel = false;             // "Mantel's U Test"
    double CriticalDistance = 1.0;   // "Critical Distance :"
    double CriticalTime = 1.0;       // "Critical Time Difference :"
    bool PlotCharts = true;          // "Plot Charts"
    bool PrintStatistics = true;     // "Print Statistics"
    bool Permutations = false;       // "Permutations:"
    int PermutationCount = 100;
    int Transform = tdNoItem;        // "Data Transform :"
    double ZeroDistance = 1.0;       // "Zero Distance Correction :"
    double ZeroTime = 1.0;           // "Zero Time Correction :"
    int P() const { return Permutations ? std::max(PermutationCount, 0) : 0; }
};

double TransformValue(int transform, double x);

struct TKnoxCounts {
    std::int64_t Pairs = 0; // n (n - 1) / 2
    std::int64_t Ns = 0;    // pairs closer than the critical distance
    std::int64_t Nt = 0;    // pairs closer than the critical time difference
    std::int64_t X = 0;     // pairs closer in both
};
// Strict comparisons over all pairs i < j.
TKnoxCounts KnoxCounts(const TDoublePointArray& points, const std::vector<double>& times, double criticalDistance,
                       double criticalTime);
// The sum over all pairs of |1 / T(t)| * (1 / T(d)) with the zero corrections.
// Raises ESpaceTimeError when a logarithmic transform meets a value not above
// 1 (naming the smallest) or a transformed value is 0.
double MantelStatistic(const TDoublePointArray& points, const std::vector<double>& times,
                       const TSpaceTimeSettings& settings);

// An order of the points for one permutation: point order[i] takes the place
// of point i against time i. The default draws a shuffle from the program's
// generator.
using TPermutationSource = std::function<void(std::vector<int>& order)>;

struct TPermutationCounts {
    std::int64_t Greater = 0, Same = 0, Fewer = 0;
    double Probability(int P) const { return double(Greater + Same + 1) / double(P + 1); }
};

// value(0) for the observed arrangement, value(1..P) for P arrangements.
std::vector<double> KnoxPermutationValues(const TDoublePointArray& points, const std::vector<double>& times,
                                          double criticalDistance, double criticalTime, int P,
                                          const TPermutationSource& source, const std::function<void(int)>& progress = {});
std::vector<double> MantelPermutationValues(const TDoublePointArray& points, const std::vector<double>& times,
                                            const TSpaceTimeSettings& settings, int P, const TPermutationSource& source,
                                            const std::function<void(int)>& progress = {});
TPermutationCounts ComparePermutations(const std::vector<double>& values);

void KnoxReport(TAnalysisReport& report, int n, const TKnoxCounts& counts);
void PermutationReport(TAnalysisReport& report, const QString& title, const TPermutationCounts& counts, double value0,
                       const TSpaceTimeSettings& settings);

struct TSpaceTimeLayerResult {
    QString Name;
    bool Refused = false;
    TKnoxCounts Knox;
    std::vector<double> KnoxValues;   // empty without the Knox test
    std::vector<double> MantelValues; // empty without Mantel's test
    TAnalysisReport Report;
};
// Reads the visible points and their times ("Time variable not assigned, or of
// wrong type, for file : %s" refuses the layer), then runs the chosen tests.
TSpaceTimeLayerResult AnalyseSpaceTime(TKVRShapeList* layer, const TSpaceTimeSettings& settings,
                                       const TPermutationSource& source = {}, const TProgressEvent& progress = {});
// Points and times of the visible points; false when a time is missing or unreadable.
bool SpaceTimePoints(TKVRShapeList* layer, TDoublePointArray& points, std::vector<double>& times);
