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
        std::vector<double> area(n);
        for (std::size_t i = 0; i < n; ++i) area[i] = std::fabs(SignedArea(*use[i]));
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return area[a] > area[b]; });
        std::vector<int> depth(n, 0), parent(n, -1);
        for (std::size_t oi = 0; oi < n; ++oi) {
            const std::size_t i = order[oi];
            // Larger rings come first; the last (smallest) one containing this
            // ring is its direct container.
            for (std::size_t oj = 0; oj < oi; ++oj) {
                const std::size_t j = order[oj];
                if (RingInside(*use[i], *use[j])) {
                    if (parent[i] < 0 || area[j] <= area[static_cast<std::size_t>(parent[i])]) {
                        parent[i] = static_cast<int>(j);
                    }
                }
            }
            if (parent[i] >= 0) depth[i] = depth[static_cast<std::size_t>(parent[i])] + 1;
        }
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

    // Ring a inside ring b: decided by the first vertex of a off b's edges.
    static bool RingInside(const TRing& a, const TRing& b) {
        for (const TDoublePoint& p : a) {
            bool onEdge = false;
            const std::size_t n = b.size();
            for (std::size_t k = 0, l = n - 1; k < n; l = k++)
                if (PointSegmentDistance(b[k], b[l], p) < GeometryTolerance) {
                    onEdge = true;
                    break;
                }
            if (!onEdge) return PointInRing(b, p);
        }
        return true; // every vertex on b's outline: the same ring
    }

    TGeom Lines(const std::vector<TRing>& lines) const {
        std::vector<GEOSGeometry*> parts;
        for (const TRing& l : lines)
            if (l.size() >= 2) parts.push_back(GEOSGeom_createLineString_r(ctx, Sequence(l, false)));
        return Wrap(GEOSGeom_createCollection_r(ctx, GEOS_MULTILINESTRING, parts.data(), static_cast<unsigned>(parts.size())));
    }

    TGeom Valid(const GEOSGeometry* g) const { return Wrap(GEOSMakeValid_r(ctx, g)); }

    TRing ReadSequence(const GEOSGeometry* line) const {
        const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(ctx, line);
        unsigned n = 0;
        if (!seq || !GEOSCoordSeq_getSize_r(ctx, seq, &n)) return {};
        TRing ring(n);
        if (n) GEOSCoordSeq_copyToBuffer_r(ctx, seq, reinterpret_cast<double*>(ring.data()), 0, 0);
        return ring;
    }

    void CollectPolygons(const GEOSGeometry* g, TRingSet& out) const {
        const int type = GEOSGeomTypeId_r(ctx, g);
        if (type == GEOS_POLYGON) {
            if (GEOSisEmpty_r(ctx, g)) return;
            TRing shell = ReadSequence(GEOSGetExteriorRing_r(ctx, g));
            if (shell.size() < 4) return;
            OrientRing(shell, true);
            out.push_back(std::move(shell));
            const int holes = GEOSGetNumInteriorRings_r(ctx, g);
            for (int h = 0; h < holes; ++h) {
                TRing hole = ReadSequence(GEOSGetInteriorRingN_r(ctx, g, h));
                if (hole.size() < 4) continue;
                OrientRing(hole, false);
                out.push_back(std::move(hole));
            }
        } else if (type == GEOS_MULTIPOLYGON || type == GEOS_GEOMETRYCOLLECTION) {
            const int n = GEOSGetNumGeometries_r(ctx, g);
            for (int i = 0; i < n; ++i) CollectPolygons(GEOSGetGeometryN_r(ctx, g, i), out);
        }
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
        TGeom r = Wrap(op(ctx, a.get(), b.get()));
        if (r) return r;
        TGeom va = Valid(a.get()), vb = Valid(b.get());
        if (!va || !vb) return TGeom(nullptr, TGeomDeleter{ctx});
        return Wrap(op(ctx, va.get(), vb.get()));
    }
};

TGeosRings::TGeosRings() : m_impl(std::make_unique<TImpl>()) {}
TGeosRings::~TGeosRings() = default;

TRingSet TGeosRings::Overlay(const TRingSet& a, const TRingSet& b, TRingOp op) {
    TImpl& I = *m_impl;
    const TGeom ga = I.Polygonal(a), gb = I.Polygonal(b);
    TGeom r(nullptr, TGeomDeleter{I.ctx});
    switch (op) {
    case TRingOp::Intersection: r = I.Binary(ga, gb, GEOSIntersection_r); break;
    case TRingOp::Union: r = I.Binary(ga, gb, GEOSUnion_r); break;
    case TRingOp::Difference: r = I.Binary(ga, gb, GEOSDifference_r); break;
    }
    TRingSet out;
    if (r) I.CollectPolygons(r.get(), out);
    return out;
}

TRingSet TGeosRings::Dissolve(const std::vector<const TRingSet*>& polygons) {
    TImpl& I = *m_impl;
    std::vector<GEOSGeometry*> parts;
    parts.reserve(polygons.size());
    for (const TRingSet* p : polygons) {
        if (!p) continue;
        TGeom g = I.Polygonal(*p);
        const int type = GEOSGeomTypeId_r(I.ctx, g.get());
        if (type == GEOS_MULTIPOLYGON) {
            // A collection may not nest multipolygons: take their members.
            const int n = GEOSGetNumGeometries_r(I.ctx, g.get());
            for (int i = 0; i < n; ++i) parts.push_back(GEOSGeom_clone_r(I.ctx, GEOSGetGeometryN_r(I.ctx, g.get(), i)));
        } else if (!GEOSisEmpty_r(I.ctx, g.get())) {
            parts.push_back(g.release());
        }
    }
    TRingSet out;
    if (parts.empty()) return out;
    TGeom all = I.Wrap(GEOSGeom_createCollection_r(I.ctx, GEOS_GEOMETRYCOLLECTION, parts.data(), static_cast<unsigned>(parts.size())));
    TGeom r = I.Wrap(GEOSUnaryUnion_r(I.ctx, all.get()));
    if (!r) {
        TGeom v = I.Valid(all.get());
        if (v) r = I.Wrap(GEOSUnaryUnion_r(I.ctx, v.get()));
    }
    if (r) I.CollectPolygons(r.get(), out);
    return out;
}

std::vector<TRing> TGeosRings::ClipLines(const std::vector<TRing>& lines, const TRingSet& polygon, bool inside) {
    TImpl& I = *m_impl;
    const TGeom gl = I.Lines(lines), gp = I.Polygonal(polygon);
    TGeom r = inside ? I.Binary(gl, gp, GEOSIntersection_r) : I.Binary(gl, gp, GEOSDifference_r);
    std::vector<TRing> out;
    if (r) {
        TGeom merged = I.Wrap(GEOSLineMerge_r(I.ctx, r.get()));
        I.CollectLines(merged ? merged.get() : r.get(), out);
    }
    return out;
}

std::vector<TRing> TGeosRings::LineOverlay(const std::vector<TRing>& a, const std::vector<TRing>& b, bool shared) {
    TImpl& I = *m_impl;
    const TGeom ga = I.Lines(a), gb = I.Lines(b);
    TGeom r = shared ? I.Binary(ga, gb, GEOSIntersection_r) : I.Binary(ga, gb, GEOSDifference_r);
    std::vector<TRing> out;
    if (r) {
        TGeom merged = I.Wrap(GEOSLineMerge_r(I.ctx, r.get()));
        I.CollectLines(merged ? merged.get() : r.get(), out);
    }
    return out;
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
    TImpl& I = *m_impl;
    const TGeom ga = aIsPolygon ? I.Polygonal(a) : I.Lines(a);
    const TGeom gb = bIsPolygon ? I.Polygonal(b) : I.Lines(b);
    char r = GEOSIntersects_r(I.ctx, ga.get(), gb.get());
    if (r == 2) {
        TGeom va = I.Valid(ga.get()), vb = I.Valid(gb.get());
        r = (va && vb) ? GEOSIntersects_r(I.ctx, va.get(), vb.get()) : 0;
    }
    return r == 1;
}

bool TGeosRings::Covers(const TRingSet& outer, const TRingSet& inner, bool innerIsPolygon) {
    TImpl& I = *m_impl;
    const TGeom go = I.Polygonal(outer);
    const TGeom gi = innerIsPolygon ? I.Polygonal(inner) : I.Lines(inner);
    if (GEOSisEmpty_r(I.ctx, gi.get())) return false;
    char r = GEOSCovers_r(I.ctx, go.get(), gi.get());
    if (r == 2) {
        TGeom vo = I.Valid(go.get()), vi = I.Valid(gi.get());
        r = (vo && vi) ? GEOSCovers_r(I.ctx, vo.get(), vi.get()) : 0;
    }
    return r == 1;
}

double TGeosRings::Area(const TRingSet& polygon) {
    TImpl& I = *m_impl;
    const TGeom g = I.Polygonal(polygon);
    double a = 0;
    GEOSArea_r(I.ctx, g.get(), &a);
    return a;
}

double RingSetArea(const TRingSet& rings) {
    double sum = 0;
    for (const TRing& r : rings) sum += SignedArea(r);
    return sum;
}
