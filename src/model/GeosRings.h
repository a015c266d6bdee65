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

struct GEOSGeom_t;
struct GEOSContextHandle_HS;

// One shape converted to GEOS once, for repeated operations in a run.
class TGeosShape {
public:
    TGeosShape() = default;
    ~TGeosShape();
    TGeosShape(TGeosShape&& other) noexcept;
    TGeosShape& operator=(TGeosShape&& other) noexcept;
    TGeosShape(const TGeosShape&) = delete;
    TGeosShape& operator=(const TGeosShape&) = delete;
    explicit operator bool() const { return m_geom != nullptr; }

private:
    friend class TGeosRings;
    TGeosShape(GEOSContextHandle_HS* ctx, GEOSGeom_t* geom) : m_ctx(ctx), m_geom(geom) {}
    GEOSContextHandle_HS* m_ctx = nullptr;
    GEOSGeom_t* m_geom = nullptr;
};

enum class TRingOp { Intersection, Union, Difference };

class TGeosRings {
public:
    TGeosRings();
    ~TGeosRings();
    TGeosRings(const TGeosRings&) = delete;
    TGeosRings& operator=(const TGeosRings&) = delete;

    // Converts a polygon's even-odd rings, or a line's parts.
    TGeosShape MakePolygon(const TRingSet& rings);
    TGeosShape MakeLines(const std::vector<TRing>& lines);
    TGeosShape MakePoints(const TRing& points);
    // a op b on converted shapes: polygon results as rings, line results
    // (a line operand first) as parts.
    TRingSet Overlay(const TGeosShape& a, const TGeosShape& b, TRingOp op);
    std::vector<TRing> OverlayLines(const TGeosShape& lines, const TGeosShape& other, TRingOp op);
    bool Intersects(const TGeosShape& a, const TGeosShape& b);
    // They share points, but only on their boundaries.
    bool Touches(const TGeosShape& a, const TGeosShape& b);
    bool Covers(const TGeosShape& outer, const TGeosShape& inner);
    TRingSet Dissolve(const std::vector<const TGeosShape*>& polygons);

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
