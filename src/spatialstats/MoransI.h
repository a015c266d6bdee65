#pragma once
// Moran's I of the point counts of grid cells: neighbours found by probing
// around each cell centre, and the statistic with its expectation and
// variance under randomisation from the general moments of the weights
// (A. D. Cliff and J. K. Ord, 1981, Spatial Processes, Pion, London), with a
// two-sided normal test and an optional permutation test.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class TKVRShapeList;

enum TAdjacency : std::uint8_t { adQueen = 0, adBishop = 1, adRook = 2, adHexagon = 3 };

struct TMoranSettings {
    int Adjacency = adQueen;
    bool WeightDiagonals = true;   // queen: the diagonal neighbours weigh 1/sqrt(2)
    bool CompensateEdges = true;   // a cell with fewer than k neighbours gets none
    int Permutations = 0;
};

// A neighbour j of a cell with its weight.
struct TNeighbour {
    int Cell = 0;
    double Weight = 1.0;
};
using TNeighbourLists = std::vector<std::vector<TNeighbour>>;

// Start angle, step (degrees) and number of probes of an adjacency type.
void ProbeDirections(int Adjacency, double& Start, double& Step, int& Probes);
// The neighbours of every cell of a grid of cell size CenterDistance, found by
// probing at that distance around each centre.
TNeighbourLists ProbeNeighbours(TKVRShapeList* Grid, double CenterDistance, const TMoranSettings& Settings);

struct TMoranResult {
    bool Contiguous = false;   // false: Message says why and nothing else is set
    QString Message;           // "No contiguous quadrats." / "Too few contiguous quadrats."
    int n = 0;                 // cells with neighbours
    double I = 0.0, Expected = 0.0, Variance = 0.0, z = 0.0, p = 1.0;
    double S0 = 0.0, S1 = 0.0, S2 = 0.0, b2 = 0.0;
    std::optional<double> PermutationP; // (1 + greater + equal) / (N + 1)
    int Greater = 0, Equal = 0, Passes = 0;
};

// Moran's I of the counts over the neighbour lists.
TMoranResult MoransI(const std::vector<double>& Counts, const TNeighbourLists& Neighbours, int Permutations = 0);
