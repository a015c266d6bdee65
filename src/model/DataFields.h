#pragma once
// The attribute table: typed columns over rows of text cells, the record list
// with its cursor, filtered view, change log, events and multi-key sort, and
// the table link (join) with its key lookup.
//
// Every cell holds text. A column's type decides how that text is normalised
// when stored and how it is read back as a number, date or variant. Numbers are
// stored in C-locale form ("." decimal point, no grouping); dates and times as
// the text of a day serial counted from 30 December 1899 (the fraction is the
// time of day).
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "model/Exception.h"
#include "model/Prefetch.h"
#include "model/Progress.h"

class TKVRShapeObject; // GISShape.h
class TKVRShapeList;   // the layer that owns a table
class TKVRDataGrid;    // the attribute grid bound to a table
class TKVRDataFields;
class TKVRDataField;
class TKVRDataRecord;
class TKVRRecords;
class TKVRFilter;
class TKVRLink;

OSTREL_DECLARE_ERROR(ETableError, Exception)

// Column type codes (the database field-type enumeration); other codes may be
// stored and carry no meaning of their own.
enum TFieldType : std::uint8_t {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFmtMemo = 18,
};

// Whether a column of the type holds numbers: small integer, integer, word, float,
// currency or BCD (a true/false column is no number).
constexpr bool IsNumberFieldType(int code) {
    return code == ftSmallint || code == ftInteger || code == ftWord || code == ftFloat || code == ftCurrency ||
           code == ftBCD;
}

// Colours are 0x00BBGGRR integers; system colours carry the high byte 0xFF.
inline constexpr std::uint32_t kvrBlackColor = 0x00000000u;
inline constexpr std::uint32_t kvrWindowColor = 0xFF000005u; // the system window colour

// Variants: an invalid QVariant is Null. Date, time and date-time values are
// QDateTime (UTC spec, so no daylight-saving gaps) of the serial.
inline bool VarIsNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Sender is the record list (OnRecordAdded, OnRecordChanged) or the table (OnDeleteRecord).
using TKVRRecordEvent = std::function<void(void* Sender, TKVRDataRecord* ARecord)>;
using TKVRBeforeChangeEvent = std::function<void(TKVRRecords* Sender, TKVRDataRecord* ARecord, bool& Skip)>;

// What records need of their shapes. The shape unit installs these hooks; a
// record never holds a shape before they are installed.
struct TKVRShapeHooks {
    // Frees a shape whose record is being destroyed; the shape must not free the record again.
    std::function<void(TKVRShapeObject*)> FreeShape;
    // True while the shape's own destructor runs.
    std::function<bool(const TKVRShapeObject*)> IsDestroying;
    // The filter hid (false) or showed (true) the shape's record.
    std::function<void(TKVRShapeObject*, bool Visible)> SetVisible;
    // The shape's record joined Records: the shape's record list becomes Records and,
    // when the table's owner is a layer, the shape's layer becomes that layer.
    std::function<void(TKVRShapeObject*, TKVRRecords* Records)> AttachShape;
    // Target takes Source's styles and geometry.
    std::function<void(TKVRShapeObject* Target, const TKVRShapeObject* Source)> AssignGeometry;
    // Creates a new empty shape of Layer's shape type whose record is created in Records;
    // returns the shape (its record is the last record of Records).
    std::function<TKVRShapeObject*(TKVRShapeList* Layer, TKVRRecords* Records)> NewShape;
    // A point shape reads its coordinates from its X and Y columns again.
    std::function<void(TKVRShapeObject*)> ReloadCoordinates;
};
TKVRShapeHooks& ShapeHooks();

// Binds an attribute grid to a table (installed by the display library).
using TKVRGridBinder = std::function<void(TKVRDataGrid* Grid, TKVRDataFields* Table)>;
TKVRGridBinder& GridBinder();

// ---------------------------------------------------------------------------
// Cell: a handle on one cell of a record (text, colours, modified flag). The
// record owns the cell's storage; a handle is valid while the record lives and
// its cell count does not change. A null handle stands for "no cell".
class TKVRCellData {
public:
    TKVRCellData() = default;
    TKVRCellData(TKVRDataRecord* record, int index) : m_record(record), m_index(index) {}
    explicit operator bool() const { return m_record != nullptr; }
    bool IsNull() const { return m_record == nullptr; }
    TKVRDataRecord* Record() const { return m_record; }
    int Index() const { return m_index; }

    QString Text() const;
    void SetText(const QString& text);
    std::uint32_t BackColor() const;
    void SetBackColor(std::uint32_t c);
    std::uint32_t TextColor() const;
    void SetTextColor(std::uint32_t c);
    bool Modified() const;
    void SetModified(bool flag);

private:
    TKVRDataRecord* m_record = nullptr;
    int m_index = -1;
};

// ---------------------------------------------------------------------------
// Column.
class TKVRDataField {
public:
    // A column created with a table is owned by it (create it with new, or use
    // TKVRDataFields::NewField); a column without a table is owned by the caller.
    explicit TKVRDataField(TKVRDataFields* Table = nullptr);
    virtual ~TKVRDataField();
    TKVRDataField(const TKVRDataField&) = delete;
    TKVRDataField& operator=(const TKVRDataField&) = delete;

    bool Visible = true;
    bool UserSized = false;
    std::uint8_t Alignment = 0; // 0 left, 1 right, 2 centre
    std::uint8_t EditButton = 1; // 0 none, 1 and 2 ellipsis, 3 drop-down arrow
    int Decimals = 0;
    std::uint8_t EditStyle = 0; // 2: the grid offers Values as a pick list
    bool Exported = true;
    int ColumnWidth = 0;
    int HeadingWidth = 0;
    bool ShowErrors = true;
    bool Shown = true;
    int DisplayWidth = 0;
    // Total percentage assigned to the strata (distinct values) of this column
    // by the Random Select dialog; 0 at creation.
    int StrataTotal = 0;
    // The column's role in the analysis dialogs (descriptive statistics: 1
    // chosen; regression: 1 independent, 2 dependent); kept on the column.
    int AnalysisTag = 0;

    const QString& Name() const { return m_name; }
    void SetName(const QString& Name);
    int Index() const { return m_index; } // position of this column's cell in every record
    std::uint8_t FieldType() const { return m_fieldType; }
    void SetFieldType(std::uint8_t Code);
    void SetTypeByName(const QString& Keyword);
    QString GetTypeName() const;
    int Width() const { return m_width; }
    void SetWidth(int n);
    void SetVisible(bool Flag);
    int GetIndex() const; // position in the table's column list, -1 without a table
    int GetOffset();      // character offset in a fixed-width line
    // The column's value list: sorted, duplicates ignored.
    const QStringList& Values() const { return m_values; }
    void AddValue(const QString& value);
    void ClearValues() { m_values.clear(); }

    TKVRDataFields* Table() const { return m_table; }
    TKVRRecords* Records() const { return m_records; }

    void Assign(const TKVRDataField& Source);
    // The cell of this column in record i of the active view; a null handle when out of range.
    TKVRCellData GetCell(int i) const;
    void RemoveFromTable();

    // Typed reads of the current record's cell.
    QString AsString() const;
    qint64 AsInteger() const;
    double AsFloat() const;
    double AsDateTime() const;
    bool AsBoolean() const;
    QVariant AsVariant() const;
    // The formatted (display) text of the current record's cell.
    QString FormattedText() const;
    // Typed stores into the current record's cell; false when refused or failed.
    bool SetAsString(const QString& Text);
    bool SetAsInteger(qint64 n);
    bool SetAsFloat(double x);
    bool SetAsDateTime(double t);
    bool SetAsVariant(const QVariant& v);
    // SetAsVariant into a given record (the cursor moves to it when it is in the active view).
    bool SetVariantOf(TKVRDataRecord* Record, const QVariant& v);
    // The text a variant is stored as in this column.
    QString VariantText(const QVariant& v) const;

    // The same reads on a given record's raw text (no cursor move).
    QString StringOf(const QString& raw) const;
    qint64 IntegerOf(const QString& raw) const;
    double FloatOf(const QString& raw) const;
    double DateTimeOf(const QString& raw) const;
    bool BooleanOf(const QString& raw) const;
    QString FormatOf(const QString& raw) const;
    QVariant VariantOf(const QString& raw) const;
    // The text stored for Text by this column's type; throws ETableError when it does not parse.
    QString NormalizeText(const QString& Text) const;

private:
    friend class TKVRDataFields;
    friend class TKVRRecords;
    QString currentRaw(bool* found = nullptr) const;
    bool refuse(const QString& typeName) const;
    void addToValueList(const QString& text);

    bool m_constructed = false;
    std::uint16_t m_width = 15;
    int m_offset = -1;
    QString m_name;
    int m_index = -1;
    std::uint8_t m_fieldType = ftString;
    QStringList m_values;
    TKVRDataFields* m_table = nullptr;
    TKVRRecords* m_records = nullptr;
};

// ---------------------------------------------------------------------------
// Record (row).
class TKVRDataRecord {
public:
    // With Records: one empty cell per column of the table, then added to the list.
    // Without: a free record with one empty cell (owned by the caller).
    explicit TKVRDataRecord(TKVRRecords* Records = nullptr);
    ~TKVRDataRecord();
    TKVRDataRecord(const TKVRDataRecord&) = delete;
    TKVRDataRecord& operator=(const TKVRDataRecord&) = delete;

    std::uint32_t TextColor() const { return m_textColor; }
    std::uint32_t BackColor() const { return m_backColor; }
    void SetTextColor(std::uint32_t c);
    void SetBackColor(std::uint32_t c);
    bool Hidden() const { return m_hidden; }
    void SetHidden(bool Flag) {
        m_hidden = Flag;
        if (Shape) showShape(!Flag);
    }
    std::uint64_t RecordID = 0;
    // Percentage of a stratified random sample drawn from the stratum this
    // record's strata value names (0 to 100; 0: none assigned).
    int StratumPercent() const { return m_stratumPercent; }
    void SetStratumPercent(int p) { m_stratumPercent = std::int16_t(p < 0 ? 0 : (p > 100 ? 100 : p)); }
    bool Changed() const { return m_changed; }
    std::uint8_t ChangeKinds() const { return m_changeKinds; } // bit k set: kind k logged
    bool HasChangeKind(int kind) const { return (m_changeKinds >> kind) & 1u; }
    bool IsDestroying() const { return m_destroying; }
    QChar DeleteMark() const { return QLatin1Char(m_deleteMark); }
    bool IsDeleted() const { return m_deleteMark != ' '; }
    void SetDeleted(bool Flag) { m_deleteMark = Flag ? '*' : ' '; }
    TKVRRecords* Records() const { return m_records; }
    // The shape whose attributes this record holds; owned (freed with the record
    // unless the shape itself is being destroyed).
    TKVRShapeObject* Shape = nullptr;

    int CellCount() const;
    TKVRCellData Cell(int i); // null handle when out of range
    QString GetLine() const;
    void SetLine(const QString& Line);
    QString GetRawValue(int i) const;
    void SetRawValue(int i, const QString& Text);
    QString GetValue(int i);
    void SetValue(int i, const QString& Text);
    bool IsBlank() const;

    // The cell's stored bytes (UTF-8, untrimmed); empty when out of range. Valid
    // until the record's cells change.
    std::string_view CellBytes(int i) const;
    // Cell i takes the bytes as stored (UTF-8); ignored for a cell out of range,
    // as SetRawValue ignores it.
    void SetRawBytes(int i, std::string_view bytes);
    // Cell i takes cell j of Source as stored (for columns of one type).
    void CopyCell(int i, const TKVRDataRecord& Source, int j) { setCellBytes(i, Source.CellBytes(j)); }

private:
    friend class TKVRRecords;
    friend class TKVRDataFields;
    friend class TKVRDataField;
    friend class TKVRCellData;
    struct CellColours { std::uint32_t back; std::uint32_t text; };

    // Cell block: [uint32 count][uint32 end[count]][uint8 flags[count]][text bytes]
    std::uint32_t cellCount() const;
    void setCellBytes(int i, std::string_view bytes);
    // Room: bytes to allocate at least when the record has no cells yet.
    void resizeCells(int count, size_t room = 0);
    void insertCell(int at);
    void removeCell(int at);
    bool cellModified(int i) const;
    void setCellModified(int i, bool flag);
    void ensureCellColours();
    void showShape(bool Visible);

    std::uint32_t m_textColor = kvrBlackColor;
    std::uint32_t m_backColor = kvrWindowColor;
    // The cell block lives in malloc'd memory so a growing cell can often be
    // widened in place by realloc.
    struct FreeCells {
        void operator()(std::uint8_t* p) const noexcept { std::free(p); }
    };
    using CellBlock = std::unique_ptr<std::uint8_t[], FreeCells>;
    CellBlock m_cells;
    std::unique_ptr<std::vector<CellColours>> m_cellColours; // null: cells follow the record
    TKVRRecords* m_records = nullptr;
    std::int32_t m_allHint = -1;  // last known index in the all-records list
    std::int32_t m_viewHint = -1; // last known index in the view list
    bool m_hidden = false;
    bool m_changed = false;
    bool m_destroying = false;
    std::uint8_t m_changeKinds = 0;
    char m_deleteMark = ' ';
    std::int16_t m_stratumPercent = 0;
};

// ---------------------------------------------------------------------------
// Sort keys chosen by the sort dialog.
struct TSortInfo {
    QString FieldName;
    bool Ascending = true;
};

class TSortValues {
public:
    void Add(const QString& FieldName, bool Ascending) { m_items.push_back({FieldName, Ascending}); }
    void Delete(int i) {
        if (i >= 0 && i < Count()) m_items.erase(m_items.begin() + i);
    }
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    TSortInfo* GetItem(int i) { return i >= 0 && i < Count() ? &m_items[size_t(i)] : nullptr; }
    QStringList Names() const;

private:
    std::vector<TSortInfo> m_items;
};

// ---------------------------------------------------------------------------
// Record list.
class TKVRRecords {
public:
    explicit TKVRRecords(TKVRDataFields* Table = nullptr);
    ~TKVRRecords();
    TKVRRecords(const TKVRRecords&) = delete;
    TKVRRecords& operator=(const TKVRRecords&) = delete;

    bool Bof = true;
    int RecNo = -1;
    bool Eof = false;
    QChar Delimiter = QLatin1Char('\t'); // QChar(0): fixed-width lines
    QString Filter;
    bool SuspendLog = false;
    TKVRLink* Link = nullptr;
    TKVRRecordEvent OnRecordAdded;
    TKVRRecordEvent OnRecordChanged;
    TKVRBeforeChangeEvent OnBeforeChange;

    TKVRDataFields* Table() const { return m_table; }
    bool Filtered() const { return m_filtered; }
    // Changes whenever the filtered view is made or dropped.
    std::uint32_t ViewVersion() const { return m_viewVersion; }
    // Changes whenever the cells of any record of the list change (for what
    // keeps values read from the cells).
    std::uint64_t CellsVersion() const { return m_cellsVersion; }
    bool Modified() const { return m_modified; }
    TSortValues& SortKeys() { return *m_sortKeys; }
    TKVRFilter& RecordFilter() { return *m_filter; }
    // The change log, newest first.
    std::vector<TKVRDataRecord*> ChangedRecords() const;
    int ChangedCount() const { return int(m_changed.size()); }

    int Add(TKVRDataRecord* Record);
    int AppendRecord();
    void AppendShapeRecord();
    void AppendCopy(TKVRDataRecord* Source);
    void CopyFrom(TKVRDataRecord* Source);
    void CopyValues(TKVRDataRecord* Source);
    void Clear();
    int FreeRecord(int i);
    int Remove(TKVRDataRecord* Record);
    int Delete(TKVRDataRecord* Record);
    int RecordCount() const { return int(ActiveList().size()); }
    int AllCount() const { return int(m_all.size()); }
    TKVRDataRecord* GetRecord(int i) const;
    TKVRDataRecord* AllRecord(int i) const { return i >= 0 && i < AllCount() ? m_all[size_t(i)] : nullptr; }
    const std::vector<TKVRDataRecord*>& ActiveList() const { return m_filtered ? m_view : m_all; }
    const std::vector<TKVRDataRecord*>& AllRecords() const { return m_all; }
    int IndexOf(const TKVRDataRecord* Record) const;
    TKVRDataRecord* Current() const { return GetRecord(RecNo); }
    TKVRDataRecord* First();
    TKVRDataRecord* Last();
    TKVRDataRecord* LastRecord();
    void Next();
    void GoToRecord(int i);
    void SetCurrent(TKVRDataRecord* Record);
    void MoveRecord(int From, int To);
    void Shuffle();

    QString GetValue(int i) const;
    QString GetValueByName(const QString& Name) const;
    QString GetValueAt(int i, int j);
    QVariant GetVariant(int i) const;
    QVariant GetVariantByName(const QString& Name) const;
    bool SetValueByName(const QString& Name, const QString& Text);
    bool SetValue(int i, const QString& Text);
    bool SetValueAt(int i, int j, const QString& Text);
    bool SetVariant(int i, const QVariant& v);
    bool SetVariantByName(const QString& Name, const QVariant& v);
    void LogChange(TKVRDataRecord* Record, int Kind);
    void SetModified(bool Flag) {
        if (!SuspendLog) m_modified = Flag;
    }
    void SetFiltered(bool Flag);
    // Orders the active view by the comma-separated key columns, one flag per key.
    void Sort(const std::vector<bool>& Ascending, const QString& FieldNames);
    TKVRDataRecord* Locate(const QString& KeyFields, const QVariant& KeyValues, bool Partial);
    TKVRDataRecord* LocateRange(const QString& KeyFields, const QVariant& KeyValues, bool Partial, int Last,
                                int First);
    void GetFieldValues(TKVRDataField* Column, QStringList& List, bool Distinct);
    QChar GetDelimiter() const { return Delimiter; }

    // Stores Text into Column of Record (normalised, logged, events); the cursor
    // moves to Record when it is in the active view.
    bool StoreValue(TKVRDataRecord* Record, TKVRDataField* Column, const QString& Text);
    // Evaluates the filter for one record (hides it or shows it, and adds it to
    // the view when it passes and is not there yet).
    void FilterRecord(TKVRDataRecord* Record);

private:
    friend class TKVRDataRecord;
    friend class TKVRDataFields;
    void detach(TKVRDataRecord* Record); // take out of both lists, no freeing
    // Evaluates the filter for every record in memory order and fills View in
    // list order; false (nothing decided) for a list that is short or already
    // in memory order, or when a record raises an error.
    bool filterInStorageOrder(std::vector<TKVRDataRecord*>& View);
    // The filter over the whole list at once when its formula only compares
    // number columns with numbers (see TKVRFilter::EvaluateList); false when not.
    bool filterNumbers(std::vector<TKVRDataRecord*>& View);
    // A pass over a list whose order differs from the memory order waits on
    // every record and cell block in turn; asking for the records a few places
    // ahead (and the cells of those half as far ahead) lets those loads overlap.
    static void prefetchAhead(const std::vector<TKVRDataRecord*>& list, size_t i) {
        constexpr size_t kRecordsAhead = 16, kCellsAhead = 8;
        if (i + kRecordsAhead < list.size()) PrefetchHint(list[i + kRecordsAhead]);
        if (i + kCellsAhead < list.size()) PrefetchHint(list[i + kCellsAhead]->m_cells.get());
    }
    int allIndex(const TKVRDataRecord* Record) const;
    int viewIndex(const TKVRDataRecord* Record) const;
    void swapContents(TKVRRecords& other);

    TKVRDataFields* m_table = nullptr;
    std::vector<TKVRDataRecord*> m_all;  // owns its records
    std::vector<TKVRDataRecord*> m_view; // the records that passed the filter
    std::vector<TKVRDataRecord*> m_changed; // oldest first; ChangedRecords() reverses
    bool m_filtered = false;
    std::uint32_t m_viewVersion = 0;
    bool m_modified = false;
    bool m_clearing = false;
    std::uint64_t m_nextId = 1;
    std::uint32_t m_rowBytes = 0; // size of the cells of the record filled last
    std::uint64_t m_cellsVersion = 0;
    std::unique_ptr<TSortValues> m_sortKeys;
    std::unique_ptr<TKVRFilter> m_filter;
};

// ---------------------------------------------------------------------------
// Table.
class TKVRDataFields {
public:
    explicit TKVRDataFields(TKVRShapeList* Owner = nullptr);
    virtual ~TKVRDataFields();
    TKVRDataFields(const TKVRDataFields&) = delete;
    TKVRDataFields& operator=(const TKVRDataFields&) = delete;

    std::uint8_t DefaultTextWidth = 20;
    int DefaultDecimals = 4;
    TKVRRecordEvent OnDeleteRecord;

    TKVRShapeList* Owner() const { return m_owner; }
    void SetOwner(TKVRShapeList* Owner) { m_owner = Owner; }
    TKVRRecords* Records() const { return m_records.get(); }
    TKVRLink* Link() const { return m_link.get(); }
    TKVRDataGrid* Grid() const { return m_grid; }
    void SetGrid(TKVRDataGrid* Grid);
    int Capacity() const { return m_capacity; }
    // Increases whenever columns are added, removed, renamed or retyped.
    std::uint64_t StructureVersion() const { return m_structureVersion; }

    int FieldCount() const { return int(m_fields.size()); }
    int VisibleFieldCount() const;
    TKVRDataField* Fields(qint64 i) const;
    TKVRDataField* FieldByName(const QString& Name) const;
    const QStringList& FieldNames();
    void SetFieldsChanged(bool Flag) { m_namesStale = Flag; if (Flag) ++m_structureVersion; }

    virtual TKVRDataField* AddField(TKVRDataField* Column); // takes ownership
    virtual TKVRDataField* NewField();
    virtual void ClearFields();
    virtual void DeleteField(int i);
    virtual void ExchangeFields(int i, int j);
    virtual QString FirstFieldName() const;
    virtual int IndexOfField(const TKVRDataField* Column) const;
    virtual TKVRDataField* InsertField(int i, TKVRDataField* Column);
    virtual TKVRDataField* LastField() const;
    virtual void MoveField(int From, int To);
    virtual void ShuffleFields();
    // Takes Column out of the column list only; ownership passes to the caller.
    virtual int RemoveField(TKVRDataField* Column);
    virtual int DeleteRecordObject(TKVRDataRecord* Record);
    virtual void SetFieldCount(int n);

    void AssignFields(const TKVRDataFields& Source);
    int VisibleWidth() const;
    QString UniqueFieldName(const QString& Name, int MaxLength) const;
    int DefaultFieldWidth(int Code) const;
    void GetFieldValues(const QString& Name, QStringList& List);

    // Record access on Records.
    int AppendRecord();
    int DeleteRecord(int i);
    int RecNo() const;
    bool Eof() const;
    void GoToRecord(int i);
    int RecordCount() const;
    QString GetCellText(int i, int j);
    bool SetCellText(int i, int j, const QString& Text);
    QString GetRecordValue(const QString& Name, TKVRDataRecord* Record);
    QVariant GetRecordVariant(const QString& Name, TKVRDataRecord* Record);
    QVariant GetRecordVariantAt(int i, TKVRDataRecord* Record);
    bool SetRecordValue(const QString& Name, const QString& Text, TKVRDataRecord* Record);
    bool SetRecordVariant(const QString& Name, const QVariant& v, TKVRDataRecord* Record);
    bool SetValue(int i, const QVariant& v);

    // Moves Source's columns and records into this table, freeing this table's
    // own; the owner, link, grid and events stay. Source is left empty.
    void TakeContentsFrom(TKVRDataFields& Source);

private:
    friend class TKVRDataField;
    void moveCursorTo(TKVRDataRecord* Record);

    int m_capacity = 0;
    TKVRDataGrid* m_grid = nullptr;
    std::unique_ptr<TKVRLink> m_link;
    std::vector<TKVRDataField*> m_fields; // owned
    QStringList m_fieldNames;
    bool m_namesStale = true;
    std::uint64_t m_structureVersion = 0;
    TKVRShapeList* m_owner = nullptr;
    std::unique_ptr<TKVRRecords> m_records;
};

// ---------------------------------------------------------------------------
// Value conversions and dates.
// The day serial of Text (0 on any failure); see TryTextToDateTime.
double TextToDateTime(const QString& Text);
bool TryTextToDateTime(const QString& Text, double& Serial);
// Serial <-> date-time. Negative serials keep the time of day as |fraction|.
double DateTimeToSerial(const QDateTime& dt);
QDateTime SerialToDateTime(double Serial);
double DateToSerial(const QDate& d);
// A time of day ("13:30", "1:30:15 pm", "7") as a day fraction.
bool TryTextToTime(const QString& Text, double& Fraction);
// Lenient number parsing: C-locale form first, then "," as the decimal point,
// then the system locale's form. Rejects infinities and NaN.
bool TryTextToFloat(QStringView Text, double& Value);
bool TryTextToInteger(QStringView Text, qint64& Value);
// The shortest C-locale text that reads back as x.
QString FloatToText(double x);
// The system's short date format with a four-digit year, and its long time format.
QString ShortDateFormat();
QString LongTimeFormat();
// Formats a serial as the system's short date (and long time when it has a time of day).
QString SerialToText(double Serial, bool withDate, bool withTime);

// ---------------------------------------------------------------------------
// Data-file kinds and table links.
enum TKVRShapeFileType {
    sftNone,
    sftDatabase,
    sftText,
    sftExcel,
    sftArcView,
    sftShapeFile,
    sftDXF,
    sftMapInfo,
    sftBitmap,
    sftOther,
    sftBinaryTerrain,
    sftDbase,
    sftKeyholeXML,
    sftSVG,
};

TKVRShapeFileType FileTypeOfName(const QString& FileName);
int KeyFieldCount(const QString& KeyFields);
QString KeyFieldName(int i, const QString& KeyFields);
// KeyFieldCount when it matches the key values (the high bound of a list, or 1
// for a plain value); otherwise reports the mismatch and returns 0.
int CheckKeyValues(const QString& KeyFields, const QVariant& KeyValues);
