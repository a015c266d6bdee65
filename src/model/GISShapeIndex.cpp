/*
 * Answers point, polygon and box searches from two uniform grids, made by the first query that
 * needs them. A build sizes the grid from the shapes' overall extent, counts the entries per cell,
 * turns the counts into start offsets and fills a flat array, so a cell's entries form one run.
 * Queries turn coordinates into cells, test the entries found there and ask the layer for the row
 * of a hit. The grids hold plain shape pointers and copied extents, so they must not be used after
 * a listed shape is deleted or moved. The nearest-edge search uses no grid and walks the rows.
 */
#include "model/GISShapeIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/GISShapeList.h"

// Aims at count / perCell cells that are roughly square. For 200 points at 2 per cell in a box 40
// by 10, cells is 100, NX is sqrt(100 * 4) = 20 and NY is 100 / 20 = 5, giving cells of 2 by 2. A
// box with no width or no height is cut along its other side only.
void TKVRShapeIndex::Grid::Setup(const TDoubleRect& box, std::size_t count, double perCell) {
    X0 = box.XMin;
    Y0 = box.YMin;
    const double w = box.XMax - box.XMin;
    const double h = box.YMax - box.YMin;
    const double cells = std::max(1.0, double(count) / perCell);
    if (w > 0.0 && h > 0.0) {
        NX = int(std::clamp(std::sqrt(cells * w / h), 1.0, 4096.0));
        NY = int(std::clamp(cells / NX, 1.0, 4096.0));
    } else if (w > 0.0) {
        NX = int(std::clamp(cells, 1.0, 65536.0));
        NY = 1;
    } else if (h > 0.0) {
        NX = 1;
        NY = int(std::clamp(cells, 1.0, 65536.0));
    } else {
        NX = NY = 1;
    }
    // A flat side gets a cell size of 1, so CellX and CellY never divide by zero.
    CellW = w > 0.0 ? w / NX : 1.0;
    CellH = h > 0.0 ? h / NY : 1.0;
    Start.assign(std::size_t(NX) * std::size_t(NY) + 1, 0);
    Items.clear();
    Built = true;
}

// The value is clamped before it becomes an int, so a coordinate far outside lands in a border
// column instead of overflowing. One exactly on the right edge also falls in the last column.
int TKVRShapeIndex::Grid::CellX(double x) const {
    const double c = std::floor((x - X0) / CellW);
    return int(std::clamp(c, 0.0, double(NX - 1)));
}

int TKVRShapeIndex::Grid::CellY(double y) const {
    const double c = std::floor((y - Y0) / CellH);
    return int(std::clamp(c, 0.0, double(NY - 1)));
}

TKVRShapeIndex::TKVRShapeIndex(TKVRShapeList& layer) : m_layer(layer) {}

void TKVRShapeIndex::BuildPoints() {
    const int n = m_layer.ShapeCount();
    std::vector<const TKVRPointShape*> rowOrder;
    rowOrder.reserve(std::size_t(n));
    TDoubleRect box = EmptyExtent();
    for (int i = 0; i < n; ++i) {
        const auto* point = dynamic_cast<const TKVRPointShape*>(m_layer.ShapeAt(i));
        if (!point) continue;
        rowOrder.push_back(point);
        ExtendRect(box, point->Coords().X, point->Coords().Y);
    }
    // With a zero box Setup makes a single cell, so the grid counts as built even without points.
    if (rowOrder.empty()) box = TDoubleRect{0, 0, 0, 0};
    Grid& g = m_pointGrid;
    g.Setup(box, rowOrder.size(), 2.0);
    const auto cellOf = [&g](const TKVRPointShape* p) {
        return std::size_t(g.CellY(p->Coords().Y)) * std::size_t(g.NX) + std::size_t(g.CellX(p->Coords().X));
    };
    // Counting one slot ahead lets the running sum turn counts into starts. Cells holding 2, 0 and
    // 3 points give 0, 2, 0, 3 here and 0, 2, 2, 5 after the sum, so the last cell runs from 2 to
    // 5.
    for (const TKVRPointShape* p : rowOrder) ++g.Start[cellOf(p) + 1];
    for (std::size_t c = 1; c < g.Start.size(); ++c) g.Start[c] += g.Start[c - 1];
    std::vector<std::int32_t> fill(g.Start.begin(), g.Start.end() - 1);
    m_points.assign(rowOrder.size(), nullptr);
    // The copy in fill advances while Start stays intact for the queries. Going through rowOrder
    // again keeps the points of a cell in row order.
    for (const TKVRPointShape* p : rowOrder) m_points[std::size_t(fill[cellOf(p)]++)] = p;
}

// Searches square rings of cells outwards from the query's cell until no remaining cell can hold a
// point as near as the best. Without a result it gives -1 and sets index to -1.
double TKVRShapeIndex::NearestPoint(double x, double y, int& index) {
    index = -1;
    if (!m_pointGrid.Built) BuildPoints();
    if (m_points.empty()) return -1.0;
    const Grid& g = m_pointGrid;
    const int cx = g.CellX(x);
    const int cy = g.CellY(y);
    double best = std::numeric_limits<double>::infinity();
    const TKVRPointShape* bestShape = nullptr;
    int bestRow = -1;
    const auto visit = [&](int gx, int gy) {
        const std::size_t c = std::size_t(gy) * std::size_t(g.NX) + std::size_t(gx);
        if (g.Start[c] == g.Start[c + 1]) return;
        // A cell lying wholly farther than the best so far holds no nearer point
        // (a query outside the grid walks many such cells before it ends).
        if (bestShape) {
            const double cx0 = g.X0 + gx * g.CellW, cy0 = g.Y0 + gy * g.CellH;
            const double dx = std::max({cx0 - x, x - (cx0 + g.CellW), 0.0});
            const double dy = std::max({cy0 - y, y - (cy0 + g.CellH), 0.0});
            // A little slack: a point may sit a rounding error outside its cell.
            const double limit = best + 1e-7 * (g.CellW + g.CellH);
            // The tests are strict, so a cell exactly as far as the best is still searched: it may
            // hold a tie on an earlier row.
            if (dx > limit || dy > limit || std::hypot(dx, dy) > limit) return;
        }
        for (std::int32_t s = g.Start[c]; s < g.Start[c + 1]; ++s) {
            const TKVRPointShape* p = m_points[std::size_t(s)];
            const double d = std::hypot(x - p->Coords().X, y - p->Coords().Y);
            if (d < best) {
                best = d;
                bestShape = p;
                // A row of -1 means not looked up yet. The lookup is put off until a tie or the
                // end needs it.
                bestRow = -1;
            } else if (d == best && bestShape) {
                // Equal distances: the earlier row wins, as in the row-by-row search.
                if (bestRow < 0) bestRow = m_layer.IndexOfShape(bestShape);
                const int row = m_layer.IndexOfShape(p);
                if (row >= 0 && row < bestRow) {
                    bestShape = p;
                    bestRow = row;
                }
            }
        }
    };
    const int maxRing = std::max(g.NX, g.NY);
    for (int r = 0; r <= maxRing; ++r) {
        const int x0 = cx - r, x1 = cx + r, y0 = cy - r, y1 = cy + r;
        // This loop takes the ring's top and bottom rows with the corners, the next one the sides
        // without them, so no cell is visited twice. In ring 0 both rows are the same one, hence
        // the y1 != y0 test.
        for (int gx = std::max(x0, 0); gx <= std::min(x1, g.NX - 1); ++gx) {
            if (y0 >= 0) visit(gx, y0);
            if (y1 != y0 && y1 < g.NY) visit(gx, y1);
        }
        for (int gy = std::max(y0 + 1, 0); gy <= std::min(y1 - 1, g.NY - 1); ++gy) {
            if (x0 >= 0) visit(x0, gy);
            if (x1 != x0 && x1 < g.NX) visit(x1, gy);
        }
        // Every cell outside the rings searched so far lies at least this far away.
        const double reach = std::min({x - (g.X0 + x0 * g.CellW), g.X0 + (x1 + 1) * g.CellW - x,
                                       y - (g.Y0 + y0 * g.CellH), g.Y0 + (y1 + 1) * g.CellH - y});
        // For a query outside the grid reach starts negative: with X0 0, CellW 1 and x -10 its
        // first term is r - 10, so the search cannot stop here before ring 11. At equality it goes
        // on, since a tie may still lie outside.
        if (bestShape && reach > best) break;
        if (x0 <= 0 && y0 <= 0 && x1 >= g.NX - 1 && y1 >= g.NY - 1) break;
    }
    if (!bestShape) return -1.0;
    index = bestRow >= 0 ? bestRow : m_layer.IndexOfShape(bestShape);
    return best;
}

// A distance is never negative, so -1 can stand for nothing found. Only a smaller distance
// replaces the best, which leaves ties with the earlier row; a part of one vertex has no segment
// and is passed over.
double TKVRShapeIndex::NearestEdge(double x, double y, int& index) {
    index = -1;
    double best = -1.0;
    for (int i = 0, n = m_layer.ShapeCount(); i < n; ++i) {
        const auto* shape = dynamic_cast<const TKVRManyPointsShape*>(m_layer.ShapeAt(i));
        if (!shape) continue;
        for (int p = 0; p < shape->Parts().GetCount(); ++p) {
            const TKVRShapePointArray* part = shape->Parts().PartAt(p);
            const TShapeVertex* v = part->Vertices();
            for (int k = 0; k + 1 < part->GetCount(); ++k) {
                const double d = PointSegmentDistanceXY(x, y, v[k].X, v[k].Y, v[k + 1].X, v[k + 1].Y);
                if (best < 0.0 || d < best) {
                    best = d;
                    index = i;
                }
            }
        }
    }
    return best;
}

void TKVRShapeIndex::BuildPolygons() {
    const int n = m_layer.ShapeCount();
    m_polygonShapes.clear();
    m_polygonBoxes.clear();
    m_widePolygons.clear();
    TDoubleRect box = EmptyExtent();
    const bool polygons = m_layer.ShapeType == stPolygon;
    for (int i = 0; i < n; ++i) {
        TKVRShapeObject* shape = m_layer.ShapeAt(i);
        // A polygon layer lists polygons only, which FindPolygonAt relies on when it casts the
        // entries back without a check.
        auto* polygon = polygons ? dynamic_cast<TKVRPolygonShape*>(shape) : dynamic_cast<TKVRManyPointsShape*>(shape);
        if (!polygon || !polygon->HasGeometry) continue;
        const TDoubleRect e = polygon->ShapeExtent();
        if (IsEmptyExtent(e)) continue;
        m_polygonShapes.push_back(polygon);
        m_polygonBoxes.push_back(e);
        box = UnionExtent(box, e);
    }
    Grid& g = m_polygonGrid;
    if (m_polygonShapes.empty()) box = TDoubleRect{0, 0, 0, 0};
    g.Setup(box, m_polygonShapes.size(), 1.0);
    constexpr int wideCells = 64;
    // Two passes: count, then fill, each polygon into every cell its box meets.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::int32_t> fill;
        if (pass == 1) {
            for (std::size_t c = 1; c < g.Start.size(); ++c) g.Start[c] += g.Start[c - 1];
            g.Items.resize(std::size_t(g.Start.back()));
            fill.assign(g.Start.begin(), g.Start.end() - 1);
        }
        for (std::size_t k = 0; k < m_polygonBoxes.size(); ++k) {
            const TDoubleRect& e = m_polygonBoxes[k];
            const int gx0 = g.CellX(e.XMin), gx1 = g.CellX(e.XMax);
            const int gy0 = g.CellY(e.YMin), gy1 = g.CellY(e.YMax);
            // A box over 8 by 8 cells, 64 in all, still goes into the grid; one over 9 by 8, 72 in
            // all, goes to the wide list. This limits how many copies of one entry the grid holds.
            if ((gx1 - gx0 + 1) * (gy1 - gy0 + 1) > wideCells) {
                // Both passes meet the wide shapes, so they are listed in the first only, or each
                // would appear twice.
                if (pass == 0) m_widePolygons.push_back(std::int32_t(k));
                continue;
            }
            for (int gy = gy0; gy <= gy1; ++gy)
                for (int gx = gx0; gx <= gx1; ++gx) {
                    const std::size_t c = std::size_t(gy) * std::size_t(g.NX) + std::size_t(gx);
                    if (pass == 0) ++g.Start[c + 1];
                    else g.Items[std::size_t(fill[c]++)] = std::int32_t(k);
                }
        }
    }
}

// Gives the lowest row from first to last whose polygon contains the point, or -1. It must be
// called for a polygon layer and with first not negative.
int TKVRShapeIndex::FindPolygonAt(int first, int last, double x, double y) {
    if (!m_polygonGrid.Built) BuildPolygons();
    if (m_polygonShapes.empty()) return -1;
    const Grid& g = m_polygonGrid;
    // Needed before the cell lookup, which would otherwise move an outside point into a border
    // cell.
    if (x < g.X0 || y < g.Y0 || x > g.X0 + g.NX * g.CellW || y > g.Y0 + g.NY * g.CellH) return -1;
    int bestRow = -1;
    const auto test = [&](std::int32_t k) {
        const TDoubleRect& e = m_polygonBoxes[std::size_t(k)];
        if (x < e.XMin || x > e.XMax || y < e.YMin || y > e.YMax) return;
        auto* polygon = static_cast<TKVRPolygonShape*>(m_polygonShapes[std::size_t(k)]);
        const int row = m_layer.IndexOfShape(polygon);
        // The cheap row tests come before ContainsPoint. A shape that has no row gives -1 and
        // fails row < first; a row after the best one cannot improve the answer.
        if (row < first || row > last || (bestRow >= 0 && row >= bestRow)) return;
        if (polygon->ContainsPoint(x, y)) bestRow = row;
    };
    const std::size_t c = std::size_t(g.CellY(y)) * std::size_t(g.NX) + std::size_t(g.CellX(x));
    for (std::int32_t s = g.Start[c]; s < g.Start[c + 1]; ++s) test(g.Items[std::size_t(s)]);
    for (std::int32_t k : m_widePolygons) test(k);
    return bestRow;
}

bool TKVRShapeIndex::ShapesInBox(const TDoubleRect& box, std::vector<int>& rows) {
    rows.clear();
    const auto meets = [&box](const TDoubleRect& e) {
        return e.XMax >= box.XMin && e.XMin <= box.XMax && e.YMax >= box.YMin && e.YMin <= box.YMax;
    };
    // An inverted box meets nothing. That is a full answer, so the result is true with no rows.
    if (box.XMin > box.XMax || box.YMin > box.YMax) return true;
    if (m_layer.ShapeType == stPoint) {
        if (!m_pointGrid.Built) BuildPoints();
        if (m_points.empty()) return true;
        const Grid& g = m_pointGrid;
        const int gx0 = g.CellX(box.XMin), gx1 = g.CellX(box.XMax), gy0 = g.CellY(box.YMin), gy1 = g.CellY(box.YMax);
        for (int gy = gy0; gy <= gy1; ++gy) {
            // A row of cells holds its points in one run.
            const std::size_t c0 = std::size_t(gy) * std::size_t(g.NX);
            for (std::int32_t s = g.Start[c0 + std::size_t(gx0)]; s < g.Start[c0 + std::size_t(gx1) + 1]; ++s) {
                const TKVRPointShape* p = m_points[std::size_t(s)];
                if (!p->HasGeometry) continue;
                const TPointCoords& c = p->Coords();
                // Cells at the edge of the query reach beyond the box, so each point is checked by
                // itself.
                if (c.X < box.XMin || c.X > box.XMax || c.Y < box.YMin || c.Y > box.YMax) continue;
                const int row = m_layer.IndexOfShape(p);
                if (row >= 0) rows.push_back(row);
            }
        }
        std::sort(rows.begin(), rows.end());
        return true;
    }
    if (m_layer.ShapeType != stPolygon && m_layer.ShapeType != stLine) return false;
    if (!m_polygonGrid.Built) BuildPolygons();
    if (m_polygonShapes.empty()) return true;
    const Grid& g = m_polygonGrid;
    // An entry is listed in every cell its box meets: it is taken in the first
    // cell of the query that holds it only.
    const int gx0 = g.CellX(box.XMin), gx1 = g.CellX(box.XMax), gy0 = g.CellY(box.YMin), gy1 = g.CellY(box.YMax);
    const auto take = [&](std::int32_t k) {
        const int row = m_layer.IndexOfShape(m_polygonShapes[std::size_t(k)]);
        if (row >= 0) rows.push_back(row);
    };
    for (int gy = gy0; gy <= gy1; ++gy)
        for (int gx = gx0; gx <= gx1; ++gx) {
            const std::size_t c = std::size_t(gy) * std::size_t(g.NX) + std::size_t(gx);
            for (std::int32_t s = g.Start[c]; s < g.Start[c + 1]; ++s) {
                const std::int32_t k = g.Items[std::size_t(s)];
                const TDoubleRect& e = m_polygonBoxes[std::size_t(k)];
                if (!meets(e)) continue;
                // For an entry over columns 2 to 5 and a query over columns 4 to 8, max(2, 4) is
                // 4: it is taken in column 4 and skipped in column 5.
                if (std::max(g.CellX(e.XMin), gx0) != gx || std::max(g.CellY(e.YMin), gy0) != gy) continue;
                take(k);
            }
        }
    // Wide shapes are in no cell, so they are checked here one by one and cannot be taken twice.
    for (std::int32_t k : m_widePolygons)
        if (meets(m_polygonBoxes[std::size_t(k)])) take(k);
    std::sort(rows.begin(), rows.end());
    return true;
}
