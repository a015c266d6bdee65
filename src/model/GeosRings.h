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
struct GEOSPrepGeom_t;
struct GEOSContextHandle_HS;

// Rings laid end to end in one block: ring k is the points from RingBegin(k)
// up to Ends[k]. A buffer kept from call to call stops allocating once it has
// grown to the largest result.
struct TRingBuffer {
    std::vector<TDoublePoint> Points;
    std::vector<std::size_t> Ends; // one past the last point of each ring

    void Clear() {
        Points.clear();
        Ends.clear();
    }
    std::size_t RingCount() const { return Ends.size(); }
    std::size_t RingBegin(std::size_t k) const { return k == 0 ? 0 : Ends[k - 1]; }
    std::size_t RingSize(std::size_t k) const { return Ends[k] - RingBegin(k); }
    const TDoublePoint* RingData(std::size_t k) const { return Points.data() + RingBegin(k); }
    TRing RingAt(std::size_t k) const { return TRing(RingData(k), RingData(k) + RingSize(k)); }
    TRingSet ToRingSet() const;
};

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

// A converted shape indexed for many predicate tests against other shapes.
class TGeosPrepared {
public:
    TGeosPrepared() = default;
    ~TGeosPrepared();
    TGeosPrepared(TGeosPrepared&& other) noexcept;
    TGeosPrepared& operator=(TGeosPrepared&& other) noexcept;
    TGeosPrepared(const TGeosPrepared&) = delete;
    TGeosPrepared& operator=(const TGeosPrepared&) = delete;
    explicit operator bool() const { return m_prepared != nullptr; }

private:
    friend class TGeosRings;
    TGeosPrepared(GEOSContextHandle_HS* ctx, const GEOSGeom_t* geom, GEOSPrepGeom_t* prepared)
        : m_ctx(ctx), m_geom(geom), m_prepared(prepared) {}
    GEOSContextHandle_HS* m_ctx = nullptr;
    const GEOSGeom_t* m_geom = nullptr; // the shape prepared, owned by its TGeosShape
    GEOSPrepGeom_t* m_prepared = nullptr;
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
    // The same polygon result appended to out; false when it has no ring.
    bool OverlayInto(const TGeosShape& a, const TGeosShape& b, TRingOp op, TRingBuffer& out);
    std::vector<TRing> OverlayLines(const TGeosShape& lines, const TGeosShape& other, TRingOp op);
    bool Intersects(const TGeosShape& a, const TGeosShape& b);
    // They share points, but only on their boundaries.
    bool Touches(const TGeosShape& a, const TGeosShape& b);
    bool Covers(const TGeosShape& outer, const TGeosShape& inner);
    TRingSet Dissolve(const std::vector<const TGeosShape*>& polygons);
    // The shape indexed for repeated predicates; it must outlive the result.
    TGeosPrepared Prepare(const TGeosShape& shape);
    // True only when the index shows that the shapes share no point.
    bool Disjoint(const TGeosPrepared& a, const TGeosShape& b);
    // Intersects(a, b) as above, with disjoint shapes told apart by the index.
    bool Intersects(const TGeosPrepared& a, const TGeosShape& b);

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
