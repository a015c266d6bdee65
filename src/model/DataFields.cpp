// Columns and the table object: column list, names, types and widths.
#include "model/DataFields.h"
#include "model/GridRelease.h"

#include "model/DynamicArrayUnit.h"
#include "model/RandomGenerator.h"
#include "model/RecordFilter.h"
#include "model/TableLink.h"

#include <algorithm>

// Keeps a table's column list in step with the cells of its rows and passes record access on to
// the record list. A column's place in the list and the position of its cell in a record are
// separate numbers: reordering changes the first, and adding or removing a column maintains the
// second. Character offsets and the list of names are caches, marked stale by structural edits and
// rebuilt on the next read. The shared hook objects start empty and are created at first call, so
// other units can fill them at any time.
TKVRShapeHooks& ShapeHooks() {
    static TKVRShapeHooks hooks;
    return hooks;
}

TKVRGridBinder& GridBinder() {
    static TKVRGridBinder binder;
    return binder;
}

TKVRGridBinder& GridReleaser() {
    static TKVRGridBinder releaser;
    return releaser;
}

QStringList TSortValues::Names() const {
    QStringList names;
    for (const auto& k : m_items) names << k.FieldName;
    return names;
}

// ---------------------------------------------------------------------------
// Column

TKVRDataField::TKVRDataField(TKVRDataFields* Table) {
    // AddField runs while m_constructed is still false, which is how it knows to give a new column
    // a default name. Setting the flag first would leave the name empty.
    if (Table) Table->AddField(this);
    m_constructed = true;
}

TKVRDataField::~TKVRDataField() {
    // The list is checked because a column taken out with RemoveField still points at the table
    // but is no longer in its list. After RemoveFromTable m_table is null, so deleting the column
    // does not remove it twice.
    if (m_table && m_table->IndexOfField(this) >= 0) RemoveFromTable();
}

void TKVRDataField::SetName(const QString& Name) {
    m_name = Name;
    if (m_table) m_table->SetFieldsChanged(true);
}

void TKVRDataField::SetFieldType(std::uint8_t Code) {
    // A change of type resets width, decimals and edit button to the defaults of the new type, so
    // a custom width has to be set after the type. Stored cell text is not converted here. Memo
    // and graphic types leave Alignment as it was.
    m_fieldType = Code;
    m_width = 10;
    Decimals = 0;
    EditButton = 0;
    switch (Code) {
    case ftString:
        // Without a table there is no default to ask for, so text gets 10 characters; in a table
        // with the initial settings it gets 20.
        m_width = m_table ? m_table->DefaultTextWidth : 10;
        Alignment = 0;
        break;
    case ftSmallint:
    case ftInteger:
    case ftWord:
        Alignment = 1;
        break;
    case ftBoolean:
        m_width = 1;
        Alignment = 2;
        break;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        m_width = 15;
        Decimals = m_table ? m_table->DefaultDecimals : 4;
        Alignment = 1;
        break;
    case ftDate:
        m_width = 8;
        Alignment = 1;
        EditButton = 3;
        break;
    case ftTime:
    case ftDateTime:
        m_width = 8;
        Alignment = 1;
        break;
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
        EditButton = 2;
        break;
    default:
        Alignment = 0;
        break;
    }
    m_offset = -1;
    if (m_table) m_table->SetFieldsChanged(true);
}

void TKVRDataField::SetTypeByName(const QString& Keyword) {
    // Matching ignores case, and integer and float names match by prefix, so "Integer" and "int4"
    // both give ftInteger. An unknown keyword leaves code at -1 and the column keeps its type and
    // width.
    const QString k = Keyword.toLower();
    int code = -1;
    if (k == QLatin1String("text")) code = ftString;
    else if (k.startsWith(QLatin1String("int"))) code = ftInteger;
    else if (k == QLatin1String("smallint")) code = ftSmallint;
    else if (k == QLatin1String("word")) code = ftWord;
    else if (k == QLatin1String("true/false")) code = ftBoolean;
    else if (k.startsWith(QLatin1String("float"))) code = ftFloat;
    else if (k == QLatin1String("date")) code = ftDate;
    else if (k == QLatin1String("time")) code = ftTime;
    else if (k == QLatin1String("datetime") || k == QLatin1String("timestamp")) code = ftDateTime;
    else if (k == QLatin1String("currency")) code = ftCurrency;
    else if (k == QLatin1String("graphic")) code = ftGraphic;
    else if (k == QLatin1String("memo")) code = ftMemo;
    if (code >= 0) SetFieldType(std::uint8_t(code));
}

QString TKVRDataField::GetTypeName() const {
    switch (m_fieldType) {
    case ftUnknown: return QStringLiteral("Unknown");
    case ftString: return QStringLiteral("Text");
    case ftSmallint:
    case ftInteger:
    case ftWord: return QStringLiteral("Integer");
    case ftBoolean: return QStringLiteral("True/False");
    case ftFloat: return QStringLiteral("Float");
    case ftCurrency: return QStringLiteral("Currency");
    case ftBCD: return QStringLiteral("Binary Coded Decimal");
    case ftDate: return QStringLiteral("Date");
    case ftTime: return QStringLiteral("Time");
    case ftDateTime: return QStringLiteral("DateTime");
    case ftBlob: return QStringLiteral("Uknown Object");
    case ftMemo:
    case ftFmtMemo: return QStringLiteral("Memo");
    case ftGraphic: return QStringLiteral("Graphic");
    default: return QString();
    }
}

void TKVRDataField::SetWidth(int n) {
    // The clamp makes the later cast to 16 bits lossless: 70000 becomes 65535 and -5 becomes 0. A
    // text column is then cut further, so 300 is stored as 254.
    n = std::clamp(n, 0, 65535);
    if (n == m_width) return;
    if (m_fieldType == ftString && n > 254) n = 254;
    m_width = std::uint16_t(n);
    // A new width shifts the columns after this one, so the cached offsets of the whole table are
    // dropped.
    if (m_table)
        for (auto* f : m_table->m_fields) f->m_offset = -1;
}

void TKVRDataField::SetVisible(bool Flag) {
    Visible = Flag;
    Exported = Flag;
    Shown = Flag;
}

int TKVRDataField::GetIndex() const { return m_table ? m_table->IndexOfField(this) : -1; }

// Sums the widths of the columns listed before this one and caches the result; -1 marks a stale
// cache. With widths 10, 15 and 8 the third column starts at 25. Without a table the offset is 0.
int TKVRDataField::GetOffset() {
    if (m_offset < 0) {
        int sum = 0;
        if (m_table) {
            for (auto* f : m_table->m_fields) {
                if (f == this) break;
                sum += f->m_width;
            }
        }
        m_offset = sum;
    }
    return m_offset;
}

void TKVRDataField::AddValue(const QString& value) {
    // Sorted ignoring case; a value equal to one already there is ignored.
    auto it = std::lower_bound(m_values.begin(), m_values.end(), value, [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    // lower_bound stops at the first value not less than the new one, so an equal value can only
    // be there. If "Oak" is present, adding "oak" changes nothing and the first spelling stays.
    // The search relies on the list being sorted by this same comparison.
    if (it != m_values.end() && QString::compare(*it, value, Qt::CaseInsensitive) == 0) return;
    m_values.insert(it, value);
}

void TKVRDataField::Assign(const TKVRDataField& Source) {
    // The table, the cell index and the value list are left alone, so the column keeps its place
    // and its cells while it takes over the type and layout of Source.
    m_fieldType = Source.m_fieldType;
    UserSized = Source.UserSized;
    Alignment = Source.Alignment;
    ColumnWidth = Source.ColumnWidth;
    HeadingWidth = Source.HeadingWidth;
    Exported = Source.Exported;
    m_name = Source.m_name;
    m_width = Source.m_width;
    Shown = Source.Shown;
    DisplayWidth = Source.DisplayWidth;
    Decimals = Source.Decimals;
    m_offset = -1;
    if (m_table) m_table->SetFieldsChanged(true);
}

TKVRCellData TKVRDataField::GetCell(int i) const {
    if (!m_records) return {};
    TKVRDataRecord* r = m_records->GetRecord(i);
    // A record may hold fewer cells than the table has columns, so the index is checked against
    // the record itself.
    if (!r || m_index < 0 || m_index >= r->CellCount()) return {};
    return TKVRCellData(r, m_index);
}

// Removes this column's cell from the records and closes the gap in the cell indices, then unlinks
// the column without freeing it. With cells 0, 1 and 2, removing the column of cell 1 turns index
// 2 into 1. m_index must stay valid until both loops are done, which is why it is reset near the
// end.
void TKVRDataField::RemoveFromTable() {
    TKVRDataFields* table = m_table;
    if (!table) return;
    // The loop runs over the full record list, not the filtered view; hidden rows would otherwise
    // keep the old cell layout and be read through the wrong columns.
    for (auto* r : table->m_records->AllRecords())
        if (m_index < r->CellCount()) r->removeCell(m_index);
    for (auto* f : table->m_fields)
        if (f != this && f->m_index > m_index) --f->m_index;
    auto it = std::find(table->m_fields.begin(), table->m_fields.end(), this);
    if (it != table->m_fields.end()) table->m_fields.erase(it);
    for (auto* f : table->m_fields) f->m_offset = -1;
    m_table = nullptr;
    m_records = nullptr;
    m_index = -1;
    table->SetFieldsChanged(true);
}

// ---------------------------------------------------------------------------
// Table

TKVRDataFields::TKVRDataFields(TKVRShapeList* Owner) : m_owner(Owner) {
    m_records = std::make_unique<TKVRRecords>(this);
    if (Owner) {
        // The link is made only for a table with an owner; otherwise Link() returns null.
        m_link = std::make_unique<TKVRLink>();
        m_link->ResultTable = this;
        m_link->ParentTable().SetOwner(Owner);
        m_link->ChildTable().SetOwner(Owner);
        m_records->Link = m_link.get();
    }
}

TKVRDataFields::~TKVRDataFields() {
    SetGrid(nullptr);
    // Clearing the rows first spares ClearFields from trimming cells row by row. The record list
    // itself must outlive ClearFields, since RemoveFromTable walks it, and it goes before the link
    // because it holds a plain pointer to it.
    m_records->Clear();
    ClearFields();
    m_records.reset();
    m_link.reset();
}

void TKVRDataFields::SetGrid(TKVRDataGrid* Grid) {
    if (Grid == m_grid) return;
    TKVRDataGrid* old = m_grid;
    // m_grid is changed before the callbacks run, so they already see the new grid, and a nested
    // SetGrid with the same grid returns at once. The old grid is released before the new one is
    // bound; either callback may be unset.
    m_grid = Grid;
    if (old && GridReleaser()) GridReleaser()(old, this);
    if (Grid && GridBinder()) GridBinder()(Grid, this);
}

int TKVRDataFields::VisibleFieldCount() const {
    return int(std::count_if(m_fields.begin(), m_fields.end(), [](auto* f) { return f->Shown; }));
}

TKVRDataField* TKVRDataFields::Fields(qint64 i) const {
    // A negative or huge index and one merely past the end raise the same exception type with
    // different messages: with three columns, -1 gives the size message and 3 the bounds message.
    if (i < 0 || i > 2147483646) throw EArrayError(QString::fromLatin1(SArraySizeOutOfRange));
    if (i >= FieldCount()) throw EArrayError(QString::fromLatin1(SArrayItemOutOfBounds));
    return m_fields[size_t(i)];
}

TKVRDataField* TKVRDataFields::FieldByName(const QString& Name) const {
    for (auto* f : m_fields)
        if (QString::compare(f->m_name, Name, Qt::CaseInsensitive) == 0) return f;
    return nullptr;
}

const QStringList& TKVRDataFields::FieldNames() {
    // The returned reference is to the table's own list, which a later call rewrites after a
    // structural change; copy it to keep the names across edits.
    if (m_namesStale) {
        m_fieldNames.clear();
        for (auto* f : m_fields) m_fieldNames << f->m_name;
        m_namesStale = false;
    }
    return m_fieldNames;
}

TKVRDataField* TKVRDataFields::AddField(TKVRDataField* Column) {
    if (!Column) return nullptr;
    // A column listed in another table is taken out of that list first, so two tables never both
    // own it.
    if (Column->m_table && Column->m_table != this) Column->m_table->RemoveField(Column);
    Column->m_table = this;
    Column->m_records = m_records.get();
    // The new cell goes at the end of the records, so existing columns keep their indices. The
    // count is read before push_back for that reason.
    Column->m_index = FieldCount();
    Column->m_offset = -1;
    m_fields.push_back(Column);
    m_capacity = int(m_fields.capacity());
    // The count now includes the new column, so the first one is named "Field 1". A column that
    // was built earlier without a table keeps its own name.
    if (!Column->m_constructed) Column->m_name = QStringLiteral("Field ") + QString::number(FieldCount());
    if (Column->m_fieldType == ftString && Column->m_width > 254) Column->m_width = 254;
    for (auto* r : m_records->AllRecords()) {
        // A record that is too short is padded up to the index first, so that the inserted cell
        // lands where the column will look for it. Hidden rows are included.
        if (r->CellCount() < Column->m_index) r->resizeCells(Column->m_index);
        r->insertCell(Column->m_index);
    }
    SetFieldsChanged(true);
    return Column;
}

// The constructor adds the column to this table, which then owns it; the caller must not delete
// the pointer while it is listed.
TKVRDataField* TKVRDataFields::NewField() { return new TKVRDataField(this); }

void TKVRDataFields::ClearFields() {
    // Columns are freed last first, so every removal only trims the end of the cells.
    while (!m_fields.empty()) {
        TKVRDataField* f = m_fields.back();
        f->RemoveFromTable();
        delete f;
    }
    SetFieldsChanged(true);
}

void TKVRDataFields::DeleteField(int i) {
    TKVRDataField* f = Fields(i);
    f->RemoveFromTable();
    delete f;
}

void TKVRDataFields::ExchangeFields(int i, int j) {
    // Both calls are made for their range check, which throws before anything has been swapped.
    Fields(i);
    Fields(j);
    // Only the list order changes. Cells and m_index stay put, so no record has to be rewritten.
    std::swap(m_fields[size_t(i)], m_fields[size_t(j)]);
    for (auto* f : m_fields) f->m_offset = -1;
    SetFieldsChanged(true);
}

QString TKVRDataFields::FirstFieldName() const {
    if (m_fields.empty()) throw ETableError(QStringLiteral("List index out of bounds (0)"));
    return m_fields.front()->m_name;
}

int TKVRDataFields::IndexOfField(const TKVRDataField* Column) const {
    auto it = std::find(m_fields.begin(), m_fields.end(), Column);
    return it == m_fields.end() ? -1 : int(it - m_fields.begin());
}

TKVRDataField* TKVRDataFields::InsertField(int i, TKVRDataField* Column) {
    AddField(Column);
    // The column is appended and then moved, so its cell is the last one in the records wherever
    // it is listed. The position is clamped: 99 means the end and -3 the front.
    MoveField(FieldCount() - 1, std::clamp(i, 0, FieldCount() - 1));
    return Column;
}

TKVRDataField* TKVRDataFields::LastField() const {
    if (m_fields.empty()) throw ETableError(QStringLiteral("List index out of bounds (-1)"));
    return m_fields.back();
}

void TKVRDataFields::MoveField(int From, int To) {
    Fields(From);
    Fields(To);
    TKVRDataField* f = m_fields[size_t(From)];
    m_fields.erase(m_fields.begin() + From);
    // To is the final position, counted after the erase: moving 0 to 2 in A, B, C gives B, C, A.
    // When To is the last index, the insert happens at the end of the shortened list.
    m_fields.insert(m_fields.begin() + To, f);
    for (auto* c : m_fields) c->m_offset = -1;
    SetFieldsChanged(true);
}

void TKVRDataFields::ShuffleFields() {
    const int n = FieldCount();
    for (int i = 0; i < n; ++i) {
        const int r = int(RandomGenerator::UniformInt(n - i));
        // Position i swaps with a place from the part not yet fixed: for r from 0 to n - i - 1 the
        // partner runs from n - 1 down to i. Earlier positions are not touched again.
        std::swap(m_fields[size_t(i)], m_fields[size_t(n - 1 - r)]);
    }
    for (auto* c : m_fields) c->m_offset = -1;
    SetFieldsChanged(true);
}

int TKVRDataFields::RemoveField(TKVRDataField* Column) {
    const int i = IndexOfField(Column);
    if (i >= 0) {
        m_fields.erase(m_fields.begin() + i);
        for (auto* c : m_fields) c->m_offset = -1;
        SetFieldsChanged(true);
    }
    return i;
}

int TKVRDataFields::DeleteRecordObject(TKVRDataRecord* Record) {
    const int i = m_records->IndexOf(Record);
    // Going through DeleteRecord makes OnDeleteRecord fire here too; a record that is not found
    // gives -1.
    return i < 0 ? -1 : DeleteRecord(i);
}

// Grows the table to n columns; a count at or below the present one changes nothing.
void TKVRDataFields::SetFieldCount(int n) {
    while (FieldCount() < n) NewField();
}

void TKVRDataFields::AssignFields(const TKVRDataFields& Source) {
    for (auto* src : Source.m_fields) {
        // Columns are matched by name ignoring case, so existing ones are updated in place with
        // their cells. Columns that Source lacks stay, and missing ones are appended.
        TKVRDataField* f = FieldByName(src->m_name);
        if (!f) f = NewField();
        f->Assign(*src);
    }
    SetFieldsChanged(true);
}

int TKVRDataFields::VisibleWidth() const {
    int sum = 0;
    for (auto* f : m_fields)
        if (f->Shown && f->Exported) sum += f->m_width;
    return sum;
}

// Returns Name cut to MaxLength, with a counter on the end while it clashes, ignoring case. Digits
// replace trailing characters when there is no room: "Area" with a limit of 4 becomes "Are1". With
// "Area" and "Area1" taken and a limit of 30, the first pass makes "Area1", meets that name and
// makes "Area12"; the second pass finds no clash.
QString TKVRDataFields::UniqueFieldName(const QString& Name, int MaxLength) const {
    if (MaxLength <= 0) MaxLength = 30;
    const int cut = std::max(MaxLength, 2);
    QStringList names;
    for (auto* f : m_fields) names << f->m_name.left(cut);
    QString candidate = Name.left(MaxLength);
    int counter = 0;
    // One pass can rename the candidate into a name met earlier in the pass, so
    // passes repeat until a whole pass finds no clash.
    for (bool clash = true; clash;) {
        clash = false;
        for (const QString& n : names) {
            if (QString::compare(n, candidate, Qt::CaseInsensitive) != 0) continue;
            ++counter;
            const QString digits = QString::number(counter);
            candidate = candidate.left(std::max(0, MaxLength - int(digits.size()))) + digits;
            clash = true;
        }
    }
    return candidate;
}

int TKVRDataFields::DefaultFieldWidth(int Code) const {
    // The top bit of a byte code is dropped before the lookup, so 0x81 is treated as 1, a text
    // column.
    Code &= 0x7F;
    if (Code == ftString) return DefaultTextWidth;
    if (Code == ftSmallint || Code == ftWord) return 5;
    if (Code == ftInteger) return 10;
    if (Code == ftBoolean || (Code >= 12 && Code <= 22)) return 1;
    if (Code >= ftFloat && Code <= ftBCD) return 15;
    if (Code >= ftDate && Code <= ftDateTime) return 8;
    return 0;
}

void TKVRDataFields::GetFieldValues(const QString& Name, QStringList& List) {
    m_records->GetFieldValues(FieldByName(Name), List, true);
}

int TKVRDataFields::AppendRecord() { return m_records->AppendRecord(); }

int TKVRDataFields::DeleteRecord(int i) {
    TKVRDataRecord* r = m_records->GetRecord(i);
    if (!r) return -1;
    // The handler runs before the removal, while the record is still in the list and its values
    // can be read.
    if (OnDeleteRecord) OnDeleteRecord(this, r);
    m_records->Remove(r);
    return i;
}

int TKVRDataFields::RecNo() const { return m_records->RecNo; }
bool TKVRDataFields::Eof() const { return m_records->Eof; }
void TKVRDataFields::GoToRecord(int i) { m_records->GoToRecord(i); }
int TKVRDataFields::RecordCount() const { return m_records->RecordCount(); }

QString TKVRDataFields::GetCellText(int i, int j) { return m_records->GetValueAt(i, j); }

bool TKVRDataFields::SetCellText(int i, int j, const QString& Text) { return m_records->SetValueAt(i, j, Text); }

void TKVRDataFields::moveCursorTo(TKVRDataRecord* Record) {
    const int i = m_records->IndexOf(Record);
    // A record outside the list searched, for instance one that is filtered out, leaves the cursor
    // where it was; the callers still read its values directly from the record.
    if (i >= 0) m_records->RecNo = i;
}

QString TKVRDataFields::GetRecordValue(const QString& Name, TKVRDataRecord* Record) {
    if (!Record) return QString();
    moveCursorTo(Record);
    TKVRDataField* f = FieldByName(Name);
    return f ? f->FormatOf(Record->GetRawValue(f->Index())) : QString();
}

QVariant TKVRDataFields::GetRecordVariant(const QString& Name, TKVRDataRecord* Record) {
    if (!Record) return QVariant();
    moveCursorTo(Record);
    TKVRDataField* f = FieldByName(Name);
    return f ? f->VariantOf(Record->GetRawValue(f->Index())) : QVariant();
}

QVariant TKVRDataFields::GetRecordVariantAt(int i, TKVRDataRecord* Record) {
    if (!Record || i < 0 || i >= FieldCount()) return QVariant();
    moveCursorTo(Record);
    TKVRDataField* f = m_fields[size_t(i)];
    // i counts in list order, while the cell is found through Index(). After A, B, C is reordered
    // to B, C, A, i = 0 means B, whose cell is still number 1.
    return f->VariantOf(Record->GetRawValue(f->Index()));
}

bool TKVRDataFields::SetRecordValue(const QString& Name, const QString& Text, TKVRDataRecord* Record) {
    if (!Record) return false;
    return m_records->StoreValue(Record, FieldByName(Name), Text);
}

bool TKVRDataFields::SetRecordVariant(const QString& Name, const QVariant& v, TKVRDataRecord* Record) {
    TKVRDataField* f = FieldByName(Name);
    return Record && f && f->SetVariantOf(Record, v);
}

bool TKVRDataFields::SetValue(int i, const QVariant& v) { return m_records->SetVariant(i, v); }

void TKVRDataFields::TakeContentsFrom(TKVRDataFields& Source) {
    // This table must be empty before the swap, because the swap hands its contents to Source.
    m_records->Clear();
    ClearFields();
    std::swap(m_fields, Source.m_fields);
    for (auto* f : m_fields) {
        // The columns still point at the old table and record list and have to be redirected.
        // Their cell indices stay valid because the rows move along with them.
        f->m_table = this;
        f->m_records = m_records.get();
        f->m_offset = -1;
    }
    m_records->swapContents(*Source.m_records);
    SetFieldsChanged(true);
    Source.SetFieldsChanged(true);
}
