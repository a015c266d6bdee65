/*
 * Presents a record table to Qt views, with a single placeholder row while the table holds no
 * records. Hooks on the table turn added, changed and deleted records into row signals, while
 * m_rows holds the row count the views were last told, which can differ from the live count for a
 * while. Differences that cannot be told as one row change are settled by a queued Sync, which
 * resets the model if rows or columns no longer agree. In batch mode the model's own signals are
 * held back until the last EndUpdate resets everything. Text typed into the placeholder stays in a
 * private table until CommitPlaceholder copies it into the real one.
 */
#include "display/KVRDataGridModel.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTimer>

#include <algorithm>

QColor GridColor(TModelColor color) {
    // The low byte is the system colour's index. Four of them follow the application palette; the
    // others fall through to ModelColorToQColor.
    if (color & clSystemColor) {
        const QPalette palette = QGuiApplication::palette();
        switch (color & 0xFFu) {
        case 1: return palette.color(QPalette::Dark);              // desktop background
        case 6: return palette.color(QPalette::Shadow);            // window frame
        case 24: return palette.color(QPalette::ToolTipBase);      // tool-tip background
        case 23: return palette.color(QPalette::ToolTipText);
        default: break;
        }
    }
    return ModelColorToQColor(color);
}

// Two system colours match on their index alone, whatever their other bits hold; any other pair
// must be equal in full. The palette is not consulted, so colours that merely look alike differ.
bool SameGridColor(TModelColor a, TModelColor b) {
    if ((a & clSystemColor) && (b & clSystemColor)) return (a & 0xFFu) == (b & 0xFFu);
    return a == b;
}

// The letter is repeated rather than counted on as in spreadsheets: 26 gives "Z", 27 "AA", 28 "BB"
// and 53 "AAA", since (53 - 1) / 26 + 1 is 3. Numbers below 1 give an empty string.
QString ColumnLetters(int n) {
    if (n < 1) return QString();
    const QChar letter(QLatin1Char(char('A' + (n - 1) % 26)));
    return QString((n - 1) / 26 + 1, letter);
}

QString TKVRGridLook::TitlePrefix() const {
    if (FixedColDisplay == fdAlphaNumShort) return QStringLiteral("F");
    if (FixedColDisplay == fdAlphaNumLong) return QStringLiteral("Field");
    return QString();
}

QString TKVRGridLook::RowPrefix() const {
    if (FixedRowDisplay == fdAlphaNumShort) return QStringLiteral("R");
    if (FixedRowDisplay == fdAlphaNumLong) return QStringLiteral("Row");
    return QString();
}

// ---------------------------------------------------------------------------

TKVRDataGridModel::TKVRDataGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// The hooks capture this model's pointer, so they must be cleared before it goes.
TKVRDataGridModel::~TKVRDataGridModel() { removeEvents(); }

void TKVRDataGridModel::SetTable(TKVRDataFields* table) {
    beginResetModel();
    // Must run while m_table is still the old table, or that table would keep calling this model.
    removeEvents();
    m_table = table;
    // The selection holds record pointers of the old table, which mean nothing in the new one.
    m_selected.clear();
    m_selectedSet.clear();
    m_placeholderStale = true;
    m_placeholderTyped = false;
    m_leaving = nullptr;
    installEvents();
    rebuildColumns();
    m_rows = shownCount();
    endResetModel();
}

void TKVRDataGridModel::installEvents() {
    if (!m_table) return;
    TKVRRecords* records = m_table->Records();
    // Each hook is a single slot: installing replaces whatever handler was there. Others listen
    // through the model's own callbacks of the same purpose, which the handlers below call.
    records->OnRecordAdded = [this](void*, TKVRDataRecord* r) { recordAdded(r); };
    records->OnRecordChanged = [this](void*, TKVRDataRecord* r) { recordChanged(r); };
    m_table->OnDeleteRecord = [this](void*, TKVRDataRecord* r) { recordDeleting(r); };
}

void TKVRDataGridModel::removeEvents() {
    if (!m_table) return;
    m_table->Records()->OnRecordAdded = nullptr;
    m_table->Records()->OnRecordChanged = nullptr;
    m_table->OnDeleteRecord = nullptr;
}

// Maps view columns to field indexes, leaving out hidden fields: with field 1 of three hidden,
// m_columns is {0, 2} and view column 1 shows field 2. The structure version is noted so that
// data() and Sync can tell when this map is out of date. Call it inside a model reset, since the
// column count may change.
void TKVRDataGridModel::rebuildColumns() {
    m_columns.clear();
    if (!m_table) return;
    for (int i = 0; i < m_table->FieldCount(); ++i)
        if (m_table->Fields(i)->Shown) m_columns.push_back(i);
    m_structure = m_table->StructureVersion();
    m_placeholderStale = true;
}

// Repaints headers and cells without a reset, so the views keep their current cell and scroll
// position. Nothing is lost by returning in batch mode, because the closing reset repaints
// everything.
void TKVRDataGridModel::LookChanged() {
    if (InBatch()) return;
    if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    if (m_rows > 0) emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
    if (m_rows > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
}

int TKVRDataGridModel::liveCount() const { return m_table ? m_table->Records()->RecordCount() : 0; }
// Never below 1: an empty table, or none at all, still shows the placeholder row.
int TKVRDataGridModel::shownCount() const { return std::max(1, liveCount()); }
bool TKVRDataGridModel::ShowsPlaceholder() const { return liveCount() == 0; }

// Copies hidden fields too, so that a field has the same index in both tables; ColumnOfRecord
// depends on this. Any text typed into the old placeholder is lost.
void TKVRDataGridModel::rebuildPlaceholder() {
    if (!m_placeholder) m_placeholder = std::make_unique<TKVRDataFields>();
    m_placeholder->Records()->Clear();
    m_placeholder->ClearFields();
    if (m_table)
        for (int i = 0; i < m_table->FieldCount(); ++i) {
            TKVRDataField* f = m_placeholder->NewField();
            f->Assign(*m_table->Fields(i));
            f->EditStyle = m_table->Fields(i)->EditStyle;
        }
    m_placeholder->AppendRecord();
    m_placeholderStale = false;
}

TKVRDataFields* TKVRDataGridModel::PlaceholderTable() {
    if (m_placeholderStale || !m_placeholder || m_placeholder->Records()->RecordCount() != 1) rebuildPlaceholder();
    return m_placeholder.get();
}

TKVRRecords* TKVRDataGridModel::ShownRecords() {
    if (m_table && m_table->Records()->RecordCount() > 0) {
        // Text typed but not yet committed must survive, so the placeholder is only marked for
        // rebuilding when none is waiting.
        if (!m_placeholderTyped) m_placeholderStale = true;
        return m_table->Records();
    }
    return PlaceholderTable()->Records();
}

TKVRDataRecord* TKVRDataGridModel::RecordAt(int row) const {
    if (row < 0) return nullptr;
    if (!m_table || m_table->Records()->RecordCount() == 0) {
        // A const method cannot rebuild the placeholder, so a stale or absent one gives null;
        // data() and setData() then build it through PlaceholderTable().
        if (row != 0 || !m_placeholder || m_placeholderStale) return nullptr;
        return m_placeholder->Records()->GetRecord(0);
    }
    const auto& list = m_table->Records()->ActiveList();
    // The views have already been told of a removal while the list still holds the record, so rows
    // from the gap onward skip it. With five records and row 2 leaving, m_rows is 4 and row 2
    // reads list[3]. Once the list has shrunk to four, the size test ends the shift.
    if (m_leaving && row >= m_leavingRow && int(list.size()) > m_rows) ++row;
    return row < int(list.size()) ? list[size_t(row)] : nullptr;
}

int TKVRDataGridModel::RowOf(const TKVRDataRecord* record) const {
    if (!record) return -1;
    // The placeholder record is on row 0 only while the table is empty.
    if (m_placeholder && record->Records() == m_placeholder->Records()) return ShowsPlaceholder() ? 0 : -1;
    if (!m_table || record->Records() != m_table->Records()) return -1;
    return m_table->Records()->IndexOf(record);
}

TKVRDataField* TKVRDataGridModel::FieldAt(int column) const {
    if (!m_table || column < 0 || column >= int(m_columns.size())) return nullptr;
    const int i = m_columns[size_t(column)];
    // The column map can be older than the table, so an index may lie past the last field after
    // fields were removed.
    return i < m_table->FieldCount() ? m_table->Fields(i) : nullptr;
}

int TKVRDataGridModel::ColumnOf(const TKVRDataField* field) const {
    if (!field || !m_table) return -1;
    const int i = m_table->IndexOfField(field);
    const auto it = std::find(m_columns.begin(), m_columns.end(), i);
    // Hidden fields, and fields of another table, have no entry in the map and give -1.
    return it == m_columns.end() ? -1 : int(it - m_columns.begin());
}

namespace {
// The column of a record's own table that stands at Field's place (the
// placeholder's copy of a column for the placeholder record).
TKVRDataField* ColumnOfRecord(TKVRDataRecord* record, TKVRDataField* field) {
    if (!record || !field) return nullptr;
    TKVRRecords* records = record->Records();
    if (!records || !records->Table() || field->Records() == records) return field;
    TKVRDataFields* own = records->Table();
    // Matches the two tables by position, not by name.
    const int i = field->GetIndex();
    return i >= 0 && i < own->FieldCount() ? own->Fields(i) : nullptr;
}
} // namespace

QString TKVRDataGridModel::CellText(TKVRDataRecord* record, TKVRDataField* field) {
    field = ColumnOfRecord(record, field);
    if (!record || !field) return QString();
    const bool show = field->ShowErrors;
    // ShowErrors belongs to the field and is shared with its other users, so it is switched off
    // only for this call and then put back.
    field->ShowErrors = false;
    QString text = field->FormatOf(QString::fromUtf8(record->CellBytes(field->Index()).data(),
                                                     qsizetype(record->CellBytes(field->Index()).size())));
    field->ShowErrors = show;
    return text;
}

// Checks the text before storing it, so a refused text never reaches the record. On refusal it
// returns false and, if error is given, fills in the message. A null record or field also returns
// false, but without a message.
bool TKVRDataGridModel::StoreText(TKVRDataRecord* record, TKVRDataField* field, const QString& text, QString* error) {
    field = ColumnOfRecord(record, field);
    if (!record || !field || !record->Records()) return false;
    const QString refused = QStringLiteral("Field \"%1\" not of type %2").arg(field->Name(), field->GetTypeName());
    const int type = field->FieldType();
    bool ok = true;
    if (type == ftDate || type == ftDateTime) {
        double serial = 0;
        // Only the success of parsing matters; the number is discarded. Blank text passes, so a
        // date can be cleared.
        ok = text.trimmed().isEmpty() || TryTextToDateTime(text.trimmed(), serial);
    } else if (type == ftTime) {
        double fraction = 0;
        // A plain number such as 0.5 is accepted as well as a written time.
        ok = text.trimmed().isEmpty() || TryTextToTime(text.trimmed(), fraction) ||
             TryTextToFloat(text.trimmed(), fraction);
    } else {
        // Called only to see whether it throws; its result is dropped and the exception goes no
        // further.
        try {
            (void)field->NormalizeText(text);
        } catch (const std::exception&) {
            ok = false;
        }
    }
    if (!ok) {
        if (error) *error = refused;
        return false;
    }
    const bool show = field->ShowErrors;
    field->ShowErrors = false;
    const bool stored = (type == ftDate || type == ftDateTime || type == ftTime)
                            ? field->SetVariantOf(record, text)
                            : record->Records()->StoreValue(record, field, text);
    field->ShowErrors = show;
    if (!stored && error) *error = refused;
    // installEvents hooks only the real table, so a change to the placeholder raises no event and
    // the repaint has to be sent from here.
    if (stored && m_placeholder && record->Records() == m_placeholder->Records()) {
        m_placeholderTyped = true;
        if (!InBatch() && columnCount() > 0) emit dataChanged(index(0, 0), index(0, columnCount() - 1));
    }
    return stored;
}

// Appends a copy of the placeholder to the table and returns the new record, or null when nothing
// was typed.
TKVRDataRecord* TKVRDataGridModel::CommitPlaceholder() {
    if (!m_placeholderTyped || !m_table || !m_placeholder) return nullptr;
    // Cleared before the append, so a call made again from one of the append's event handlers
    // finds nothing to commit and cannot add the record twice.
    m_placeholderTyped = false;
    TKVRDataRecord* source = m_placeholder->Records()->GetRecord(0);
    if (!source) return nullptr;
    m_table->Records()->AppendCopy(source);
    // Forces a blank placeholder the next time one is needed.
    m_placeholderStale = true;
    return m_table->Records()->LastRecord();
}

// ---------------------------------------------------------------------------
// Batch mode and resets

void TKVRDataGridModel::BeginUpdate() { ++m_batch; }

void TKVRDataGridModel::EndUpdate() {
    // Calls nest, and only the outermost one resets. An EndUpdate without a matching BeginUpdate
    // is ignored.
    if (m_batch > 0 && --m_batch == 0) Reset();
}

void TKVRDataGridModel::Reset() {
    if (InBatch()) return;
    beginResetModel();
    m_leaving = nullptr;
    if (m_table) {
        // Selected records that left the table (deleted while no one listened) go.
        if (!m_selected.empty()) {
            std::vector<TKVRDataRecord*> kept;
            for (TKVRDataRecord* r : m_selected)
                if (r && m_table->Records()->IndexOf(r) >= 0) kept.push_back(r);
            // The order of selection is kept, and the set is refilled from the list so that the
            // two hold the same records.
            m_selected.swap(kept);
            m_selectedSet.clear();
            m_selectedSet.insert(m_selected.begin(), m_selected.end());
        }
    }
    rebuildColumns();
    m_rows = shownCount();
    endResetModel();
}

void TKVRDataGridModel::Sync() {
    // Cleared before the batch test, so a later request can queue a new run even if this one does
    // nothing.
    m_syncQueued = false;
    if (InBatch()) return;
    const bool columnsChanged = m_table && m_table->StructureVersion() != m_structure;
    // While a record is leaving, the counts are expected to differ and are not compared; the timer
    // set in recordDeleting calls Sync again afterwards.
    if (columnsChanged || (!m_leaving && m_rows != shownCount())) Reset();
}

// Const because data() calls it. The work waits for the event loop, since a reset in the middle of
// a view's read would invalidate the indexes in use, and the flag folds many requests into one
// run.
void TKVRDataGridModel::scheduleSync() const {
    if (m_syncQueued || InBatch()) return;
    m_syncQueued = true;
    auto* self = const_cast<TKVRDataGridModel*>(this);
    QTimer::singleShot(0, self, [self] { self->Sync(); });
}

// ---------------------------------------------------------------------------
// Table events

void TKVRDataGridModel::recordAdded(TKVRDataRecord* record) {
    // Listeners are told before the batch test, so they hear of records added during a batch too.
    if (OnRecordAdded) OnRecordAdded(m_table ? m_table->Records() : nullptr, record);
    if (InBatch()) return;
    const int live = liveCount();
    if (live == m_rows) {
        // The placeholder row became the first real record, or a filtered-out record joined.
        const int row = RowOf(record);
        if (row >= 0 && columnCount() > 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        if (m_leaving) m_leaving = nullptr;
        return;
    }
    // Neither a shrunken table nor one with a removal pending can be described as rows appended at
    // the end, so the counts are settled later.
    if (live < m_rows || m_leaving) {
        scheduleSync();
        return;
    }
    // New records are taken to be at the end: with m_rows 4 and five live records, row 4 is
    // inserted. m_rows changes between the begin and end calls, as Qt requires of the row count.
    beginInsertRows(QModelIndex(), m_rows, live - 1);
    m_rows = live;
    endInsertRows();
}

void TKVRDataGridModel::recordDeleting(TKVRDataRecord* record) {
    // Done first, and in batch mode too, so the selection does not keep a pointer to a record that
    // is going away.
    if (IsSelected(record)) SelectRecord(record, false);
    if (OnRowDeleted) OnRowDeleted(record);
    if (InBatch() || !m_table) return;
    const int row = m_table->Records()->IndexOf(record);
    // A record outside the active list has no row to remove.
    if (row < 0) return;
    if (m_leaving) {
        // A second removal before the first finished: let the views catch up at once.
        scheduleSync();
        return;
    }
    if (m_rows <= 1 || liveCount() != m_rows) {
        // The last record leaves (the placeholder takes its place) or the table
        // changed without telling: repaint all after it has gone.
        scheduleSync();
        if (m_rows <= 1 && columnCount() > 0) {
            m_placeholderStale = true;
            // Sync alone would not notice this case: the shown count is 1 both before and after,
            // so it would not reset and the old text would stay on screen.
            QTimer::singleShot(0, this, [this] {
                if (!InBatch() && columnCount() > 0 && m_rows > 0)
                    emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
            });
        }
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    // Set before endRemoveRows, because views may read cells during that call and RecordAt needs
    // both values to skip the record still in the list.
    m_leaving = record;
    m_leavingRow = row;
    --m_rows;
    endRemoveRows();
    // The record leaves the list once this event returns.
    QTimer::singleShot(0, this, [this] {
        // Must be cleared before Sync, which ignores the row count while a record is leaving.
        m_leaving = nullptr;
        Sync();
    });
}

void TKVRDataGridModel::recordChanged(TKVRDataRecord* record) {
    if (!InBatch()) {
        const int row = RowOf(record);
        // A row at or beyond m_rows has not been announced to the views yet, so no change may be
        // signalled for it.
        if (row >= 0 && row < m_rows && columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
    if (OnRecordChanged) OnRecordChanged(m_table ? m_table->Records() : nullptr, record);
}

// ---------------------------------------------------------------------------
// Selected records

void TKVRDataGridModel::SelectRecord(TKVRDataRecord* record, bool selected) {
    if (!record) return;
    if (selected) {
        // The set answers membership and stops duplicates, while the list keeps the order of
        // selection; the two must change together.
        if (m_selectedSet.insert(record).second) m_selected.push_back(record);
    } else if (m_selectedSet.erase(record)) {
        m_selected.erase(std::find(m_selected.begin(), m_selected.end(), record));
    }
    const int row = RowOf(record);
    if (!InBatch() && row >= 0 && row < m_rows && columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TKVRDataGridModel::ClearSelectedRecords() {
    // Avoids a repaint of the whole grid when nothing was selected.
    if (m_selected.empty()) return;
    m_selected.clear();
    m_selectedSet.clear();
    LookChanged();
}

void TKVRDataGridModel::SelectAllRecords() {
    m_selected.clear();
    m_selectedSet.clear();
    if (TKVRRecords* records = m_table ? m_table->Records() : nullptr) {
        // Takes only the active records, in list order. Without a table both containers stay
        // empty.
        m_selected = records->ActiveList();
        m_selectedSet.insert(m_selected.begin(), m_selected.end());
    }
    LookChanged();
}

// ---------------------------------------------------------------------------
// Item model

int TKVRDataGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int TKVRDataGridModel::columnCount(const QModelIndex& parent) const {
    // The table is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TKVRDataGridModel::data(const QModelIndex& index, int role) const {
    ++DataCalls;
    if (!index.isValid() || index.row() >= m_rows || index.column() >= columnCount()) return QVariant();
    // The column map no longer fits the table, so the cell stays empty until the queued Sync has
    // rebuilt it.
    if (m_table && m_table->StructureVersion() != m_structure) {
        scheduleSync();
        return QVariant();
    }
    TKVRDataRecord* record = RecordAt(index.row());
    if (!record && ShowsPlaceholder() && index.row() == 0)
        record = const_cast<TKVRDataGridModel*>(this)->PlaceholderTable()->Records()->GetRecord(0);
    // The views ask for a row the table no longer has, so the counts must be brought back into
    // step.
    if (!record) {
        scheduleSync();
        return QVariant();
    }
    TKVRDataField* field = FieldAt(index.column());
    if (!field) return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        // Blob cells are shown empty, though the edit role still returns their text.
        if (IsBlobType(field->FieldType())) return QString();
        return CellText(record, field);
    case Qt::EditRole:
        return CellText(record, field);
    case Qt::TextAlignmentRole: {
        // 1 is right and 2 is centred; any other value falls back to left.
        const Qt::Alignment h = field->Alignment == 1   ? Qt::AlignRight
                                : field->Alignment == 2 ? Qt::AlignHCenter
                                                        : Qt::AlignLeft;
        return QVariant::fromValue(h | Qt::AlignVCenter);
    }
    case Qt::ForegroundRole:
        // Selection takes precedence over the record's own colours, here and for the background.
        if (IsSelected(record)) return GridColor(m_look.SelectedText);
        return GridColor(record->TextColor());
    case Qt::BackgroundRole: {
        if (IsSelected(record)) return GridColor(m_look.SelectedColor);
        TKVRDataField* own = ColumnOfRecord(record, field);
        const TModelColor cell = own ? record->Cell(own->Index()).BackColor() : record->BackColor();
        // Only cells that still have the grid's own colour are banded, so a cell coloured on
        // purpose keeps its colour. Row indexes start at 0, so the rows numbered 1, 3 and 5 get
        // the even colour.
        if (m_look.ColorEvenRows && index.row() % 2 == 0 && SameGridColor(cell, m_look.Color))
            return GridColor(m_look.ColorEven);
        return GridColor(cell);
    }
    case RecordRole:
        // A bare pointer, valid only as long as the record exists.
        return QVariant::fromValue(static_cast<void*>(record));
    default:
        return QVariant();
    }
}

QVariant TKVRDataGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || section < 0) return QVariant();
    if (orientation == Qt::Horizontal) {
        // Returns an empty string rather than an invalid value, so that a view does not put in its
        // own section number.
        if (section >= columnCount() || !m_look.FieldNames) return QString();
        switch (m_look.FixedColDisplay) {
        case fdAlpha: return ColumnLetters(section + 1);
        case fdFromFile: {
            TKVRDataField* f = FieldAt(section);
            return f ? f->Name() : QString();
        }
        case fdAlphaNumShort:
        case fdAlphaNumLong: return m_look.TitlePrefix() + QString::number(section + 1);
        default: return QString();
        }
    }
    if (section >= m_rows || !m_look.NumberRows) return QString();
    return m_look.RowPrefix() + QString::number(section + 1);
}

Qt::ItemFlags TKVRDataGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (TKVRDataField* field = FieldAt(index.column())) {
        const int t = field->FieldType();
        // The same type ranges as IsEditableType; change both together.
        if ((t >= ftString && t <= ftCurrency) || (t >= ftDate && t <= ftDateTime)) f |= Qt::ItemIsEditable;
    }
    return f;
}

bool TKVRDataGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_rows) return false;
    TKVRDataRecord* record = RecordAt(index.row());
    // The first edit in an empty table may come before the placeholder has been built, so it is
    // built on demand here.
    if (!record && ShowsPlaceholder() && index.row() == 0) record = PlaceholderTable()->Records()->GetRecord(0);
    TKVRDataField* field = FieldAt(index.column());
    if (!record || !field) return false;
    // No error text is requested, so a caller that wants to show the reason for a refusal must
    // call StoreText itself.
    return StoreText(record, field, value.toString());
}
