#include "homerange/ClustersUnit.h"
#include "spatialstats/StatisticalFunctions.h"

#include <algorithm>
#include <cmath>


namespace {
const QString ClusteringMessage = QStringLiteral("Clustering data...");

} // namespace

double TClusterClass::Distance(int i, int j) const {
    const TDoublePoint& a = m_points[std::size_t(i)];
    const TDoublePoint& b = m_points[std::size_t(j)];
    const double dx = a.X - b.X, dy = a.Y - b.Y;
    return std::sqrt(dx * dx + dy * dy);
}

void TClusterClass::BuildNeighbourLists(const TDoublePointArray& Points) {
    m_n = std::size_t(std::max(0, Points.Count()));
    m_points.assign(Points.Data(), Points.Data() + m_n);
    m_order.assign(m_n * m_n, 0);
    std::vector<double> row(m_n);
    for (std::size_t i = 0; i < m_n; ++i) {
        std::int32_t* index = &m_order[i * m_n];
        for (std::size_t j = 0; j < m_n; ++j) {
            row[j] = Distance(int(i), int(j));
            index[j] = std::int32_t(j);
        }
        // The library's heap sort, so tied distances come out in its order.
        HeapSortCarrying(row.data(), index, m_n);
    }
}

int TClusterClass::PositionOf(int id) const {
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    return it == m_ids.end() ? -1 : int(it - m_ids.begin());
}

void TClusterClass::ResetCursors(int id) {
    const int k = PositionOf(id);
    if (k >= 0) std::fill(m_cursors[std::size_t(k)].begin(), m_cursors[std::size_t(k)].end(), 0);
}

void TClusterClass::Assign(int p, int k) {
    const int old = m_clusterId[std::size_t(p)];
    const int id = m_ids[std::size_t(k)];
    m_clusterId[std::size_t(p)] = id;
    // The cluster p leaves has it as a candidate again: its members rescan.
    if (old != 0 && old != id) ResetCursors(old);
}

double TClusterClass::BestTriple(TClusterTriple& Triple) {
    // The neighbour orders are sorted, so for each point only its first two
    // unclustered neighbours (other than itself) can give its smallest sum; the
    // cursors to them only move forward as points join clusters.
    double best = -1.0;
    const auto eligible = [this](int i, int b) { return b != i && m_clusterId[std::size_t(b)] == 0; };
    for (std::size_t i = 0; i < m_n; ++i) {
        const int ii = int(i);
        const std::int32_t* order = &m_order[i * m_n];
        int& a = m_first[i];
        while (a < int(m_n) && !eligible(ii, order[a])) ++a;
        if (a >= int(m_n)) continue;
        int& b = m_second[i];
        if (b <= a) b = a + 1;
        while (b < int(m_n) && !eligible(ii, order[b])) ++b;
        if (b >= int(m_n)) continue;
        const double s = Distance(ii, order[a]) + Distance(ii, order[b]);
        if (s < best || best == -1.0) {
            best = s;
            Triple = {ii, order[a], order[b]};
        }
    }
    return best;
}

double TClusterClass::NearestOutsidePoint(int k, int& Index) {
    Index = -1;
    double taken = -1.0;
    const int id = m_ids[std::size_t(k)];
    std::vector<int>& members = m_clusters[std::size_t(k)];
    std::vector<int>& cursors = m_cursors[std::size_t(k)];
    for (std::size_t m = 0; m < members.size(); ++m) {
        const int i = members[m];
        const std::int32_t* order = &m_order[std::size_t(i) * m_n];
        // The first candidate in a sorted order is this member's nearest.
        int& c = cursors[m];
        while (c < int(m_n) && (order[c] == i || m_clusterId[std::size_t(order[c])] == id)) ++c;
        if (c >= int(m_n)) continue;
        const double d = Distance(i, order[c]);
        if (Index == -1 || d < taken) {
            Index = order[c];
            taken = d;
        }
    }
    return taken;
}

void TClusterClass::AddCluster(const TClusterTriple& Triple) {
    const int id = m_nextId++;
    m_ids.push_back(id);
    m_clusters.push_back({Triple.Centre, Triple.First, Triple.Second});
    m_cursors.push_back({0, 0, 0});
    const int k = int(m_clusters.size()) - 1;
    Assign(Triple.Centre, k);
    Assign(Triple.First, k);
    Assign(Triple.Second, k);
    m_remaining -= 3;
}

void TClusterClass::AppendMembers(int Target, int Source) {
    const std::vector<int> source = m_clusters[std::size_t(Source)];
    const std::vector<int> cursors = m_cursors[std::size_t(Source)];
    auto& target = m_clusters[std::size_t(Target)];
    target.insert(target.end(), source.begin(), source.end());
    // A source member's cursor passed only points of the source, which now
    // belong to the target as well, so it stays valid.
    auto& targetCursors = m_cursors[std::size_t(Target)];
    targetCursors.insert(targetCursors.end(), cursors.begin(), cursors.end());
}

void TClusterClass::ClusterPoints(const TDoublePointArray& Points, TDoublePointArrayList* Groups, int KeepCount) {
    if (std::size_t(Points.Count()) != m_n) BuildNeighbourLists(Points);
    m_clusterId.assign(m_n, 0);
    m_clusters.clear();
    m_cursors.clear();
    m_ids.clear();
    m_nextId = 1;
    m_first.assign(m_n, 0);
    m_second.assign(m_n, 0);
    const int m = KeepCount;
    m_remaining = m;
    if (OnProgress) OnProgress(this, TProgressStage::psStarting, 0, false, QRect(), ClusteringMessage);
    struct EndProgress {
        TClusterClass* self;
        ~EndProgress() {
            if (self->OnProgress) self->OnProgress(self, TProgressStage::psEnding, 0, false, QRect(), ClusteringMessage);
        }
    } end{this};

    while (m_remaining > 0 && m_n >= 3) {
        if (OnProgress) {
            const int percent = int(double(m - m_remaining) / double(m) * 100.0);
            OnProgress(this, TProgressStage::psRunning, percent, false, QRect(), ClusteringMessage);
        }
        if (m_clusters.empty()) {
            TClusterTriple first;
            if (BestTriple(first) == -1.0) break;
            AddCluster(first);
            if (m_remaining <= 0) break;
        }
        int K = -1, p = -1;
        double e = -1.0;
        for (int k = 0; k < int(m_clusters.size()); ++k) {
            int index = -1;
            const double d = NearestOutsidePoint(k, index);
            if (index >= 0 && (p < 0 || d < e)) {
                K = k;
                p = index;
                e = d;
            }
        }
        if (p < 0) break;  // no point lies outside the clusters
        TClusterTriple t;
        const double best = BestTriple(t);
        if (best == -1.0) {
            m_clusters[std::size_t(K)].push_back(p);
            m_cursors[std::size_t(K)].push_back(0);
            Assign(p, K);
            --m_remaining;
            continue;
        }
        const double x = Distance(t.Centre, t.Second);
        if (e >= x) {
            AddCluster(t);
            continue;
        }
        const int u = m_clusterId[std::size_t(p)];
        if (u == 0) {
            m_clusters[std::size_t(K)].push_back(p);
            m_cursors[std::size_t(K)].push_back(0);
            Assign(p, K);
            --m_remaining;
            continue;
        }
        // p belongs to another cluster: that cluster joins K and leaves the list.
        const int source = PositionOf(u);
        AppendMembers(K, source);
        const int targetId = m_ids[std::size_t(K)];
        for (int& id : m_clusterId)
            if (id == u) id = targetId;
        m_clusters.erase(m_clusters.begin() + source);
        m_cursors.erase(m_cursors.begin() + source);
        m_ids.erase(m_ids.begin() + source);
    }

    if (!Groups) return;
    for (const std::vector<int>& cluster : m_clusters) {
        auto* group = new TDoublePointArray();
        for (int i : cluster) group->Add(m_points[std::size_t(i)]);
        Groups->Add(group);
    }
}
