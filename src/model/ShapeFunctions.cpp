/*
 * Finds nearest points, edges and shapes by comparing every candidate, and uses the results to
 * order points and to snap line ends. The edge searches rest on SegmentDistanceAndPoint, which
 * tries the perpendicular foot first and then the segment's ends. They report through a TEdgeHit
 * whose negative Distance means nothing was found, so callers test that before using the point or
 * the indices. Some searches also write the result into the neighbour record of the shape or
 * vertex asked about.
 */
#include "model/ShapeFunctions.h"

#include "model/GISShapeList.h"

#include <algorithm>
#include <cmath>

namespace {
// Starting value for a minimum, far above ordinary distances, so the first candidate replaces it.
constexpr double None = 1.7e308;

bool ReadPoints(const TKVRCustomPointArray* points, std::vector<TDoublePoint>& out) {
    out.clear();
    // A null array counts as an empty one; an array of another kind raises instead of being read.
    if (!points) return true;
    const bool known = dynamic_cast<const TPointArray*>(points) || dynamic_cast<const TDoublePointArray*>(points) ||
                       dynamic_cast<const TKVRShapePointArray*>(points);
    if (!known) throw EArrayError(QStringLiteral("Array type not supported by NearestArrayDistance method."));
    out.resize(static_cast<std::size_t>(points->Count()));
    for (int i = 0; i < points->Count(); ++i) points->GetDoublePoint(i, out[static_cast<std::size_t>(i)]);
    return true;
}
} // namespace

int TKVRShapeFunctions::NearestPointIndex(const TDoublePoint& p, const TKVRCustomPointArray* points) {
    std::vector<TDoublePoint> pts;
    ReadPoints(points, pts);
    // Index 0 is also the answer for an empty or null array, so the caller must know that there
    // are points. The strict comparison below keeps the lowest index among equal distances.
    int best = 0;
    double bestD = None;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const double d = Distance(p, pts[i]);
        if (d < bestD) {
            bestD = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

double TKVRShapeFunctions::NearestArrayDistance(int i, const TKVRCustomPointArray* points) {
    std::vector<TDoublePoint> pts;
    ReadPoints(points, pts);
    // Returns 0 when there is no other point to measure to. The same 0 results when another point
    // lies exactly on point i, because only the index i is left out, not its position.
    if (i < 0 || i >= static_cast<int>(pts.size()) || pts.size() < 2) return 0;
    double best = None;
    for (std::size_t k = 0; k < pts.size(); ++k)
        if (static_cast<int>(k) != i) best = std::min(best, Distance(pts[static_cast<std::size_t>(i)], pts[k]));
    return best;
}

TDoublePoint TKVRShapeFunctions::PerpendicularFoot(const TDoublePoint& a, const TDoublePoint& b, double x, double y) {
    const TLineEquation e = LineEquation(a.X, a.Y, b.X, b.Y);
    // Vertical and horizontal lines are answered directly: the first has no usable slope, and the
    // second would divide by zero in -1 / Slope.
    if (e.Vertical) return {a.X, y};
    if (e.Slope == 0) return {x, e.Intercept};
    // The perpendicular of slope -1/m through (x, y) meets the line.
    const double m2 = -1.0 / e.Slope;
    const double c2 = y - m2 * x;
    // For the line y = x and the point (0, 2), m2 is -1 and c2 is 2, so fx = (2 - 0) / (1 + 1) = 1
    // and the foot is (1, 1).
    const double fx = (c2 - e.Intercept) / (e.Slope - m2);
    return {fx, e.Slope * fx + e.Intercept};
}

double TKVRShapeFunctions::SegmentDistanceAndPoint(const TDoublePoint& a, const TDoublePoint& b, double x, double y,
                                                   TDoublePoint& nearest) {
    const TDoublePoint p{x, y};
    const TDoublePoint f = PerpendicularFoot(a, b, x, y);
    // The foot lies on the endless line, so being inside the segment's box means it is between a
    // and b. From (7, 4) to the segment (0, 0)-(4, 0) the foot (7, 0) falls outside, and the
    // nearer end (4, 0) gives the distance 5.
    if (PointInSegmentBox(f, MakeSegment(a, b))) {
        nearest = f;
        return Distance(p, f);
    }
    const double da = Distance(p, a), db = Distance(p, b);
    nearest = da <= db ? a : b;
    return std::min(da, db);
}

double TKVRShapeFunctions::SegmentDistance(const TDoublePoint& a, const TDoublePoint& b, double x, double y) {
    TDoublePoint n;
    return SegmentDistanceAndPoint(a, b, x, y, n);
}

bool TKVRShapeFunctions::PointNearSegment(const TDoublePoint& a, const TDoublePoint& b, double x, double y, double d) {
    // The limit is exclusive: a point exactly d away is not near, and d = 0 matches nothing.
    return SegmentDistance(a, b, x, y) < d;
}

void TKVRShapeFunctions::NearestEdge(TKVRShapeList* layer, TEdgeHit& hit, double x, double y) {
    hit = TEdgeHit{};
    if (!layer || layer->ShapeCount() == 0) return;
    const TKVRShapeObject* first = layer->ShapeAt(0);
    // The first shape alone decides whether the layer is searched; later shapes without parts are
    // skipped one by one.
    if (!first || (first->ShapeType() != stLine && first->ShapeType() != stPolygon)) return;
    for (int s = 0; s < layer->ShapeCount(); ++s) {
        auto* shape = dynamic_cast<TKVRManyPointsShape*>(layer->ShapeAt(s));
        if (!shape) continue;
        for (int pi = 0; pi < shape->Parts().GetCount(); ++pi) {
            const TKVRShapePointArray* part = shape->Parts().PartAt(pi);
            if (!part) continue;
            for (int k = 0; k + 1 < part->Count(); ++k) {
                TDoublePoint n;
                const double d = SegmentDistanceAndPoint(part->GetVertexXY(k), part->GetVertexXY(k + 1), x, y, n);
                // The strict comparison keeps the first segment found when several are equally
                // near. k is the index of the segment's first vertex.
                if (hit.Distance < 0 || d < hit.Distance) hit = {s, pi, k, d, n};
            }
        }
    }
}

TDoublePoint TKVRShapeFunctions::NearestEdgeOfVertex(TKVRShapeList* layer, TKVRShapePointArray* part, TEdgeHit& hit,
                                                     int vertex) {
    hit = TEdgeHit{};
    if (!layer || !part || vertex < 0 || vertex >= part->Count()) return {};
    const TDoublePoint v = part->GetVertexXY(vertex);
    const int last = part->Count() - 1;
    TKVRShapeObject* hitShape = nullptr;
    for (int s = 0; s < layer->ShapeCount(); ++s) {
        auto* shape = dynamic_cast<TKVRManyPointsShape*>(layer->ShapeAt(s));
        if (!shape) continue;
        for (int pi = 0; pi < shape->Parts().GetCount(); ++pi) {
            const TKVRShapePointArray* other = shape->Parts().PartAt(pi);
            if (!other) continue;
            // An end vertex would find its own end segment at distance 0, so that one is skipped.
            // Other segments of the same part still count: in a closed ring the first vertex finds
            // the last segment at distance 0.
            for (int k = 0; k + 1 < other->Count(); ++k) {
                // In the vertex's own part, the segment the vertex itself ends.
                if (other == part && ((vertex == 0 && k == 0) || (vertex == last && k + 1 == last))) continue;
                TDoublePoint n;
                const double d = SegmentDistanceAndPoint(other->GetVertexXY(k), other->GetVertexXY(k + 1), v.X, v.Y, n);
                if (hit.Distance < 0 || d < hit.Distance) {
                    hit = {s, pi, k, d, n};
                    hitShape = shape;
                }
            }
        }
    }
    // The neighbour record is written only after a hit; without one the vertex keeps what it had.
    if (hit.Distance >= 0) part->SetNeighbor(vertex, TShapeNeighbor{hitShape, hit.PartIndex, hit.SegmentIndex, hit.Distance});
    return hit.Nearest;
}

double TKVRShapeFunctions::NearestShapeDistance(TKVRShapeObject* shape, TKVRShapeList* layer) {
    if (!shape || !layer) return -1;
    // The old neighbour is cleared before the shape's kind is tested, so a shape that is not a
    // point loses its record as well and gets -1.
    shape->SetNeighbor(TShapeNeighbor{nullptr, -1, -1, 0});
    auto* point = dynamic_cast<TKVRPointShape*>(shape);
    if (!point) return -1;
    const TDoublePoint p = point->PointXY();
    switch (layer->ShapeType) {
    case stPoint: {
        double best = None;
        TKVRShapeObject* nearest = nullptr;
        for (int i = 0; i < layer->ShapeCount(); ++i) {
            auto* other = dynamic_cast<TKVRPointShape*>(layer->ShapeAt(i));
            // The point itself may belong to the layer and would win with distance 0, so it is
            // left out by its address. Another point at the same place still counts.
            if (!other || other == point) continue;
            const double d = Distance(p, other->PointXY());
            if (d < best) {
                best = d;
                nearest = other;
            }
        }
        if (!nearest) return -1;
        shape->SetNeighbor(TShapeNeighbor{nearest, -1, -1, best});
        return best;
    }
    case stMultipoint:
    case stLine:
    case stPolygon: {
        TEdgeHit hit;
        NearestEdge(layer, hit, p.X, p.Y);
        // NearestEdge finds nothing when the layer's first shape is neither a line nor a polygon,
        // or when there are no segments.
        if (hit.ShapeIndex < 0) return -1;
        shape->SetNeighbor(TShapeNeighbor{layer->ShapeAt(hit.ShapeIndex), hit.PartIndex, hit.SegmentIndex, hit.Distance});
        return hit.Distance;
    }
    default:
        return -1;
    }
}

double TKVRShapeFunctions::DistanceToNearestShape(TKVRShapeList* layer, double x, double y) {
    // A temporary point lets the shape search serve plain coordinates; the neighbour recorded on
    // it goes away with it.
    TKVRPointShape probe(nullptr);
    probe.SetXY(x, y);
    return NearestShapeDistance(&probe, layer);
}

void TKVRShapeFunctions::OrderPoints(TDoublePointArray* source, TDoublePointArray* dest, int mode) {
    if (!source || !dest || source->Count() == 0) return;
    // dest is emptied before source is read, so the two must be different arrays.
    dest->SetCount(0);
    const int n = source->Count();
    if (mode == 1) {
        for (int i = 0; i < n; ++i) dest->Add(source->GetItem(i));
        return;
    }
    // Starts at the first point and goes on to the nearest one left: x values 0, 5, 1 come out as
    // 0, 1, 5. Points are deleted from source as they are placed, so source ends up empty; a
    // caller that still needs it must pass a copy.
    if (mode == 2) {
        TDoublePoint last = source->GetItem(0);
        dest->Add(last);
        source->DeleteItem(0);
        while (source->Count() > 0) {
            const int k = NearestPointIndex(last, source);
            last = source->GetItem(k);
            dest->Add(last);
            source->DeleteItem(k);
        }
        return;
    }
    // By angle around the mean centre (the first point counted twice), every
    // point placed, ties kept in index order.
    source->Add(source->GetItem(0));
    TDoublePoint c;
    source->MeanCenter(c);
    // Takes the extra first point off again, so source has its n points back before the angles are
    // read.
    source->DeleteItem(source->Count() - 1);
    std::vector<std::pair<double, int>> keyed;
    keyed.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const TDoublePoint p = source->GetItem(i);
        // atan2 runs from -pi to pi, so with y up the order goes counter-clockwise, beginning just
        // below the direction of negative x.
        keyed.emplace_back(std::atan2(p.Y - c.Y, p.X - c.X), i);
    }
    std::stable_sort(keyed.begin(), keyed.end());
    for (const auto& [angle, i] : keyed) dest->Add(source->GetItem(i));
}

void TKVRShapeFunctions::TileLayer(TKVRShapeList* source, TKVRShapeList* dest) {
    if (!source || !dest) return;
    const TDoubleRect e = source->GetExtent();
    // The size is taken once, before copying. An extent of 0..10 by 0..5 gives shifts of -10, 0,
    // 10 and -5, 0, 5, so the nine copies cover -10..20 by -5..10.
    const double w = e.XMax - e.XMin, h = e.YMax - e.YMin;
    TKVRShapeList temp;
    for (const double dx : {-w, 0.0, w})
        for (const double dy : {-h, 0.0, h}) {
            // Each round starts from fresh copies in temp, so the shifts do not add up and the
            // source shapes stay where they are.
            temp.Clear();
            temp.ShapeType = source->ShapeType;
            for (int i = 0; i < source->ShapeCount(); ++i)
                if (TKVRShapeObject* s = source->ShapeAt(i)) source->CopyShapeTo(s, &temp);
            temp.MoveShapes(dx, dy);
            for (int i = 0; i < temp.ShapeCount(); ++i)
                if (TKVRShapeObject* s = temp.ShapeAt(i)) temp.CopyShapeTo(s, dest);
        }
}

void TKVRShapeFunctions::SnapDanglingEnds(TKVRShapeList* layer, TKVRShapeList* preview, bool, double distance) {
    if (!layer || (layer->ShapeType != stLine && layer->ShapeType != stPolygon)) return;
    for (int s = 0; s < layer->ShapeCount(); ++s) {
        auto* shape = dynamic_cast<TKVRManyPointsShape*>(layer->ShapeAt(s));
        if (!shape) continue;
        for (int pi = 0; pi < shape->Parts().GetCount(); ++pi) {
            TKVRShapePointArray* part = shape->Parts().PartAt(pi);
            if (!part || part->Count() == 0) continue;
            for (const bool atStart : {true, false}) {
                // Worked out anew for each end, because snapping the start inserts a vertex and
                // moves the last index up by one.
                const int vertex = atStart ? 0 : part->Count() - 1;
                TEdgeHit hit;
                const TDoublePoint nearest = NearestEdgeOfVertex(layer, part, hit, vertex);
                const TDoublePoint v = part->GetVertexXY(vertex);
                // Skips ends with no edge to snap to, ends at the limit or beyond, and ends that
                // already touch an edge, such as those of a closed ring.
                if (hit.Distance < 0 || hit.Distance >= distance || SamePoint(nearest, v)) continue;
                // With a preview layer the link is only added there as a line, and the part gets
                // no new vertex.
                if (preview) {
                    TDoublePointArray link;
                    link.Add(v);
                    link.Add(nearest);
                    auto* line = new TKVRLineShape(nullptr, &link);
                    // A negative result means the line was not added, so it is deleted here.
                    if (preview->AddShape(line) < 0) delete line;
                } else if (atStart) {
                    // The old end vertex stays and a new one is added beyond it, so the line is
                    // lengthened, not bent. Parts handled later are measured against the
                    // lengthened one.
                    part->InsertXY(0, nearest.X, nearest.Y);
                } else {
                    part->AddXY(nearest.X, nearest.Y);
                }
            }
        }
    }
}

double TKVRShapeFunctions::SignedArea(const TDoublePointArray* points) {
    if (!points || points->Count() < 2) return 0;
    // The leading :: is needed to reach the free function, which this method's own name hides.
    return ::SignedArea(points->Data(), static_cast<std::size_t>(points->Count()));
}

bool TKVRShapeFunctions::InsideClipBox(QPoint p, const QPoint* c) {
    // Takes left from c[0], right and top from c[1], and bottom from c[2], so c needs at least
    // three corners in that order. Edges count as inside: for (0, 0), (10, 0), (10, 5) the point
    // (10, 5) is in and (11, 5) is out.
    return c[0].x() <= p.x() && p.x() <= c[1].x() && c[1].y() <= p.y() && p.y() <= c[2].y();
}
