/*
 * Builds the Voronoi cells of a point set by cutting a frame rectangle, for each point, along the
 * bisectors towards its Delaunay neighbours. NeighbourLists supplies those neighbours, and
 * ClipCell makes each cut while keeping one link per edge that names the point across it. Cells
 * returns the bare cells, while Tessellate turns them into layer polygons and the links into ring
 * neighbours. The later filters and the outline read an edge without a neighbour as an outer edge,
 * so the links must be set before them and cleared whenever a single tile is removed.
 */
#include "spatialstats/Dirichlet.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/ShapeConstructor.h"
#include "spatialstats/Delaunay.h"

namespace {

// Cuts the convex cell down to the half-plane of points at least as near to p
// as to q; the new edge along the bisector is linked to neighbour. Vertices
// that fall together are merged, the later link winning (the edge that leaves
// the merged vertex is the later one).
bool ClipCell(TVoronoiCell& cell, const TDoublePoint& p, const TDoublePoint& q, int neighbour, double mergeTolerance,
              TVoronoiCell& scratch, TPolygonItems* cut) {
    const double ddx = q.X - p.X, ddy = q.Y - p.Y;
    const double mx = (p.X + q.X) / 2, my = (p.Y + q.Y) / 2;
    const std::size_t m = cell.Vertices.size();
    if (m == 0) return false;
    // Positive on q's side of the bisector, zero on it. With p (0,0) and q (4,0) the midpoint is
    // (2,0), so a vertex at X = 3 gives (3 - 2) * 4 = 4 and lies outside.
    auto side = [&](const TDoublePoint& v) { return (v.X - mx) * ddx + (v.Y - my) * ddy; };
    bool anyOut = false;
    for (const TDoublePoint& v : cell.Vertices)
        if (side(v) > 0) {
            anyOut = true;
            break;
        }
    // The bisector misses the cell or only touches it: cell and cut stay as they were, and false
    // tells the caller that nothing was cut.
    if (!anyOut) return false;
    scratch.Vertices.clear();
    scratch.Links.clear();
    // Links[k] belongs to the edge that leaves vertex k. When a vertex falls on the previous one,
    // the edge between them has no length, so its link is overwritten by that of the next edge.
    auto put = [&](const TDoublePoint& v, int link) {
        if (!scratch.Vertices.empty()) {
            const TDoublePoint& last = scratch.Vertices.back();
            if (std::abs(last.X - v.X) <= mergeTolerance && std::abs(last.Y - v.Y) <= mergeTolerance) {
                scratch.Links.back() = link;
                return;
            }
        }
        scratch.Vertices.push_back(v);
        scratch.Links.push_back(link);
    };
    int edgeA = -1, edgeB = -1;
    TDoublePoint p0{}, p1{};
    // Carries the end vertex's value over to the next edge, where the same vertex is the start, so
    // both edges agree on which side it lies.
    double sPrev = side(cell.Vertices[0]);
    for (std::size_t k = 0; k < m; ++k) {
        const TDoublePoint& a = cell.Vertices[k];
        const TDoublePoint& b = cell.Vertices[(k + 1) % m];
        const double sa = sPrev;
        const double sb = side(b);
        sPrev = sb;
        // A vertex exactly on the bisector counts as inside and is kept.
        const bool aIn = sa <= 0, bIn = sb <= 0;
        if (aIn) put(a, cell.Links[k]);
        if (aIn != bIn) {
            // One value is above zero and the other is not, so the divisor cannot be zero. With
            // the points above, an edge from X = 0 to X = 6 has sa = -8 and sb = 16, so t = 1/3
            // and the cut falls at X = 2.
            const double t = sa / (sa - sb);
            const TDoublePoint x{a.X + t * (b.X - a.X), a.Y + t * (b.Y - a.Y)};
            if (aIn) {
                // The boundary leaves the half-plane here, so the edge starting at x runs along
                // the bisector and takes the new neighbour.
                put(x, neighbour);
                edgeA = int(k);
                p0 = x;
            } else {
                // The boundary comes back in here, and what follows is the remainder of old edge
                // k, which keeps its link.
                put(x, cell.Links[k]);
                edgeB = int(k);
                p1 = x;
            }
        }
    }
    // put compares only with the previous vertex, so the closing pair is checked here. The last
    // vertex goes together with its link, as its edge to the first one has no length.
    if (scratch.Vertices.size() > 1) {
        const TDoublePoint& first = scratch.Vertices.front();
        const TDoublePoint& last = scratch.Vertices.back();
        if (std::abs(last.X - first.X) <= mergeTolerance && std::abs(last.Y - first.Y) <= mergeTolerance) {
            scratch.Vertices.pop_back();
            scratch.Links.pop_back();
        }
    }
    if (cut) {
        // EdgeA and EdgeB index the edges of the cell as it was before this cut; Point0 is where
        // the boundary went out and Point1 where it came back.
        cut->EdgeA = edgeA;
        cut->EdgeB = edgeB;
        cut->Point0 = p0;
        cut->Point1 = p1;
    }
    // Swapping instead of copying lets the old vectors serve as the scratch buffers of the next
    // cut.
    std::swap(cell.Vertices, scratch.Vertices);
    std::swap(cell.Links, scratch.Links);
    return true;
}

// Neighbour lists (compressed rows) of the Delaunay triangulation; for points
// spanning no area, each point's neighbours along the line.
void NeighbourLists(const TDoublePoint* points, int count, std::vector<int>& start, std::vector<int>& items) {
    // The neighbours of point i end up in items from start[i] up to, but not including, start[i +
    // 1]; the extra entry closes the last range.
    start.assign(std::size_t(count + 1), 0);
    items.clear();
    TTriangulation t;
    DelaunayTriangulate(points, count, t);
    std::vector<std::pair<int, int>> pairs;
    if (!t.Triangles.empty()) {
        pairs.reserve(t.Halfedges.size());
        for (std::size_t e = 0; e < t.Triangles.size(); ++e) {
            const int opposite = t.Halfedges[e];
            // An inner edge occurs once in each of its two triangles, so only the lower half-edge
            // index is taken; hull edges have -1 and pass. Without this, neighbours would be
            // listed twice.
            if (opposite >= 0 && opposite < int(e)) continue;
            const int a = t.Triangles[e];
            // The next corner within the same triangle, wrapping at the third: for e = 5 this is 5
            // - 2 + 0 = 3.
            const int b = t.Triangles[e - e % 3 + (e + 1) % 3];
            pairs.emplace_back(a, b);
        }
    } else if (count > 1) {
        std::vector<int> order(static_cast<std::size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        // Ordering by X, then Y, follows the line in one direction, vertical lines included, so
        // points next to each other in the order are the neighbours.
        std::sort(order.begin(), order.end(), [points](int a, int b) {
            if (points[a].X != points[b].X) return points[a].X < points[b].X;
            return points[a].Y < points[b].Y;
        });
        for (int k = 0; k + 1 < count; ++k) pairs.emplace_back(order[std::size_t(k)], order[std::size_t(k + 1)]);
    }
    // Counts go one slot up so that the running sum gives the starts. Pairs (0,1) and (1,2) count
    // 0, 1, 2, 1 and sum to 0, 1, 3, 4.
    for (const auto& pr : pairs) {
        ++start[std::size_t(pr.first + 1)];
        ++start[std::size_t(pr.second + 1)];
    }
    for (int i = 0; i < count; ++i) start[std::size_t(i + 1)] += start[std::size_t(i)];
    items.resize(std::size_t(start[std::size_t(count)]));
    // Write positions are a copy, because start itself must survive as the result.
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (const auto& pr : pairs) {
        items[std::size_t(fill[std::size_t(pr.first)]++)] = pr.second;
        items[std::size_t(fill[std::size_t(pr.second)]++)] = pr.first;
    }
}

// The uncut cell, starting at the minimum corner. Link -1 marks a frame edge, which has no point
// behind it and stays so through all cuts.
void FrameCell(const TDoubleRect& f, TVoronoiCell& cell) {
    cell.Vertices = {{f.XMin, f.YMin}, {f.XMax, f.YMin}, {f.XMax, f.YMax}, {f.XMin, f.YMax}};
    cell.Links = {-1, -1, -1, -1};
}

TDoubleRect PointExtent(const TDoublePointArray& points) {
    TDoubleRect r = EmptyExtent();
    for (int i = 0; i < points.GetCount(); ++i) {
        const TDoublePoint p = points.GetItem(i);
        ExtendRect(r, p.X, p.Y);
    }
    return r;
}

} // namespace

// Widens the extent on each side by FramePercent of that axis: a width of 200 at 10 percent gains
// 20 on the left and 20 on the right.
TDoubleRect TDirichlet::FrameOf(const TDoubleRect& e) const {
    const double w = std::abs(e.XMax - e.XMin), h = std::abs(e.YMax - e.YMin);
    double dx = w * FramePercent / 100.0, dy = h * FramePercent / 100.0;
    // An axis without extent borrows its margin from the other one, at 1 percent or more, and a
    // single point gets 1 unit all round. Otherwise the frame would have no area to cut cells
    // from.
    const double share = std::max(FramePercent, 1) / 100.0;
    if (w == 0 && h == 0) {
        dx = dy = 1.0;
    } else if (w == 0) {
        dx = h * share;
    } else if (h == 0) {
        dy = w * share;
    }
    return TDoubleRect{e.XMin - dx, e.YMin - dy, e.XMax + dx, e.YMax + dy};
}

// Gives cells[i] for points[i]. The points must already be distinct, as the triangulation
// requires; duplicates are not dropped here.
void TDirichlet::Cells(const TDoublePoint* points, int count, const TDoubleRect& frame, std::vector<TVoronoiCell>& cells) {
    cells.assign(std::size_t(std::max(count, 0)), {});
    if (count <= 0) return;
    std::vector<int> start, items;
    NeighbourLists(points, count, start, items);
    // Coordinate magnitudes count as well as the frame's size, because rounding in doubles grows
    // with them. A largest value of 500000 gives a merge tolerance of 5e-8.
    const double size = std::max({std::abs(frame.XMax - frame.XMin), std::abs(frame.YMax - frame.YMin),
                                  std::abs(frame.XMin), std::abs(frame.XMax), std::abs(frame.YMin),
                                  std::abs(frame.YMax)});
    const double merge = size * 1e-13;
    TVoronoiCell scratch;
    for (int i = 0; i < count; ++i) {
        TVoronoiCell& cell = cells[std::size_t(i)];
        FrameCell(frame, cell);
        for (int k = start[std::size_t(i)]; k < start[std::size_t(i + 1)]; ++k) {
            const int j = items[std::size_t(k)];
            ClipCell(cell, points[i], points[j], j, merge, scratch, nullptr);
        }
    }
}

// Finds the neighbours through the tile's own links, so it relies on links running both ways. The
// edges it resets then read as outer edges; the tile's own links are left alone.
void ClearLinksTo(TKVRPolygonShape* tile) {
    if (!tile || tile->PartCount() == 0) return;
    TKVRShapePointArray* ring = tile->Part(0);
    for (int k = 0; k < ring->GetCount(); ++k) {
        auto* other = static_cast<TKVRPolygonShape*>(ring->GetNeighbor(k).Shape);
        if (!other || other == tile || other->PartCount() == 0) continue;
        TKVRShapePointArray* otherRing = other->Part(0);
        for (int m = 0; m < otherRing->GetCount(); ++m)
            if (otherRing->GetNeighbor(m).Shape == tile) otherRing->SetNeighbor(m, TShapeNeighbor{});
    }
}

void TDirichlet::RemoveTile(TKVRShapeList* Layer, int row) {
    // Links are cleared first, while the tile can still be reached through its row.
    ClearLinksTo(dynamic_cast<TKVRPolygonShape*>(Layer->ShapeAt(row)));
    Layer->DeleteShape(row);
}

bool TDirichlet::Tessellate(const TDoublePointArray* Points, TKVRShapeList* Layer) {
    m_cuts.clear();
    if (!Points || !Layer || Layer->ShapeType != stPolygon) return false;
    // No points is a success that leaves the layer untouched, unlike a missing or unsuitable
    // layer.
    if (Points->GetCount() == 0) return true;
    m_frame = FrameOf(PointExtent(*Points));
    Layer->SetExtent(m_frame);
    const std::vector<int> kept = DistinctPointIndexes(Points->Data(), Points->GetCount());
    std::vector<TDoublePoint> generators;
    generators.reserve(kept.size());
    // From here on indexes mean positions among the distinct points, not in the input.
    for (int i : kept) generators.push_back(Points->GetItem(i));
    const int n = int(generators.size());

    std::vector<int> start, items;
    NeighbourLists(generators.data(), n, start, items);
    const double size = std::max({std::abs(m_frame.XMax - m_frame.XMin), std::abs(m_frame.YMax - m_frame.YMin),
                                  std::abs(m_frame.XMin), std::abs(m_frame.XMax), std::abs(m_frame.YMin),
                                  std::abs(m_frame.YMax)});
    const double merge = size * 1e-13;

    // Tiles first (rows in point order), then their links, which name tiles.
    std::vector<TKVRPolygonShape*> tiles(static_cast<std::size_t>(n), nullptr);
    std::vector<std::vector<int>> links(static_cast<std::size_t>(n));
    TVoronoiCell cell, scratch;
    int lastPercent = -1;
    for (int i = 0; i < n; ++i) {
        FrameCell(m_frame, cell);
        // Cuts are recorded only for the last point's cell. Their Tile is filled in further down,
        // once that tile exists.
        const bool last = i == n - 1;
        for (int k = start[std::size_t(i)]; k < start[std::size_t(i + 1)]; ++k) {
            const int j = items[std::size_t(k)];
            TPolygonItems cut;
            if (ClipCell(cell, generators[std::size_t(i)], generators[std::size_t(j)], j, merge, scratch, &cut) && last)
                m_cuts.push_back(cut);
        }
        std::vector<TDoublePoint> ring(cell.Vertices);
        // Repeating the first vertex closes the ring, so the ring has one vertex more than the
        // cell has links.
        ring.push_back(cell.Vertices.front());
        auto* tile = new TKVRPolygonShape(Layer);
        tile->AddPart(RingPart(ring.data(), ring.size()));
        // The centroid is set to the generating point, which need not be the polygon's centre of
        // area.
        tile->Part(0)->SetCentroid(generators[std::size_t(i)].X, generators[std::size_t(i)].Y);
        tiles[std::size_t(i)] = tile;
        links[std::size_t(i)] = cell.Links;
        if (OnProgress) {
            // The product is formed in 64 bits so that it cannot overflow for many points. With
            // 200 points, i = 0 and i = 1 both give 0 and are reported once.
            const int percent = int(std::int64_t(i) * 100 / std::max(n, 1));
            if (percent != lastPercent) OnProgress(lastPercent = percent);
        }
    }
    for (int i = 0; i < n; ++i) {
        TKVRShapePointArray* ring = tiles[std::size_t(i)]->Part(0);
        const std::vector<int>& l = links[std::size_t(i)];
        // The closing vertex starts no edge and gets no link, which is why the edge loops below
        // stop one vertex short of the ring's end.
        for (std::size_t k = 0; k < l.size(); ++k)
            if (l[k] >= 0) ring->SetNeighbor(int(k), TShapeNeighbor{tiles[std::size_t(l[k])], 0, -1, -1.0});
    }
    for (TPolygonItems& cut : m_cuts) cut.Tile = tiles.back();

    // Areas must be stored before the DataPercent step, which may sort the layer by its AREA
    // column.
    const TMeasureColumns measures(Layer);
    for (TKVRPolygonShape* tile : tiles) measures.Store(tile);

    // Taken before edge tiles go, so the percentage refers to the full number. With 200 tiles, 50
    // of them removed at the edge, 50 percent keeps 100 of the remaining 150.
    const int c = Layer->ShapeCount();
    if (NoEdgeTiles) {
        // All edge rows are found before the first is removed. Removing a tile clears its
        // neighbours' links, so a single combined loop would take inner tiles for edge tiles and
        // eat its way inwards.
        std::vector<int> edgeRows;
        for (int row = c - 1; row >= 0; --row) {
            auto* tile = dynamic_cast<TKVRPolygonShape*>(Layer->ShapeAt(row));
            if (!tile || tile->PartCount() == 0) continue;
            TKVRShapePointArray* ring = tile->Part(0);
            for (int k = 0; k + 1 < ring->GetCount(); ++k)
                if (!ring->GetNeighbor(k).Shape) {
                    edgeRows.push_back(row);
                    break;
                }
        }
        for (int row : edgeRows) RemoveTile(Layer, row); // descending rows: earlier rows keep their index
    }
    if (DataPercent < 100) {
        // In the default rounding mode halves go to the even number: 50 percent of 5 tiles is 2.5
        // and keeps 2.
        const int keep = int(std::nearbyint(double(c) * DataPercent / 100.0));
        if (Layer->ShapeCount() >= keep) {
            if (Layer->Table()->FieldByName(QStringLiteral("AREA"))) {
                Layer->Sort({true}, QStringLiteral("AREA"));
            } else {
                // No "AREA" column to sort by: remove the largest tiles by area.
                std::vector<std::pair<double, int>> byArea;
                for (int row = 0; row < Layer->ShapeCount(); ++row)
                    if (auto* tile = dynamic_cast<TKVRPolygonShape*>(Layer->ShapeAt(row)))
                        byArea.emplace_back(tile->PolygonArea(), row);
                // Pairs compare by area, then by row, so among tiles of equal area the lower row
                // is kept.
                std::stable_sort(byArea.begin(), byArea.end());
                std::vector<int> drop;
                for (std::size_t k = std::size_t(keep); k < byArea.size(); ++k) drop.push_back(byArea[k].second);
                // The rows come out in area order and must be put in descending order before they
                // are deleted.
                std::sort(drop.rbegin(), drop.rend());
                for (int row : drop) RemoveTile(Layer, row);
            }
            // Completes the sorted case by cutting the rows from keep on. After the removal by
            // area it finds nothing to do when every shape was a polygon tile.
            for (int row = Layer->ShapeCount() - 1; row >= keep; --row) RemoveTile(Layer, row);
        }
    }
    // Replaces the tiles by the border of the area they cover. Edges on the frame and edges
    // towards tiles removed above both count, so the border follows the filtered set.
    if (OutlineOnly) {
        TKVRShapePointArrayList segments;
        for (int row = Layer->ShapeCount() - 1; row >= 0; --row) {
            auto* tile = dynamic_cast<TKVRPolygonShape*>(Layer->ShapeAt(row));
            if (tile && tile->PartCount() > 0) {
                TKVRShapePointArray* ring = tile->Part(0);
                for (int k = 0; k + 1 < ring->GetCount(); ++k)
                    if (!ring->GetNeighbor(k).Shape) {
                        const TDoublePoint seg[2] = {ring->GetVertexXY(k), ring->GetVertexXY(k + 1)};
                        segments.AddPointArray(RingPart(seg, 2).release());
                    }
            }
        }
        // Removed after every outline segment was taken: removing a tile clears
        // its neighbours' links, which would make shared edges look like outline.
        for (int row = Layer->ShapeCount() - 1; row >= 0; --row) Layer->DeleteShape(row);
        // The layer is empty at this point and receives only the chained outline; if no tile was
        // left to give a segment, it stays empty.
        if (segments.GetCount() > 0) TKVRShapeConstructor().ChainParts(Layer, segments, &Layer->Styles());
    }
    // The loop over the points ends below 100, as (n - 1) * 100 / n never reaches it, so
    // completion is reported here.
    if (OnProgress) OnProgress(100);
    return true;
}
