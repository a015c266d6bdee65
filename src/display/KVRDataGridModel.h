#pragma once
// The item model behind the attribute grid: one row per record of a table's
// active view, one column per visible table column. Every shown cell is read
// from its record through the column's format when the view asks for it; the
// model holds no copy of the table and no state per row.
//
// While the active view is empty the model shows one placeholder row: the
// single record of a small table with the same columns. When that row was typed
// into, CommitPlaceholder appends a copy of it to the real table.
#include <QAbstractTableModel>
#include <QColor>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "model/DataFields.h"
#include "model/DrawMarkUnit.h"

// What the header row (columns) or the row-number column (rows) shows.
enum TFixedDisplay { fdNone, fdFromFile, fdAlpha, fdNumber, fdAlphaNumShort, fdAlphaNumLong };
// Header formats (bits of TColumnFormat).
enum TColumnVals : std::uint8_t { cfCenterTitles = 1, cfRightJustNumber = 2 };
using TColumnFormat = std::uint8_t;

// System colours the grid uses besides those of the drawing units.
constexpr TModelColor clBackground = clSystemColor | 1u;
constexpr TModelColor clHighlight = clSystemColor | 13u;
constexpr TModelColor clHighlightText = clSystemColor | 14u;
constexpr TModelColor clBtnFace = clSystemColor | 15u;
constexpr TModelColor clWindowFrame = clSystemColor | 6u;
constexpr TModelColor clInfoBk = clSystemColor | 24u;
constexpr TModelColor clRed = 0x0000FF;

// The QColor of a grid colour (system colours through the palette).
QColor GridColor(TModelColor color);
// Two colour values naming the same colour (system colours by index, whatever
// their high byte says).
bool SameGridColor(TModelColor a, TModelColor b);
// The letters of data column n counted from 1: A..Z, then AA, BB, ... ZZ, AAA.
QString ColumnLetters(int n);
// Column types that show a picture in place of text.
inline bool IsBlobType(int code) { return code >= ftBlob && code <= ftFmtMemo; }

// What the model reads of the grid's look.
struct TKVRGridLook {
    TFixedDisplay FixedColDisplay = fdNone;
    TFixedDisplay FixedRowDisplay = fdNone;
    bool FieldNames = true;
    bool NumberRows = true;
    bool ColorEvenRows = false;
    TModelColor Color = clWindow;
    TModelColor ColorEven = clWindow;
    TModelColor SelectedColor = clHighlight;
    TModelColor SelectedText = clHighlightText;
    QString TitlePrefix() const;
    QString RowPrefix() const;
};

class TKVRDataGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The placeholder row's record is a plain record in the role's data.
    static constexpr int RecordRole = Qt::UserRole + 1;

    explicit TKVRDataGridModel(QObject* parent = nullptr);
    ~TKVRDataGridModel() override;

    // Binds a table (nil unbinds) and installs the model's record events on it.
    void SetTable(TKVRDataFields* table);
    TKVRDataFields* Table() const { return m_table; }

    TKVRGridLook& Look() { return m_look; }
    const TKVRGridLook& Look() const { return m_look; }
    // The look changed: headers and colours are read again.
    void LookChanged();

    // The records shown: the table's while its active view holds any, else the placeholder's.
    TKVRRecords* ShownRecords();
    bool ShowsPlaceholder() const;
    TKVRDataFields* PlaceholderTable();
    TKVRDataRecord* RecordAt(int row) const;
    int RowOf(const TKVRDataRecord* record) const;
    // Visible column c's table column; nil out of range.
    TKVRDataField* FieldAt(int column) const;
    int ColumnOf(const TKVRDataField* field) const;
    int FieldColumnCount() const { return int(m_columns.size()); }

    // The placeholder row was typed into; CommitPlaceholder then appends it to the table.
    void SetPlaceholderTyped(bool flag) { m_placeholderTyped = flag; }
    bool PlaceholderTyped() const { return m_placeholderTyped; }
    TKVRDataRecord* CommitPlaceholder();

    // Stores a typed text into a cell. False, with the user's message, when the
    // column refuses it (nothing stored).
    bool StoreText(TKVRDataRecord* record, TKVRDataField* field, const QString& text, QString* error = nullptr);
    // The text a cell shows (the column's format, no cursor move).
    static QString CellText(TKVRDataRecord* record, TKVRDataField* field);

    // Batch mode: no signals while on; EndUpdate resets once.
    void BeginUpdate();
    void EndUpdate();
    bool InBatch() const { return m_batch > 0; }
    // The table changed in bulk (sort, filter, many rows): one reset.
    void Reset();
    // Resets when the table changed without telling (row count or columns).
    void Sync();

    // Records chosen in the row-number column, in the order chosen.
    const std::vector<TKVRDataRecord*>& SelectedRecords() const { return m_selected; }
    bool IsSelected(const TKVRDataRecord* record) const { return m_selectedSet.count(record) != 0; }
    void SelectRecord(TKVRDataRecord* record, bool selected);
    void ClearSelectedRecords();
    void SelectAllRecords();

    // Called for a record that leaves the table (before it goes).
    std::function<void(TKVRDataRecord*)> OnRowDeleted;
    // The grid's record-changed event (fired after the model's own update).
    TKVRRecordEvent OnRecordChanged;
    // A record joined the table.
    TKVRRecordEvent OnRecordAdded;

    // Counters for benchmarks: data() calls and the rows they read.
    mutable std::uint64_t DataCalls = 0;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    void installEvents();
    void removeEvents();
    void rebuildColumns();
    void rebuildPlaceholder();
    int liveCount() const;
    int shownCount() const; // rows the model shows now (at least 1)
    void scheduleSync() const;
    void recordAdded(TKVRDataRecord* record);
    void recordDeleting(TKVRDataRecord* record);
    void recordChanged(TKVRDataRecord* record);

    TKVRDataFields* m_table = nullptr;
    std::unique_ptr<TKVRDataFields> m_placeholder;
    bool m_placeholderStale = true;
    bool m_placeholderTyped = false;
    TKVRGridLook m_look;
    std::vector<int> m_columns; // visible column -> table column index
    std::uint64_t m_structure = 0;
    int m_rows = 1;        // rows announced to the views
    int m_batch = 0;
    // A record announced as removed that is still in the list: rows at and past
    // its index read one further on until it has gone.
    const TKVRDataRecord* m_leaving = nullptr;
    int m_leavingRow = -1;
    mutable bool m_syncQueued = false;
    std::vector<TKVRDataRecord*> m_selected;
    std::unordered_set<const TKVRDataRecord*> m_selectedSet;
};
