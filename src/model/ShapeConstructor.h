#pragma once
// Closed polygons built from loose line parts, and ring housekeeping.
#include "model/CommonFunctions.h"

#include <memory>

class TGraphicStyles;
class TKVRShapeList;
class TKVRShapePointArray;
class TKVRShapePointArrayList;

class TKVRShapeConstructor : public TKVRCommonFunctions {
public:
    // False for an empty part list; otherwise ChainParts.
    bool LinesToPolygons(TKVRShapeList* layer, TKVRShapePointArrayList& parts, const TGraphicStyles* style);
    // Chains the parts end to end into closed rings, all of which become rings
    // of one new polygon in the layer; a chain that does not close is dropped
    // and chaining goes on with the parts left. True when a ring closed.
    bool ChainParts(TKVRShapeList* layer, TKVRShapePointArrayList& parts, const TGraphicStyles* style);
    // One new line per part; true when there was a part.
    bool LinesFromParts(TKVRShapeList* layer, TKVRShapePointArrayList& parts, const TGraphicStyles* style);
    static bool IsClosedRing(const TKVRShapePointArray& part);
    static void RemoveDuplicates(TKVRShapePointArray& part);
    static bool IsCounterClockwise(const TKVRShapePointArray& ring);
    // Orients the rings of a polygon: outer rings counter-clockwise, rings
    // inside an odd number of others (holes) clockwise.
    static void OrientRings(TKVRPolygonShape& polygon);
};

// The x, y of a part's vertices.
TRing PartRing(const TKVRShapePointArray& part);
// A new part holding the points (z and m 0), allocated once at its size.
std::unique_ptr<TKVRShapePointArray> RingPart(const TDoublePoint* points, std::size_t count);
inline std::unique_ptr<TKVRShapePointArray> RingPart(const TRing& ring) { return RingPart(ring.data(), ring.size()); }
