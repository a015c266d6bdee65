/*
 * Turns loose line parts into polygons or lines, and builds circle and capsule outlines. Work on
 * parts is done on TRing copies holding only x and y: PartRing reads a part out, and RingPart
 * makes a new part from the result. ChainParts joins pieces until a chain closes, cleans each
 * closed ring and adds it to one polygon. Ring directions depend on nesting, so OrientRings runs
 * last, when all the rings are known.
 */
#include "model/ShapeConstructor.h"

#include "model/GISShapeList.h"

#include <algorithm>

TRing PartRing(const TKVRShapePointArray& part) {
    TRing ring(static_cast<std::size_t>(part.Count()));
    // Vertices() is asked for only when there is at least one vertex; an empty part gives an empty
    // ring.
    const TShapeVertex* v = part.Count() > 0 ? part.Vertices() : nullptr;
    for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = {v[i].X, v[i].Y};
    return ring;
}

std::unique_ptr<TKVRShapePointArray> RingPart(const TDoublePoint* points, std::size_t count) {
    auto part = std::make_unique<TKVRShapePointArray>();
    if (count == 0) return part;
    // Sized once (new items are zero, so z and m stay 0), then filled in place:
    // the part is new, so no cache or owner has seen the zero items.
    CheckArrayCount(static_cast<std::int64_t>(count)); // raises for too many before any cast
    part->SetCount(static_cast<int>(count));
    // Memory() is read after SetCount so that the pointer refers to storage already sized for
    // count vertices. The cast relies on the items lying there as consecutive TShapeVertex values.
    auto* v = reinterpret_cast<TShapeVertex*>(part->Memory());
    for (std::size_t i = 0; i < count; ++i) {
        v[i].X = points[i].X;
        v[i].Y = points[i].Y;
    }
    return part;
}

// ---------------------------------------------------------------- circles

void TKVRCommonFunctions::CirclePoints(double step, const TDoublePoint& centre, TDoublePointArray* array, double r) {
    const TRing ring = CircleRing(step, centre, r); // raises for r <= 0 first
    // A null array still gets the radius check above, but no points are stored.
    if (!array) return;
    array->SetCount(static_cast<int>(ring.size()));
    for (std::size_t i = 0; i < ring.size(); ++i) array->SetItem(static_cast<int>(i), ring[i]);
}

TKVRPolygonShape* TKVRCommonFunctions::CircleBuffer(double step, const TDoublePoint& centre, TDoublePointArray* array,
                                                    double r) {
    TDoublePointArray local;
    // The outline stays in the caller's array when one is passed; otherwise a local array holds it
    // just for building the polygon.
    TDoublePointArray* target = array ? array : &local;
    CirclePoints(step, centre, target, r);
    return new TKVRPolygonShape(nullptr, target);
}

TKVRPolygonShape* TKVRCommonFunctions::CapsuleShape(const TDoublePoint& p, const TDoublePoint& q,
                                                    TDoublePointArray* array, double r) {
    // Coinciding ends leave no segment to give a direction, so the capsule becomes a circle about
    // p.
    if (SamePoint(p, q)) return CircleBuffer(0, p, array, r);
    const TRing ring = SegmentBufferRing(p, q, r);
    TDoublePointArray local;
    TDoublePointArray* target = array ? array : &local;
    target->SetCount(static_cast<int>(ring.size()));
    for (std::size_t i = 0; i < ring.size(); ++i) target->SetItem(static_cast<int>(i), ring[i]);
    return new TKVRPolygonShape(nullptr, target);
}

// ---------------------------------------------------------------- rings

bool TKVRShapeConstructor::IsClosedRing(const TKVRShapePointArray& part) {
    const int n = part.Count();
    // A closed triangle needs four vertices, A, B, C, A. The three vertices A, B, A only go out
    // and back, so they do not count as a ring.
    if (n <= 3) return false;
    return SamePoint(part.GetVertexXY(0), part.GetVertexXY(n - 1));
}

void TKVRShapeConstructor::RemoveDuplicates(TKVRShapePointArray& part) {
    // Runs from the end so that a deletion does not shift the indices still to be compared. Only
    // neighbours are compared, so the closing vertex of a ring survives although it equals vertex
    // 0.
    for (int i = part.Count() - 1; i > 0; --i)
        if (SamePoint(part.GetVertexXY(i), part.GetVertexXY(i - 1))) part.DeleteItem(i);
}

bool TKVRShapeConstructor::IsCounterClockwise(const TKVRShapePointArray& ring) {
    const TRing r = PartRing(ring);
    return ::IsCounterClockwise(r);
}

void TKVRShapeConstructor::OrientRings(TKVRPolygonShape& polygon) {
    const int n = polygon.Parts().GetCount();
    std::vector<TRing> rings;
    for (int i = 0; i < n; ++i) rings.push_back(PartRing(*polygon.Parts().PartAt(i)));
    std::vector<int> parent, depth;
    RingNesting(rings, parent, depth);
    for (int i = 0; i < n; ++i) {
        // Depth is the number of rings around this one: 0 is an outer ring, 1 a hole, 2 an island
        // inside that hole and outer again.
        const bool outer = depth[static_cast<std::size_t>(i)] % 2 == 0;
        // Reverses a ring only when its direction disagrees with its role; rings of fewer than
        // three points are left alone.
        if (rings[static_cast<std::size_t>(i)].size() >= 3 && ::IsCounterClockwise(rings[static_cast<std::size_t>(i)]) != outer)
            polygon.Parts().PartAt(i)->Reverse();
    }
    polygon.AreaCache = 0;
    polygon.PerimeterCache = 0;
}

// ---------------------------------------------------------------- chaining

bool TKVRShapeConstructor::LinesToPolygons(TKVRShapeList* layer, TKVRShapePointArrayList& parts,
                                           const TGraphicStyles* style) {
    // ChainParts raises for an empty list, so that case is answered here.
    if (parts.GetCount() == 0) return false;
    return ChainParts(layer, parts, style);
}

// The chain grows only at its back end, and used marks the parts already taken. Parts A-B, C-B and
// C-A show the path: the chain starts as A, B; C-B matches by its last point, is reversed and adds
// C; C-A then adds A. The chain A, B, C, A has four points and closes.
bool TKVRShapeConstructor::ChainParts(TKVRShapeList* layer, TKVRShapePointArrayList& parts, const TGraphicStyles* style) {
    TKVRShapePointArray* first = parts.Parts(0); // raises the range error for an empty list
    const int n = parts.GetCount();
    std::vector<bool> used(static_cast<std::size_t>(n), false);
    TKVRPolygonShape* polygon = nullptr;
    TRing chain = PartRing(*first);
    used[0] = true;
    bool closed = false;

    // Makes the chain a ring of the polygon when it closes; then starts a new
    // chain from the first unused part, which is tried in turn.
    auto tryClose = [&]() {
        // A loop, because the part that starts the next chain may itself be a closed ring. When no
        // unused part is left the chain stays empty, which also ends the outer loop.
        for (;;) {
            auto part = RingPart(chain);
            closed = IsClosedRing(*part);
            if (!closed) return;
            RemoveDuplicates(*part);
            if (!IsCounterClockwise(*part)) part->Reverse();
            // The polygon is made only when the first ring closes, so input without a closed ring
            // creates none. Later rings join the same polygon.
            if (!polygon) {
                polygon = new TKVRPolygonShape(layer);
                if (style) polygon->SetStyles(style);
            }
            // The raw pointer is taken before the move, since part is empty afterwards and the
            // ring is still needed below.
            TKVRShapePointArray* ring = part.get();
            polygon->AddPart(std::move(part));
            if (layer) ring->IsHoleIn(layer);
            chain.clear();
            int next = -1;
            for (int i = 0; i < n; ++i)
                if (!used[static_cast<std::size_t>(i)]) {
                    next = i;
                    break;
                }
            if (next < 0) return;
            used[static_cast<std::size_t>(next)] = true;
            chain = PartRing(*parts.PartAt(next));
        }
    };

    tryClose();
    // Each turn either marks another part as used or leaves the chain empty, so the loop ends.
    while (!chain.empty()) {
        bool found = false;
        for (int i = 0; i < n && !found; ++i) {
            if (used[static_cast<std::size_t>(i)]) continue;
            TRing piece = PartRing(*parts.PartAt(i));
            if (piece.empty()) continue;
            if (SamePoint(piece.front(), chain.back())) {
                found = true;
            } else if (SamePoint(piece.back(), chain.back())) {
                // piece is a copy, so the caller's part keeps its direction.
                std::reverse(piece.begin(), piece.end());
                found = true;
            }
            if (!found) continue;
            // The joint is stored once, with the new piece's coordinates. The loop below starts at
            // 1 for that reason and also drops points that repeat their predecessor.
            chain.back() = piece.front();
            for (std::size_t k = 1; k < piece.size(); ++k)
                if (!SamePoint(piece[k], chain.back())) chain.push_back(piece[k]);
            used[static_cast<std::size_t>(i)] = true;
        }
        if (!found) {
            // An open chain is dropped; chaining goes on from the next unused part.
            chain.clear();
            for (int i = 0; i < n; ++i)
                if (!used[static_cast<std::size_t>(i)]) {
                    used[static_cast<std::size_t>(i)] = true;
                    chain = PartRing(*parts.PartAt(i));
                    break;
                }
        }
        tryClose();
    }
    // Holes run against their outer ring so that areas subtract them.
    if (polygon) OrientRings(*polygon);
    return polygon != nullptr;
}

bool TKVRShapeConstructor::LinesFromParts(TKVRShapeList* layer, TKVRShapePointArrayList& parts,
                                          const TGraphicStyles* style) {
    const int n = parts.GetCount();
    for (int i = 0; i < n; ++i) {
        auto* line = new TKVRLineShape(layer);
        // The line gets its own copy made from x and y, so the parts list keeps its parts, and z
        // and m are not carried over.
        line->AddPart(RingPart(PartRing(*parts.PartAt(i))));
        if (style) line->SetStyles(style);
    }
    return n > 0;
}
