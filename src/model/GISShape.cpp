/*
 * Implements the attribute-bound map shapes: construction inside a layer, table or record list,
 * the geometry of points and parted shapes, and their link to attribute cells. A constructor picks
 * the layer, creates a record that points back at the shape, and announces the shape to the layer
 * once the outermost class is finished. Vertex edits reach a parted shape through PartGrew or
 * PartChanged, which maintain the stored extent and the measure caches and pass the change on to
 * the layer. Points also write their coordinates into named columns, and lines and polygons write
 * their length, area and perimeter there. Record code reaches shapes through a table of hooks, so
 * those must be installed before the first record exists.
 */
#include "model/GISShape.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"

// ---------------------------------------------------------------------------
// Record hooks

void InstallShapeHooks() {
    // The hook table is shared by the whole process while every shape constructor comes through
    // here, so the once flag limits later calls to a cheap check.
    static std::once_flag once;
    std::call_once(once, [] {
        TKVRShapeHooks& hooks = ShapeHooks();
        // With the record forgotten first, the destructor skips its whole record branch, and the
        // record stays in the hands of the caller that is freeing the shape.
        hooks.FreeShape = [](TKVRShapeObject* shape) {
            shape->ForgetRecord();
            delete shape;
        };
        hooks.IsDestroying = [](const TKVRShapeObject* shape) { return shape->Destroying(); };
        hooks.SetVisible = [](TKVRShapeObject* shape, bool visible) {
            shape->SetVisible(visible);
            // A filter change changes which shapes the layer holds.
            if (shape->Layer()) shape->Layer()->GeometryChanged();
        };
        hooks.AttachShape = [](TKVRShapeObject* shape, TKVRRecords* records) { shape->AttachToRecords(records); };
        hooks.AssignGeometry = [](TKVRShapeObject* target, const TKVRShapeObject* source) {
            target->AssignShape(source);
        };
        hooks.NewShape = [](TKVRShapeList* layer, TKVRRecords* records) -> TKVRShapeObject* {
            return layer ? layer->NewShapeIn(records) : nullptr;
        };
        // Shapes other than points fail the cast and are left alone, since only points take their
        // coordinates from columns.
        hooks.ReloadCoordinates = [](TKVRShapeObject* shape) {
            if (auto* point = dynamic_cast<TKVRPointShape*>(shape)) point->XYFromFields();
        };
    });
}

// ---------------------------------------------------------------------------
// Base shape

TKVRShapeList* TKVRShapeObject::LayerOfOwner(const TShapeOwner& owner) {
    // The most direct owner wins: a layer, then a table's layer, then the layer behind a record
    // list's table. A null result means the shape will be free of any layer.
    if (owner.Layer) return owner.Layer;
    if (owner.Table) return owner.Table->Owner();
    if (owner.Records && owner.Records->Table()) return owner.Records->Table()->Owner();
    return nullptr;
}

// Meant for a derived class's initialiser list: it hands the owner back unchanged, and because it
// runs before the base constructor, a type clash throws before any record has been created. A
// layer whose type is still stNull accepts every shape class.
TShapeOwner TKVRShapeObject::CheckOwnerType(TShapeOwner owner, TKVRShapeType type, const char* shapeName) {
    const TKVRShapeList* layer = LayerOfOwner(owner);
    if (layer && layer->ShapeType != stNull && layer->ShapeType != type)
        throw ShapeTypeError(ShapeTypeClashText(QString::fromLatin1(shapeName), layer->ShapeTypeName()));
    return owner;
}

TKVRShapeObject::TKVRShapeObject(TShapeOwner owner) {
    Construct(owner);
    Completed();
}

// Leaves out Completed(), because the layer's handler would otherwise receive a shape whose
// derived part is not built yet. The derived constructor has to call it as its last step.
TKVRShapeObject::TKVRShapeObject(TShapeOwner owner, NoCompletion) { Construct(owner); }

// Shared by both base constructors. It ties record and shape to each other in both directions, so
// afterwards m_record is set even for a shape without an owner, whose record is then a free one.
void TKVRShapeObject::Construct(TShapeOwner owner) {
    InstallShapeHooks();
    TKVRRecords* records = owner.Records;
    if (owner.Layer) records = owner.Layer->Records();
    else if (owner.Table) records = owner.Table->Records();
    TKVRShapeList* layer = LayerOfOwner(owner);
    // Shapes of one layer start with the same style object; Styles() separates them on the first
    // non-const access. Without a layer the shape gets a default style of its own.
    m_styles = layer ? layer->StyleSnapshot() : std::make_shared<TGraphicStyles>();
    m_record = new TKVRDataRecord(records);
    m_record->Shape = this;
    if (records) m_layer = layer;
}

// Tears down the links in order: neighbour counts, then the layer, then the record. Derived
// destructors have already run, so virtual calls from here reach only the base versions.
TKVRShapeObject::~TKVRShapeObject() {
    m_destroying = true;
    if (m_neighbor && m_neighbor->Shape) --m_neighbor->Shape->m_neighborRefs;
    TKVRShapeList* layer = m_layer;
    if (layer) {
        // The count of shapes naming this one avoids a walk through the layer in the usual case of
        // zero. Each SetNeighbor call below lowers the count, so the loop stops as soon as the
        // last reference is gone.
        if (m_neighborRefs > 0) {
            // Other shapes of the layer name this one as their neighbour.
            for (int i = 0, n = layer->ShapeCount(); i < n && m_neighborRefs > 0; ++i) {
                TKVRShapeObject* other = layer->ShapeAt(i);
                if (other && other != this && other->m_neighbor && other->m_neighbor->Shape == this)
                    other->SetNeighbor(TShapeNeighbor{});
            }
        }
        layer->ShapeLeaving(this);
        layer->Modified = true;
    }
    if (m_record) {
        TKVRDataRecord* record = m_record;
        // Cleared before the table is called, so code reached from there sees a shape without a
        // record instead of one that is about to go.
        m_record = nullptr;
        if (TKVRRecords* records = record->Records()) {
            records->SetModified(true);
            if (TKVRDataFields* table = records->Table()) {
                if (!record->IsDestroying() && records->IndexOf(record) >= 0) table->DeleteRecordObject(record);
            }
        }
        // The record owns its shape, so the link is cut before the delete to keep the record from
        // freeing this shape a second time. A record already being destroyed is left to whoever
        // started that.
        record->Shape = nullptr;
        if (!record->IsDestroying()) delete record;
    }
}

// The flag is set before the handler runs, so a handler that leads back here does not announce the
// shape twice.
void TKVRShapeObject::Completed() {
    if (m_completed) return;
    m_completed = true;
    if (m_layer && m_layer->OnAfterShapeAdded) m_layer->OnAfterShapeAdded(this, this);
}

TKVRRecords* TKVRShapeObject::Records() const { return m_record ? m_record->Records() : nullptr; }

void TKVRShapeObject::EnsureRecord() {
    if (m_record) return;
    m_record = new TKVRDataRecord(nullptr);
    m_record->Shape = this;
}

// A move between lists of the same layer changes nothing here. Otherwise the old layer is told
// while m_layer still names it, and the new one takes in the extent only if the shape has
// geometry.
void TKVRShapeObject::AttachToRecords(TKVRRecords* records) {
    TKVRShapeList* layer = (records && records->Table()) ? records->Table()->Owner() : nullptr;
    if (layer == m_layer) return;
    if (m_layer) m_layer->ShapeLeaving(this);
    m_layer = layer;
    if (m_layer && HasGeometry) m_layer->GeometryGrew(ShapeExtent());
}

// Pass onlyGrew only when no vertex moved or vanished: that path merely widens the layer's extent,
// while the other tells the layer that its geometry changed as a whole.
void TKVRShapeObject::GeometryChanged(bool onlyGrew) {
    if (!m_layer) return;
    if (onlyGrew) m_layer->GeometryGrew(ShapeExtent());
    else m_layer->GeometryChanged();
}

// Copy on write: while other holders share the style, the shape first takes its own copy, so an
// edit cannot leak into them. Even a call that only reads pays for that copy when it goes through
// this non-const overload.
TGraphicStyles& TKVRShapeObject::Styles() {
    if (m_styles.use_count() > 1) {
        // Shared with the layer's other new shapes: take a private copy first.
        auto own = std::make_shared<TGraphicStyles>();
        own->Assign(m_styles.get());
        own->Labels = m_styles->Labels;
        own->OnCustomMarker = m_styles->OnCustomMarker;
        m_styles = std::move(own);
    }
    return *m_styles;
}

void TKVRShapeObject::SetStyles(const TGraphicStyles* styles) {
    // Assigning the style the shape already holds stops here, which also keeps a shared style from
    // being split for nothing.
    if (!styles || styles == m_styles.get()) return;
    Styles().Assign(styles);
}

void TKVRShapeObject::SetShapeType(TKVRShapeType type) { m_shapeType = type; }

// An unchanged flag returns before the row colour is touched. Deselecting sets the window colour
// and does not bring back a colour the row had before it was selected.
void TKVRShapeObject::SetSelected(bool flag) {
    if (flag == m_selected) return;
    if (m_record) m_record->SetBackColor(flag ? SelectedRowColor : kvrWindowColor);
    m_selected = flag;
}

// Stores the flag and nothing more. The record hook follows it with GeometryChanged() on the
// layer, so a direct caller that needs the layer's extent or totals updated must do the same.
void TKVRShapeObject::SetVisible(bool flag) { m_visible = flag; }

// Keeps m_neighborRefs of the named shapes exact, which the destructor relies on to find
// references to a dying shape. Changing the neighbour from A to B lowers A's count by one and
// raises B's by one; naming A again leaves its count as it was.
void TKVRShapeObject::SetNeighbor(const TShapeNeighbor& neighbor) {
    if (m_neighbor && m_neighbor->Shape) --m_neighbor->Shape->m_neighborRefs;
    if (!neighbor.Shape) {
        m_neighbor.reset();
        // A neighbour value without a shape but with other data is still stored; it takes part in
        // no count.
        if (neighbor != TShapeNeighbor{}) m_neighbor = std::make_unique<TShapeNeighbor>(neighbor);
        return;
    }
    m_neighbor = std::make_unique<TShapeNeighbor>(neighbor);
    ++neighbor.Shape->m_neighborRefs;
}

TDoubleRect TKVRShapeObject::ShapeExtent() const { return EmptyExtent(); }

// The comparisons are inclusive, so touching counts as overlap: an extent ending at X = 10
// overlaps a box that starts at X = 10.
bool TKVRShapeObject::OverlapsBox(const TDoubleRect& r) const {
    const TDoubleRect e = ShapeExtent();
    return e.XMax >= r.XMin && e.XMin <= r.XMax && e.YMax >= r.YMin && e.YMin <= r.YMax;
}

// The base version ignores the rectangle; parted shapes store it before coming here. What remains
// is refreshing the measures when the layer asks for them, and widening the layer by the shape's
// current extent.
void TKVRShapeObject::SetExtent(const TDoubleRect& r) {
    if (m_layer && m_layer->MeasureFlag) {
        if (auto* line = dynamic_cast<TKVRLineShape*>(this)) {
            line->LineLength();
        } else if (auto* polygon = dynamic_cast<TKVRPolygonShape*>(this)) {
            // Both caches are emptied because PolygonPerimeter() returns a positive cached value
            // as it is. When it recomputes, it brings the area up to date as well.
            polygon->AreaCache = 0.0;
            polygon->PerimeterCache = 0.0;
            polygon->PolygonPerimeter();
        }
    }
    if (m_layer && HasGeometry) m_layer->GeometryGrew(ShapeExtent());
    (void)r;
}

bool TKVRShapeObject::GetCenter(TDoublePoint&) const { return false; }

double TKVRShapeObject::DistanceTo(double, double) const { return 0.0; }

void TKVRShapeObject::AssignShape(const TKVRShapeObject* source) {
    if (!source || source == this) return;
    // The source is const, so its style is read through the const overload and stays shared with
    // its layer.
    SetStyles(&source->Styles());
}

TKVRDataField* TKVRShapeObject::FieldByName(const QString& name) const {
    TKVRRecords* records = Records();
    if (!records || !records->Table()) return nullptr;
    // A lookup has a side effect: the list's current record moves to this shape's record.
    records->SetCurrent(m_record);
    return records->Table()->FieldByName(name);
}

// Turns the stored text into a value of the column's type. Empty text and text that does not parse
// both give an invalid QVariant, so a caller cannot tell them apart. Without a table there are no
// column types, and the raw text is returned.
QVariant TKVRShapeObject::GetFieldValue(int i) const {
    if (!m_record || i < 0) return QVariant();
    TKVRRecords* records = Records();
    TKVRDataFields* table = records ? records->Table() : nullptr;
    if (!table) {
        const QString raw = m_record->GetRawValue(i);
        return raw.isEmpty() ? QVariant() : QVariant(raw);
    }
    if (i >= table->FieldCount()) return QVariant();
    const TKVRDataField* column = table->Fields(i);
    // Cells are addressed by the column's own Index(), which need not equal its position i in the
    // table.
    const QString raw = m_record->GetRawValue(column->Index());
    if (raw.isEmpty()) return QVariant();
    switch (column->FieldType()) {
    case ftString: case ftMemo: case ftFmtMemo:
        return raw;
    case ftSmallint: case ftInteger: case ftWord: {
        qint64 n = 0;
        if (TryTextToInteger(raw, n)) return n;
        double x = 0.0;
        // The bound lies just below 2^63, about 9.223e18, so the cast cannot overflow; NaN fails
        // the comparison too. In the default rounding mode halves go to the even neighbour: 2.5
        // gives 2 and 3.5 gives 4.
        if (TryTextToFloat(raw, x) && std::fabs(x) < 9.2e18) return qint64(std::nearbyint(x));
        return QVariant();
    }
    case ftBoolean: {
        const QString upper = raw.trimmed().toUpper();
        // Only 0 and F, in either case and with blanks around them, read as false; every other
        // non-empty text is true.
        return !(upper == QLatin1String("0") || upper == QLatin1String("F"));
    }
    case ftFloat: case ftCurrency: case ftBCD: {
        double x = 0.0;
        if (TryTextToFloat(raw, x)) return x;
        return QVariant();
    }
    case ftDate: case ftTime: case ftDateTime: {
        double serial = 0.0;
        // A plain number is taken as a date serial first; text is parsed as a date only when that
        // fails.
        if (TryTextToFloat(raw, serial) || TryTextToDateTime(raw, serial)) return SerialToDateTime(serial);
        return QVariant();
    }
    default:
        return QVariant();
    }
}

void TKVRShapeObject::SetFieldValue(int i, const QVariant& value) {
    TKVRRecords* records = Records();
    TKVRDataFields* table = records ? records->Table() : nullptr;
    // The limit is the column count with a table and the record's cell count without one. With
    // neither it is -1, so every index is refused.
    const int last = table ? table->FieldCount() - 1 : (m_record ? m_record->CellCount() - 1 : -1);
    if (i < 0 || i > last) throw Exception(QStringLiteral("Item index exceeds record range"));
    QString text;
    // Floating-point values go through FloatToText, the same conversion used for coordinates and
    // measures, and not through QVariant's own text form. A null value empties the cell.
    if (!value.isValid() || value.isNull()) text.clear();
    else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) text = FloatToText(value.toDouble());
    else text = value.toString();
    if (table) table->SetRecordValue(table->Fields(i)->Name(), text, m_record);
    else m_record->SetValue(i, text);
}

// ---------------------------------------------------------------------------
// Point

TKVRPointShape::TKVRPointShape(TShapeOwner owner)
    : TKVRShapeObject(CheckOwnerType(owner, stPoint, "Point"), NoCompletion{}) {
    if (m_layer) {
        // The first point fixes the type of a layer that had none; from then on CheckOwnerType
        // rejects other classes that require a type.
        if (m_layer->ShapeType == stNull) m_layer->ShapeType = stPoint;
        m_fieldNames = m_layer->PointFieldSnapshot();
        m_layer->TotalPoints = m_layer->ShapeCount();
    }
    TypeCode = 1;
    m_shapeType = stPoint;
    Completed();
}

// Undoing a mutual pair lowers m_neighborRefs before the base destructor looks at it, which can
// spare the walk through the layer. It also covers pairs outside a layer, where that walk does not
// take place.
TKVRPointShape::~TKVRPointShape() {
    // A mutual neighbour forgets this point.
    if (TKVRShapeObject* other = Neighbor().Shape)
        if (other->Neighbor().Shape == this) other->SetNeighbor(TShapeNeighbor{});
}

const TPointFields& TKVRPointShape::FieldNames() const {
    // A static object, so the returned reference stays valid for points that have no names set.
    static const TPointFields empty;
    return m_fieldNames ? *m_fieldNames : empty;
}

void TKVRPointShape::SetFieldNames(const TPointFields& names) {
    // Builds a new object instead of editing the old one, which other points of the layer may
    // share.
    m_fieldNames = std::make_shared<const TPointFields>(names);
}

void TKVRPointShape::SetShapeType(TKVRShapeType type) {
    if (type != stPoint) throw ShapeTypeError(ShapeTypeClashText(QStringLiteral("point"), ShapeTypeMessageName(type)));
    m_shapeType = type;
}

void TKVRPointShape::SetXY(double x, double y) {
    SetCoordinate(&TPointCoords::X, x);
    SetCoordinate(&TPointCoords::Y, y);
    // Must precede ShapeExtent(), which reports an empty extent while the flag is false.
    HasGeometry = true;
    WriteFieldCoordinates();
    if (m_layer) m_layer->GeometryGrew(ShapeExtent());
}

void TKVRPointShape::SetXYZ(double x, double y, double z) {
    // Z goes in first because SetXY writes the columns, Z included; in the other order the Z
    // column would receive the previous value.
    SetCoordinate(&TPointCoords::Z, z);
    SetXY(x, y);
}

void TKVRPointShape::SetPointXY(double x, double y) {
    if (m_shapeType != stNull) SetXY(x, y);
}

// Unlike SetXYZ, this also widens the layer's Z range. The range never narrows here, even when the
// point held one of its limits.
void TKVRPointShape::SetPointXYZ(double x, double y, double z) {
    if (m_shapeType == stNull) return;
    SetXYZ(x, y, z);
    if (m_layer) {
        if (z < m_layer->ZMin) m_layer->ZMin = z;
        if (z > m_layer->ZMax) m_layer->ZMax = z;
    }
}

void TKVRPointShape::SetM(double m) { SetCoordinate(&TPointCoords::M, m); }

// Writes one coordinate to both sets and drops the separate copy once they agree. With coordinates
// (1, 2, 0, 0) and copy (1, 5, 0, 0), setting Y to 7 makes both (1, 7, 0, 0), and the copy is
// released.
void TKVRPointShape::SetCoordinate(double TPointCoords::*field, double value) {
    m_coords.*field = value;
    if (!m_coordsCopy) return;
    TPointCoords copy = *m_coordsCopy;
    copy.*field = value;
    SetCoordsCopy(copy);
}

// The struct is four doubles without padding, so comparing its bytes compares nothing but the
// coordinates.
void TKVRPointShape::SetCoordsCopy(const TPointCoords& copy) {
    // Bitwise: a copy that differs only in the sign of a zero or in a NaN's bits is kept.
    if (std::memcmp(&copy, &m_coords, sizeof copy) == 0) m_coordsCopy.reset();
    else if (m_coordsCopy) *m_coordsCopy = copy;
    else m_coordsCopy = std::make_unique<TPointCoords>(copy);
}

// Does nothing without a table or column names, and skips a name the table has no column for.
void TKVRPointShape::WriteFieldCoordinates() {
    if (m_shapeType == stNull || !Records() || !m_fieldNames) return;
    TKVRDataFields* table = Records()->Table();
    if (!table) return;
    const TPointFields& names = *m_fieldNames;
    const auto write = [&](const QString& name, double value) {
        if (!name.isEmpty() && table->FieldByName(name)) table->SetRecordValue(name, FloatToText(value), Record());
    };
    write(names.XField, m_coords.X);
    write(names.YField, m_coords.Y);
    if (!names.ZField.isEmpty()) write(names.ZField, CoordsCopy().Z);
}

bool TKVRPointShape::ReadFieldCoordinates() {
    if (m_shapeType == stNull) return false;
    if (!m_layer) {
        ReportError(QStringLiteral("No shape list assigned for point."));
        return false;
    }
    TPointFields names = FieldNames();
    const TVarStr& vars = m_layer->FileParameters().Variables();
    // Blank X and Y names fall back to the variables in the layer's file parameters.
    if (names.XField.trimmed().isEmpty()) names.XField = vars.XVariable;
    if (names.YField.trimmed().isEmpty()) names.YField = vars.YVariable;
    if (names.XField.trimmed().isEmpty() || names.YField.trimmed().isEmpty()) return false;
    // Names found through the fallback are kept on the point, so later writes go to the same
    // columns. Unchanged names are not stored again, which leaves the layer's snapshot shared.
    if (!(names == FieldNames())) SetFieldNames(names);
    TKVRDataFields* table = m_layer->Table();
    const TKVRDataField* xColumn = table->FieldByName(names.XField);
    const TKVRDataField* yColumn = table->FieldByName(names.YField);
    if (!xColumn || !yColumn) return false;
    if (!names.ZField.isEmpty()) {
        const TKVRDataField* zColumn = table->FieldByName(names.ZField);
        if (!zColumn) return false;
        return XYFromFieldIndexes(table->IndexOfField(xColumn), table->IndexOfField(yColumn),
                                  table->IndexOfField(zColumn));
    }
    return XYFromFieldIndexes(table->IndexOfField(xColumn), table->IndexOfField(yColumn));
}

namespace {
// A coordinate value of a column: strings are upper-cased and trimmed and lose a
// leading hemisphere letter.
bool CoordinateOf(const QVariant& value, QChar letter, double& out) {
    if (!value.isValid() || value.isNull()) return false;
    if (value.typeId() == QMetaType::QString) {
        // For X with the letter E, " e12.5 " becomes "E12.5", then "12.5", and yields 12.5.
        QString text = value.toString().toUpper().trimmed();
        if (text.startsWith(letter)) text.remove(0, 1);
        return TryTextToFloat(text.trimmed(), out);
    }
    bool ok = false;
    out = value.toDouble(&ok);
    // Numeric cells must be finite, so an infinity or NaN never becomes a coordinate by this
    // route.
    return ok && std::isfinite(out);
}
} // namespace

// Both values are read before either is stored, so an unreadable Y leaves the point as it was.
bool TKVRPointShape::XYFromFieldIndexes(int xi, int yi) {
    if (m_shapeType == stNull || !Record() || xi < 0 || yi < 0) return false;
    double x = 0.0;
    double y = 0.0;
    if (!CoordinateOf(GetFieldValue(xi), QLatin1Char('E'), x)) return false;
    if (!CoordinateOf(GetFieldValue(yi), QLatin1Char('N'), y)) return false;
    SetPointXY(x, y);
    return true;
}

bool TKVRPointShape::XYFromFieldIndexes(int xi, int yi, int zi) {
    if (!XYFromFieldIndexes(xi, yi)) return false;
    double z = 0.0;
    if (zi < 0 || !CoordinateOf(GetFieldValue(zi), QChar(), z)) return false;
    SetCoordinate(&TPointCoords::Z, z);
    return true;
}

TDoubleRect TKVRPointShape::ShapeExtent() const {
    if (!HasGeometry) return EmptyExtent();
    return TDoubleRect{m_coords.X, m_coords.Y, m_coords.X, m_coords.Y};
}

bool TKVRPointShape::GetCenter(TDoublePoint& center) const {
    center = PointXY();
    return true;
}

double TKVRPointShape::DistanceTo(double x, double y) const {
    if (!HasGeometry) return 0.0;
    return std::hypot(x - m_coords.X, y - m_coords.Y);
}

void TKVRPointShape::AssignShape(const TKVRShapeObject* source) {
    if (!source || source == this) return;
    TKVRShapeObject::AssignShape(source);
    if (const auto* point = dynamic_cast<const TKVRPointShape*>(source)) {
        if (m_shapeType != stNull && point->ShapeType() != stNull) {
            // The names are taken over before SetXYZ, so the copied coordinates are written to the
            // columns the source uses.
            m_fieldNames = point->m_fieldNames;
            const TPointCoords source = point->CoordsCopy();
            SetCoordinate(&TPointCoords::M, source.M);
            if (point->HasGeometry) SetXYZ(source.X, source.Y, source.Z);
        }
    }
}

// ---------------------------------------------------------------------------
// Parted shapes

TKVRManyPointsShape::TKVRManyPointsShape(TShapeOwner owner, TKVRCustomPointArray* firstPart)
    : TKVRShapeObject(owner, NoCompletion{}) {
    Init(firstPart);
    Completed();
}

TKVRManyPointsShape::TKVRManyPointsShape(TShapeOwner owner, TKVRCustomPointArray* firstPart, NoCompletion)
    : TKVRShapeObject(owner, NoCompletion{}) {
    Init(firstPart);
}

// Runs during construction of this class, when virtual calls and dynamic_cast do not see a derived
// class yet. Line and polygon therefore pass no first part and add it in their own constructors.
void TKVRManyPointsShape::Init(TKVRCustomPointArray* firstPart) {
    TypeCode = 2;
    m_extent = EmptyExtent();
    if (firstPart) AddPart(firstPart);
}

// Parts report edits to their owner, so they are detached before the part list is destroyed and
// can no longer call into a half-destroyed shape.
TKVRManyPointsShape::~TKVRManyPointsShape() {
    for (int i = 0; i < m_parts.GetCount(); ++i)
        if (TKVRShapePointArray* part = m_parts.PartAt(i)) part->SetOwnerShape(nullptr);
}

void TKVRManyPointsShape::AdoptPart(TKVRShapePointArray* part) {
    if (part) part->SetOwnerShape(this);
}

// Stores the part, then updates counts, extent and measures together. HasGeometry has to be true
// before the union is formed, because ShapeExtent() otherwise ignores the extent gathered so far.
void TKVRManyPointsShape::AddPart(TKVRCustomPointArray* array) {
    if (!array) return;
    const int index = m_parts.AddPointArray(array);
    if (index < 0) return;
    // Looked up by index, since the list may have copied the array instead of taking it over.
    TKVRShapePointArray* part = m_parts.PartAt(index);
    AdoptPart(part);
    if (part->GetCount() > 0) {
        HasGeometry = true;
        const TDoubleRect grown = UnionExtent(ShapeExtent(), part->GetExtent());
        m_partCount += 1;
        m_pointCount += part->GetCount();
        ResetMeasures();
        SetExtent(grown);
    }
    // SetExtent may have filled the measure caches; clearing them makes the next query add up the
    // parts again.
    ResetMeasures();
}

// An index one past the last part opens a new part. In a shape with two filled parts, 0 and 1
// append to them, 2 starts a third, and 3 is reported and ignored.
void TKVRManyPointsShape::AddPointToPart(int partIndex, double x, double y) {
    if (partIndex < 0 || partIndex > m_partCount) {
        ReportError(QStringLiteral("Requested shape parts array exceeds allowed range."));
        return;
    }
    if (partIndex >= m_parts.GetCount()) {
        auto* part = new TKVRShapePointArray();
        m_parts.Add(part);
        AdoptPart(part);
        ++m_partCount;
        partIndex = m_parts.GetCount() - 1;
    }
    TKVRShapePointArray* part = m_parts.PartAt(partIndex);
    HasGeometry = true;
    part->SetVertexXY(part->GetCount(), x, y);  // widens the extent through PartGrew
    ++m_pointCount;
    // The extent is already right at this point; storing it again runs the base step that
    // refreshes the measure columns when the layer asks for them.
    SetExtent(ShapeExtent());
}

void TKVRManyPointsShape::ExtendExtent(double x, double y) {
    (void)ShapeExtent();  // settle a pending recomputation first
    // The widening lasts only until the extent is next rebuilt from the vertices.
    ExtendRect(m_extent, x, y);
}

// The part loses its owner before it is handed out, so later edits by the caller no longer reach
// this shape. The recount comes before the layer is notified, so the layer finds current totals.
// An index out of range gives null.
std::unique_ptr<TKVRShapePointArray> TKVRManyPointsShape::TakePart(int i) {
    if (i < 0 || i >= m_parts.GetCount()) return nullptr;
    auto* part = static_cast<TKVRShapePointArray*>(m_parts.Delete(i));
    if (part) part->SetOwnerShape(nullptr);
    RecountParts();
    PartChanged(nullptr);
    return std::unique_ptr<TKVRShapePointArray>(part);
}

void TKVRManyPointsShape::DeletePart(int i) { TakePart(i).reset(); }

void TKVRManyPointsShape::RecountParts() {
    m_partCount = m_parts.GetCount();
    m_pointCount = 0;
    for (int i = 0; i < m_parts.GetCount(); ++i)
        if (const TKVRShapePointArray* part = m_parts.PartAt(i)) m_pointCount += part->GetCount();
}

// A removed or moved vertex may have defined the border, so the extent cannot be adjusted in place
// and is only marked for rebuilding. The argument is not used, and TakePart passes null.
void TKVRManyPointsShape::PartChanged(TKVRShapePointArray*) {
    m_extentDirty = true;
    ResetMeasures();
    if (m_layer) m_layer->GeometryChanged();
}

// Adding a vertex can only widen the extent, so this costs the same however many vertices there
// are. If a rebuild is pending, the stored extent is left alone, as the rebuild will take in the
// new vertex anyway.
void TKVRManyPointsShape::PartGrew(TKVRShapePointArray*, double x, double y) {
    ResetMeasures();
    if (!m_extentDirty) ExtendRect(m_extent, x, y);
    HasGeometry = true;
    if (m_layer) m_layer->GeometryGrew(TDoubleRect{x, y, x, y});
}

// Rebuilds lazily, so a run of edits costs one pass over the parts. Although const, it may write
// the mutable extent.
TDoubleRect TKVRManyPointsShape::ShapeExtent() const {
    if (!HasGeometry) return EmptyExtent();
    if (m_extentDirty) {
        TDoubleRect r = EmptyExtent();
        for (int i = 0; i < m_parts.GetCount(); ++i) {
            const TKVRShapePointArray* part = m_parts.PartAt(i);
            if (part && part->GetCount() > 0) r = UnionExtent(r, part->GetExtent());
        }
        m_extent = r;
        m_extentDirty = false;
    }
    return m_extent;
}

// The extent is stored and marked settled first, because the base version asks ShapeExtent() for
// the value it gives the layer.
void TKVRManyPointsShape::SetExtent(const TDoubleRect& r) {
    m_extent = r;
    m_extentDirty = false;
    TKVRShapeObject::SetExtent(r);
}

// Every part with vertices weighs the same, whatever its size: centroids (0, 0) and (10, 4) give
// (5, 2).
bool TKVRManyPointsShape::GetCenter(TDoublePoint& center) const {
    int used = 0;
    long double sx = 0.0L, sy = 0.0L;
    for (int i = 0; i < m_parts.GetCount(); ++i) {
        const TKVRShapePointArray* part = m_parts.PartAt(i);
        if (!part || part->GetCount() == 0) continue;
        const TDoublePoint c = part->GetCentroid();
        sx += c.X;
        sy += c.Y;
        ++used;
    }
    // A shape without vertices has no centre.
    if (used == 0) return false;
    center = TDoublePoint{double(sx / used), double(sy / used)};
    return true;
}

// Measures to vertices and not to the segments between them: for a line from (0, 0) to (10, 0),
// the point (5, 0) is at distance 5. A result of 0 can also mean that there are no vertices.
double TKVRManyPointsShape::DistanceTo(double x, double y) const {
    if (!HasGeometry) return 0.0;
    double best = -1.0;
    for (int i = 0; i < m_parts.GetCount(); ++i) {
        const TKVRShapePointArray* part = m_parts.PartAt(i);
        if (!part) continue;
        const TShapeVertex* v = part->Vertices();
        for (int k = 0; k < part->GetCount(); ++k) {
            const double d = std::hypot(x - v[k].X, y - v[k].Y);
            if (best < 0.0 || d < best) best = d;
        }
    }
    return best < 0.0 ? 0.0 : best;
}

void TKVRManyPointsShape::AssignShape(const TKVRShapeObject* source) {
    if (!source || source == this) return;
    TKVRShapeObject::AssignShape(source);
    const auto* parted = dynamic_cast<const TKVRManyPointsShape*>(source);
    if (!parted) return;
    // The copy replaces the geometry this shape had.
    while (m_parts.GetCount() > 0) {
        auto* part = static_cast<TKVRShapePointArray*>(m_parts.Delete(m_parts.GetCount() - 1));
        delete part;
    }
    TypeCode = parted->TypeCode;
    // AddPart raises both counts for each copied part, so they must start from zero.
    m_partCount = 0;
    m_pointCount = 0;
    ShowVertices = parted->ShowVertices;
    for (int i = 0; i < parted->m_parts.GetCount(); ++i)
        if (const TKVRShapePointArray* part = parted->m_parts.PartAt(i)) AddPart(part->Clone());
    HasGeometry = HasGeometry || parted->HasGeometry;
    // AddPart merged the copies with the extent left from the old parts. If that spanned 0 to 10
    // and the copy spans 20 to 30, the stored range is 0 to 30; the rebuild brings it to 20 to 30.
    m_extentDirty = true;
    ResetMeasures();
    if (m_layer) m_layer->GeometryChanged();
    if (HasGeometry) SetExtent(ShapeExtent());
}

// ---------------------------------------------------------------------------
// Multipoint, line, polygon

TKVRMultiPointShape::TKVRMultiPointShape(TShapeOwner owner, TKVRCustomPointArray* firstPart)
    : TKVRManyPointsShape(owner, firstPart, NoCompletion{}) {
    m_shapeType = stMultipoint;
    TypeCode = 2;
    Completed();
}

TKVRLineShape::TKVRLineShape(TShapeOwner owner, TKVRCustomPointArray* firstPart)
    : TKVRManyPointsShape(CheckOwnerType(owner, stLine, "Line"), nullptr, NoCompletion{}) {
    if (m_layer && m_layer->ShapeType == stNull) m_layer->ShapeType = stLine;
    m_shapeType = stLine;
    ArrowLength = 10;
    TypeCode = 3;
    // Added only now that the object is a line, so that SetExtent recognises it and can write the
    // length column.
    if (firstPart) AddPart(firstPart);
    Completed();
}

void TKVRLineShape::SetShapeType(TKVRShapeType type) {
    if (type != stLine) throw ShapeTypeError(ShapeTypeClashText(QStringLiteral("line"), ShapeTypeMessageName(type)));
    m_shapeType = type;
}

// Nothing is cached: each call adds up the parts in extended precision and rounds once at the end.
// Despite the look of a getter, it writes to the table when the column exists.
double TKVRLineShape::LineLength() {
    long double sum = 0.0L;
    for (int i = 0; i < Parts().GetCount(); ++i)
        if (const TKVRShapePointArray* part = Parts().PartAt(i)) sum += part->Length();
    const double length = double(sum);
    if (TKVRRecords* records = Records())
        if (TKVRDataFields* table = records->Table())
            if (table->FieldByName(QStringLiteral("LENGTH")))
                table->SetRecordValue(QStringLiteral("LENGTH"), FloatToText(length), Record());
    return length;
}

TKVRPolygonShape::TKVRPolygonShape(TShapeOwner owner, TKVRCustomPointArray* firstPart)
    : TKVRManyPointsShape(CheckOwnerType(owner, stPolygon, "Polygon"), nullptr, NoCompletion{}) {
    if (m_layer && m_layer->ShapeType == stNull) m_layer->ShapeType = stPolygon;
    m_shapeType = stPolygon;
    TypeCode = 5;
    if (firstPart) AddPart(firstPart);
    Completed();
}

void TKVRPolygonShape::SetShapeType(TKVRShapeType type) {
    if (type != stPolygon)
        throw ShapeTypeError(ShapeTypeClashText(QStringLiteral("polygon"), ShapeTypeMessageName(type)));
    m_shapeType = type;
}

long double TKVRPolygonShape::RawArea() const {
    const TKVRShapePointArrayList& rings = Parts();
    const int n = rings.GetCount();
    // A single ring cannot lie inside another, so the containment test is skipped.
    if (n == 1) return std::fabs(rings.PartAt(0)->Area());
    // A ring inside an odd number of the other rings is a hole and takes its area
    // away, whatever the direction it is stored in.
    long double total = 0.0L;
    for (int i = 0; i < n; ++i) {
        TKVRShapePointArray* ring = rings.PartAt(i);
        if (!ring) continue;
        const long double area = std::fabs(ring->Area());
        if (area == 0.0L) continue;
        const bool hole = ring->IsHoleOf(this) == hsHole;
        // An outer ring of 100 with a hole of 16 and an island of 4 inside the hole gives 100 - 16
        // + 4 = 88.
        total += hole ? -area : area;
    }
    return total < 0.0L ? 0.0L : total;
}

double TKVRPolygonShape::PolygonArea() {
    // The cache holds the area before division, so a changed divisor takes effect without a reset:
    // 5000 with divisor 10000 gives 0.5 while the cache stays 5000. The negated test also treats
    // NaN as not computed.
    if (!(AreaCache > 0.0)) AreaCache = double(RawArea());
    const double divisor = Layer() ? Layer()->AreaDivisor() : 1.0;
    const double area = std::fabs(AreaCache) / divisor;
    if (TKVRRecords* records = Records())
        if (TKVRDataFields* table = records->Table())
            if (table->FieldByName(QStringLiteral("AREA")))
                table->SetRecordValue(QStringLiteral("AREA"), FloatToText(area), Record());
    return area;
}

double TKVRPolygonShape::PolygonPerimeter() {
    if (!(PerimeterCache > 0.0)) {
        long double sum = 0.0L;
        for (int i = 0; i < Parts().GetCount(); ++i)
            if (const TKVRShapePointArray* ring = Parts().PartAt(i)) sum += ring->Length();
        PerimeterCache = double(sum);
        // A stale perimeter means the rings changed, so the area and its column are renewed along
        // with it. PolygonArea() does not call back, so there is no recursion.
        AreaCache = 0.0;
        PolygonArea();
    }
    if (TKVRRecords* records = Records())
        if (TKVRDataFields* table = records->Table())
            if (table->FieldByName(QStringLiteral("PERIMETER")))
                table->SetRecordValue(QStringLiteral("PERIMETER"), FloatToText(PerimeterCache), Record());
    return PerimeterCache;
}

bool TKVRPolygonShape::RingContains(const TKVRShapePointArray& ring, double x, double y) {
    bool edge = false;
    const bool inside = RingContainsPoint(ring, x, y, edge);
    OnEdge = edge;
    return inside;
}

// Hidden polygons contain nothing, and the extent test spares the ring tests for distant points.
// OnEdge is cleared first, so no result of an earlier call survives an early return.
bool TKVRPolygonShape::ContainsPoint(double x, double y) {
    OnEdge = false;
    if (!GetVisible() || !HasGeometry) return false;
    const TDoubleRect e = ShapeExtent();
    if (x < e.XMin || x > e.XMax || y < e.YMin || y > e.YMax) return false;
    int count = 0;
    const TKVRShapePointArrayList& rings = Parts();
    for (int i = 0; i < rings.GetCount(); ++i) {
        const TKVRShapePointArray* ring = rings.PartAt(i);
        if (!ring || ring->GetCount() == 0) continue;
        bool edge = false;
        if (!RingContainsPoint(*ring, x, y, edge)) continue;
        if (edge) {
            // The boundary of any ring belongs to the polygon.
            OnEdge = true;
            return true;
        }
        // A vertex hit is on the boundary as well.
        const TShapeVertex* v = ring->Vertices();
        for (int k = 0; k < ring->GetCount(); ++k)
            if (std::fabs(v[k].X - x) < CoordinateTolerance && std::fabs(v[k].Y - y) < CoordinateTolerance)
                return true;
        ++count;
    }
    // Odd means inside: a point in the outer ring only counts 1, one in a hole counts 2 and is
    // outside, and one on an island in that hole counts 3 and is inside again.
    return count % 2 == 1;
}
