/*
 * Manages the child layers of a layer and splits its shapes into strata, child layers that hold
 * copies of consecutive records. MakeStrata chooses by Mode: RecordGroups cuts runs of a fixed
 * length, while ByColumn sorts the layer on a field and cuts where the value, the record count or
 * a bound calls for it. Both create children through NewStratum, fill them with CopyShapeToAt and
 * end in ApplyColours, which needs the finished set of children. TSubShapeList stores no list
 * itself; it reads the owner's children and changes them through SetParent.
 */
#include "model/ShapeStrata.h"

#include "model/DataFields.h"
#include "model/GISShapeList.h"
#include "model/LayerProjection.h"
#include "model/ShapeColors.h"
#include "model/ShapeFlash.h"
#include "model/StrataRules.h"

#include <cmath>

// ---------------------------------------------------------------- children

int TSubShapeList::Count() const { return m_owner ? m_owner->ChildCount() : 0; }

TKVRShapeList* TSubShapeList::Items(int i) const { return m_owner ? m_owner->Children(i) : nullptr; }

int TSubShapeList::IndexOf(const TKVRShapeList* layer) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i) == layer) return i;
    return -1;
}

TKVRShapeList* TSubShapeList::Last() const { return Count() > 0 ? Items(Count() - 1) : nullptr; }

// Reorders by detaching all children and attaching them again in the new order. The target index
// counts after the moved child is taken out: moving 0 to 2 in A, B, C gives B, C, A. Indices out
// of range leave the order alone.
void TSubShapeList::Move(int from, int to) {
    const int n = Count();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
    std::vector<TKVRShapeList*> order;
    for (int i = 0; i < n; ++i) order.push_back(Items(i));
    TKVRShapeList* moved = order[static_cast<std::size_t>(from)];
    order.erase(order.begin() + from);
    order.insert(order.begin() + to, moved);
    for (TKVRShapeList* child : order) child->SetParent(nullptr);
    for (TKVRShapeList* child : order) child->SetParent(m_owner);
}

int TSubShapeList::Add(TKVRShapeList* layer) {
    if (!layer || !m_owner) return -1;
    layer->SetParent(m_owner);
    return IndexOf(layer);
}

// Does not free the layer, so the caller has to keep track of it. A null layer or one with another
// parent is left as it is, and the return value is then still Count - 1.
int TSubShapeList::Remove(TKVRShapeList* layer) {
    if (layer && layer->Parent() == m_owner) layer->SetParent(nullptr);
    return Count() - 1;
}

void TSubShapeList::Clear() {
    // Runs backwards because each detach shortens the owner's list and would shift the children
    // behind it.
    for (int i = Count() - 1; i >= 0; --i) {
        TKVRShapeList* child = Items(i);
        child->SetParent(nullptr);
        delete child;
    }
}

void TSubShapeList::DetachAll() {
    for (int i = Count() - 1; i >= 0; --i) Items(i)->SetParent(nullptr);
}

// ---------------------------------------------------------------- strata

namespace {

bool IsNumericType(std::uint8_t t) {
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat || t == ftCurrency || t == ftBCD;
}
bool IsDateType(std::uint8_t t) { return t == ftDate || t == ftTime || t == ftDateTime; }

// Reads the text as it stands, then with commas turned into points, so "1,5" gives 1.5. Text that
// is no number, empty text included, counts as 0.
double Number(const QString& text) {
    bool ok = false;
    double v = text.trimmed().toDouble(&ok);
    if (!ok) v = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

} // namespace

TKVRStrataVars::TKVRStrataVars(TKVRShapeList* layer) : Layer(layer), m_colours(std::make_unique<TKVRShapeColors>()) {
    m_colours->StartColor = 0x00FFFF;
    m_colours->EndColor = 0xFF00FF;
    m_colours->SetSteps(1);
}

TKVRStrataVars::~TKVRStrataVars() = default;

bool TKVRStrataVars::SetInterval(double v) {
    // The negated comparison also refuses NaN, which v <= 0 would let through.
    if (!(v > 0)) return false;
    Interval = v;
    IntervalMode = true;
    CountMode = false;
    return true;
}

void TKVRStrataVars::SetStrataCount(int n) {
    if (n <= 0) return;
    StrataCount = n;
    m_colours->SetSteps(n);
    CountMode = true;
    IntervalMode = false;
    // In count mode Interval means records per stratum: 10 shapes in 5 strata give 2, and ByColumn
    // then breaks at each third record counted. Without a layer it falls back to 1.
    Interval = Layer ? static_cast<double>(Layer->ShapeCount()) / n : 1.0;
}

void TKVRStrataVars::SetStartColor(std::uint32_t colour) { m_colours->StartColor = colour; }
void TKVRStrataVars::SetEndColor(std::uint32_t colour) { m_colours->EndColor = colour; }

void TKVRStrataVars::Progress(int stage, int percent) {
    if (OnProgress) OnProgress(this, stage, ProgressTag, percent);
}

bool TKVRStrataVars::MakeStrata() {
    if (!Layer) return false;
    // The records per stratum go stale when the layer's shape count changes after SetStrataCount,
    // so they are worked out again before use.
    if (CountMode && StrataCount > 0 && static_cast<double>(Layer->ShapeCount()) / StrataCount != Interval)
        SetStrataCount(StrataCount);
    switch (Mode) {
    case smNone: return RemoveStrata();
    case smRecordGroups: RecordGroups(); return false;
    case smDateTime:
    case smColumnValues: return ByColumn();
    default: return false;
    }
}

// Frees all children of the layer, including any that stratification did not create. HasStrata is
// cleared only once that has succeeded; an exception gives false and leaves the flag set as it
// was.
bool TKVRStrataVars::RemoveStrata() {
    if (!Layer) return false;
    try {
        TSubShapeList(Layer).Clear();
        HasStrata = false;
        return true;
    } catch (...) {
        return false;
    }
}

// Creates an empty child with the layer's fields, projection and styles and attaches it to Layer,
// which must not be null. The caller copies the records in afterwards.
TKVRShapeList* TKVRStrataVars::NewStratum(const QString& name) {
    auto* child = new TKVRShapeList();
    child->FileType = Layer->FileType;
    TakeProjectionFrom(*child, *Layer);
    child->Table()->AssignFields(*Layer->Table());
    child->ShapeType = Layer->ShapeType;
    child->Strata().HasStrata = true;
    TSubShapeList(Layer).Add(child);
    child->View = Layer->View;
    child->Canvas = Layer->Canvas;
    // Styles().Assign overwrites the brush, so the child's own background colour is saved here and
    // put back after it.
    const TModelColor background = child->Styles().Brush.BackColor();
    child->Styles().Assign(&Layer->Styles());
    child->Styles().Brush.SetBackColor(background);
    // SizeTotal is used before it grows, so from 0 the first stratum keeps the layer's marker
    // size: size 6 with step 2 gives 6, 8, 10.
    if (GrowSize) {
        child->Styles().MarkerSize = Layer->Styles().MarkerSize + SizeTotal;
        SizeTotal += SizeStep;
    }
    child->FileParameters().Assign(Layer->FileParameters());
    child->Styles().Brush.SetStyleCode(child->ShapeType == stLine ? bsClear : bsSolid);
    child->Visible = true;
    child->SetFileName(name);
    child->Name = name;
    if (Layer->MapCanvas && MapCanvasHooks().AddLayer) MapCanvasHooks().AddLayer(Layer->MapCanvas, child);
    return child;
}

// Cuts the records in their present order into runs of Interval rounded up. StartValue is read as
// a record number from 1, and anything else counts as 1. Seven records with Interval 3 give
// "Record 1 to 3", "Record 4 to 6" and "Record 7 to 7".
bool TKVRStrataVars::RecordGroups() {
    if (HasStrata || Layer->ChildCount() > 0) RemoveStrata();
    HasStrata = true;
    bool ok = false;
    int s = StartValue.trimmed().toInt(&ok);
    if (!ok || s < 1) s = 1;
    const int g = static_cast<int>(std::ceil(Interval));
    const int rows = Layer->ShapeCount();
    int first = s - 1;
    int counted = 0;
    auto flush = [&](int last) {
        TKVRShapeList* stratum = NewStratum(QStringLiteral("Record %1 to %2").arg(first + 1).arg(last + 1));
        for (int r = first; r <= last; ++r) Layer->CopyShapeToAt(r, stratum);
    };
    for (int r = s - 1; r < rows; ++r) {
        ++counted;
        if (counted == g) {
            flush(r);
            first = r + 1;
            counted = 0;
        }
    }
    if (counted > 0) flush(rows - 1);
    ApplyColours();
    return true;
}

// Walks the sorted records once and closes a stratum at each break. The result is true even when
// no stratum comes out, as with an unknown field or a start value that is not found.
bool TKVRStrataVars::ByColumn() {
    SizeTotal = 0;
    if (HasStrata) RemoveStrata();
    HasStrata = true;
    Layer->Role = 1;
    if (Mode == smNone || (Mode == smColumnValues && FieldName.isEmpty())) return true;
    if (Mode == smDateTime && FieldName.isEmpty()) FieldName = Layer->FileParameters().Variables().DateVariable;
    TKVRDataFields* table = Layer->Table();
    TKVRDataField* column = table->FieldByName(FieldName);
    if (!column) return true;
    // Strata are runs of neighbouring records, so equal values must stand together first. This
    // reorders the layer's own records.
    Layer->Sort({true}, FieldName);
    const std::uint8_t type = column->FieldType();
    const bool text = type == ftString || type == ftMemo;
    const bool numeric = IsNumericType(type);
    const bool date = IsDateType(type);
    const int rows = Layer->ShapeCount();
    // The stored cell text: numbers in C-locale form, dates as day serials.
    auto raw = [&](int row) {
        TKVRDataRecord* record = Layer->Records()->GetRecord(row);
        return record ? record->GetRawValue(column->Index()) : QString();
    };
    auto norm = [&](const QString& v) { return text && !CaseSensitive ? v.toUpper() : v; };
    auto display = [&](const QString& v) { return date ? column->FormatOf(v) : v; };

    // A start equal to rows means not found; the search stops at the first match.
    int start = rows;
    if (StartValue.isEmpty()) {
        start = 0;
    } else {
        const QString wanted = norm(StartValue);
        for (int r = 0; r < rows && start == rows; ++r)
            if (norm(raw(r)) == wanted) start = r;
    }
    // Reports completion on each way out from here on, the early return included.
    struct TEnd {
        TKVRStrataVars* self;
        ~TEnd() { self->Progress(2, 100); }
    } end{this};
    Progress(0, 0);
    if (start >= rows) {
        ApplyColours();
        return true;
    }
    QString p = norm(raw(start));
    // Bounds lie on multiples of Interval, not at a distance from the first value: with Interval
    // 10, 23 gives 30 and -3 gives 0.
    auto bound = [&](const QString& value) {
        NextBound = Interval;
        if (IntervalMode && numeric && !value.isEmpty())
            NextBound = Interval + std::floor(Number(value) / Interval) * Interval;
    };
    bound(p);
    auto name = [&](const QString& startValue, const QString& lastValue) {
        if (startValue.isEmpty()) return FieldName + QStringLiteral(" = ") + QStringLiteral("Empty");
        if (text) return FieldName + QLatin1Char(' ') + startValue;
        return FieldName + QLatin1Char(' ') + display(startValue) + QStringLiteral(" to ") + display(lastValue);
    };
    auto makeStratum = [&](int first, int last, const QString& startValue) {
        TKVRShapeList* stratum = NewStratum(name(startValue, norm(raw(last))));
        for (int r = first; r <= last; ++r) Layer->CopyShapeToAt(r, stratum);
    };
    int first = start;
    int counter = 1;
    for (int r = start + 1; r < rows; ++r) {
        ++counter;
        Progress(1, ProgressPercent(r, rows));
        const QString v = norm(raw(r));
        bool brk = false;
        // Text has no width to measure, so outside count mode it breaks at each new value. A field
        // that is neither text, number nor date has no break and ends up in one stratum.
        if (text) {
            brk = CountMode ? counter > Interval : v != p;
        } else if (numeric) {
            if (IntervalMode) brk = Number(v) >= NextBound;
            else if (CountMode) brk = counter > Interval;
            else brk = Number(v) != Number(p);
        } else if (date) {
            // Empty dates form a stratum of their own and are kept away from the date conversion.
            if (p.isEmpty()) brk = !v.isEmpty();
            else if (v.isEmpty()) brk = true;
            else brk = StrataDateBreak(column->DateTimeOf(p), column->DateTimeOf(v), DateUnit, Interval, CountMode || IntervalMode);
        }
        if (!brk) continue;
        makeStratum(first, r - 1, p);
        first = r;
        counter = 1;
        p = v;
        // The bound follows the new start value, so intervals without records produce no stratum:
        // after 23, a value of 57 moves the bound from 30 straight to 60.
        if (IntervalMode && numeric) bound(p);
    }
    // The last run has no break behind it and is still open here.
    makeStratum(first, rows - 1, p);
    ApplyColours();
    return true;
}

void TKVRStrataVars::ApplyColours() {
    if (!Layer) return;
    const int n = Layer->ChildCount();
    // In interval mode the number of strata is known only now, so the colour ramp is stretched
    // over the children that exist.
    if (IntervalMode && n > 0) m_colours->SetSteps(n);
    for (int i = 0; i < n; ++i) {
        TKVRShapeList* child = Layer->Children(i);
        if (!child) continue;
        const TModelColor colour = m_colours->GetColor(i);
        // Line strata have a clear brush, so their colour goes to the pen.
        if (child->ShapeType == stLine) {
            child->Styles().Pen.Color = colour;
        } else {
            child->Styles().Brush.SetColor(colour);
            const std::uint8_t code = child->Styles().Brush.StyleCode();
            child->Styles().Brush.SetBrushPattern(code);
        }
        for (int k = 0; k < child->ShapeCount(); ++k)
            if (TKVRShapeObject* shape = child->ShapeAt(k)) shape->SetStyles(&child->Styles());
    }
}
