// Buffer polygons around points, lines and polygon outlines, optionally
// dissolved into one polygon.
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/GeometryErrors.h"
#include "model/GeosRings.h"
#include "model/LayerProjection.h"
#include "model/ShapeConstructor.h"
#include "model/ShapeOverlap.h"

namespace {

// The buffer rings of one shape: one circle around a point, one segment
// buffer per segment of every part of a line or polygon, and for a line one
// circle around the last vertex of its last part.
void BufferRings(TKVRShapeObject* shape, double r, const std::function<void(TRing&&)>& addRing) {
    switch (shape->ShapeType()) {
    case stPoint:
        addRing(TKVRCommonFunctions::CircleRing(0, static_cast<TKVRPointShape*>(shape)->PointXY(), r));
        break;
    case stLine:
    case stPolygon: {
        auto* many = static_cast<TKVRManyPointsShape*>(shape);
        // The end vertex is taken from the last part that has vertices, so an empty trailing part
        // does not lose it, and a line without any vertices gets no circle.
        TDoublePoint last{};
        bool any = false;
        for (int i = 0; i < many->Parts().GetCount(); ++i) {
            const TRing ring = PartRing(*many->Parts().PartAt(i));
            // Starting at 1 pairs each vertex with its predecessor, so a one-vertex part yields no
            // segment; coinciding neighbours are skipped because they have no direction to offset
            // from.
            for (std::size_t k = 1; k < ring.size(); ++k)
                if (!TKVRCommonFunctions::SamePoint(ring[k - 1], ring[k]))
                    addRing(TKVRCommonFunctions::SegmentBufferRing(ring[k - 1], ring[k], r));
            if (!ring.empty()) {
                last = ring.back();
                any = true;
            }
        }
        if (shape->ShapeType() == stLine && any) addRing(TKVRCommonFunctions::CircleRing(0, last, r));
        break;
    }
    default:
        break;
    }
}

// Written as !(r > 0) so that NaN is rejected along with zero and negative radii. An untyped
// result list becomes a polygon list here, but only once the radius has passed.
void CheckBufferArguments(TKVRShapeObject* shape, TKVRShapeList* result, double r) {
    if (!shape || !result) throw NoBufferResultShapeList(QStringLiteral("No result shapelist defined."));
    if (!(r > 0)) throw RadiusError(QStringLiteral("Radius can not be less than 1"));
    if (result->ShapeType == stNull) result->ShapeType = stPolygon;
    if (result->ShapeType != stPolygon)
        throw ShapeTypeError(QStringLiteral("Result ShapeList type must be polgyon"));
}

} // namespace

// Adds each ring as its own polygon, overlaps included: a one-part line with three distinct
// vertices gives two segment buffers and one end circle, so three polygons.
void TKVRShapeList::BufferShape(TKVRShapeObject* shape, TKVRShapeList* result, double r) {
    CheckBufferArguments(shape, result, r);
    BufferRings(shape, r, [result](TRing&& ring) {
        auto* polygon = new TKVRPolygonShape(nullptr);
        polygon->AddPart(RingPart(ring));
        // A negative return means the list did not take the polygon, so it is still owned here.
        if (result->AddShape(polygon) < 0) delete polygon;
    });
}

// Mode 3 and the remaining shape types go through BufferShape undissolved, where a result of the
// wrong type throws; on the dissolving path it is reported and returns false.
bool TKVRShapeList::MakeBuffers(int mode, TKVRShapeList* result, double r) {
    if (!result) return false;
    BufferRadius = r;
    if (result != this) TakeProjectionFrom(*result, *this);
    const bool buffered = ShapeType == stPoint || ShapeType == stMultipoint || ShapeType == stLine || ShapeType == stPolygon;
    if (mode == 3 || !buffered) {
        for (int i = 0; i < ShapeCount(); ++i)
            if (TKVRShapeObject* shape = ShapeAt(i); shape && shape->GetVisible()) BufferShape(shape, result, r);
        return true;
    }
    if (result->ShapeType == stNull) result->ShapeType = stPolygon;
    if (result->ShapeType != stPolygon) {
        ReportError(QStringLiteral("Buffer result ShapeList must be of type Polygon."));
        return false;
    }
    // BufferRings does not check the radius itself, so this must precede the collecting loop.
    if (!(r > 0)) throw RadiusError(QStringLiteral("Radius can not be less than 1"));
    // Every buffer ring of every visible shape, dissolved in one union.
    std::vector<TRingSet> buffers;
    const int count = ShapeCount();
    TKVRShapeOverlap& engine = Overlap();
    if (engine.OnProgress) engine.OnProgress(&engine, 0, count);
    for (int i = 0; i < count; ++i)
        if (TKVRShapeObject* shape = ShapeAt(i); shape && shape->GetVisible())
            BufferRings(shape, r, [&buffers](TRing&& ring) { buffers.push_back({std::move(ring)}); });
    // Pointers are taken only after buffers is complete, since a growing vector would move its
    // elements and leave them dangling.
    std::vector<const TRingSet*> parts;
    parts.reserve(buffers.size());
    for (const TRingSet& b : buffers) parts.push_back(&b);
    TGeosRings geos;
    const TRingSet dissolved = geos.Dissolve(parts);
    if (engine.OnProgress) engine.OnProgress(&engine, count, count);
    // An empty union adds no shape, yet the call still returns true.
    if (!dissolved.empty()) {
        auto* polygon = new TKVRPolygonShape(nullptr);
        // All rings of the union become parts of a single polygon, even where the buffers lie
        // apart.
        for (const TRing& ring : dissolved) polygon->AddPart(RingPart(ring));
        if (result->AddShape(polygon) < 0) delete polygon;
    }
    result->SetParent(nullptr);
    result->RemoveHoles(mode);
    return true;
}
