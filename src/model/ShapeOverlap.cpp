/*
 * Compares the shapes of BaseLayer with those of OtherLayer and answers by selecting base shapes
 * or filling a new child layer. Execute creates the result layer and passes control to Merge,
 * Union or PairLoop; PairLoop sends each candidate pair through PairTest, which tries GEOS ring
 * operations first and plain containment second. Its hits are queued in m_pending, with computed
 * rings in m_pieces, and written in batches by FlushPending. Converted geometry is cached by shape
 * address, so the cache is emptied before and after a run. SelectInRect reuses the pair test with
 * a temporary box as the other shape.
 */
#include "model/ShapeOverlap.h"

#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/LayerProjection.h"

#include <algorithm>
#include <numeric>

namespace {

// Must hold before a shape is cast to TKVRManyPointsShape, since the casts below are static and a
// single point has no parts.
bool IsParted(const TKVRShapeObject* s) {
    const TKVRShapeType t = s->ShapeType();
    return t == stMultipoint || t == stLine || t == stPolygon;
}

// The limits are closed, so extents that only share an edge meet: XMax 5 against XMin 5 passes. A
// point can be tested as a rectangle of zero size.
bool ExtentsMeet(const TDoubleRect& a, const TDoubleRect& b) {
    return a.XMax >= b.XMin && a.XMin <= b.XMax && a.YMax >= b.YMin && a.YMin <= b.YMax;
}

// Missing parts are skipped, so ring numbers can run behind part numbers. A shape without parts
// gives an empty list, not an error.
std::vector<TRing> Rings(const TKVRShapeObject* s) {
    std::vector<TRing> out;
    if (!IsParted(s)) return out;
    const auto* many = static_cast<const TKVRManyPointsShape*>(s);
    for (int i = 0; i < many->Parts().GetCount(); ++i)
        if (const TKVRShapePointArray* part = many->Parts().PartAt(i)) out.push_back(PartRing(*part));
    return out;
}

// A new shape in destination with source's record, style and display
// settings and the given rings as its parts: what copying source and then
// replacing its parts gives, without copying source's geometry first.
// ringAt(k) gives ring k as {first point, point count}.
template <typename RingAt>
TKVRShapeObject* ShapeFromRings(TKVRShapeList* from, TKVRShapeObject* source, TKVRShapeList* destination,
                                std::size_t count, RingAt ringAt) {
    TKVRShapeObject* copy = from->CopyRecordTo(source, destination);
    auto* many = dynamic_cast<TKVRManyPointsShape*>(copy);
    // The cast gives null both for a missing copy and for one that has no parts. In the second
    // case the rings cannot be stored, and source's whole geometry is taken instead.
    if (!many) {
        if (copy) copy->AssignShape(source);
        return copy;
    }
    // Everything the parted shape's AssignShape copies besides the parts.
    many->TKVRShapeObject::AssignShape(source);
    if (const auto* parted = dynamic_cast<const TKVRManyPointsShape*>(source)) {
        many->TypeCode = parted->TypeCode;
        many->ShowVertices = parted->ShowVertices;
        // The flag is only ever raised here, so a copy that already has geometry does not lose it
        // to a source without.
        many->HasGeometry = many->HasGeometry || parted->HasGeometry;
    }
    for (std::size_t k = 0; k < count; ++k) {
        const auto [points, n] = ringAt(k);
        many->AddPart(RingPart(points, n));
    }
    return copy;
}

// Hands out pointers into rings without copying them, so the vectors must stay unchanged until the
// call returns.
TKVRShapeObject* ShapeFromRings(TKVRShapeList* from, TKVRShapeObject* source, TKVRShapeList* destination,
                                const std::vector<TRing>& rings) {
    return ShapeFromRings(from, source, destination, rings.size(),
                          [&](std::size_t k) { return std::pair{rings[k].data(), rings[k].size()}; });
}

// Adds the columns of source to target: a column already there takes the
// later definition.
void MergeColumns(TKVRDataFields& target, const TKVRDataFields& source, const QString& prefixForClash,
                  const TKVRDataFields* clashWith, std::vector<std::pair<QString, QString>>* renamed) {
    // The clash is looked up in clashWith, not in target. With NAME in both layers and the prefix
    // PT_, renamed receives the pair NAME, PT_NAME; a column without a clash is recorded under its
    // own name twice, so renamed covers every source column.
    for (int i = 0; i < source.FieldCount(); ++i) {
        const TKVRDataField* f = source.Fields(i);
        QString name = f->Name();
        if (clashWith && clashWith->FieldByName(name)) {
            name = prefixForClash + name;
            if (renamed) renamed->emplace_back(f->Name(), name);
        } else if (renamed) {
            renamed->emplace_back(f->Name(), name);
        }
        // Only type and width are taken over, which keeps the column's place in target and avoids
        // a second column of the same name.
        if (TKVRDataField* existing = target.FieldByName(name)) {
            existing->SetFieldType(f->FieldType());
            existing->SetWidth(f->Width());
            continue;
        }
        // A new object keeps the two tables from sharing a column. The name is set after Assign so
        // that the prefixed name is the one that stays.
        auto* column = new TKVRDataField();
        column->Assign(*f);
        column->SetName(name);
        target.AddField(column);
    }
}

} // namespace

TKVRShapeOverlap::TKVRShapeOverlap(TKVRShapeList* baseLayer) : BaseLayer(baseLayer) {}
TKVRShapeOverlap::~TKVRShapeOverlap() = default;

// The table follows the order of TOverlayMode, so a new mode needs its name at the same index and
// a higher bound. Mode 0 gives Intersect, 7 gives Union, and -1 or 8 an empty string.
QString TKVRShapeOverlap::ModeName(int mode) {
    static const char* const names[] = {"Intersect", "Inclusive", "Exclusive", "Containing",
                                        "Verticies", "Merge",     "Overlap",   "Union"};
    return mode >= 0 && mode < 8 ? QString::fromLatin1(names[mode]) : QString();
}

// Converts a shape on first request and returns the cached geometry after that. The reference
// stays valid while further shapes are added, because an unordered_map does not move its elements
// when it grows; RingOverlay and Merge rely on this when they hold several at once. ClearCache
// ends its life.
const TGeosShape& TKVRShapeOverlap::GeosOf(TKVRShapeObject* shape) {
    auto it = m_cache.find(shape);
    if (it != m_cache.end()) return it->second;
    TGeosShape g;
    switch (shape->ShapeType()) {
    case stPolygon: g = m_geos.MakePolygon(Rings(shape)); break;
    case stLine: g = m_geos.MakeLines(Rings(shape)); break;
    // All parts are joined into one point list, as the division into parts has no bearing on the
    // predicates.
    case stMultipoint: {
        TRing pts;
        for (const TRing& r : Rings(shape)) pts.insert(pts.end(), r.begin(), r.end());
        g = m_geos.MakePoints(pts);
        break;
    }
    case stPoint: g = m_geos.MakePoints({static_cast<TKVRPointShape*>(shape)->PointXY()}); break;
    // An unsupported type is cached as a default geometry, so it is not looked at again for later
    // pairs.
    default: break;
    }
    return m_cache.emplace(shape, std::move(g)).first->second;
}

// Keeps a single prepared geometry. That is enough because PairLoop holds the other shape fixed
// while it walks the base shapes; swapping the two loops would prepare anew for nearly every pair.
const TGeosPrepared& TKVRShapeOverlap::PreparedOf(TKVRShapeObject* t) {
    if (m_preparedShape != t) {
        m_prepared = m_geos.Prepare(GeosOf(t));
        m_preparedShape = t;
    }
    return m_prepared;
}

// The prepared geometry goes first, because in GEOS it refers to the geometry it was made from,
// and that one belongs to the cache.
void TKVRShapeOverlap::ClearCache() {
    m_prepared = TGeosPrepared();
    m_preparedShape = nullptr;
    m_cache.clear();
}

// Only warms the cache: a shape passed over here is still converted by GeosOf if a later step asks
// for it.
void TKVRShapeOverlap::ConvertAll(const std::vector<TKVRShapeObject*>& base) {
    // Converted before the loop, together: the loop's own scratch allocations
    // then come and go around them.
    for (TKVRShapeObject* s : base)
        if (s->GetVisible() && IsParted(s)) GeosOf(s);
    for (int i = 0; i < OtherLayer->ShapeCount(); ++i) {
        TKVRShapeObject* t = OtherLayer->ShapeAt(i);
        if (t && t->GetVisible() && IsParted(t)) GeosOf(t);
    }
}

// PairLoop stops early on the strength of this order, so x minimum must remain the first key.
std::vector<TKVRShapeObject*> TKVRShapeOverlap::SortedBaseShapes() const {
    // Processing order by extent (x minimum, then y maximum), kept here so
    // that the base layer's own order and columns stay as they were.
    std::vector<TKVRShapeObject*> shapes;
    for (int i = 0; i < BaseLayer->ShapeCount(); ++i)
        if (TKVRShapeObject* s = BaseLayer->ShapeAt(i)) shapes.push_back(s);
    // Extents are read once up front, so the comparisons need no calls into the shapes.
    std::vector<TDoubleRect> ext(shapes.size());
    for (std::size_t i = 0; i < shapes.size(); ++i) ext[i] = shapes[i]->ShapeExtent();
    std::vector<std::size_t> order(shapes.size());
    std::iota(order.begin(), order.end(), 0);
    // Indexes are sorted, not shapes, and full ties keep row order. Shapes 0, 1 and 2 with x
    // minimum 4, 1, 1 and y maximum 9, 7, 3 come out as 2, 1, 0.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (ext[a].XMin != ext[b].XMin) return ext[a].XMin < ext[b].XMin;
        return ext[a].YMax < ext[b].YMax;
    });
    std::vector<TKVRShapeObject*> out;
    out.reserve(shapes.size());
    for (std::size_t i : order) out.push_back(shapes[i]);
    return out;
}

TKVRShapeList* TKVRShapeOverlap::MakeResultLayer(bool pointsInPolygons) {
    auto* result = new TKVRShapeList();
    result->SetFileName(QStringLiteral("Temp Overlap Shapes"));
    result->Name = QStringLiteral("Temp Overlap Shapes");
    result->ShapeType = BaseLayer->ShapeType;
    result->View = BaseLayer->View;
    TakeProjectionFrom(*result, *BaseLayer);
    result->Canvas = BaseLayer->Canvas;
    m_pointColumns.clear();
    // A missing other layer leaves m_pointColumns empty, and the result then has the base columns
    // alone.
    if (OtherLayer && OtherLayer->Table()) {
        // Values of found points go into columns of their own: a point column
        // whose name the base layer also has gets a prefix.
        MergeColumns(*result->Table(), *OtherLayer->Table(), QStringLiteral("PT_"),
                     pointsInPolygons ? BaseLayer->Table() : nullptr, &m_pointColumns);
    }
    // Merged second so that the base layer's type and width win where both layers have a column of
    // that name and no prefix was given.
    MergeColumns(*result->Table(), *BaseLayer->Table(), QString(), nullptr, nullptr);
    result->SetParent(BaseLayer);
    return result;
}

// The return value says nothing about hits: it is true even without a base layer. The previous
// result layer is only forgotten here, not deleted.
bool TKVRShapeOverlap::Execute() {
    ClearCache();
    m_pending.clear();
    m_pieces.Clear();
    m_result = nullptr;
    if (!BaseLayer) return true;
    // Has to agree with the routing below: merge and union never reach PointsInPolygons, so their
    // point columns need no prefix.
    const bool pointsInPolygons = OtherLayer && OtherLayer->ShapeType == stPoint && BaseLayer->ShapeType == stPolygon &&
                                  OverlayMode != omMerge && OverlayMode != omUnion;
    if (CreateResults()) m_result = MakeResultLayer(pointsInPolygons);
    // Cleans up on every way out, including an exception. Cached geometry is keyed by address, and
    // a shape freed after the run could otherwise be mistaken for a new one at the same place.
    // m_result itself is kept for ResultLayer.
    struct TReset {
        TKVRShapeOverlap* self;
        ~TReset() {
            if (self->m_result) self->m_result->UnselectAll();
            self->ClearCache();
            self->m_pending.clear();
            self->m_pieces.Clear();
        }
    } reset{this};
    switch (OverlayMode) {
    case omMerge: Merge(); break;
    case omUnion: Union(); break;
    default: PairLoop(); break;
    }
    if (m_result) m_result->CalcMeasures(true);
    return true;
}

// With the output kind ooNone neither branch runs, and the caller's return value is the only trace
// of the hit.
void TKVRShapeOverlap::Pass(TKVRShapeObject* s) {
    if (SelectOnly())
        BaseLayer->SelectShapeObject(s);
    else if (CreateResults() && m_result)
        QueueCopy(BaseLayer, s);
}

// A ring count of zero marks a copy of the whole shape; FlushPending tells the two kinds of entry
// apart by it.
void TKVRShapeOverlap::QueueCopy(TKVRShapeList* from, TKVRShapeObject* shape) {
    m_pending.push_back({from, shape, 0, 0});
}

// The caller notes the ring count before appending its rings. With 5 rings before and 7 after, the
// entry gets first ring 5 and count 2. If nothing was appended nothing may be queued, since a
// count of zero would write the whole shape.
void TKVRShapeOverlap::QueuePieces(TKVRShapeObject* s, std::size_t firstRing) {
    if (m_pieces.RingCount() > firstRing) m_pending.push_back({BaseLayer, s, firstRing, m_pieces.RingCount() - firstRing});
}

void TKVRShapeOverlap::FlushPending() {
    // Taken out of the queue first, so that a copy that raises (a shape type
    // clash) still leaves the queue empty.
    std::vector<TPendingShape> pending;
    pending.swap(m_pending);
    // Queue and ring buffer are emptied together, because the entries hold ring indexes that mean
    // nothing once m_pieces is cleared.
    struct TRestore {
        TKVRShapeOverlap* self;
        std::vector<TPendingShape>& pending;
        ~TRestore() {
            pending.clear();
            self->m_pending.swap(pending); // keeps the grown buffer for the next batch
            self->m_pieces.Clear();
        }
    } restore{this, pending};
    // Without a result layer the queue is simply dropped, as the guard above still runs.
    if (!m_result) return;
    for (const TPendingShape& p : pending) {
        if (p.RingCount == 0) {
            p.From->CopyShapeTo(p.Source, m_result);
            continue;
        }
        ShapeFromRings(p.From, p.Source, m_result, p.RingCount, [&](std::size_t k) {
            const std::size_t ring = p.FirstRing + k;
            return std::pair{m_pieces.RingData(ring), m_pieces.RingSize(ring)};
        });
    }
}

// ---------------------------------------------------------------- pair loop

void TKVRShapeOverlap::PairLoop() {
    const int baseCount = BaseLayer->ShapeCount();
    const int otherCount = OtherLayer ? OtherLayer->ShapeCount() : 0;
    // Positions count pairs from zero. With 3 other and 4 base shapes the total is 11, and after
    // the second other shape the position is 2 * 4 - 1 = 7.
    const int total = otherCount * baseCount - 1;
    if (OnProgress) OnProgress(this, 0, total);
    // Reports the end position on each return path below, so a listener also sees the run finish
    // when a branch leaves early.
    struct TEnd {
        TKVRShapeOverlap* self;
        int total;
        ~TEnd() {
            if (self->OnProgress) self->OnProgress(self, total, total);
        }
    } end{this, total};

    if (!OtherLayer) {
        if (OverlayMode == omContaining) ReportError(QStringLiteral("Overlapping shape list is not assigned."));
        else SetSelectOnly(true);
        return;
    }
    // Tested before the mode, so a point layer over polygons takes this path in the vertices mode
    // too.
    if (OtherLayer->ShapeType == stPoint && BaseLayer->ShapeType == stPolygon) {
        PointsInPolygons(false);
        return;
    }
    // Other combinations of layer types produce no hits in this mode.
    if (OverlayMode == omVerticies) {
        if (BaseLayer->ShapeType == stPolygon &&
            (OtherLayer->ShapeType == stMultipoint || OtherLayer->ShapeType == stLine || OtherLayer->ShapeType == stPolygon))
            PointsInPolygons(true);
        return;
    }
    const std::vector<TKVRShapeObject*> base = SortedBaseShapes();
    ConvertAll(base);
    std::vector<TDoubleRect> baseExt(base.size());
    for (std::size_t i = 0; i < base.size(); ++i) baseExt[i] = base[i]->ShapeExtent();
    // Modes that write shapes for pairs that do not meet must see every pair;
    // the others only the base shapes whose x range can meet the other shape.
    const bool everyPair = OverlayMode == omExclusive || OverlayMode == omOverlap;
    for (int ti = 0; ti < otherCount; ++ti) {
        TKVRShapeObject* t = OtherLayer->ShapeAt(ti);
        if (!t) continue;
        const TDoubleRect et = t->ShapeExtent();
        for (std::size_t si = 0; si < base.size(); ++si) {
            // The base shapes are in order of x minimum, so no later one can meet this extent
            // either. With an x maximum of 10 and base minimums 3, 8, 12, 15 the loop ends at 12.
            if (!everyPair && baseExt[si].XMin > et.XMax) break;
            if (!everyPair && !ExtentsMeet(baseExt[si], et)) continue;
            PairTest(base[si], t);
        }
        // In the overlap mode the pieces of the base shapes outside t are followed by t itself,
        // whole, so it is queued once per other shape and after its pairs.
        if (OverlayMode == omOverlap && CreateResults() && m_result && t->GetVisible()) QueueCopy(OtherLayer, t);
        // The limit is checked between other shapes, so a batch may exceed it by the pieces of one
        // of them. Whole copies add no points to m_pieces and do not count.
        if (m_pieces.Points.size() >= PendingPointLimit) FlushPending();
        if (OnProgress) OnProgress(this, (ti + 1) * baseCount - 1, total);
    }
    FlushPending();
}

// Goes from cheap to costly: visibility, extents, ring operations, then containment. A false from
// RingOverlay means undecided, not a miss, and lets the containment tests have their say.
bool TKVRShapeOverlap::PairTest(TKVRShapeObject* s, TKVRShapeObject* t) {
    if (!s || !t || !s->GetVisible() || !t->GetVisible()) return false;
    if (!ExtentsMeet(s->ShapeExtent(), t->ShapeExtent())) {
        if (OverlayMode == omExclusive || OverlayMode == omOverlap) {
            Pass(s);
            return true;
        }
        return false;
    }
    if (IsParted(s) && IsParted(t) && RingOverlay(s, t)) return true;
    if (s->ShapeType() == stPolygon && PolygonContains(s, t)) {
        if (SelectOnly()) {
            BaseLayer->SelectShapeObject(s);
        } else if (CreateResults() && m_result) {
            if (OverlayMode == omContaining || OverlayMode == omMerge) {
                // The copy is made through t's own layer, so a shape without one, such as the box
                // of SelectInRect, cannot be queued.
                if (t->ShapeType() == s->ShapeType() && t->Layer()) QueueCopy(t->Layer(), t);
            } else {
                QueueCopy(BaseLayer, s);
            }
        }
        return OverlayMode != omMerge;
    }
    if (t->ShapeType() == stPolygon && PolygonContains(t, s)) {
        Pass(s);
        return true;
    }
    return false;
}

// Works on vertices alone and needs no GEOS geometry. One part with all its vertices in a single
// ring is enough; vertices spread over two rings do not count.
bool TKVRShapeOverlap::PolygonContains(TKVRShapeObject* polygonShape, TKVRShapeObject* other) {
    auto* polygon = static_cast<TKVRPolygonShape*>(polygonShape);
    if (other->ShapeType() == stPoint) {
        const TDoublePoint p = static_cast<TKVRPointShape*>(other)->PointXY();
        return polygon->ContainsPoint(p.X, p.Y);
    }
    if (!IsParted(other)) return false;
    // A part of other lying wholly inside one ring of the polygon.
    const auto* many = static_cast<TKVRManyPointsShape*>(other);
    for (int i = 0; i < many->Parts().GetCount(); ++i) {
        const TKVRShapePointArray* part = many->Parts().PartAt(i);
        // An empty part has no vertex to fail the test and would pass as lying inside.
        if (!part || part->Count() == 0) continue;
        for (int r = 0; r < polygon->Parts().GetCount(); ++r) {
            const TKVRShapePointArray& ring = *polygon->Parts().PartAt(r);
            bool all = true;
            for (int k = 0; k < part->Count() && all; ++k) {
                const TShapeVertex& v = part->Vertices()[k];
                all = polygon->RingContains(ring, v.X, v.Y);
            }
            if (all) return true;
        }
    }
    return false;
}

// True means the pair is settled and PairTest must not go on. Depending on the mode and output, it
// computes pieces or only asks a predicate.
bool TKVRShapeOverlap::RingOverlay(TKVRShapeObject* s, TKVRShapeObject* t) {
    const TGeosShape& gs = GeosOf(s);
    const TGeosShape& gt = GeosOf(t);
    const bool pieces = OverlayMode == omIntersect || OverlayMode == omMerge || OverlayMode == omOverlap;
    if (pieces && CreateResults() && m_result) {
        // The pieces themselves tell whether the shapes interact: no separate
        // predicate is needed.
        const TRingOp op = OverlayMode == omIntersect ? TRingOp::Intersection
                           : OverlayMode == omMerge  ? TRingOp::Union
                                                     : TRingOp::Difference;
        const bool sPolygon = s->ShapeType() == stPolygon, tPolygon = t->ShapeType() == stPolygon;
        if (sPolygon && tPolygon) {
            // Shapes with nothing in common have no intersection to compute.
            if (op == TRingOp::Intersection && m_geos.Disjoint(PreparedOf(t), gs)) return false;
            // One polygon holding every ring, with s's attributes and style.
            const std::size_t first = m_pieces.RingCount();
            const bool wrote = m_geos.OverlayInto(gs, gt, op, m_pieces);
            QueuePieces(s, first);
            // The part of s outside t is all there is of s in this mode, also
            // when s lies wholly inside t.
            return OverlayMode == omOverlap ? true : wrote;
        }
        if (s->ShapeType() == stLine && (tPolygon || t->ShapeType() == stLine)) {
            // One line for each piece.
            const std::vector<TRing> lines = m_geos.OverlayLines(gs, gt, op);
            for (const TRing& line : lines) {
                const std::size_t first = m_pieces.RingCount();
                m_pieces.Points.insert(m_pieces.Points.end(), line.begin(), line.end());
                // Ends stores where each ring stops in Points, so it is extended only after the
                // points are in. With ends 4 and 9, a piece of 3 points adds 12.
                m_pieces.Ends.push_back(m_pieces.Points.size());
                QueuePieces(s, first);
            }
            // No pieces in the overlap mode means that t covers s. A false here would let the
            // containment test queue s whole.
            return OverlayMode == omOverlap ? true : !lines.empty();
        }
        // Points are not cut by a line: the multipoint is copied entire as soon as one of its
        // points lies on it.
        if (s->ShapeType() == stMultipoint && t->ShapeType() == stLine && m_geos.Intersects(gs, gt)) {
            QueueCopy(BaseLayer, s);
            return true;
        }
        return false;
    }
    bool found;
    if (OverlayMode == omContaining) {
        // Boundary crossings do not count here: only one lying inside the other.
        found = (t->ShapeType() == stPolygon && m_geos.Covers(gt, gs)) ||
                (s->ShapeType() == stPolygon && m_geos.Covers(gs, gt));
    } else {
        // Shapes that share only boundary points do not count as meeting. The prepared test runs
        // first, so Touches is spent only on pairs that intersect.
        found = m_geos.Intersects(PreparedOf(t), gs) && !m_geos.Touches(gs, gt);
    }
    if (!found) {
        // Nothing shared: the whole of s lies outside t.
        if (OverlayMode == omExclusive || OverlayMode == omOverlap) Pass(s);
        return false;
    }
    if (SelectOnly()) {
        BaseLayer->SelectShapeObject(s);
        return true;
    }
    switch (OverlayMode) {
    case omInclusive:
    case omContaining:
    case omVerticies:
    case omUnion:
        if (CreateResults() && m_result) QueueCopy(BaseLayer, s);
        return true;
    // Reached by the exclusive mode among others: the shapes share ground, so s is not written,
    // and true keeps PairTest from its containment tests.
    default:
        return true;
    }
}

// ---------------------------------------------------------------- points

void TKVRShapeOverlap::CopyPointValues(TKVRShapeObject* point, TKVRShapeObject* target) {
    if (!point || !target || !OtherLayer->Table() || !m_result) return;
    TKVRDataFields* from = OtherLayer->Table();
    TKVRDataFields* to = m_result->Table();
    // The pairs were recorded by MakeResultLayer in the same run and map a column of the point
    // layer to its name in the result.
    for (const auto& [source, column] : m_pointColumns)
        to->SetRecordValue(column, from->GetRecordValue(source, point->Record()), target->Record());
}

// For each polygon the search ends at the first hit in row order, so a polygon with several points
// inside is written once, with the values of the first.
void TKVRShapeOverlap::PointsInPolygons(bool vertices) {
    const std::vector<TKVRShapeObject*> base = SortedBaseShapes();
    const int otherCount = OtherLayer->ShapeCount();
    for (TKVRShapeObject* s : base) {
        if (!s || s->ShapeType() != stPolygon || !s->GetVisible()) continue;
        auto* polygon = static_cast<TKVRPolygonShape*>(s);
        const TDoubleRect e = s->ShapeExtent();
        TKVRShapeObject* found = nullptr;
        for (int i = 0; i < otherCount && !found; ++i) {
            TKVRShapeObject* t = OtherLayer->ShapeAt(i);
            if (!t || !t->GetVisible()) continue;
            if (!vertices) {
                const TDoublePoint p = static_cast<TKVRPointShape*>(t)->PointXY();
                // The extent test spares most points the full walk round the polygon.
                if (ExtentsMeet(e, {p.X, p.Y, p.X, p.Y}) && polygon->ContainsPoint(p.X, p.Y)) found = t;
                continue;
            }
            if (!IsParted(t) || !ExtentsMeet(e, t->ShapeExtent())) continue;
            for (const TRing& ring : Rings(t)) {
                for (const TDoublePoint& p : ring)
                    if (polygon->ContainsPoint(p.X, p.Y)) {
                        found = t;
                        break;
                    }
                if (found) break;
            }
        }
        // Only the point test has an exclusive form, which passes polygons without a point; in the
        // vertices form a hit is always required.
        const bool passes = vertices ? found != nullptr : (found && OverlayMode != omExclusive) || (!found && OverlayMode == omExclusive);
        if (!passes) continue;
        if (SelectOnly()) {
            BaseLayer->SelectShapeObject(s);
        } else if (CreateResults() && m_result) {
            // Written at once instead of queued, because the values need the record of the
            // finished copy.
            TKVRShapeObject* copy = BaseLayer->CopyShapeTo(s, m_result);
            // The values of the point actually found, never of another one.
            if (!vertices && found) CopyPointValues(found, copy);
        }
    }
}

// ---------------------------------------------------------------- merge

void TKVRShapeOverlap::Merge() {
    // The shapes merged are those of other alone, and a copy of the base layer stands in when no
    // other layer is set. It is declared at function level because the groups below hold pointers
    // to its shapes.
    std::unique_ptr<TKVRShapeList> baseCopy;
    TKVRShapeList* other = OtherLayer;
    if (!other) {
        baseCopy = std::make_unique<TKVRShapeList>();
        baseCopy->AssignLayer(BaseLayer);
        baseCopy->SetParent(nullptr); // owned here, not by the base layer's parent
        other = baseCopy.get();
    }
    if (!CreateResults() || !m_result) return;
    if (other->ShapeType == stPoint && m_result->ShapeType == stPoint) return;
    const bool lines = other->ShapeType == stLine;
    if (!lines && other->ShapeType != stPolygon) return;
    if (m_result->ShapeType != other->ShapeType) return;
    const int count = other->ShapeCount();

    // Groups of shapes with equal values in the match column (one group
    // without a match column), in order of first appearance.
    std::vector<std::vector<TKVRShapeObject*>> groups;
    std::unordered_map<QString, std::size_t> groupOf;
    for (int i = 0; i < count; ++i) {
        TKVRShapeObject* t = other->ShapeAt(i);
        if (!t || !t->GetVisible()) continue;
        const QString key = MatchField.isEmpty() ? QString() : other->Table()->GetRecordValue(MatchField, t->Record());
        // The index offered is that of the next new group and is ignored if the key exists. Values
        // A, B, A give the groups {0, 2} and {1}.
        auto [it, added] = groupOf.emplace(key, groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(t);
    }
    int done = 0;
    for (const auto& group : groups) {
        std::vector<TRing> parts;
        if (lines) {
            std::vector<TRing> all;
            for (TKVRShapeObject* t : group)
                for (TRing& r : Rings(t)) all.push_back(std::move(r));
            parts = m_geos.MergeLines(all);
        } else {
            // Shapes merge when they meet (and, with a proximity, lie within
            // it); each cluster is dissolved, every ring goes into one polygon.
            const std::size_t n = group.size();
            // A disjoint-set forest: each shape starts as its own root, and find shortens the path
            // on its way up.
            std::vector<std::size_t> root(n);
            std::iota(root.begin(), root.end(), 0);
            auto find = [&](std::size_t x) {
                while (root[x] != x) x = root[x] = root[root[x]];
                return x;
            };
            // Below 1 no pairs are compared, and the whole group is dissolved as one cluster under
            // key 0.
            if (Proximity >= 1) {
                for (std::size_t a = 0; a < n; ++a)
                    for (std::size_t b = a + 1; b < n; ++b) {
                        if (!ExtentsMeet(group[a]->ShapeExtent(), group[b]->ShapeExtent())) continue;
                        // The distance is taken from the vertices of b to shape a; -1 means that
                        // none has been measured yet.
                        double nearest = -1;
                        for (const TRing& r : Rings(group[b]))
                            for (const TDoublePoint& p : r) {
                                const double d = group[a]->DistanceTo(p.X, p.Y);
                                if (nearest < 0 || d < nearest) nearest = d;
                            }
                        if (nearest > Proximity || !m_geos.Intersects(GeosOf(group[a]), GeosOf(group[b]))) continue;
                        // Joining is transitive. If 0 meets 1 and 1 meets 2, root[0] becomes 1 and
                        // root[1] becomes 2, so all three share root 2 even if 0 and 2 are apart.
                        root[find(a)] = find(b);
                    }
            }
            std::unordered_map<std::size_t, std::vector<const TGeosShape*>> clusters;
            // Holds the cluster keys by first appearance, since the iteration order of an
            // unordered_map is unspecified and would make the ring order of the result arbitrary.
            std::vector<std::size_t> order;
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t key = Proximity >= 1 ? find(k) : 0;
                auto& list = clusters[key];
                if (list.empty()) order.push_back(key);
                // Pointers into the cache may be stored because adding further shapes does not
                // move them.
                list.push_back(&GeosOf(group[k]));
            }
            for (std::size_t key : order)
                for (TRing& r : m_geos.Dissolve(clusters[key])) parts.push_back(std::move(r));
        }
        done += static_cast<int>(group.size());
        if (OnProgress) OnProgress(this, done, count);
        if (parts.empty()) continue;
        // The record and style of the merged shape come from the first shape of its group; values
        // of the others are not combined.
        ShapeFromRings(other, group.front(), m_result, parts);
    }
}

// ---------------------------------------------------------------- union

void TKVRShapeOverlap::Union() {
    // With the output kind ooNone the target stays the base layer itself, and the other layer's
    // shapes are added to it.
    if (SelectOnly() || !OtherLayer) return;
    TKVRShapeList* target = BaseLayer;
    if (CreateResults() && m_result) {
        target = m_result;
        for (int i = 0; i < BaseLayer->ShapeCount(); ++i)
            if (TKVRShapeObject* s = BaseLayer->ShapeAt(i)) BaseLayer->CopyShapeTo(s, target);
    }
    // Tested after the base shapes were copied, so a result layer still holds those when the types
    // differ.
    if (target->ShapeType != OtherLayer->ShapeType) {
        ReportError(QStringLiteral("Can not add a %1 shape type to a %2 shape list")
                        .arg(OtherLayer->ShapeTypeName(), target->ShapeTypeName()));
        return;
    }
    // The count is read once, so the loop ends even if the target is the layer being read. Hidden
    // shapes are copied too.
    const int count = OtherLayer->ShapeCount();
    for (int i = 0; i < count; ++i)
        if (TKVRShapeObject* t = OtherLayer->ShapeAt(i)) OtherLayer->CopyShapeTo(t, target);
}

// ---------------------------------------------------------------- rectangle

bool TKVRShapeOverlap::SelectInRect(const TDoubleRect& r) {
    if (!BaseLayer) return false;
    ClearCache();
    // A scratch layer stands in for m_result so that the result branches of the pair test run
    // without touching the last result, which is put back at the end.
    TKVRShapeList* saved = m_result;
    std::unique_ptr<TKVRShapeList> scratch;
    if (CreateResults()) {
        scratch = std::make_unique<TKVRShapeList>();
        scratch->ShapeType = BaseLayer->ShapeType;
        m_result = scratch.get();
    }
    // The first corner is repeated to close the ring, which makes five points.
    TDoublePointArray corners;
    for (const TDoublePoint& p : {TDoublePoint{r.XMin, r.YMin}, TDoublePoint{r.XMax, r.YMin}, TDoublePoint{r.XMax, r.YMax},
                                  TDoublePoint{r.XMin, r.YMax}, TDoublePoint{r.XMin, r.YMin}})
        corners.Add(p);
    // The box belongs to no layer, and PairTest checks for that before queueing it.
    std::unique_ptr<TKVRPolygonShape> box(new TKVRPolygonShape(nullptr, &corners));
    bool any = false;
    // Only the exclusive and overlap modes pass shapes that lie off the box;
    // otherwise the layer's grid names the shapes to test, in row order.
    std::vector<int> rows;
    // A false from ShapesInBox leads to the full scan below, so the answer does not depend on the
    // grid being available.
    if (OverlayMode != omExclusive && OverlayMode != omOverlap && BaseLayer->ShapesInBox(r, rows)) {
        // PairTest stands to the left of the or, so it runs for every shape; with any first, the
        // selection would stop after the first hit.
        for (int i : rows)
            if (TKVRShapeObject* s = BaseLayer->ShapeAt(i)) any = PairTest(s, box.get()) || any;
    } else {
        for (int i = 0; i < BaseLayer->ShapeCount(); ++i)
            if (TKVRShapeObject* s = BaseLayer->ShapeAt(i)) any = PairTest(s, box.get()) || any;
    }
    // Copies the pair test queued only went to the scratch layer.
    m_pending.clear();
    m_pieces.Clear();
    // The box is freed on return, and its address must not stay behind as a key in the cache.
    ClearCache();
    m_result = saved;
    return any;
}
