#pragma once
// Nearest-neighbour tests of complete spatial randomness in a study boundary:
// the Clark and Evans dispersion index (with Donnelly's edge correction, a
// buffer, torus mapping or disregarding points near the boundary) and the
// refined nearest-neighbour analysis, which compares the observed distribution
// of nearest-neighbour distances F(r) with the expected 1 - exp(-lambda pi r^2)
// and judges the largest difference by a Monte Carlo test.
//
// A settings struct in, a headless computation, a result struct out; the
// windows render the results.
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "model/DynamicArrayUnit.h"
#include "model/Exception.h"

class TKVRShapeList;

OSTREL_DECLARE_ERROR(ENearestNeighbourError, Exception)

// The study boundary: the polygons of a polygon layer, used as they are. A point
// lies inside when a polygon of the layer contains it (points on an edge count
// as inside); its edge distance is its distance to the nearest polygon edge.
class TNNBoundary {
public:
    explicit TNNBoundary(TKVRShapeList* polygons);
    bool Contains(double x, double y) const;
    double EdgeDistance(double x, double y) const;
    // Sum of the polygon areas (holes taken out) and perimeters, in map units.
    double Area() const { return m_area; }
    double Perimeter() const { return m_perimeter; }
    TDoubleRect Extent() const { return m_extent; }
    TKVRShapeList* Layer() const { return m_layer; }

private:
    TKVRShapeList* m_layer;
    double m_area = 0, m_perimeter = 0;
    TDoubleRect m_extent;
};

// The boundary layers: Name is the analysed layer's name followed by
// " Boundary", trimmed. The rectangle is the extent grown by Buffer on every
// side (a negative buffer shrinks it); a rectangle that shrinks to nothing
// gives a layer without polygons. The hull layer holds the convex hull of the
// points, or no polygon when they span no area.
std::unique_ptr<TKVRShapeList> RectangleBoundaryLayer(const QString& layerName, const TDoubleRect& extent,
                                                      double buffer);
std::unique_ptr<TKVRShapeList> HullBoundaryLayer(const QString& layerName, const std::vector<TDoublePoint>& points);
// The extent of a point set (all zero for none).
TDoubleRect PointExtent(const std::vector<TDoublePoint>& points);

// Sampling from a layer of Count points: the positions (from 0) of the sample.
// Fewer points than Size: all of them. With replacement: Size draws with equal
// chance among all points. Without: all points, from which points chosen with
// equal chance are removed until Size remain (order kept).
std::vector<int> SamplePositions(int Count, int Size, bool WithReplacement);

// One line of a nearest-neighbour table: positions counted from 1.
struct TNNTableRow {
    int Point = 0;
    int Neighbour = 0;
    double Distance = 0;
};

enum TNNEdgeMethod { nemBuffer = 0, nemCorrectionFactor, nemTorus, nemDisregard };

struct TDispersionResult {
    enum TStatus { dsOk, dsPointCount, dsBoundaryArea, dsBoundaryPerimeter };
    TStatus Status = dsOk;
    int N = 0;                 // points counted
    long double S = 0;         // sum of their nearest-neighbour distances
    double A = 0, P = 0;       // boundary area and perimeter
    std::vector<TNNTableRow> Rows;
    std::vector<double> Distances;
    double Mean = 0, Expected = 0, StandardError = 0, Z = 0, ZCritical = 0;
    double ZProbability = 1;   // two-sided P(|Z| > |z|)
    int Pattern = 0;           // 0 random, -1 clustered, 1 uniform
};

// The Clark and Evans test of the points in the boundary. For nemTorus the
// boundary must be the points' own extent: the points see their neighbours
// among eight shifted copies of the pattern as well (never their own copies).
// Only points inside the boundary that have a neighbour are counted; fewer than
// two, a boundary without area, or (with the correction factor) without
// perimeter end the test with the matching status.
TDispersionResult NearestNeighbourDispersion(const std::vector<TDoublePoint>& Points, const TNNBoundary& Boundary,
                                             TNNEdgeMethod Method, double Alpha);

// (nearest-neighbour distance, distance to the boundary) of one point.
struct TRefinedPair {
    double D = 0;
    double E = 0;
};
struct TRefinedStatistic {
    double D = 0;       // largest |F(r) - P(r)|
    double F = 0, P = 0; // where it occurs
};
// The largest difference between the observed F(r), which leaves out points
// whose neighbour lies beyond r but which lie closer than r to the boundary,
// and P(r) = 1 - exp(-lambda pi r^2), lambda = n / Area, over r at every
// observed distance. An r at which every point beyond it is uncertain is
// skipped; ties keep the smaller r; no pairs give D = 0.
TRefinedStatistic RefinedStatistic(std::vector<TRefinedPair> Pairs, double Area);

struct TRefinedSettings {
    int Permutations = 100;   // m: m - 1 random patterns
    double Alpha = 0.05;
    // Asked between random patterns; true stops the test (ENearestNeighbourError).
    std::function<bool()> Cancelled;
    std::function<void(int percent)> Progress;
};

struct TRefinedResult {
    enum TStatus { rsOk, rsPointCount, rsBoundaryArea };
    TStatus Status = rsOk;
    int N = 0;          // points of the layer, inside the boundary or not
    double A = 0;       // boundary area
    std::vector<TNNTableRow> Rows;
    std::vector<TRefinedPair> Pairs;
    TRefinedStatistic Observed;
    int Permutations = 0, Greater = 0, Less = 0, Equal = 0;
    double P = 1;       // (1 + greater + equal) / m
    bool Reject = false;
};

// Random points drawn uniformly over the boundary's extent, x and y drawn
// independently, and kept when inside; fails after a million misses in a row.
std::vector<TDoublePoint> RandomPointsInBoundary(const TNNBoundary& Boundary, int Count);

// The refined nearest-neighbour analysis with its Monte Carlo test. The random
// patterns come from the program-wide generator.
TRefinedResult RefinedNearestNeighbour(const std::vector<TDoublePoint>& Points, const TNNBoundary& Boundary,
                                       const TRefinedSettings& Settings);
