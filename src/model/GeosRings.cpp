#include "model/GeosRings.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

struct TGeomDeleter {
    GEOSContextHandle_t ctx = nullptr;
    void operator()(GEOSGeometry* g) const {
        if (g) GEOSGeom_destroy_r(ctx, g);
    }
};
using TGeom = std::unique_ptr<GEOSGeometry, TGeomDeleter>;

bool ClosedEnough(const TRing& r) {
    return r.size() >= 2 && r.front().X == r.back().X && r.front().Y == r.back().Y;
}

} // namespace

struct TGeosRings::TImpl {
    GEOSContextHandle_t ctx;

    TImpl() : ctx(GEOS_init_r()) {}
    ~TImpl() { GEOS_finish_r(ctx); }

    TGeom Wrap(GEOSGeometry* g) const { return TGeom(g, TGeomDeleter{ctx}); }

    GEOSCoordSequence* Sequence(const TRing& ring, bool close) const {
        const bool addClose = close && !ClosedEnough(ring);
        const unsigned n = static_cast<unsigned>(ring.size() + (addClose ? 1 : 0));
        static_assert(sizeof(TDoublePoint) == 2 * sizeof(double));
        if (!addClose)
            return GEOSCoordSeq_copyFromBuffer_r(ctx, reinterpret_cast<const double*>(ring.data()), n, 0, 0);
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, n, 2);
        for (unsigned i = 0; i < n; ++i) {
            const TDoublePoint& p = ring[i % ring.size()];
            GEOSCoordSeq_setXY_r(ctx, seq, i, p.X, p.Y);
        }
        return seq;
    }

    GEOSGeometry* LinearRing(const TRing& ring) const {
        return GEOSGeom_createLinearRing_r(ctx, Sequence(ring, true));
    }

    // Usable rings: at least three distinct corners once closed.
    static std::vector<const TRing*> UsableRings(const TRingSet& rings) {
        std::vector<const TRing*> out;
        for (const TRing& r : rings) {
            const std::size_t distinct = ClosedEnough(r) ? r.size() - 1 : r.size();
            if (distinct >= 3) out.push_back(&r);
        }
        return out;
    }

    // Builds a (multi)polygon from even-odd rings: each ring's nesting depth
    // decides whether it is an outer ring (even) or a hole of the smallest
    // ring around it (odd).
    TGeom Polygonal(const TRingSet& rings) const {
        const std::vector<const TRing*> use = UsableRings(rings);
        if (use.empty()) return Wrap(GEOSGeom_createEmptyPolygon_r(ctx));
        if (use.size() == 1) return Wrap(GEOSGeom_createPolygon_r(ctx, LinearRing(*use[0]), nullptr, 0));
        const std::size_t n = use.size();
        std::vector<TRing> copies;
        copies.reserve(n);
        for (const TRing* r : use) copies.push_back(*r);
        std::vector<int> parent, depth;
        RingNesting(copies, parent, depth);
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::vector<GEOSGeometry*> polys;
        for (std::size_t oi = 0; oi < n; ++oi) {
            const std::size_t i = order[oi];
            if (depth[i] % 2 != 0) continue;
            std::vector<GEOSGeometry*> holes;
            for (std::size_t j = 0; j < n; ++j)
                if (parent[j] == static_cast<int>(i) && depth[j] % 2 == 1) holes.push_back(LinearRing(*use[j]));
            polys.push_back(GEOSGeom_createPolygon_r(ctx, LinearRing(*use[i]), holes.data(),
                                                     static_cast<unsigned>(holes.size())));
        }
        if (polys.size() == 1) return Wrap(polys[0]);
        return Wrap(GEOSGeom_createCollection_r(ctx, GEOS_MULTIPOLYGON, polys.data(), static_cast<unsigned>(polys.size())));
    }

    TGeom Lines(const std::vector<TRing>& lines) const {
        std::vector<GEOSGeometry*> parts;
        for (const TRing& l : lines)
            if (l.size() >= 2) parts.push_back(GEOSGeom_createLineString_r(ctx, Sequence(l, false)));
        return Wrap(GEOSGeom_createCollection_r(ctx, GEOS_MULTILINESTRING, parts.data(), static_cast<unsigned>(parts.size())));
    }

    TGeom Valid(const GEOSGeometry* g) const { return Wrap(GEOSMakeValid_r(ctx, g)); }

    // Clones the polygons of g into parts (a collection may not nest
    // multipolygons, so their members are taken one by one).
    void AddPolygonalParts(const GEOSGeometry* g, std::vector<GEOSGeometry*>& parts) const {
        if (GEOSisEmpty_r(ctx, g)) return;
        if (GEOSGeomTypeId_r(ctx, g) == GEOS_MULTIPOLYGON) {
            const int n = GEOSGetNumGeometries_r(ctx, g);
            for (int i = 0; i < n; ++i) parts.push_back(GEOSGeom_clone_r(ctx, GEOSGetGeometryN_r(ctx, g, i)));
        } else {
            parts.push_back(GEOSGeom_clone_r(ctx, g));
        }
    }

    // The union of the parts (taken over), as rings.
    TRingSet UnionParts(std::vector<GEOSGeometry*>& parts) const {
        TRingSet out;
        if (parts.empty()) return out;
        TGeom all = Wrap(GEOSGeom_createCollection_r(ctx, GEOS_GEOMETRYCOLLECTION, parts.data(), static_cast<unsigned>(parts.size())));
        parts.clear();
        TGeom r = Wrap(GEOSUnaryUnion_r(ctx, all.get()));
        if (!r) {
            TGeom v = Valid(all.get());
            if (v) r = Wrap(GEOSUnaryUnion_r(ctx, v.get()));
        }
        if (r) CollectPolygons(r.get(), out);
        return out;
    }

    // A predicate; on a topology failure both operands are repaired and it is
    // asked once more.
    template <typename Op>
    bool Predicate(const GEOSGeometry* a, const GEOSGeometry* b, Op op) const {
        char r = op(ctx, a, b);
        if (r == 2) {
            TGeom va = Valid(a), vb = Valid(b);
            r = (va && vb) ? op(ctx, va.get(), vb.get()) : 0;
        }
        return r == 1;
    }

    TRing ReadSequence(const GEOSGeometry* line) const {
        const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(ctx, line);
        unsigned n = 0;
        if (!seq || !GEOSCoordSeq_getSize_r(ctx, seq, &n)) return {};
        TRing ring(n);
        if (n) GEOSCoordSeq_copyToBuffer_r(ctx, seq, reinterpret_cast<double*>(ring.data()), 0, 0);
        return ring;
    }

    // Appends a ring of at least four points, oriented as asked; false for a
    // shorter one, which is left out.
    bool AppendRing(const GEOSGeometry* ring, bool counterClockwise, TRingBuffer& out) const {
        const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(ctx, ring);
        unsigned n = 0;
        if (!seq || !GEOSCoordSeq_getSize_r(ctx, seq, &n) || n < 4) return false;
        const std::size_t begin = out.Points.size();
        out.Points.resize(begin + n);
        TDoublePoint* p = out.Points.data() + begin;
        GEOSCoordSeq_copyToBuffer_r(ctx, seq, reinterpret_cast<double*>(p), 0, 0);
        if (IsCounterClockwise(p, n) != counterClockwise) std::reverse(p, p + n);
        out.Ends.push_back(out.Points.size());
        return true;
    }

    void CollectPolygons(const GEOSGeometry* g, TRingBuffer& out) const {
        const int type = GEOSGeomTypeId_r(ctx, g);
        if (type == GEOS_POLYGON) {
            if (GEOSisEmpty_r(ctx, g)) return;
            if (!AppendRing(GEOSGetExteriorRing_r(ctx, g), true, out)) return;
            const int holes = GEOSGetNumInteriorRings_r(ctx, g);
            for (int h = 0; h < holes; ++h) AppendRing(GEOSGetInteriorRingN_r(ctx, g, h), false, out);
        } else if (type == GEOS_MULTIPOLYGON || type == GEOS_GEOMETRYCOLLECTION) {
            const int n = GEOSGetNumGeometries_r(ctx, g);
            for (int i = 0; i < n; ++i) CollectPolygons(GEOSGetGeometryN_r(ctx, g, i), out);
        }
    }

    void CollectPolygons(const GEOSGeometry* g, TRingSet& out) const {
        TRingBuffer rings;
        CollectPolygons(g, rings);
        out.reserve(out.size() + rings.RingCount());
        for (std::size_t k = 0; k < rings.RingCount(); ++k) out.push_back(rings.RingAt(k));
    }

    void CollectLines(const GEOSGeometry* g, std::vector<TRing>& out) const {
        const int type = GEOSGeomTypeId_r(ctx, g);
        if (type == GEOS_LINESTRING || type == GEOS_LINEARRING) {
            TRing l = ReadSequence(g);
            if (l.size() >= 2) out.push_back(std::move(l));
        } else if (type == GEOS_MULTILINESTRING || type == GEOS_GEOMETRYCOLLECTION) {
            const int n = GEOSGetNumGeometries_r(ctx, g);
            for (int i = 0; i < n; ++i) CollectLines(GEOSGetGeometryN_r(ctx, g, i), out);
        }
    }

    // Runs a binary operation; on a topology failure (invalid input rings)
    // repairs both operands and tries once more.
    template <typename Op>
    TGeom Binary(const TGeom& a, const TGeom& b, Op op) const {
        return Binary(a.get(), b.get(), op);
    }
    template <typename Op>
    TGeom Binary(const GEOSGeometry* a, const GEOSGeometry* b, Op op) const {
        TGeom r = Wrap(op(ctx, a, b));
        if (r) return r;
        TGeom va = Valid(a), vb = Valid(b);
        if (!va || !vb) return TGeom(nullptr, TGeomDeleter{ctx});
        return Wrap(op(ctx, va.get(), vb.get()));
    }
};

TGeosShape::~TGeosShape() {
    if (m_geom) GEOSGeom_destroy_r(m_ctx, m_geom);
}
TGeosShape::TGeosShape(TGeosShape&& o) noexcept : m_ctx(o.m_ctx), m_geom(o.m_geom) { o.m_geom = nullptr; }
TGeosShape& TGeosShape::operator=(TGeosShape&& o) noexcept {
    if (this != &o) {
        if (m_geom) GEOSGeom_destroy_r(m_ctx, m_geom);
        m_ctx = o.m_ctx;
        m_geom = o.m_geom;
        o.m_geom = nullptr;
    }
    return *this;
}

TGeosRings::TGeosRings() : m_impl(std::make_unique<TImpl>()) {}

TGeosShape TGeosRings::MakePolygon(const TRingSet& rings) {
    return TGeosShape(m_impl->ctx, m_impl->Polygonal(rings).release());
}

TGeosShape TGeosRings::MakeLines(const std::vector<TRing>& lines) {
    return TGeosShape(m_impl->ctx, m_impl->Lines(lines).release());
}

TGeosShape TGeosRings::MakePoints(const TRing& points) {
    GEOSContextHandle_t ctx = m_impl->ctx;
    std::vector<GEOSGeometry*> parts;
    for (const TDoublePoint& p : points) parts.push_back(GEOSGeom_createPointFromXY_r(ctx, p.X, p.Y));
    return TGeosShape(ctx, GEOSGeom_createCollection_r(ctx, GEOS_MULTIPOINT, parts.data(), static_cast<unsigned>(parts.size())));
}

bool TGeosRings::Touches(const TGeosShape& a, const TGeosShape& b) {
    return a && b && m_impl->Predicate(a.m_geom, b.m_geom, GEOSTouches_r);
}

namespace {
template <typename F>
auto OpFunction(TRingOp op, F) {
    switch (op) {
    case TRingOp::Intersection: return GEOSIntersection_r;
    case TRingOp::Union: return GEOSUnion_r;
    default: return GEOSDifference_r;
    }
}
} // namespace

TRingSet TGeosRings::Overlay(const TGeosShape& a, const TGeosShape& b, TRingOp op) {
    TRingBuffer rings;
    OverlayInto(a, b, op, rings);
    return rings.ToRingSet();
}

bool TGeosRings::OverlayInto(const TGeosShape& a, const TGeosShape& b, TRingOp op, TRingBuffer& out) {
    TImpl& I = *m_impl;
    if (!a || !b) return false;
    const std::size_t before = out.RingCount();
    TGeom r = I.Binary(a.m_geom, b.m_geom, OpFunction(op, 0));
    if (r) I.CollectPolygons(r.get(), out);
    return out.RingCount() > before;
}

std::vector<TRing> TGeosRings::OverlayLines(const TGeosShape& lines, const TGeosShape& other, TRingOp op) {
    TImpl& I = *m_impl;
    std::vector<TRing> out;
    if (!lines || !other) return out;
    TGeom r = I.Binary(lines.m_geom, other.m_geom, OpFunction(op, 0));
    if (r) {
        TGeom merged = I.Wrap(GEOSLineMerge_r(I.ctx, r.get()));
        I.CollectLines(merged ? merged.get() : r.get(), out);
    }
    return out;
}

bool TGeosRings::Intersects(const TGeosShape& a, const TGeosShape& b) {
    return a && b && m_impl->Predicate(a.m_geom, b.m_geom, GEOSIntersects_r);
}

TGeosPrepared::~TGeosPrepared() {
    if (m_prepared) GEOSPreparedGeom_destroy_r(m_ctx, m_prepared);
}
TGeosPrepared::TGeosPrepared(TGeosPrepared&& o) noexcept : m_ctx(o.m_ctx), m_geom(o.m_geom), m_prepared(o.m_prepared) {
    o.m_prepared = nullptr;
}
TGeosPrepared& TGeosPrepared::operator=(TGeosPrepared&& o) noexcept {
    if (this != &o) {
        if (m_prepared) GEOSPreparedGeom_destroy_r(m_ctx, m_prepared);
        m_ctx = o.m_ctx;
        m_geom = o.m_geom;
        m_prepared = o.m_prepared;
        o.m_prepared = nullptr;
    }
    return *this;
}

TGeosPrepared TGeosRings::Prepare(const TGeosShape& shape) {
    if (!shape) return {};
    GEOSContextHandle_t ctx = m_impl->ctx;
    return TGeosPrepared(ctx, shape.m_geom, const_cast<GEOSPrepGeom_t*>(GEOSPrepare_r(ctx, shape.m_geom)));
}

bool TGeosRings::Disjoint(const TGeosPrepared& a, const TGeosShape& b) {
    return a && b && GEOSPreparedIntersects_r(m_impl->ctx, a.m_prepared, b.m_geom) == 0;
}

bool TGeosRings::Intersects(const TGeosPrepared& a, const TGeosShape& b) {
    if (!a || !b || Disjoint(a, b)) return false;
    return m_impl->Predicate(a.m_geom, b.m_geom, GEOSIntersects_r);
}

bool TGeosRings::Covers(const TGeosShape& outer, const TGeosShape& inner) {
    if (!outer || !inner || GEOSisEmpty_r(m_impl->ctx, inner.m_geom)) return false;
    return m_impl->Predicate(outer.m_geom, inner.m_geom, GEOSCovers_r);
}

TRingSet TGeosRings::Dissolve(const std::vector<const TGeosShape*>& polygons) {
    TImpl& I = *m_impl;
    std::vector<GEOSGeometry*> parts;
    for (const TGeosShape* p : polygons)
        if (p && *p) I.AddPolygonalParts(p->m_geom, parts);
    return I.UnionParts(parts);
}
TGeosRings::~TGeosRings() = default;

TRingSet TGeosRings::Overlay(const TRingSet& a, const TRingSet& b, TRingOp op) {
    return Overlay(MakePolygon(a), MakePolygon(b), op);
}

TRingSet TGeosRings::Dissolve(const std::vector<const TRingSet*>& polygons) {
    TImpl& I = *m_impl;
    std::vector<GEOSGeometry*> parts;
    parts.reserve(polygons.size());
    for (const TRingSet* p : polygons) {
        if (!p) continue;
        TGeom g = I.Polygonal(*p);
        I.AddPolygonalParts(g.get(), parts);
    }
    return I.UnionParts(parts);
}

std::vector<TRing> TGeosRings::ClipLines(const std::vector<TRing>& lines, const TRingSet& polygon, bool inside) {
    return OverlayLines(MakeLines(lines), MakePolygon(polygon), inside ? TRingOp::Intersection : TRingOp::Difference);
}

std::vector<TRing> TGeosRings::LineOverlay(const std::vector<TRing>& a, const std::vector<TRing>& b, bool shared) {
    return OverlayLines(MakeLines(a), MakeLines(b), shared ? TRingOp::Intersection : TRingOp::Difference);
}

std::vector<TRing> TGeosRings::MergeLines(const std::vector<TRing>& lines) {
    TImpl& I = *m_impl;
    const TGeom g = I.Lines(lines);
    TGeom u = I.Wrap(GEOSUnaryUnion_r(I.ctx, g.get()));
    std::vector<TRing> out;
    if (!u) {
        I.CollectLines(g.get(), out);
        return out;
    }
    TGeom merged = I.Wrap(GEOSLineMerge_r(I.ctx, u.get()));
    I.CollectLines(merged ? merged.get() : u.get(), out);
    return out;
}

bool TGeosRings::Intersects(const TRingSet& a, bool aIsPolygon, const TRingSet& b, bool bIsPolygon) {
    return Intersects(aIsPolygon ? MakePolygon(a) : MakeLines(a), bIsPolygon ? MakePolygon(b) : MakeLines(b));
}

bool TGeosRings::Covers(const TRingSet& outer, const TRingSet& inner, bool innerIsPolygon) {
    return Covers(MakePolygon(outer), innerIsPolygon ? MakePolygon(inner) : MakeLines(inner));
}

double TGeosRings::Area(const TRingSet& polygon) {
    TImpl& I = *m_impl;
    const TGeom g = I.Polygonal(polygon);
    double a = 0;
    GEOSArea_r(I.ctx, g.get(), &a);
    return a;
}

TRingSet TRingBuffer::ToRingSet() const {
    TRingSet out;
    out.reserve(RingCount());
    for (std::size_t k = 0; k < RingCount(); ++k) out.push_back(RingAt(k));
    return out;
}

double RingSetArea(const TRingSet& rings) {
    double sum = 0;
    for (const TRing& r : rings) sum += SignedArea(r);
    return sum;
}
