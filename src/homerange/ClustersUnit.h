#pragma once
// Nearest-neighbour cluster groupings of a point set: clusters open from the
// tightest triple of a point and its two nearest unclustered neighbours and
// grow by the point nearest to any cluster, until the requested number of
// points belong to clusters; each cluster becomes one group of points.
//
// Two habits of the method are kept on purpose, since stored results rely on
// them: a clustered point may open a new cluster (it is then listed in both),
// and opening a cluster always counts three points, so up to two points more
// than requested can end in clusters.
//
// The searches keep a cursor per point into its neighbour order, which only
// moves forward while points join clusters. A neighbour order is built lazily,
// as far as its cursors have reached: each extension gathers the nearest points
// from a grid of cells and sorts only the next block of them. Where distances tie
// the order is the heap sort's (stored results rely on which of two equally
// near points comes first), so a row holding a tie is heap-sorted in full as
// before. The tightest triple is kept in a heap whose sums only grow, checked
// when it comes to the top; the nearest outside point extends a member's order
// only while a point beyond it could still be the nearest. So the orders of
// points deep inside a cluster or far from any triple stay short. Distances
// are recomputed from the points, never stored.
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

#include "model/DynamicArrayUnit.h"
#include "model/Progress.h"

struct TClusterTriple {
    int Centre = -1;
    int First = -1;
    int Second = -1;
};

class TClusterClass {
public:
    TProgressEvent OnProgress;

    // Takes the points whose neighbours are ordered by ascending distance (the
    // point itself, or one on top of it, first), ties in heap-sort order; the
    // orders are built as the grouping reaches into them.
    void BuildNeighbourLists(const TDoublePointArray& Points);
    // Groups the points (the ones given to BuildNeighbourLists) until KeepCount
    // of them are clustered and appends one point array per cluster to Groups,
    // members in joining order. Under 3 points give no groups.
    void ClusterPoints(const TDoublePointArray& Points, TDoublePointArrayList* Groups, int KeepCount);

    // The smallest distance sum of a point and its two nearest unclustered
    // neighbours (the first such point wins ties), or -1 when no triple is left.
    double BestTriple(TClusterTriple& Triple);
    // The point nearest to cluster k (a point of another cluster counts): its
    // index, and its distance, -1 when there is none.
    double NearestOutsidePoint(int k, int& Index);

    // Cluster list after ClusterPoints: member indices in joining order.
    const std::vector<std::vector<int>>& Clusters() const { return m_clusters; }
    int NeighbourAt(int i, int j) { return Neighbour(i, j); }
    int PointCount() const { return int(m_n); }

private:
    double Distance(int i, int j) const;
    // Item c of point i's neighbour order, extending the order as needed.
    int Neighbour(int i, int c) {
        std::vector<std::int32_t>& row = m_order[std::size_t(i)];
        if (std::size_t(c) >= row.size()) ExtendOrder(i, c);
        return row[std::size_t(c)];
    }
    void ExtendOrder(int i, int c);
    void HeapSortRow(int i);
    // Moves point i's cursors to its first two unclustered neighbours; false
    // when it has no two left.
    bool AdvanceTriple(int i);
    void AddCluster(const TClusterTriple& Triple);
    void AppendMembers(int Target, int Source);
    // Point p takes cluster position k; the cluster it leaves, if any, rescans.
    void Assign(int p, int k);
    void ResetCursors(int id);
    int PositionOf(int id) const;

    std::size_t m_n = 0;
    std::vector<TDoublePoint> m_points;
    std::vector<std::vector<std::int32_t>> m_order;  // row i: nearest neighbours of i so far
    std::vector<double> m_orderReach;  // distance of the last of row i (0 while empty)
    std::vector<std::pair<double, std::int32_t>> m_scratch;
    // A grid of the points (cells in rows, point numbers by cell) that finds
    // the nearest ones of a point without a scan of all.
    void BuildGrid();
    // Leaves in m_scratch (squared distance, point) a set of points holding the
    // `count` nearest to point i; false without a grid.
    bool GatherNearest(int i, std::size_t count);
    double m_gridX0 = 0, m_gridY0 = 0, m_gridCell = 1;
    int m_gridNX = 0, m_gridNY = 0;
    std::vector<std::int32_t> m_gridStart, m_gridItems;
    std::vector<int> m_clusterId;       // 0: unclustered; else the id of its cluster
    std::vector<std::vector<int>> m_clusters;
    // Per cluster member: scan position in its neighbour order, the neighbour
    // there (-1 until looked up) and its distance (-1 until measured).
    struct TCursor {
        int Position = 0;
        int Candidate = -1;
        double Distance = -1.0;
    };
    std::vector<std::vector<TCursor>> m_cursors;
    std::vector<double> m_bounds;  // NearestOutsidePoint's per-member lower bounds
    std::vector<int> m_ids;                   // id of each listed cluster
    int m_nextId = 1;
    // BestTriple's cursors: first and second unclustered neighbour of each point.
    std::vector<int> m_first, m_second;
    std::vector<double> m_sum;  // of the pair the cursors name; -1: none
    std::vector<std::pair<double, int>> m_heap;  // (sum, point), smallest on top
    int m_remaining = 0;
};
