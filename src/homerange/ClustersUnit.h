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
// The neighbour orders (n x n indices) are the only quadratic storage; the
// distances are recomputed from the points. The searches keep a cursor per
// point into its neighbour order, which only moves forward while points join
// clusters, so a run costs O(n^2 log n) for the orders and about O(n^2) after.
#include <QString>

#include <cstdint>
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

    // Orders every point's neighbours by ascending distance (the point itself,
    // or one on top of it, first), ties in heap-sort order.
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
    int NeighbourAt(int i, int j) const { return m_order[std::size_t(i) * m_n + std::size_t(j)]; }
    int PointCount() const { return int(m_n); }

private:
    double Distance(int i, int j) const;
    void AddCluster(const TClusterTriple& Triple);
    void AppendMembers(int Target, int Source);
    // Point p takes cluster position k; the cluster it leaves, if any, rescans.
    void Assign(int p, int k);
    void ResetCursors(int id);
    int PositionOf(int id) const;

    std::size_t m_n = 0;
    std::vector<TDoublePoint> m_points;
    std::vector<std::int32_t> m_order;  // row i: neighbours of point i
    std::vector<int> m_clusterId;       // 0: unclustered; else the id of its cluster
    std::vector<std::vector<int>> m_clusters;
    std::vector<std::vector<int>> m_cursors;  // per cluster member: scan position
    std::vector<int> m_ids;                   // id of each listed cluster
    int m_nextId = 1;
    // BestTriple's cursors: first and second unclustered neighbour of each point.
    std::vector<int> m_first, m_second;
    int m_remaining = 0;
};
