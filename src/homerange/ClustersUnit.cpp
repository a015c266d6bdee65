#include "homerange/ClustersUnit.h"
#include "spatialstats/StatisticalFunctions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>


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
    m_order.assign(m_n, {});
    m_orderReach.assign(m_n, 0.0);
    BuildGrid();
}

void TClusterClass::HeapSortRow(int i) {
    std::vector<double> row(m_n);
    std::vector<std::int32_t>& index = m_order[std::size_t(i)];
    index.resize(m_n);
    for (std::size_t j = 0; j < m_n; ++j) {
        row[j] = Distance(i, int(j));
        index[j] = std::int32_t(j);
    }
    // The library's heap sort, so tied distances come out in its order.
    HeapSortCarrying(row.data(), index.data(), m_n);
}

void TClusterClass::BuildGrid() {
    m_gridStart.clear();
    m_gridItems.clear();
    m_gridNX = m_gridNY = 0;
    if (m_n < 64) return;  // a scan of every point is as quick
    double x0 = m_points[0].X, x1 = x0, y0 = m_points[0].Y, y1 = y0;
    for (const TDoublePoint& p : m_points) {
        if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return;
        x0 = std::min(x0, p.X), x1 = std::max(x1, p.X), y0 = std::min(y0, p.Y), y1 = std::max(y1, p.Y);
    }
    // Square cells of about four points each over the points' extent.
    const double w = x1 - x0, h = y1 - y0, side = std::max(w, h);
    if (!(side > 0) || !std::isfinite(side)) return;
    double cell = std::sqrt(std::max(w, side * 1e-6) * std::max(h, side * 1e-6) * 4.0 / double(m_n));
    cell = std::max(cell, side / 4096.0);
    m_gridX0 = x0;
    m_gridY0 = y0;
    m_gridCell = cell;
    m_gridNX = int(w / cell) + 1;
    m_gridNY = int(h / cell) + 1;
    m_gridStart.assign(std::size_t(m_gridNX) * std::size_t(m_gridNY) + 1, 0);
    m_gridItems.resize(m_n);
    std::vector<std::int32_t> cellOf(m_n);
    for (std::size_t j = 0; j < m_n; ++j) {
        const int gx = std::clamp(int((m_points[j].X - x0) / cell), 0, m_gridNX - 1);
        const int gy = std::clamp(int((m_points[j].Y - y0) / cell), 0, m_gridNY - 1);
        cellOf[j] = std::int32_t(gy * m_gridNX + gx);
        ++m_gridStart[std::size_t(cellOf[j]) + 1];
    }
    for (std::size_t k = 1; k < m_gridStart.size(); ++k) m_gridStart[k] += m_gridStart[k - 1];
    std::vector<std::int32_t> fill(m_gridStart.begin(), m_gridStart.end() - 1);
    for (std::size_t j = 0; j < m_n; ++j) m_gridItems[std::size_t(fill[std::size_t(cellOf[j])]++)] = std::int32_t(j);
}

bool TClusterClass::GatherNearest(int i, std::size_t count) {
    // Rings of cells around the point's cell, until `count` points lie nearer
    // than anything outside the rings can be (a point outside ring r is at
    // least r cells away, less a rounding slack).
    if (m_gridNX == 0) return false;
    const TDoublePoint a = m_points[std::size_t(i)];
    const int cx = std::clamp(int((a.X - m_gridX0) / m_gridCell), 0, m_gridNX - 1);
    const int cy = std::clamp(int((a.Y - m_gridY0) / m_gridCell), 0, m_gridNY - 1);
    const int maxRing = std::max(m_gridNX, m_gridNY);
    m_scratch.clear();
    const auto visit = [&](int gx, int gy) {
        const std::size_t c = std::size_t(gy) * std::size_t(m_gridNX) + std::size_t(gx);
        for (std::int32_t s = m_gridStart[c]; s < m_gridStart[c + 1]; ++s) {
            const std::int32_t j = m_gridItems[std::size_t(s)];
            const double dx = a.X - m_points[std::size_t(j)].X, dy = a.Y - m_points[std::size_t(j)].Y;
            m_scratch.emplace_back(dx * dx + dy * dy, j);
        }
    };
    for (int r = 0; r <= maxRing; ++r) {
        const int x0 = cx - r, x1 = cx + r, y0 = cy - r, y1 = cy + r;
        for (int gx = std::max(x0, 0); gx <= std::min(x1, m_gridNX - 1); ++gx) {
            if (y0 >= 0) visit(gx, y0);
            if (y1 != y0 && y1 < m_gridNY) visit(gx, y1);
        }
        for (int gy = std::max(y0 + 1, 0); gy <= std::min(y1 - 1, m_gridNY - 1); ++gy) {
            if (x0 >= 0) visit(x0, gy);
            if (x1 != x0 && x1 < m_gridNX) visit(x1, gy);
        }
        if (m_scratch.size() >= m_n) return true;  // every point gathered
        if (m_scratch.size() < count) continue;
        const double reach = (double(r) - 0.01) * m_gridCell;
        if (reach <= 0) continue;
        const double reach2 = reach * reach;
        std::size_t inside = 0;
        for (const auto& e : m_scratch) inside += e.first < reach2;
        if (inside >= count) return true;
    }
    return true;
}

void TClusterClass::ExtendOrder(int i, int c) {
    std::vector<std::int32_t>& row = m_order[std::size_t(i)];
    const std::size_t have = row.size();
    if (have >= m_n) return;
    // The next block of nearest points, by squared distance (no roots for the
    // points left out), found from the grid or by a scan of every point, and
    // sorted alone. One more than the block is needed to see a tie at its end.
    const std::size_t want = std::min(m_n, std::max({std::size_t(c) + 1, 2 * have, std::size_t(32)}));
    const std::size_t needed = std::min(m_n, want + 1);
    if (!GatherNearest(i, needed)) {
        m_scratch.clear();
        const TDoublePoint a = m_points[std::size_t(i)];
        for (std::size_t j = 0; j < m_n; ++j) {
            const double dx = a.X - m_points[j].X, dy = a.Y - m_points[j].Y;
            m_scratch.emplace_back(dx * dx + dy * dy, std::int32_t(j));
        }
    }
    for (const auto& e : m_scratch)
        if (!(e.first <= std::numeric_limits<double>::max())) {
            HeapSortRow(i);
            return;
        }
    // The gathered points include the row so far: it is their nearest part.
    if (needed < m_scratch.size())
        std::nth_element(m_scratch.begin(), m_scratch.begin() + std::ptrdiff_t(needed), m_scratch.end());
    const std::size_t sorted = std::min(needed, m_scratch.size());
    std::sort(m_scratch.begin(), m_scratch.begin() + std::ptrdiff_t(sorted));
    // The order is the sorted one only while no two distances (as the rows
    // measure them, roots included) tie, up to the first point left out.
    double previous = -1.0;
    for (std::size_t k = 0; k < sorted; ++k) {
        const double d = std::sqrt(m_scratch[k].first);
        if (d == previous) {
            HeapSortRow(i);
            return;
        }
        previous = d;
    }
    for (std::size_t k = have; k < want; ++k) row.push_back(m_scratch[k].second);
    m_orderReach[std::size_t(i)] = std::sqrt(m_scratch[want - 1].first);
}

int TClusterClass::PositionOf(int id) const {
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    return it == m_ids.end() ? -1 : int(it - m_ids.begin());
}

void TClusterClass::ResetCursors(int id) {
    const int k = PositionOf(id);
    if (k >= 0) std::fill(m_cursors[std::size_t(k)].begin(), m_cursors[std::size_t(k)].end(), TCursor{});
}

void TClusterClass::Assign(int p, int k) {
    const int old = m_clusterId[std::size_t(p)];
    const int id = m_ids[std::size_t(k)];
    m_clusterId[std::size_t(p)] = id;
    // The cluster p leaves has it as a candidate again: its members rescan.
    if (old != 0 && old != id) ResetCursors(old);
}

bool TClusterClass::AdvanceTriple(int i) {
    // The neighbour orders are sorted, so a point's smallest sum comes from its
    // first two unclustered neighbours (other than itself); the cursors to them
    // only move forward as points join clusters, and the sum only grows.
    const int n = int(m_n);
    const auto eligible = [this, i](int b) { return b != i && m_clusterId[std::size_t(b)] == 0; };
    int& a = m_first[std::size_t(i)];
    int& b = m_second[std::size_t(i)];
    const int oldA = a, oldB = b;
    while (a < n && !eligible(Neighbour(i, a))) ++a;
    if (a >= n) return false;
    if (b <= a) b = a + 1;
    while (b < n && !eligible(Neighbour(i, b))) ++b;
    if (b >= n) return false;
    double& sum = m_sum[std::size_t(i)];
    if (a != oldA || b != oldB || sum < 0) sum = Distance(i, Neighbour(i, a)) + Distance(i, Neighbour(i, b));
    return true;
}

double TClusterClass::BestTriple(TClusterTriple& Triple) {
    // The heap holds every point's sum as it was when pushed, never above its
    // sum now; the top is the best once its sum is confirmed. Equal sums rank
    // by point index, as a scan in index order keeping the first would.
    const auto later = [](const std::pair<double, int>& x, const std::pair<double, int>& y) { return x > y; };
    while (!m_heap.empty()) {
        const auto [s, i] = m_heap.front();
        std::pop_heap(m_heap.begin(), m_heap.end(), later);
        if (!AdvanceTriple(i)) {
            m_heap.pop_back();  // no two unclustered neighbours: never again
            continue;
        }
        m_heap.back() = {m_sum[std::size_t(i)], i};
        std::push_heap(m_heap.begin(), m_heap.end(), later);
        if (m_sum[std::size_t(i)] != s) continue;
        Triple = {i, Neighbour(i, m_first[std::size_t(i)]), Neighbour(i, m_second[std::size_t(i)])};
        return s;
    }
    return -1.0;
}

double TClusterClass::NearestOutsidePoint(int k, int& Index) {
    Index = -1;
    const int id = m_ids[std::size_t(k)];
    const std::vector<int>& members = m_clusters[std::size_t(k)];
    std::vector<TCursor>& cursors = m_cursors[std::size_t(k)];
    const int n = int(m_n);
    // A member's nearest candidate is the first in its order that is neither
    // itself nor of this cluster. Within the part of its order built so far it
    // is measured; past that part, every candidate lies farther than the part's
    // last point, which bounds it from below. Members whose bound exceeds the
    // best measured distance cannot win and are never extended.
    const auto scan = [&](TCursor& c, int i, bool extend) {
        // The candidate found before stays while it stays outside the cluster.
        if (c.Candidate >= 0 && m_clusterId[std::size_t(c.Candidate)] != id) return c.Candidate;
        const std::vector<std::int32_t>& row = m_order[std::size_t(i)];
        for (;; ++c.Position, c.Distance = -1.0, c.Candidate = -1) {
            if (c.Position >= n) return -1;
            if (std::size_t(c.Position) >= row.size()) {
                if (!extend) return -2;
                ExtendOrder(i, c.Position);
            }
            const int b = row[std::size_t(c.Position)];
            if (b != i && m_clusterId[std::size_t(b)] != id) return c.Candidate = b;
        }
    };
    double best = -1.0;
    m_bounds.assign(members.size(), -1.0);
    for (std::size_t m = 0; m < members.size(); ++m) {
        const int i = members[m];
        TCursor& c = cursors[m];
        const int b = scan(c, i, false);
        if (b == -1) continue;
        if (b == -2) {
            m_bounds[m] = m_orderReach[std::size_t(i)];
            continue;
        }
        if (c.Distance < 0) c.Distance = Distance(i, b);
        if (best < 0 || c.Distance < best) best = c.Distance;
    }
    for (std::size_t m = 0; m < members.size(); ++m) {
        if (m_bounds[m] < 0 || (best >= 0 && m_bounds[m] > best)) continue;
        const int i = members[m];
        TCursor& c = cursors[m];
        const int b = scan(c, i, true);
        m_bounds[m] = -1.0;
        if (b < 0) {
            m_bounds[m] = -2.0;  // no candidate at all
            continue;
        }
        if (c.Distance < 0) c.Distance = Distance(i, b);
        if (best < 0 || c.Distance < best) best = c.Distance;
    }
    if (best < 0) return -1.0;
    // The first member in member order at the smallest distance gives the point.
    for (std::size_t m = 0; m < members.size(); ++m) {
        if (m_bounds[m] != -1.0) continue;  // bounded above the best, or no candidate
        const TCursor& c = cursors[m];
        if (c.Position >= n || c.Distance != best) continue;
        Index = c.Candidate;
        return best;
    }
    return -1.0;
}

void TClusterClass::AddCluster(const TClusterTriple& Triple) {
    const int id = m_nextId++;
    m_ids.push_back(id);
    m_clusters.push_back({Triple.Centre, Triple.First, Triple.Second});
    m_cursors.push_back({TCursor{}, TCursor{}, TCursor{}});
    const int k = int(m_clusters.size()) - 1;
    Assign(Triple.Centre, k);
    Assign(Triple.First, k);
    Assign(Triple.Second, k);
    m_remaining -= 3;
}

void TClusterClass::AppendMembers(int Target, int Source) {
    const std::vector<int> source = m_clusters[std::size_t(Source)];
    const std::vector<TCursor> cursors = m_cursors[std::size_t(Source)];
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
    m_sum.assign(m_n, -1.0);
    // Every point enters the heap with the bound 0 and is measured only when it
    // comes to the top, so the orders of points far from any triple stay short.
    // Ascending points with equal keys already form a heap.
    m_heap.clear();
    if (m_n >= 3)
        for (int i = 0; i < int(m_n); ++i) m_heap.emplace_back(0.0, i);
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
            m_cursors[std::size_t(K)].push_back(TCursor{});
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
            m_cursors[std::size_t(K)].push_back(TCursor{});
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
