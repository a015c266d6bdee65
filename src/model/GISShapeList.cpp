/*
 * Keeps a layer's shapes through its attribute table: a record points to its shape, and the row
 * numbers used here are positions in the table's view. Changed geometry is reported to
 * GeometryChanged, and added geometry to GeometryGrew; both drop the cached totals and the search
 * index, which are made again when next asked for. A shape on its way out passes through
 * ShapeLeaving, which takes it off the selection before the handlers hear of it. Selection is
 * stored twice, as a flag on the shape and as the list m_selected, and the methods here have to
 * keep the two in step.
 */
#include "model/GISShapeList.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "model/LayerProjection.h"
#include "model/ProgramValues.h"
#include "model/GISShapeIndex.h"
#include "model/Prefetch.h"
#include "model/ShapeFlash.h"

// ---------------------------------------------------------------------------
// Creation

TKVRShapeList::TKVRShapeList()
    : m_table(std::make_unique<TKVRDataFields>(this)), m_fileParameters(std::make_unique<TFileParameters>()) {
    InstallShapeHooks();
    ToolTarget = true;
}

TKVRShapeList::~TKVRShapeList() {
    // With this set, ShapeLeaving only tidies the selection, so shapes that go down with the layer
    // raise no events.
    m_destroying = true;
    {
        // The listeners are told while the shapes and the table still exist. They are moved out
        // first, so a listener that removes itself during the call does not disturb this loop.
        auto listeners = std::move(m_listeners);
        m_listeners.clear();
        for (const auto& [key, listener] : listeners)
            if (listener.LayerGone) listener.LayerGone(this);
    }
    // The layer owns its children. The list is emptied and each child's parent cleared before the
    // delete, so the child's destructor does not reach back into a list being walked.
    std::vector<TKVRShapeList*> children;
    children.swap(m_children);
    for (TKVRShapeList* child : children) {
        child->m_parent = nullptr;
        delete child;
    }
    if (m_parent) m_parent->RemoveChild(this);
    m_parent = nullptr;
    if (MapCanvas && MapCanvasHooks().RemoveLayer) MapCanvasHooks().RemoveLayer(MapCanvas, this);
    MapCanvas = nullptr;
    Clear();
    if (CloseDataSet && DataSet && OnCloseDataSet) OnCloseDataSet(DataSet);
    m_table->SetGrid(nullptr);
}

// ---------------------------------------------------------------------------
// Contents

namespace {
// dynamic_cast with a shortcut for a shape of exactly that class (the usual case).
template <typename T> T* ShapeCast(TKVRShapeObject* shape) {
    if (!shape) return nullptr;
    if (typeid(*shape) == typeid(T)) return static_cast<T*>(shape);
    return dynamic_cast<T*>(shape);
}
} // namespace

// Gives null when there is no record or the record has no shape, so callers that loop over rows
// must test the result. Shapes adds the index check.
TKVRShapeObject* TKVRShapeList::ShapeAt(int i) const {
    const TKVRDataRecord* record = Records()->GetRecord(i);
    return record ? record->Shape : nullptr;
}

TKVRShapeObject* TKVRShapeList::Shapes(int i) const {
    CheckArrayIndex(i, ShapeCount());
    return ShapeAt(i);
}

// The layer type is tested first: in a layer of another type the result is null and the row number
// is not checked at all. Points and Polygons work alike.
TKVRLineShape* TKVRShapeList::Lines(int i) const {
    return ShapeType == stLine ? ShapeCast<TKVRLineShape>(Shapes(i)) : nullptr;
}

TKVRPointShape* TKVRShapeList::Points(int i) const {
    return ShapeType == stPoint ? ShapeCast<TKVRPointShape>(Shapes(i)) : nullptr;
}

TKVRPolygonShape* TKVRShapeList::Polygons(int i) const {
    return ShapeType == stPolygon ? ShapeCast<TKVRPolygonShape>(Shapes(i)) : nullptr;
}

// Gives -1 for a null shape or one without a record. Callers here also treat a negative row as a
// shape that the current view does not show.
int TKVRShapeList::IndexOfShape(const TKVRShapeObject* shape) const {
    if (!shape || !shape->Record()) return -1;
    return Records()->IndexOf(shape->Record());
}

// A layer of another type leaves the array as it was; a point layer empties it first, so the
// result holds this layer's points only.
void TKVRShapeList::GetVisiblePoints(TDoublePointArray& points) const {
    if (ShapeType != stPoint) return;
    points.SetCount(0);
    for (int i = 0, n = ShapeCount(); i < n; ++i) {
        const auto* point = dynamic_cast<const TKVRPointShape*>(ShapeAt(i));
        if (point && point->GetVisible()) points.Add(point->PointXY());
    }
}

TKVRShapeObject* TKVRShapeList::NewShape() {
    // A layer without a type has no class to create. It gets a blank row instead, and the caller
    // receives null.
    if (ShapeType == stNull) {
        AddShape(nullptr);
        return nullptr;
    }
    return NewShapeIn(Records());
}

// A shape for the layer's own table is made with the layer as its owner, one for any other table
// with that table as its owner. Types without a shape class give null.
TKVRShapeObject* TKVRShapeList::NewShapeIn(TKVRRecords* records) {
    TShapeOwner owner = records == Records() ? TShapeOwner(this) : TShapeOwner(records);
    switch (ShapeType) {
    case stPoint: return new TKVRPointShape(owner);
    case stMultipoint: return new TKVRMultiPointShape(owner);
    case stLine: return new TKVRLineShape(owner);
    case stPolygon: return new TKVRPolygonShape(owner);
    default: return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Adding and copying

int TKVRShapeList::AddShape(TKVRShapeObject* shape) {
    // Stays -1 when the shape gets no row of its own.
    int result = -1;
    if (!shape) {
        // The constructor, given the layer, is relied on to add the row, so the last row is taken
        // as that of the blank.
        auto* blank = new TKVRShapeObject(this);
        blank->SetVisible(false);
        blank->m_shapeType = stNull;
        result = ShapeCount() - 1;
        shape = blank;
    } else {
        // A layer without a type takes the type of the first shape it gets, and then a shape
        // without a type takes the layer's. The comparisons below need both settled.
        if (ShapeType == stNull) ShapeType = shape->ShapeType();
        if (shape->ShapeType() == stNull) shape->m_shapeType = ShapeType;
        if (PartedShapeTypes.Contains(ShapeType) && shape->ShapeType() == stPoint) {
            // The point becomes a vertex of the last part of the last shape.
            auto* point = static_cast<TKVRPointShape*>(shape);
            // Only the coordinates are used: the point object is neither listed nor deleted here.
            // In an empty layer this asks for row -1, which Shapes checks against the count.
            auto* last = dynamic_cast<TKVRManyPointsShape*>(Shapes(ShapeCount() - 1));
            if (!last) return -1;
            const int part = last->PartCount() - 1;
            last->Parts().Parts(part);  // raises the range error when there is no part
            const TDoublePoint p = point->PointXY();
            last->AddPointToPart(part, p.X, p.Y);
            return -1;
        }
        // A shape of another type is refused before its record is touched, and no event is raised.
        if (shape->ShapeType() != ShapeType) return -1;
        shape->EnsureRecord();
        TKVRDataRecord* record = shape->Record();
        if (record->Records() != Records()) {
            result = Records()->Add(record);
            // A record moved from a table that is no layer's keeps its shape here too.
            shape->AttachToRecords(Records());
        } else {
            result = IndexOfShape(shape);
        }
    }
    // An added shape can only widen the extent, so a full recalculation is avoided. A blank shape
    // changes no geometry and leaves the caches alone.
    if (shape->HasGeometry) GeometryGrew(shape->ShapeExtent());
    if (OnAfterShapeAdded) OnAfterShapeAdded(this, shape);
    return result;
}

TKVRShapeObject* TKVRShapeList::CopyShapeTo(TKVRShapeObject* shape, TKVRShapeList* destination) {
    TKVRShapeObject* copy = CopyRecordTo(shape, destination);
    if (copy) copy->AssignShape(shape);
    return copy;
}

TKVRShapeObject* TKVRShapeList::CopyRecordTo(TKVRShapeObject* shape, TKVRShapeList* destination) {
    if (!shape || !destination) return nullptr;
    // Whichever layer has no type takes it from the other side, first this one from the shape,
    // then the destination from this one. Only two different settled types are an error.
    if (ShapeType == stNull) ShapeType = shape->ShapeType();
    if (destination->ShapeType == stNull) destination->ShapeType = ShapeType;
    if (ShapeType != destination->ShapeType)
        throw ShapeTypeError(ShapeTypeClashText(ShapeTypeName(), destination->ShapeTypeName()));
    TKVRShapeObject* copy = destination->NewShape();
    if (!copy) return nullptr;
    TKVRRecords* records = destination->Records();
    TKVRDataRecord* source = shape->Record();
    if (source && source->Records()) {
        // CopyValues writes to the current record, so the new one is made current first. The next
        // line checks that this worked, since otherwise the values would overwrite another row.
        records->SetCurrent(copy->Record());
        if (records->Current() == copy->Record()) {
            records->CopyValues(source);
        } else {
            // The new record is hidden by the destination's filter: copy by column name.
            TKVRDataFields* from = source->Records()->Table();
            for (int c = 0; from && c < from->FieldCount(); ++c) {
                const TKVRDataField* column = from->Fields(c);
                // A column the destination lacks is created from the source column, so no value is
                // lost.
                if (!destination->Table()->FieldByName(column->Name()))
                    destination->Table()->NewField()->Assign(*column);
                destination->Table()->SetRecordValue(column->Name(), source->GetRawValue(column->Index()),
                                                     copy->Record());
            }
        }
    }
    return copy;
}

TKVRShapeObject* TKVRShapeList::CopyShapeToAt(int i, TKVRShapeList* destination) {
    return CopyShapeTo(Shapes(i), destination);
}

int TKVRShapeList::AddCopy(TKVRShapeObject* shape) {
    TKVRShapeObject* copy = CopyShapeTo(shape, this);
    if (OnAfterShapeAdded) OnAfterShapeAdded(this, copy);
    return ShapeCount() - 1;
}

void TKVRShapeList::AssignLayer(TKVRShapeList* source) {
    if (!source || source == this) return;
    SetStyles(&source->Styles());
    FileType = source->FileType;
    Canvas = source->Canvas;
    ShapeType = source->ShapeType;
    TotalPoints = source->TotalPoints;
    View = source->View;
    FileName = source->FileName;
    Name = source->Name;
    SetParent(source->Parent());
    AutoDraw = source->AutoDraw;
    Visible = source->Visible;
    TakeProjectionFrom(*this, *source);
    m_fileParameters->Assign(*source->m_fileParameters);
    // The type and the columns are set before the shapes are copied, so each copied record finds
    // its columns in place.
    m_table->AssignFields(*source->Table());
    for (int i = 0, n = source->ShapeCount(); i < n; ++i)
        if (TKVRShapeObject* shape = source->ShapeAt(i)) source->CopyShapeTo(shape, this);
    CalcMeasures(source->MeasureFlag);
    RecalcExtent();
}

namespace {
// Without a Contains hook, the layer's own canvas pointer decides.
bool OnMapCanvas(TKVRShapeList* layer, TKVRGISImage* canvas) {
    TMapCanvasHooks& hooks = MapCanvasHooks();
    return hooks.Contains ? hooks.Contains(canvas, layer) : layer->MapCanvas == canvas;
}

// A copy of source under parent (or of its own), put on canvas.
TKVRShapeList* CloneOnto(TKVRShapeList* source, TKVRGISImage* canvas, TKVRShapeList* parent) {
    // The unique_ptr frees a half-made clone if copying throws. AssignLayer also takes over the
    // source's parent, so SetParent has to come after it.
    auto clone = std::make_unique<TKVRShapeList>();
    clone->AssignLayer(source);
    clone->SetParent(parent);
    TKVRShapeList* result = clone.release();
    MapCanvasHooks().AddLayer(canvas, result);
    return result;
}
} // namespace

// Gives null when the layer is already on the canvas or no AddLayer hook is set. Children are
// cloned one level deep; their own children are not.
TKVRShapeList* TKVRShapeList::CloneToImage(TKVRShapeList* layer, TKVRGISImage* canvas, bool withParents,
                                           bool withChildren) {
    if (!layer || !canvas || !MapCanvasHooks().AddLayer || OnMapCanvas(layer, canvas)) return nullptr;
    TKVRShapeList* parent = layer->Parent();
    // A missing parent is cloned first, without its children, and the recursion climbs on through
    // its ancestors. Without withParents the clone stands on its own.
    if (parent && !OnMapCanvas(parent, canvas))
        parent = withParents ? CloneToImage(parent, canvas, true, false) : nullptr;
    TKVRShapeList* result = CloneOnto(layer, canvas, parent);
    if (withChildren) {
        // A copy of the list is walked because cloning changes the original: AssignLayer briefly
        // makes the clone a child of this same layer before it moves to its new parent.
        const std::vector<TKVRShapeList*> children = layer->m_children;
        for (TKVRShapeList* child : children)
            if (!OnMapCanvas(child, canvas)) CloneOnto(child, canvas, result);
    }
    return result;
}

int TKVRShapeList::SplitParts(TKVRShapeObject* shape) {
    auto* parted = dynamic_cast<TKVRManyPointsShape*>(shape);
    if (!parted) return 0;
    const int parts = parted->Parts().GetCount();
    // Parts are taken from the last, so the numbers of those still waiting do not shift. The new
    // shapes are therefore added in reverse part order, and the emptied shape is deleted
    // afterwards; the caller must not use it again.
    for (int i = parts - 1; i >= 0; --i) AddPartsAsShapes(parted->TakePart(i));
    delete parted;
    return parts;
}

int TKVRShapeList::AddPartsAsShapes(std::unique_ptr<TKVRShapePointArray> part) {
    // The result counts the shapes made: a part of 5 vertices gives 5 in a point layer and 1 in a
    // line or polygon layer. The part is owned here, so it is freed when it is not handed on.
    if (!part) return 0;
    if (ShapeType == stPoint) {
        const int n = part->GetCount();
        for (int k = 0; k < n; ++k) {
            const TShapeVertex v = part->GetVertex(k);
            auto* point = static_cast<TKVRPointShape*>(NewShape());
            point->SetXYZ(v.X, v.Y, v.Z);
            point->SetM(v.M);
        }
        return n;
    }
    if (PartedShapeTypes.Contains(ShapeType)) {
        auto* shape = static_cast<TKVRManyPointsShape*>(NewShape());
        shape->AddPart(std::move(part));
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Deleting

void TKVRShapeList::DeleteShape(int i) {
    if (TKVRShapeObject* shape = ShapeAt(i)) delete shape;
}

// The row is read before the delete, because the shape cannot be looked up afterwards. A shape of
// another layer is left alone and gives -1.
int TKVRShapeList::RemoveShape(TKVRShapeObject* shape) {
    if (!shape || shape->Layer() != this) return -1;
    const int row = IndexOfShape(shape);
    delete shape;
    return row;
}

// Takes the record out of the table without deleting the shape, which is then attached to no table
// and is left to the caller.
void TKVRShapeList::RemoveRecord(TKVRShapeObject* shape) {
    if (!shape || !shape->Record() || shape->Record()->Records() != Records()) return;
    Records()->Remove(shape->Record());
    shape->AttachToRecords(nullptr);
}

void TKVRShapeList::Clear() {
    // Rows are walked backwards so that a deletion does not shift those still to come. Rows
    // without a shape are skipped by DeleteShape and go with the table's own Clear.
    for (int i = ShapeCount() - 1; i >= 0; --i) DeleteShape(i);
    Records()->Clear();
    m_selected.clear();
    TotalPoints = 0;
    Extent = EmptyExtent();
    m_extentDirty = false;
    GeometryChanged();
    // GeometryChanged has just marked the extent as out of date. The empty extent set above is
    // already right, so the mark is taken off again.
    m_extentDirty = false;
}

// ---------------------------------------------------------------------------
// Extent

TDoubleRect TKVRShapeList::GetExtent() {
    // The extent is worked out only when marked as out of date. Shapes without geometry are passed
    // over, and a layer with none keeps the empty extent.
    if (m_extentDirty) {
        TDoubleRect r = EmptyExtent();
        for (int i = 0, n = ShapeCount(); i < n; ++i)
            if (const TKVRShapeObject* shape = ShapeAt(i); shape && shape->HasGeometry)
                r = UnionExtent(r, shape->ShapeExtent());
        Extent = r;
        m_extentDirty = false;
    }
    return Extent;
}

// The given extent is used as it is until GeometryChanged or RecalcExtent next marks it as out of
// date.
void TKVRShapeList::SetExtent(const TDoubleRect& extent) {
    Extent = extent;
    m_extentDirty = false;
}

// The children are brought up to date as well, but their extents are not merged into this one.
TDoubleRect TKVRShapeList::RecalcExtent() {
    for (TKVRShapeList* child : m_children) child->RecalcExtent();
    m_extentDirty = true;
    return GetExtent();
}

// To be called after any edit that moves or removes geometry. The index goes too, since its grids
// hold copied boxes and shape pointers that would no longer be right.
void TKVRShapeList::GeometryChanged() {
    m_extentDirty = true;
    m_totalAreaValid = false;
    m_totalLengthValid = false;
    m_index.reset();
}

// For additions only, since a union cannot shrink. An extent of 0 to 10 and a box of 8 to 15 give
// 0 to 15. An extent already out of date is left so, and the later recalculation takes in the new
// shape.
void TKVRShapeList::GeometryGrew(const TDoubleRect& box) {
    if (!m_extentDirty && !IsEmptyExtent(box)) Extent = UnionExtent(Extent, box);
    m_totalAreaValid = false;
    m_totalLengthValid = false;
    m_index.reset();
}

void TKVRShapeList::ShapeLeaving(TKVRShapeObject* shape) {
    // Done even while the layer is being destroyed, so m_selected never keeps a pointer to a shape
    // that has gone.
    m_selected.erase(std::remove(m_selected.begin(), m_selected.end(), shape), m_selected.end());
    if (m_destroying) return;
    GeometryChanged();
    if (OnShapeDestroyed) OnShapeDestroyed(this, shape);
    if (m_listeners.empty()) return;
    // A listener may add or remove listeners while it is told.
    const auto listeners = m_listeners;
    for (const auto& [key, listener] : listeners)
        if (listener.ShapeGone) listener.ShapeGone(this, shape);
}

// Keys count upwards and are not tied to a position in the list, so removing one listener leaves
// the keys of the others valid.
int TKVRShapeList::AddShapeListener(TShapeListener listener) {
    const int key = m_nextListenerKey++;
    m_listeners.emplace_back(key, std::move(listener));
    return key;
}

void TKVRShapeList::RemoveShapeListener(int key) {
    m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(),
                                     [key](const auto& entry) { return entry.first == key; }),
                      m_listeners.end());
}

namespace {
// The fields Assign copies: two styles that agree on them give equal copies.
bool SameStyle(const TGraphicStyles& a, const TGraphicStyles& b) {
    // A brush with a custom pattern handler on either side makes the styles count as different, so
    // such a style is copied anew each time.
    return a.Filled == b.Filled && a.MarkerType == b.MarkerType && a.MarkerSize == b.MarkerSize &&
           a.Pen.Color == b.Pen.Color && a.Pen.Width == b.Pen.Width && a.Pen.Mode == b.Pen.Mode &&
           a.Pen.StyleCode() == b.Pen.StyleCode() && a.Pen.GetStyle() == b.Pen.GetStyle() &&
           a.Brush.GetColor() == b.Brush.GetColor() && a.Brush.BackColor() == b.Brush.BackColor() &&
           a.Brush.StyleCode() == b.Brush.StyleCode() && !a.Brush.OnCustomPattern && !b.Brush.OnCustomPattern &&
           a.SymbolFont == b.SymbolFont && a.MarkerChar == b.MarkerChar && a.IsLayerStyle == b.IsLayerStyle;
}
} // namespace

// Shapes share one copy of the layer's style instead of holding one each. When the layer's style
// differs, a new object is made and the old one is not altered, so shapes that hold it keep their
// look. A snapshot whose labels have text is not handed out again.
std::shared_ptr<TGraphicStyles> TKVRShapeList::StyleSnapshot() {
    if (!m_styleSnapshot || !SameStyle(*m_styleSnapshot, Styles()) || m_styleSnapshot->Labels.HasText) {
        auto copy = std::make_shared<TGraphicStyles>();
        copy->Assign(&Styles());
        m_styleSnapshot = std::move(copy);
    }
    return m_styleSnapshot;
}

// The object is replaced, never changed, when a variable name differs, so earlier holders keep the
// names they were given.
std::shared_ptr<const TPointFields> TKVRShapeList::PointFieldSnapshot() {
    const TVarStr& vars = m_fileParameters->Variables();
    const TPointFields current{vars.XVariable, vars.YVariable, vars.ZVariable};
    if (!m_pointFields || !(*m_pointFields == current)) m_pointFields = std::make_shared<const TPointFields>(current);
    return m_pointFields;
}

// ---------------------------------------------------------------------------
// Measures

namespace {
void PrefetchVertices(const TKVRShapePointArray& ring) { PrefetchBytes(ring.Vertices(), std::size_t(ring.Size())); }
} // namespace

void TKVRShapeList::SetAreaDivisor(double d) {
    // Zero, a negative number and NaN all fail the test and become 1, so the division in TotalArea
    // is always defined.
    const double divisor = d > 0.0 ? d : 1.0;
    if (divisor != m_areaDivisor) m_totalAreaValid = false;
    m_areaDivisor = divisor;
}

// Columns that are missing are added before the totals are asked for, because TotalArea looks for
// AREA to choose how it gets each polygon's area.
void TKVRShapeList::CalcMeasures(bool flag) {
    MeasureFlag = flag;
    const auto addFloat = [this](const char* name) {
        if (m_table->FieldByName(QString::fromLatin1(name))) return;
        TKVRDataField* column = m_table->NewField();
        column->SetName(QString::fromLatin1(name));
        column->SetFieldType(ftFloat);
    };
    if (ShapeType == stLine) addFloat("LENGTH");
    if (ShapeType == stPolygon) {
        addFloat("PERIMETER");
        addFloat("AREA");
    }
    TotalArea();
    TotalLength();
}

// Besides the sum, which is kept until the geometry or the divisor changes, this refreshes the
// area cached in each polygon. Layers of other types give 0.
long double TKVRShapeList::TotalArea() {
    if (ShapeType != stPolygon) return 0.0L;
    if (m_totalAreaValid) return m_totalArea;
    const bool storeArea = m_table->FieldByName(QStringLiteral("AREA")) != nullptr;
    long double sum = 0.0L;
    // The shapes are taken a block at a time: the records, shapes and rings of the
    // whole block are looked up in short passes that first ask for the memory each
    // next pass reads, so that those reads overlap instead of waiting one after
    // another; the vertices of the next rings are fetched while a ring is summed.
    constexpr int kBlock = 32;
    constexpr int kAhead = 3;
    TKVRDataRecord* records[kBlock];
    TKVRShapeObject* shapes[kBlock];
    TKVRPolygonShape* polygons[kBlock];
    TKVRShapePointArray* rings[kBlock];
    TKVRRecords* list = Records();
    // 70 shapes are taken as blocks of 32, 32 and 6.
    for (int first = 0, n = ShapeCount(); first < n; first += kBlock) {
        const int count = std::min(kBlock, n - first);
        for (int k = 0; k < count; ++k) {
            records[k] = list->GetRecord(first + k);
            if (records[k]) PrefetchHint(&records[k]->Shape);
        }
        for (int k = 0; k < count; ++k) {
            shapes[k] = records[k] ? records[k]->Shape : nullptr;
            if (shapes[k]) PrefetchBytes(shapes[k], sizeof(TKVRPolygonShape));
        }
        for (int k = 0; k < count; ++k) polygons[k] = ShapeCast<TKVRPolygonShape>(shapes[k]);
        for (int k = 0; k < count; ++k) {
            // A polygon of one ring (the common case) has the area of that ring.
            const TKVRPolygonShape* polygon = polygons[k];
            rings[k] = polygon && polygon->Parts().GetCount() == 1 ? polygon->Parts().PartAt(0) : nullptr;
            if (rings[k]) PrefetchBytes(rings[k], sizeof(TKVRShapePointArray));
        }
        // The loop below asks for ring k + 3 while it works on ring k, so the first three have to
        // be requested here.
        for (int k = 0; k < kAhead && k < count; ++k)
            if (rings[k]) PrefetchVertices(*rings[k]);
        for (int k = 0; k < count; ++k) {
            if (k + kAhead < count && rings[k + kAhead]) PrefetchVertices(*rings[k + kAhead]);
            TKVRPolygonShape* polygon = polygons[k];
            if (!polygon) continue;
            polygon->AreaCache = 0.0;
            if (storeArea) {
                sum += polygon->PolygonArea();
            } else {
                // The cache keeps the undivided area and only the sum is divided: an area of 5000
                // with a divisor of 10000 adds 0.5. fabs makes the result independent of the sign
                // of the ring's area.
                polygon->AreaCache = double(rings[k] ? std::fabs(rings[k]->Area()) : polygon->RawArea());
                sum += polygon->AreaCache / m_areaDivisor;
            }
        }
    }
    m_totalArea = sum;
    m_totalAreaValid = true;
    return sum;
}

// Adds line lengths or polygon perimeters, depending on the class of each shape, and keeps the sum
// until the geometry changes. Rows without a shape add nothing.
long double TKVRShapeList::TotalLength() {
    if (ShapeType != stLine && ShapeType != stPolygon) return 0.0L;
    if (m_totalLengthValid) return m_totalLength;
    long double sum = 0.0L;
    for (int i = 0, n = ShapeCount(); i < n; ++i) {
        TKVRShapeObject* shape = ShapeAt(i);
        if (auto* line = dynamic_cast<TKVRLineShape*>(shape)) {
            sum += line->LineLength();
        } else if (auto* polygon = dynamic_cast<TKVRPolygonShape*>(shape)) {
            polygon->PerimeterCache = 0.0;
            sum += polygon->PolygonPerimeter();
        }
    }
    m_totalLength = sum;
    m_totalLengthValid = true;
    return sum;
}

// ---------------------------------------------------------------------------
// Selection

int TKVRShapeList::SelectShape(int i) {
    // A bad row or a shape without a type gives -1. A shape that is already selected gives its row
    // at once, without being listed again and without any event.
    if (i < 0 || i >= ShapeCount()) return -1;
    TKVRShapeObject* shape = ShapeAt(i);
    if (!shape || shape->ShapeType() == stNull) return -1;
    if (shape->Selected()) return i;
    shape->SetSelected(true);
    // An unselected shape is listed only after a reset: otherwise no search.
    if (!m_selectedMayHoldUnselected || std::find(m_selected.begin(), m_selected.end(), shape) == m_selected.end())
        m_selected.push_back(shape);
    // A single selection is brought into the grid's view, so a shape picked on
    // the map shows its row.
    if (m_selected.size() == 1 && OnShowGridRow) OnShowGridRow(this, i);
    if (OnRepaintGrid) OnRepaintGrid(this);
    return i;
}

int TKVRShapeList::SelectShapeObject(TKVRShapeObject* shape) {
    const int row = IndexOfShape(shape);
    return row < 0 ? -1 : SelectShape(row);
}

bool TKVRShapeList::UnselectShape(TKVRShapeObject* shape) {
    if (!shape || !shape->Selected()) return false;
    shape->SetSelected(false);
    shape->ShowVertices = false;
    // The mode is read through the const Styles(), so the writable one is called only when the
    // mode really has to change.
    if (static_cast<const TKVRShapeObject*>(shape)->Styles().Pen.Mode != pmCopy) shape->Styles().Pen.Mode = pmCopy;
    // Listed once; searched from the end, where the canvas unselects from.
    const auto it = std::find(m_selected.rbegin(), m_selected.rend(), shape);
    // base() of a reverse iterator points one element further on. In A, B, C with the search
    // stopped at B, it.base() is C, while next(it).base() is B itself.
    if (it != m_selected.rend()) m_selected.erase(std::next(it).base());
    if (OnRepaintGrid) OnRepaintGrid(this);
    return true;
}

bool TKVRShapeList::UnselectShapeAt(int i) {
    if (i < 0 || i >= ShapeCount()) return false;
    TKVRShapeObject* shape = ShapeAt(i);
    return shape && shape->Selected() && UnselectShape(shape);
}

// Gives the shape the layer's style and clears its selection flag, but leaves it in m_selected and
// repaints nothing. RestoreShape also takes it off the list.
TKVRShapeObject* TKVRShapeList::ResetShape(int i) {
    TKVRShapeObject* shape = ShapeAt(i);
    if (!shape) return nullptr;
    // In these four layer types, with a role from 3 to 7, shapes keep their own style. UnselectAll
    // applies the same rule.
    const bool keepStyle = (ShapeType == stMatrix || ShapeType == stImage || ShapeType == stLabel ||
                            ShapeType == stOther) && Role >= 3 && Role <= 7;
    if (!keepStyle) shape->m_styles = StyleSnapshot();
    // The shape now stands in the list without being selected. The mark makes SelectShape search
    // before it appends, or the shape could be listed twice.
    if (shape->Selected()) m_selectedMayHoldUnselected = true;
    shape->SetSelected(false);
    shape->ShowVertices = false;
    // The XOR is its own inverse: a text colour of 0 becomes 0xFF0000 on the first reset and 0
    // again on the second.
    if (TKVRDataRecord* record = shape->Record()) record->SetTextColor(record->TextColor() ^ 0xFF0000u);
    return shape;
}

void TKVRShapeList::UnselectAll() {
    const bool keepStyle = (ShapeType == stMatrix || ShapeType == stImage || ShapeType == stLabel ||
                            ShapeType == stOther) && Role >= 3 && Role <= 7;
    // Every shape takes the layer's style and leaves the selection; the rows'
    // text colours are left as they are.
    for (int i = 0, n = ShapeCount(); i < n; ++i) {
        TKVRShapeObject* shape = ShapeAt(i);
        if (!shape) continue;
        if (!keepStyle) shape->m_styles = StyleSnapshot();
        shape->SetSelected(false);
        shape->ShowVertices = false;
    }
    // The list may hold shapes the loop over the rows did not reach, such as those hidden by a
    // filter, so their flags are cleared separately.
    for (TKVRShapeObject* shape : m_selected) shape->SetSelected(false);
    m_selected.clear();
    // An empty list holds no unselected shape, so SelectShape can go back to appending without a
    // search.
    m_selectedMayHoldUnselected = false;
    if (OnRepaintGrid) OnRepaintGrid(this);
}

void TKVRShapeList::RestoreShape(TKVRShapeObject* shape) {
    const int row = IndexOfShape(shape);
    if (row >= 0) ResetShape(row);
    // Has to follow ResetShape, which leaves the shape listed. It also covers a shape that has no
    // row in the view.
    m_selected.erase(std::remove(m_selected.begin(), m_selected.end(), shape), m_selected.end());
}

// ---------------------------------------------------------------------------
// Nearest shape and location tests

void TKVRShapeList::EnsureIndex() {
    // The grid holds the shapes of the table's view: a new filter makes it anew.
    const std::uint32_t view = Records()->ViewVersion();
    if (m_index && m_index->ViewVersion != view) m_index.reset();
    if (!m_index) {
        // This makes an empty index only: a grid is built by the first query that uses it. The
        // view number is stored so that the test above can notice a later filter.
        m_index = std::make_unique<TKVRShapeIndex>(*this);
        m_index->ViewVersion = view;
    }
}

// False means that this layer type cannot be searched this way, so the empty rows say nothing.
// True with empty rows means that nothing meets the box.
bool TKVRShapeList::ShapesInBox(const TDoubleRect& box, std::vector<int>& rows) {
    rows.clear();
    if (ShapeType != stPoint && ShapeType != stLine && ShapeType != stPolygon) return false;
    if (ShapeCount() == 0) return true;
    EnsureIndex();
    return m_index->ShapesInBox(box, rows);
}

double TKVRShapeList::NearestPoint(double x, double y, int& index) {
    index = -1;
    if (ShapeType != stPoint || ShapeCount() == 0) return -1.0;
    EnsureIndex();
    return m_index->NearestPoint(x, y, index);
}

double TKVRShapeList::NearestEdge(double x, double y, int& index) {
    index = -1;
    if ((ShapeType != stLine && ShapeType != stPolygon) || ShapeCount() == 0) return -1.0;
    EnsureIndex();
    return m_index->NearestEdge(x, y, index);
}

int TKVRShapeList::FindPolygonAt(int first, int last, double x, double y) {
    if (ShapeType != stPolygon) return -1;
    const int n = ShapeCount();
    // A negative first or a last of 0 or less asks for the whole layer, so first 0 and last 0 in a
    // layer of 10 rows search rows 0 to 9, not row 0 alone. Otherwise the range is cut to the rows
    // there are: 5 to 20 becomes 5 to 9.
    if (first < 0 || last <= 0) {
        first = 0;
        last = n - 1;
    }
    if (first > n - 1) return -1;
    if (last > n - 1) last = n - 1;
    if (last < first) return -1;
    EnsureIndex();
    return m_index->FindPolygonAt(first, last, x, y);
}

// For points and lines the result is a distance. For polygons index is the polygon under the
// position and the result is -1 even on a hit, so callers must test index, not the distance.
double TKVRShapeList::NearestShape(double x, double y, int& index) {
    index = -1;
    switch (ShapeType) {
    case stPoint: return NearestPoint(x, y, index);
    case stLine: return NearestEdge(x, y, index);
    case stPolygon: index = FindPolygonAt(-1, -1, x, y); return -1.0;
    default: return -1.0;
    }
}

// ---------------------------------------------------------------------------
// Hierarchy

void TKVRShapeList::RemoveChild(TKVRShapeList* child) {
    // Only the list entry goes: the child's own parent pointer is left for the caller to set, and
    // the child is not deleted.
    m_children.erase(std::remove(m_children.begin(), m_children.end(), child), m_children.end());
}

void TKVRShapeList::SetParent(TKVRShapeList* layer) {
    if (layer == m_parent || layer == this) return;
    // A layer is the child of one parent at most.
    if (m_parent) m_parent->RemoveChild(this);
    if (layer) {
        m_parent = layer;
        if (std::find(layer->m_children.begin(), layer->m_children.end(), this) == layer->m_children.end()) {
            layer->m_children.push_back(this);
            // Role follows the hierarchy: 1 under a parent and 0 without one, overwriting any
            // other role the layer had.
            Role = 1;
        }
    } else {
        Role = 0;
        m_parent = nullptr;
    }
}

TKVRShapeList* TKVRShapeList::Children(int i) const {
    return i >= 0 && i < ChildCount() ? m_children[std::size_t(i)] : nullptr;
}

// ---------------------------------------------------------------------------
// Geometric edits

template <typename Fn> void TKVRShapeList::ForEachVertex(Fn fn) {
    // fn receives X and Y by reference and changes them in place; Z and M are not passed to it.
    // Only shapes with a row in the view are visited.
    for (int i = 0, n = ShapeCount(); i < n; ++i) {
        TKVRShapeObject* shape = ShapeAt(i);
        if (auto* point = dynamic_cast<TKVRPointShape*>(shape)) {
            // fn works on a copy, which is written back through the setter, so the shape's stored
            // coordinates are not changed behind its back.
            TDoublePoint p = point->PointXY();
            fn(p.X, p.Y);
            point->SetXY(p.X, p.Y);
        } else if (auto* parted = dynamic_cast<TKVRManyPointsShape*>(shape)) {
            for (int k = 0; k < parted->Parts().GetCount(); ++k) {
                TKVRShapePointArray* part = parted->Parts().PartAt(k);
                for (int v = 0; part && v < part->GetCount(); ++v) {
                    TShapeVertex vertex = part->Vertices()[v];
                    fn(vertex.X, vertex.Y);
                    part->SetVertexXY(v, vertex.X, vertex.Y);
                }
            }
        }
    }
    GeometryChanged();
}

void TKVRShapeList::MoveShapes(double dx, double dy) {
    ForEachVertex([dx, dy](double& x, double& y) {
        x += dx;
        y += dy;
    });
}

// Mode 0 stretches about the middle, 1 about the low edge and 2 about the high edge; each moving
// edge shifts by d. For an extent of 0 to 10 and a d of 2, mode 0 has the factor 7 / 5 and gives
// -2 to 12, while mode 1 has 12 / 10 and gives 0 to 12. A d of -half puts every vertex on the
// anchor.
bool TKVRShapeList::StretchAxis(bool alongX, int mode, double d) {
    if (mode < 0 || mode > 2) return false;
    // The extent is copied before any vertex moves, so the anchor and the factor are the same for
    // all of them.
    const TDoubleRect e = GetExtent();
    if (IsEmptyExtent(e)) return false;
    const double lo = alongX ? e.XMin : e.YMin;
    const double hi = alongX ? e.XMax : e.YMax;
    const double size = hi - lo;
    const double half = mode == 0 ? size / 2.0 : size;
    // A layer without width (or height) cannot be stretched by a factor.
    if (!(half > 0.0)) return false;
    const double anchor = mode == 0 ? lo + size / 2.0 : mode == 1 ? lo : hi;
    const double factor = (half + d) / half;
    ForEachVertex([&](double& x, double& y) {
        double& c = alongX ? x : y;
        c = anchor + (c - anchor) * factor;
    });
    return true;
}

bool TKVRShapeList::StretchX(int mode, double d) { return StretchAxis(true, mode, d); }

bool TKVRShapeList::StretchY(int mode, double d) { return StretchAxis(false, mode, d); }

// Mode 0 deletes the holes, mode 1 deletes everything else. A polygon of an outer ring and one
// hole keeps the outer ring in mode 0 and the hole in mode 1.
void TKVRShapeList::RemoveHoles(int mode) {
    if (ShapeType != stPolygon || (mode != 0 && mode != 1)) return;
    // Going backwards keeps the remaining row numbers right when a polygon left without rings is
    // deleted.
    for (int i = ShapeCount() - 1; i >= 0; --i) {
        auto* polygon = dynamic_cast<TKVRPolygonShape*>(ShapeAt(i));
        if (!polygon) continue;
        // Every ring is judged against the polygon as it was, before any is removed.
        const int rings = polygon->Parts().GetCount();
        std::vector<bool> hole(std::size_t(rings), false);
        for (int r = rings - 1; r >= 0; --r) {
            TKVRShapePointArray* ring = polygon->Parts().PartAt(r);
            ring->HoleState = hsUntested;
            hole[std::size_t(r)] = ring->IsHoleOf(polygon) == hsHole;
        }
        // Again from the last ring, so that the numbers in hole still match the rings left to
        // check.
        for (int r = rings - 1; r >= 0; --r)
            if (hole[std::size_t(r)] == (mode == 0)) polygon->DeletePart(r);
        if (polygon->Parts().GetCount() == 0) {
            delete polygon;
        } else {
            polygon->SetExtent(polygon->ShapeExtent());
        }
    }
    GeometryChanged();
}

// ---------------------------------------------------------------------------
// Other

void TKVRShapeList::Sort(const std::vector<bool>& ascending, const QString& names) {
    Records()->Sort(ascending, names);
}

// Setting a data set also marks it for closing: the destructor then passes it to OnCloseDataSet if
// that handler is set.
void TKVRShapeList::SetDataSet(void* dataSet) {
    DataSet = dataSet;
    CloseDataSet = true;
}

void TKVRShapeList::SetAutoDraw(bool flag) {
    // Draws once when switched on. This comes before the flag is stored, so Draw still sees the
    // old value.
    if (flag) Draw();
    AutoDraw = flag;
}

// ---------------------------------------------------------------------------
// Geometry fields

void UpdateGeometryFields(int i, TKVRShapeList* layer) {
    if (!layer) return;
    // A divisor that differs from the layer's also drops its cached total area.
    layer->SetAreaDivisor(ProgramAreaDivisor);
    TKVRDataFields* table = layer->Table();
    TKVRRecords* records = table->Records();
    table->GoToRecord(i);
    TKVRDataRecord* record = records->GetRecord(i);
    if (!record || !record->Shape) return;
    TKVRShapeObject* shape = record->Shape;
    const auto write = [&](const char* name, double value) {
        const QString columnName = QString::fromLatin1(name);
        TKVRDataField* column = table->FieldByName(columnName);
        // A column the table lacks is skipped, so a layer receives only the measures it has
        // columns for.
        if (!column) return;
        switch (column->FieldType()) {
        case ftSmallint: case ftInteger: case ftWord:
            // Integer columns take the value rounded.
            table->SetRecordValue(column->Name(), QString::number(qint64(std::nearbyint(value))), record);
            return;
        case ftString: case ftFloat:
            table->SetRecordValue(column->Name(), FloatToText(value), record);
            return;
        default:
            // SetAsFloat takes no record, so the right one has to be made current first.
            records->SetCurrent(record);
            column->SetAsFloat(value);  // refused with the column's own message
            return;
        }
    };
    const TDoubleRect e = shape->ShapeExtent();
    write("X_Min", e.XMin);
    write("Y_Min", e.YMin);
    write("X_Max", e.XMax);
    write("Y_Max", e.YMax);
    auto* line = dynamic_cast<TKVRLineShape*>(shape);
    auto* polygon = dynamic_cast<TKVRPolygonShape*>(shape);
    if (line || polygon) {
        const auto* parted = static_cast<TKVRManyPointsShape*>(shape);
        long double length = 0.0L;
        // Every part counts, the rings of holes included. For a line the Perimeter column receives
        // its length.
        for (int k = 0; k < parted->Parts().GetCount(); ++k) length += parted->Parts().PartAt(k)->Length();
        write("Perimeter", double(length));
        if (polygon) write("Area", polygon->PolygonArea());
        // Only the vertices of the first part are counted, and a shape without parts stores 0.
        write("Vertex_Num", parted->Parts().GetCount() > 0 ? parted->Parts().PartAt(0)->GetCount() : 0);
    }
}
