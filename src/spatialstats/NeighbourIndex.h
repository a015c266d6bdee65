#pragma once
// Exact nearest-neighbour search over a fixed set of points. The points are
// bucketed in a uniform grid of about two points per cell and the search
// widens ring by ring until no unvisited cell can hold a closer point. The
// answer is the one a linear scan gives: the smallest squared distance
// dx*dx + dy*dy, ties going to the lowest index.
#include <algorithm>
#include <cmath>
#include <vector>

#include "model/DynamicArrayUnit.h"

struct TNeighbourHit {
    int Index = -1;         // -1: no other point
    double Distance = -1.0;
};

class TNeighbourIndex {
public:
    TNeighbourIndex() = default;
    explicit TNeighbourIndex(const std::vector<TDoublePoint>& points) { Build(points); }
    void Build(const std::vector<TDoublePoint>& points);

    int Count() const { return int(m_items.size()); }
    // The nearest point other than point `self` (index into the built points).
    TNeighbourHit NearestOther(int self) const;
    // The nearest point to (x, y) whose index is not `exclude` (-1 excludes none).
    // `skip`, when given, is asked for every candidate index and removes it when true.
    TNeighbourHit Nearest(double x, double y, int exclude = -1) const;
    template <typename Skip>
    TNeighbourHit NearestIf(double x, double y, Skip skip) const;

private:
    struct Item {
        double X, Y;
        int Index;
    };
    int CellX(double x) const;
    int CellY(double y) const;

    std::vector<Item> m_items;   // in cell order
    std::vector<int> m_start;    // m_start[c] .. m_start[c + 1]: items of cell c
    std::vector<TDoublePoint> m_points;
    double m_x0 = 0, m_y0 = 0, m_cell = 1;
    int m_nx = 1, m_ny = 1;
};

template <typename Skip>
TNeighbourHit TNeighbourIndex::NearestIf(double x, double y, Skip skip) const {
    TNeighbourHit hit;
    if (m_items.empty()) return hit;
    const int cx = CellX(x), cy = CellY(y);
    double best = 0;
    int bestIndex = -1;
    for (int r = 0;; ++r) {
        const int x0 = cx - r, x1 = cx + r, y0 = cy - r, y1 = cy + r;
        auto visit = [&](int gx, int gy) {
            const int c = gy * m_nx + gx;
            for (int k = m_start[c], e = m_start[c + 1]; k < e; ++k) {
                const Item& it = m_items[k];
                const double dx = it.X - x, dy = it.Y - y;
                const double d2 = dx * dx + dy * dy;
                if (bestIndex >= 0 && (d2 > best || (d2 == best && it.Index > bestIndex))) continue;
                if (skip(it.Index)) continue;
                best = d2;
                bestIndex = it.Index;
            }
        };
        const int gx0 = std::max(x0, 0), gx1 = std::min(x1, m_nx - 1);
        for (int gy = std::max(y0, 0); gy <= std::min(y1, m_ny - 1); ++gy) {
            if (gy == y0 || gy == y1) {
                for (int gx = gx0; gx <= gx1; ++gx) visit(gx, gy);
            } else {
                if (x0 >= 0) visit(x0, gy);
                if (x1 < m_nx && x1 != x0) visit(x1, gy);
            }
        }
        if (x0 <= 0 && y0 <= 0 && x1 >= m_nx - 1 && y1 >= m_ny - 1) break;
        if (bestIndex >= 0) {
            // Distance from (x, y) to the outside of the searched block of cells.
            const double left = x - (m_x0 + double(x0) * m_cell);
            const double right = (m_x0 + double(x1 + 1) * m_cell) - x;
            const double bottom = y - (m_y0 + double(y0) * m_cell);
            const double top = (m_y0 + double(y1 + 1) * m_cell) - y;
            double bound = std::min(std::min(x0 <= 0 ? 1e308 : left, x1 >= m_nx - 1 ? 1e308 : right),
                                    std::min(y0 <= 0 ? 1e308 : bottom, y1 >= m_ny - 1 ? 1e308 : top));
            // A margin for rounding: a point just outside the block is visited rather than missed.
            bound -= 1e-9 * (std::abs(bound) + m_cell);
            if (bound > 0 && best < bound * bound) break;
        }
    }
    if (bestIndex >= 0) {
        hit.Index = bestIndex;
        hit.Distance = std::sqrt(best);
    }
    return hit;
}

// The nearest other point of every point (a linear-scan-exact answer).
std::vector<TNeighbourHit> NearestNeighbours(const std::vector<TDoublePoint>& points);
