/*
 * Buckets points into a uniform grid so that a nearest-neighbour query need look at only the cells
 * around it. Build fixes the origin, cell size and item range of each cell; CellX and CellY then
 * place both the stored points and the query positions, so the two always agree. NearestNeighbours
 * builds one index and queries it once per point.
 */
#include "spatialstats/NeighbourIndex.h"

#include <limits>

void TNeighbourIndex::Build(const std::vector<TDoublePoint>& points) {
    m_points = points;
    m_items.clear();
    m_start.clear();
    const int n = int(points.size());
    if (n == 0) return;
    double xmin = points[0].X, xmax = xmin, ymin = points[0].Y, ymax = ymin;
    for (const TDoublePoint& p : points) {
        xmin = std::min(xmin, p.X);
        xmax = std::max(xmax, p.X);
        ymin = std::min(ymin, p.Y);
        ymax = std::max(ymax, p.Y);
    }
    const double w = xmax - xmin, h = ymax - ymin;
    // About two points per cell over the extent (a line of points gets cells along it).
    const double cells = std::max(1.0, n / 2.0);
    if (w > 0 && h > 0) m_cell = std::sqrt(w * h / cells);
    else if (w > 0 || h > 0) m_cell = std::max(w, h) / cells;
    else m_cell = 1.0;
    // Catches a product w * h that underflowed to zero or overflowed to infinity; CellX and CellY
    // divide by m_cell.
    if (!(m_cell > 0) || !std::isfinite(m_cell)) m_cell = 1.0;
    m_x0 = xmin;
    m_y0 = ymin;
    auto cellsAlong = [&](double span) {
        const double c = std::floor(span / m_cell) + 1;
        return int(std::min(c, 4.0 * cells + 1));
    };
    m_nx = cellsAlong(w);
    m_ny = cellsAlong(h);
    // Cells too many for the count (a long thin extent): coarsen.
    while (double(m_nx) * m_ny > 4.0 * cells + 4) {
        m_cell *= 2;
        m_nx = cellsAlong(w);
        m_ny = cellsAlong(h);
    }
    std::vector<int> cellOf(n);
    // Counting sort: counts are stored one slot late, so the running sum turns them into start
    // offsets. Cell counts 2, 0, 3 give m_start 0, 2, 2, 5.
    m_start.assign(std::size_t(m_nx) * m_ny + 1, 0);
    for (int i = 0; i < n; ++i) {
        cellOf[i] = CellY(points[i].Y) * m_nx + CellX(points[i].X);
        ++m_start[cellOf[i] + 1];
    }
    for (std::size_t c = 1; c < m_start.size(); ++c) m_start[c] += m_start[c - 1];
    m_items.resize(n);
    std::vector<int> fill(m_start.begin(), m_start.end() - 1);
    for (int i = 0; i < n; ++i) m_items[fill[cellOf[i]]++] = Item{points[i].X, points[i].Y, i};
}

int TNeighbourIndex::CellX(double x) const {
    const double c = std::floor((x - m_x0) / m_cell);
    // The negated test also sends NaN to cell 0. Positions outside the grid land in a border cell,
    // which NearestIf treats as open outwards.
    if (!(c > 0)) return 0;
    return c >= m_nx - 1 ? m_nx - 1 : int(c);
}

int TNeighbourIndex::CellY(double y) const {
    const double c = std::floor((y - m_y0) / m_cell);
    if (!(c > 0)) return 0;
    return c >= m_ny - 1 ? m_ny - 1 : int(c);
}

TNeighbourHit TNeighbourIndex::NearestOther(int self) const {
    // Exclusion goes by index, not position, so a coincident point is still found, at distance 0.
    if (self < 0 || self >= int(m_points.size())) return {};
    return NearestIf(m_points[self].X, m_points[self].Y, [self](int i) { return i == self; });
}

TNeighbourHit TNeighbourIndex::Nearest(double x, double y, int exclude) const {
    return NearestIf(x, y, [exclude](int i) { return i == exclude; });
}

std::vector<TNeighbourHit> NearestNeighbours(const std::vector<TDoublePoint>& points) {
    TNeighbourIndex index(points);
    std::vector<TNeighbourHit> hits(points.size());
    for (int i = 0; i < int(points.size()); ++i) hits[i] = index.NearestOther(i);
    return hits;
}
