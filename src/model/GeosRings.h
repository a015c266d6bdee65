#pragma once
// Robust boolean operations on the rings of polygon shapes and the parts of
// line shapes, computed by GEOS (C API). A polygon is given as its list of
// rings in the layer's even-odd sense: a ring inside an odd number of other
// rings is a hole. Results come back the same way with every outer ring
// counter-clockwise and every hole clockwise right after its outer ring, so
// signed ring areas add up to the polygon's area.
#include "model/CommonFunctions.h"

#include <memory>
#include <vector>

using TRingSet = std::vector<TRing>;

enum class TRingOp { Intersection, Union, Difference };

class TGeosRings {
public:
    TGeosRings();
    ~TGeosRings();
    TGeosRings(const TGeosRings&) = delete;
    TGeosRings& operator=(const TGeosRings&) = delete;

    // a op b, both polygons.
    TRingSet Overlay(const TRingSet& a, const TRingSet& b, TRingOp op);
    // The union of many polygons (one dissolved polygon's rings).
    TRingSet Dissolve(const std::vector<const TRingSet*>& polygons);
    // The stretches of the lines inside (or outside) the polygon.
    std::vector<TRing> ClipLines(const std::vector<TRing>& lines, const TRingSet& polygon, bool inside);
    // The stretches of lines a that lie along lines b (shared) or off them.
    std::vector<TRing> LineOverlay(const std::vector<TRing>& a, const std::vector<TRing>& b, bool shared);
    // The union of line parts, joined where they meet end to end.
    std::vector<TRing> MergeLines(const std::vector<TRing>& lines);
    // Whether two shapes share any point; each is a polygon or a set of lines.
    bool Intersects(const TRingSet& a, bool aIsPolygon, const TRingSet& b, bool bIsPolygon);
    // Whether polygon a lies wholly inside polygon (or covers line set) b.
    bool Covers(const TRingSet& outer, const TRingSet& inner, bool innerIsPolygon);
    // Area of a polygon given as even-odd rings.
    double Area(const TRingSet& polygon);

    struct TImpl;

private:
    std::unique_ptr<TImpl> m_impl;
};

// Sums the signed ring areas (holes oriented against their outer ring subtract).
double RingSetArea(const TRingSet& rings);
