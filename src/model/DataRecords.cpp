// Records (rows with their cells) and the record list: cursor, filtered view,
// change log, events and typed access.
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/RandomGenerator.h"
#include "model/RecordFilter.h"
#include "model/ScratchBuffer.h"

#include <QSet>

#include <malloc.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {
// Cell block layout: [uint32 count][uint32 end[count]][uint8 flags[count]][text bytes].
// Texts are UTF-8; end[i] is the end offset of cell i's text in the text area.
constexpr std::uint8_t kModified = 1;

// Goes through memcpy because the block is plain bytes; casting the pointer to a uint32 pointer
// would break the aliasing rules.
std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// Non-owning reader of a cell block; a null pointer stands for a row without cells. For the cells
// "ab", "" and "c" the ends are 2, 2, 3, the flags start at offset 4 + 4*3 = 16, the text at 4 +
// 5*3 = 19, and the block takes 22 bytes.
struct BlockView {
    const std::uint8_t* p = nullptr;
    std::uint32_t count() const { return p ? load32(p) : 0; }
    std::uint32_t end(std::uint32_t i) const { return load32(p + 4 + 4 * i); }
    // A cell starts where the one before it ends, so just the ends are stored and an empty cell
    // has begin equal to end.
    std::uint32_t begin(std::uint32_t i) const { return i == 0 ? 0 : end(i - 1); }
    std::uint8_t flags(std::uint32_t i) const { return p[4 + 4 * count() + i]; }
    const char* text() const { return reinterpret_cast<const char*>(p + 4 + 5 * count()); }
    std::uint32_t textSize() const { return count() ? end(count() - 1) : 0; }
    // The index is not checked here; callers compare it with count() first. The view points into
    // the block and dies when the block is reallocated or replaced.
    std::string_view cell(std::uint32_t i) const { return {text() + begin(i), size_t(end(i) - begin(i))}; }
};

// The block has to come from malloc because setCellBytes later grows and shrinks it with realloc.
// At least one byte is requested, so a null result can only mean that memory ran out.
std::uint8_t* allocateBlock(size_t size) {
    auto* p = static_cast<std::uint8_t*>(std::malloc(std::max<size_t>(size, 1)));
    if (!p) throw std::bad_alloc();
    return p;
}

// Builds a block from cell texts and flags.
template <typename Block>
Block buildBlock(const std::vector<std::string_view>& cells, const std::vector<std::uint8_t>& flags) {
    const auto n = std::uint32_t(cells.size());
    // A row without cells is a null block, which BlockView reads back as a count of zero.
    if (n == 0) return nullptr;
    size_t total = 0;
    for (auto c : cells) total += c.size();
    // The caller's views usually point into the block being replaced, so the new block is complete
    // before the caller lets go of the old one.
    Block block(allocateBlock(4 + 5 * size_t(n) + total));
    std::uint8_t* p = block.get();
    store32(p, n);
    std::uint32_t end = 0;
    char* text = reinterpret_cast<char*>(p + 4 + 5 * size_t(n));
    for (std::uint32_t i = 0; i < n; ++i) {
        // An empty view may carry a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!cells[i].empty()) std::memcpy(text + end, cells[i].data(), cells[i].size());
        end += std::uint32_t(cells[i].size());
        store32(p + 4 + 4 * size_t(i), end);
        p[4 + 4 * size_t(n) + i] = flags[i];
    }
    return block;
}

const QString kFormulaError = QStringLiteral("The formula list has an error.");

// The most room given to a new record's cells ahead of its values.
constexpr size_t kMaxRowHint = 1024;
} // namespace

// ---------------------------------------------------------------------------
// Cell handle

QString TKVRCellData::Text() const {
    // A default-made handle has no record and reads as empty; an index past the row's end also
    // reads empty, through CellBytes.
    if (!m_record) return QString();
    const auto s = m_record->CellBytes(m_index);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Writes the text straight into the cell: no normalising by the column, no change log entry, no
// modified flag and no events. Use the record's SetValue when those are wanted.
void TKVRCellData::SetText(const QString& text) {
    if (m_record) m_record->SetRawValue(m_index, text);
}

// Looks for the cell's own colour first, then the record's colour, and falls back to the window
// colour for a handle without a record.
std::uint32_t TKVRCellData::BackColor() const {
    if (!m_record) return kvrWindowColor;
    if (m_record->m_cellColours && m_index < int(m_record->m_cellColours->size()))
        return (*m_record->m_cellColours)[size_t(m_index)].back;
    return m_record->m_backColor;
}

void TKVRCellData::SetBackColor(std::uint32_t c) {
    // The index is checked before the colour list is made, since the write below indexes that list
    // without a further check.
    if (!m_record || m_index >= m_record->CellCount()) return;
    // The first cell to get its own colour creates the list for the whole row, filled with the
    // row's colours, so the other cells look as before.
    m_record->ensureCellColours();
    (*m_record->m_cellColours)[size_t(m_index)].back = c;
}

std::uint32_t TKVRCellData::TextColor() const {
    if (!m_record) return kvrBlackColor;
    if (m_record->m_cellColours && m_index < int(m_record->m_cellColours->size()))
        return (*m_record->m_cellColours)[size_t(m_index)].text;
    return m_record->m_textColor;
}

void TKVRCellData::SetTextColor(std::uint32_t c) {
    // Same guard as for the back colour: a handle whose cell has gone from the row changes
    // nothing.
    if (!m_record || m_index >= m_record->CellCount()) return;
    m_record->ensureCellColours();
    (*m_record->m_cellColours)[size_t(m_index)].text = c;
}

bool TKVRCellData::Modified() const { return m_record && m_record->cellModified(m_index); }

void TKVRCellData::SetModified(bool flag) {
    if (m_record) m_record->setCellModified(m_index, flag);
}

// ---------------------------------------------------------------------------
// Record

TKVRDataRecord::TKVRDataRecord(TKVRRecords* Records) {
    if (Records) {
        // Room for a row like the last one filled, so that filling this one
        // widens its cells in place.
        resizeCells(Records->Table() ? Records->Table()->FieldCount() : 0, Records->m_rowBytes);
        // Comes after the cells are sized, because Add logs, filters and announces the record
        // while this constructor is still running; handlers therefore find a full row of empty
        // cells.
        Records->Add(this);
    } else {
        // A record outside a list starts with one cell and is widened by SetValue as higher cells
        // are written.
        resizeCells(1);
    }
}

// Leaves the list before the shape is freed, so that hooks run when the list no longer holds this
// record. Clear sets m_records to null beforehand, which skips the detach and its searches.
TKVRDataRecord::~TKVRDataRecord() {
    m_destroying = true;
    m_cells.reset();
    m_cellColours.reset();
    if (m_records) m_records->detach(this);
    m_records = nullptr;
    if (Shape) {
        TKVRShapeObject* shape = Shape;
        // The member is cleared before the hooks run, so a call back into this record while the
        // shape is being freed finds no shape.
        Shape = nullptr;
        const auto& hooks = ShapeHooks();
        const bool shapeDying = hooks.IsDestroying && hooks.IsDestroying(shape);
        // A shape that reports it is already being destroyed is left alone; freeing it here would
        // destroy it twice.
        if (!shapeDying && hooks.FreeShape) hooks.FreeShape(shape);
    }
}

std::uint32_t TKVRDataRecord::cellCount() const { return BlockView{m_cells.get()}.count(); }

int TKVRDataRecord::CellCount() const { return int(cellCount()); }

// Returns the stored bytes untrimmed, and an empty view for an index outside the row. The view is
// good only until the row's cells next change.
std::string_view TKVRDataRecord::CellBytes(int i) const {
    const BlockView b{m_cells.get()};
    if (i < 0 || std::uint32_t(i) >= b.count()) return {};
    return b.cell(std::uint32_t(i));
}

// Replaces one text inside the packed block. The bytes must not point into this record's own
// block, which may move or be shifted before they are copied. With texts "ab", "c", "def" (ends 2,
// 3, 6), writing "wxyz" to cell 1 gives a delta of 3: the tail "def" moves from offset 3 to 6 and
// the ends become 2, 6, 9. Flags are not touched.
void TKVRDataRecord::setCellBytes(int i, std::string_view bytes) {
    if (i < 0) return;
    // The counter moves with each write, even one that keeps the length, so that anything
    // remembered from the cells can be recognised as out of date.
    if (m_records) ++m_records->m_cellsVersion;
    if (std::uint32_t(i) >= cellCount()) resizeCells(i + 1);
    const BlockView b{m_cells.get()};
    const auto n = b.count();
    const auto ui = std::uint32_t(i);
    const auto old = b.cell(ui);
    // With an unchanged length no offset moves, so overwriting the bytes is enough.
    if (old.size() == bytes.size()) {
        if (!bytes.empty()) std::memcpy(const_cast<char*>(old.data()), bytes.data(), bytes.size());
        return;
    }
    // The texts after cell i move by the change in length; the block is
    // resized with realloc, which widens it in place when the memory after it
    // is free (as it is while a table is being filled).
    const size_t header = 4 + 5 * size_t(n);
    // These sizes are taken before any realloc, because b and old refer to the block as it is now
    // and must not be used once it has moved.
    const size_t oldText = b.textSize();
    const size_t newText = oldText - old.size() + bytes.size();
    const size_t begin = b.begin(ui);
    const size_t tail = oldText - begin - old.size();
    const std::int64_t delta = std::int64_t(bytes.size()) - std::int64_t(old.size());
    if (delta > 0) {
        // The capacity is not stored anywhere; the allocator is asked for it. Room reserved by the
        // constructor, or by rounding in malloc, is used up before realloc is called.
        if (header + newText > malloc_usable_size(m_cells.get())) {
            void* larger = std::realloc(m_cells.get(), header + newText);
            // On failure realloc leaves the old block alive and still owned by m_cells, so the row
            // is unchanged when this throws.
            if (!larger) throw std::bad_alloc();
            (void)m_cells.release();
            // The old pointer was released rather than freed, since realloc has already disposed
            // of it.
            m_cells.reset(static_cast<std::uint8_t*>(larger));
        }
        // Remembers the size of this row as the starting room for the next new record, at most
        // 1024 bytes. Ten cells holding 30 bytes of text give 4 + 50 + 30 = 84.
        if (m_records) m_records->m_rowBytes = std::uint32_t(std::min<size_t>(header + newText, kMaxRowHint));
    }
    // Fetched again because the block may have moved.
    std::uint8_t* p = m_cells.get();
    // Cell i keeps its start, so its own end and the later ones shift by delta while the ends
    // before it stay.
    for (std::uint32_t k = ui; k < n; ++k)
        store32(p + 4 + 4 * size_t(k), std::uint32_t(std::int64_t(load32(p + 4 + 4 * size_t(k))) + delta));
    char* text = reinterpret_cast<char*>(p + header);
    // The tail has to move before the new text is written, or a longer text would overwrite its
    // beginning. Source and target can overlap, hence memmove.
    if (tail) std::memmove(text + begin + bytes.size(), text + begin + old.size(), tail);
    if (!bytes.empty()) std::memcpy(text + begin, bytes.data(), bytes.size());
    if (delta < 0) {
        // Shrinking comes last, once the tail has moved inside the part that is kept. If realloc
        // fails the larger block simply stays in use.
        if (void* smaller = std::realloc(p, header + newText)) {
            (void)m_cells.release();
            m_cells.reset(static_cast<std::uint8_t*>(smaller));
        }
    }
}

// Sets the number of cells, keeping texts and flags of the cells that remain and adding empty,
// unmodified ones. A negative count is taken as zero. The room argument matters only for a row
// that has no cells yet; otherwise the new block is exactly as large as needed.
void TKVRDataRecord::resizeCells(int count, size_t room) {
    if (m_records) ++m_records->m_cellsVersion;
    count = std::max(count, 0);
    const BlockView b{m_cells.get()};
    const auto n = b.count();
    if (std::uint32_t(count) == n) return;
    if (n == 0) {
        // Empty cells: the count, zero end offsets and zero flags.
        CellBlock block(allocateBlock(std::max(4 + 5 * size_t(count), room)));
        std::memset(block.get(), 0, 4 + 5 * size_t(count));
        store32(block.get(), std::uint32_t(count));
        m_cells = std::move(block);
        // The colour list, where there is one, follows the cell count, because the colour setters
        // index it by cell after checking CellCount.
        if (m_cellColours) m_cellColours->resize(size_t(count), {m_backColor, m_textColor});
        return;
    }
    std::vector<std::string_view> cells(static_cast<size_t>(count));
    std::vector<std::uint8_t> flags(static_cast<size_t>(count), 0);
    for (std::uint32_t k = 0; k < std::min(n, std::uint32_t(count)); ++k) {
        cells[k] = b.cell(k);
        flags[k] = b.flags(k);
    }
    // The views in cells still point into the old block, which is freed by this assignment after
    // buildBlock has copied from it.
    m_cells = buildBlock<CellBlock>(cells, flags);
    if (m_cellColours) m_cellColours->resize(size_t(count), {m_backColor, m_textColor});
}

// Puts an empty, unmodified cell before position at, clamped to the row; later cells move up by
// one.
void TKVRDataRecord::insertCell(int at) {
    if (m_records) ++m_records->m_cellsVersion;
    const BlockView b{m_cells.get()};
    const auto n = b.count();
    at = std::clamp(at, 0, int(n));
    std::vector<std::string_view> cells;
    std::vector<std::uint8_t> flags;
    // Runs one step past the last cell so that an insertion at the end also happens: with two
    // cells and at = 2, steps 0 and 1 copy and step 2 adds the empty cell.
    for (std::uint32_t k = 0; k <= n; ++k) {
        if (k == std::uint32_t(at)) {
            cells.emplace_back();
            flags.push_back(0);
        }
        if (k < n) {
            cells.push_back(b.cell(k));
            flags.push_back(b.flags(k));
        }
    }
    m_cells = buildBlock<CellBlock>(cells, flags);
    if (m_cellColours) m_cellColours->insert(m_cellColours->begin() + at, {m_backColor, m_textColor});
}

// Later cells move down by one and take their flags and colours with them. An index outside the
// row changes nothing, and removing the sole cell leaves a null block.
void TKVRDataRecord::removeCell(int at) {
    if (m_records) ++m_records->m_cellsVersion;
    const BlockView b{m_cells.get()};
    const auto n = b.count();
    if (at < 0 || std::uint32_t(at) >= n) return;
    std::vector<std::string_view> cells;
    std::vector<std::uint8_t> flags;
    for (std::uint32_t k = 0; k < n; ++k) {
        if (k == std::uint32_t(at)) continue;
        cells.push_back(b.cell(k));
        flags.push_back(b.flags(k));
    }
    m_cells = buildBlock<CellBlock>(cells, flags);
    if (m_cellColours && at < int(m_cellColours->size())) m_cellColours->erase(m_cellColours->begin() + at);
}

bool TKVRDataRecord::cellModified(int i) const {
    const BlockView b{m_cells.get()};
    return i >= 0 && std::uint32_t(i) < b.count() && (b.flags(std::uint32_t(i)) & kModified);
}

// Changes one bit in the flag byte and leaves the rest, so neither the text nor the offsets move.
// Indexes outside the row are ignored.
void TKVRDataRecord::setCellModified(int i, bool flag) {
    const BlockView b{m_cells.get()};
    if (i < 0 || std::uint32_t(i) >= b.count()) return;
    std::uint8_t& f = m_cells[4 + 4 * size_t(b.count()) + size_t(i)];
    f = flag ? (f | kModified) : (f & ~kModified);
}

// From here on each cell has its own colours. They start as the row's, and the record's colour
// setters write through to them.
void TKVRDataRecord::ensureCellColours() {
    if (!m_cellColours)
        m_cellColours = std::make_unique<std::vector<CellColours>>(cellCount(), CellColours{m_backColor, m_textColor});
}

// Setting the row colour also overwrites the colours given to single cells; otherwise those cells
// would go on showing their former colour.
void TKVRDataRecord::SetTextColor(std::uint32_t c) {
    m_textColor = c;
    if (m_cellColours)
        for (auto& cc : *m_cellColours) cc.text = c;
}

void TKVRDataRecord::SetBackColor(std::uint32_t c) {
    m_backColor = c;
    if (m_cellColours)
        for (auto& cc : *m_cellColours) cc.back = c;
}

void TKVRDataRecord::showShape(bool Visible) {
    if (Shape && ShapeHooks().SetVisible) ShapeHooks().SetVisible(Shape, Visible);
}

// The handle keeps the record pointer and an index, not the text. It must not outlive the record,
// and after insertCell or removeCell it refers to whatever cell then has that index.
TKVRCellData TKVRDataRecord::Cell(int i) {
    if (i < 0 || i >= CellCount()) return {};
    return TKVRCellData(this, i);
}

QString TKVRDataRecord::GetLine() const {
    QChar delim = m_records ? m_records->Delimiter : QLatin1Char('\t');
    // A null delimiter means fixed-width columns to SetLine, but here the cells are joined with
    // tabs.
    if (delim.isNull()) delim = QLatin1Char('\t');
    QString line;
    const int n = CellCount();
    for (int i = 0; i < n; ++i) {
        if (i) line += delim;
        const auto s = CellBytes(i);
        line += QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    return line;
}

// Cuts the line at the delimiter, or by the column widths when the delimiter is null: widths 5 and
// 3 split "Anna 042" into "Anna " and "042". The parts go in raw, without normalising or logging.
// A record outside a list has no delimiter to use and ignores the call.
void TKVRDataRecord::SetLine(const QString& Line) {
    if (!m_records) return;
    const QChar delim = m_records->Delimiter;
    QStringList parts;
    if (!delim.isNull()) {
        parts = Line.split(delim);
    } else if (TKVRDataFields* t = m_records->Table()) {
        int pos = 0;
        for (int k = 0; k < t->FieldCount(); ++k) {
            const int w = t->Fields(k)->Width();
            parts << Line.mid(pos, w);
            pos += w;
        }
    }
    // Surplus parts are dropped, and cells for which the line has no part keep their text.
    const int n = std::min(int(parts.size()), CellCount());
    for (int i = 0; i < n; ++i) SetRawValue(i, parts[i]);
}

// Trims the blanks that CellBytes leaves in, such as the padding from a fixed-width line.
QString TKVRDataRecord::GetRawValue(int i) const {
    const auto s = CellBytes(i);
    return QString::fromUtf8(s.data(), qsizetype(s.size())).trimmed();
}

// Takes bytes that are already UTF-8 and so skips the conversion in SetRawValue; unlike
// setCellBytes it does not widen the row.
void TKVRDataRecord::SetRawBytes(int i, std::string_view bytes) {
    if (i < 0 || i >= CellCount()) return;
    setCellBytes(i, bytes);
}

void TKVRDataRecord::SetRawValue(int i, const QString& Text) {
    if (i < 0 || i >= CellCount()) return;
    // Short ASCII texts (most cells) are converted on the stack.
    char ascii[64];
    const qsizetype size = Text.size();
    // ASCII needs one byte per character, so up to 64 characters fit the buffer. A longer text, or
    // one with a single character from 0x80 up, goes through toUtf8 below.
    if (size <= qsizetype(sizeof ascii)) {
        const QChar* u = Text.constData();
        bool plain = true;
        for (qsizetype k = 0; k < size && plain; ++k) {
            plain = u[k].unicode() < 0x80;
            ascii[k] = char(u[k].unicode());
        }
        if (plain) {
            setCellBytes(i, std::string_view(ascii, size_t(size)));
            return;
        }
    }
    const QByteArray b = Text.toUtf8();
    setCellBytes(i, std::string_view(b.constData(), size_t(b.size())));
}

// Gives the text as the column formats it, or the raw text when there is no table. The argument is
// a position in the field list; the cell is found through the field's Index(), which may differ
// from it.
QString TKVRDataRecord::GetValue(int i) {
    if (!m_records || !m_records->Table()) return GetRawValue(i);
    TKVRDataFields* t = m_records->Table();
    if (i < 0 || i >= t->FieldCount()) return QString();
    const int v = m_records->IndexOf(this);
    // Reading moves the list's cursor to this record and leaves it there. A record hidden by the
    // filter has no index in the view, and the cursor then stays where it was.
    if (v >= 0) m_records->RecNo = v;
    TKVRDataField* f = t->Fields(i);
    return f->FormatOf(GetRawValue(f->Index()));
}

// Without a table the row grows to reach cell i and takes the text raw. With a table the text goes
// through StoreValue, which normalises, logs and raises events, and a position past the last field
// is ignored.
void TKVRDataRecord::SetValue(int i, const QString& Text) {
    if (i < 0) return;
    if (!m_records || !m_records->Table()) {
        if (i >= CellCount()) resizeCells(i + 1);
        SetRawValue(i, Text);
        return;
    }
    TKVRDataFields* t = m_records->Table();
    if (i >= t->FieldCount()) return;
    m_records->StoreValue(this, t->Fields(i), Text);
}

bool TKVRDataRecord::IsBlank() const { return GetLine().trimmed().isEmpty(); }

// ---------------------------------------------------------------------------
// Record list

TKVRRecords::TKVRRecords(TKVRDataFields* Table)
    : m_table(Table), m_sortKeys(std::make_unique<TSortValues>()), m_filter(std::make_unique<TKVRFilter>(this)) {}

// The list owns its records, and Clear deletes them.
TKVRRecords::~TKVRRecords() { Clear(); }

// Newest first, by the time a record first entered the log; a later change to the same record does
// not move it.
std::vector<TKVRDataRecord*> TKVRRecords::ChangedRecords() const {
    return std::vector<TKVRDataRecord*>(m_changed.rbegin(), m_changed.rend());
}

// Position in the full list, or -1. The record remembers its last known place, and the hint is
// trusted only if that slot still holds this record, because removals, moves and shuffles leave
// hints out of date. A wrong hint costs one linear search and is then corrected.
int TKVRRecords::allIndex(const TKVRDataRecord* Record) const {
    const int h = Record->m_allHint;
    if (h >= 0 && h < int(m_all.size()) && m_all[size_t(h)] == Record) return h;
    auto it = std::find(m_all.begin(), m_all.end(), Record);
    const int i = it == m_all.end() ? -1 : int(it - m_all.begin());
    const_cast<TKVRDataRecord*>(Record)->m_allHint = i;
    return i;
}

int TKVRRecords::viewIndex(const TKVRDataRecord* Record) const {
    const int h = Record->m_viewHint;
    if (h >= 0 && h < int(m_view.size()) && m_view[size_t(h)] == Record) return h;
    auto it = std::find(m_view.begin(), m_view.end(), Record);
    const int i = it == m_view.end() ? -1 : int(it - m_view.begin());
    const_cast<TKVRDataRecord*>(Record)->m_viewHint = i;
    return i;
}

// Means the position in the view while filtered, so a hidden record gives -1 although it belongs
// to the list.
int TKVRRecords::IndexOf(const TKVRDataRecord* Record) const {
    if (!Record || Record->m_records != this) return -1;
    return m_filtered ? viewIndex(Record) : allIndex(Record);
}

TKVRDataRecord* TKVRRecords::GetRecord(int i) const {
    const auto& list = ActiveList();
    return i >= 0 && i < int(list.size()) ? list[size_t(i)] : nullptr;
}

// Takes the record out of the view, the full list and the change log without deleting it; the
// destructor, Remove and Add from another list go through here. During Clear it does nothing.
void TKVRRecords::detach(TKVRDataRecord* Record) {
    if (m_clearing || Record->m_records != this) return;
    ++m_cellsVersion; // what is kept of its cells may return with other cells
    if (const int v = viewIndex(Record); v >= 0) m_view.erase(m_view.begin() + v);
    if (const int a = allIndex(Record); a >= 0) m_all.erase(m_all.begin() + a);
    if (Record->m_changed) {
        auto it = std::find(m_changed.rbegin(), m_changed.rend(), Record);
        // The base of a reverse iterator points one element past it, so the step forward comes
        // first to erase the very element that was found.
        if (it != m_changed.rend()) m_changed.erase(std::next(it).base());
        Record->m_changed = false;
    }
    Record->m_records = nullptr;
    // Done after the erasing so that RecordCount is the new one; with no rows left the cursor
    // becomes -1.
    if (RecNo >= RecordCount()) RecNo = RecordCount() - 1;
}

// Takes a record into the list, which then owns it, and makes it current. The result is its index
// in the full list even while filtered. A record already here just returns its index, and null
// gives -1.
int TKVRRecords::Add(TKVRDataRecord* Record) {
    if (!Record || Record->m_records == this) return Record ? allIndex(Record) : -1;
    TKVRRecords* other = Record->m_records;
    if (other) {
        // Moving from another table: the cells are matched to this table's
        // columns by name; missing columns are created from the other table's.
        TKVRDataFields* src = other->Table();
        // The texts are collected by column name before the cells are thrown away, as the cell
        // order of the two tables may differ.
        std::vector<std::pair<QString, QString>> values;
        if (src && m_table) {
            for (int k = 0; k < src->FieldCount(); ++k) {
                TKVRDataField* sf = src->Fields(k);
                if (!m_table->FieldByName(sf->Name())) m_table->NewField()->Assign(*sf);
                values.emplace_back(sf->Name(), sf->StringOf(Record->GetRawValue(sf->Index())));
            }
        }
        other->detach(Record);
        Record->m_cells.reset();
        Record->m_cellColours.reset();
        // Sized after the missing columns were created, so each copied column has its cell;
        // SetRawValue would ignore an index past the row.
        Record->resizeCells(m_table ? m_table->FieldCount() : 0);
        for (const auto& [name, text] : values) {
            TKVRDataField* f = m_table->FieldByName(name);
            QString stored = text;
            // A text this column cannot normalise is stored as it came, so that the move does not
            // lose it.
            try {
                stored = f->NormalizeText(text);
            } catch (const Exception&) {
            }
            Record->SetRawValue(f->Index(), stored);
        }
    } else {
        const int columns = m_table ? m_table->FieldCount() : 0;
        // Rows are only widened here; a record with more cells than there are columns keeps the
        // extra ones.
        if (Record->CellCount() < columns) Record->resizeCells(columns);
    }
    Record->m_records = this;
    ++m_cellsVersion;
    m_all.push_back(Record);
    Record->m_allHint = int(m_all.size()) - 1;
    RecNo = Record->m_allHint;
    Record->RecordID = m_nextId++;
    Bof = false;
    Eof = false;
    LogChange(Record, 1);
    if (Record->Shape && ShapeHooks().AttachShape) ShapeHooks().AttachShape(Record->Shape, this);
    // A filtered list evaluates the filter for the new record only.
    if (m_filtered) {
        FilterRecord(Record);
        const int v = viewIndex(Record);
        // RecNo held an index in the full list and has to become one in the view. If the filter
        // hides the new record, the cursor goes to the last visible row: with index 10 and three
        // visible rows, min(10, 2) gives 2, and an empty view gives -1.
        RecNo = v >= 0 ? v : std::min(RecNo, RecordCount() - 1);
    }
    if (OnRecordAdded) OnRecordAdded(this, Record);
    return Record->m_allHint;
}

int TKVRRecords::AppendRecord() {
    // The constructor adds the record to this list, which keeps and later deletes it.
    new TKVRDataRecord(this);
    return RecNo;
}

// The NewShape hook is relied on to bring in the shape together with its record. Nothing happens
// when the table has no layer or the hook is not set.
void TKVRRecords::AppendShapeRecord() {
    TKVRShapeList* layer = m_table ? m_table->Owner() : nullptr;
    if (!layer || !ShapeHooks().NewShape) return;
    ShapeHooks().NewShape(layer, this);
    Last();
}

void TKVRRecords::AppendCopy(TKVRDataRecord* Source) {
    if (!Source) return;
    // A record of a layer's table carries a shape; geometry is copied by CopyFrom.
    if (m_table && m_table->Owner() && ShapeHooks().NewShape)
        AppendShapeRecord();
    else
        AppendRecord();
    Last();
    // A source in a list is copied column by column by name. A source outside any list has no
    // columns, so its cells are carried over in order as one line.
    if (Source->Records()) {
        CopyFrom(Source);
    } else if (TKVRDataRecord* cur = Current()) {
        cur->m_deleteMark = Source->m_deleteMark;
        // GetLine of a free record joins with tabs, while SetLine splits at this list's delimiter,
        // so the delimiter is a tab for the duration of the copy.
        const QChar saved = Delimiter;
        Delimiter = QLatin1Char('\t');
        cur->SetLine(Source->GetLine());
        Delimiter = saved;
        cur->SetTextColor(Source->TextColor());
    }
}

// Copies onto the current record, so the cursor has to be on the target first. Geometry follows
// only when both records have a shape and the shapes differ.
void TKVRRecords::CopyFrom(TKVRDataRecord* Source) {
    CopyValues(Source);
    TKVRDataRecord* cur = Current();
    if (Source && cur && Source->Shape && cur->Shape && Source->Shape != cur->Shape && ShapeHooks().AssignGeometry)
        ShapeHooks().AssignGeometry(cur->Shape, Source->Shape);
}

// Fills the current record from Source, matching columns by name and creating those this table
// does not have. A source without a table passes on its text colour only.
void TKVRRecords::CopyValues(TKVRDataRecord* Source) {
    TKVRDataRecord* cur = Current();
    if (!Source || !cur || !m_table) return;
    cur->SetTextColor(Source->TextColor());
    TKVRDataFields* src = Source->Records() ? Source->Records()->Table() : nullptr;
    if (src) {
        for (int k = 0; k < src->FieldCount(); ++k) {
            TKVRDataField* sf = src->Fields(k);
            TKVRDataField* f = m_table->FieldByName(sf->Name());
            if (!f) {
                f = m_table->NewField();
                f->Assign(*sf);
            }
            const QString text = sf->StringOf(Source->GetRawValue(sf->Index()));
            if (f->FieldType() == ftDate || f->FieldType() == ftTime || f->FieldType() == ftDateTime)
                f->SetVariantOf(cur, text);
            else
                StoreValue(cur, f, text);
        }
    }
    // The new values may change whether the record passes, and StoreValue does not update the view
    // itself.
    if (m_filtered) FilterRecord(cur);
}

// The lists are emptied and each record's link is cut before it is deleted, so destructors skip
// detach. Deleting a large table thus needs no search or erase for each record.
void TKVRRecords::Clear() {
    m_clearing = true;
    ++m_cellsVersion;
    m_view.clear();
    std::vector<TKVRDataRecord*> all;
    all.swap(m_all);
    m_changed.clear();
    for (auto* r : all) {
        r->m_records = nullptr;
        r->m_changed = false;
        delete r;
    }
    m_clearing = false;
    RecNo = -1;
}

int TKVRRecords::FreeRecord(int i) {
    // The destructor takes the record out of the lists. The index counts in the active list, and
    // outside it GetRecord returns null, which delete accepts.
    delete GetRecord(i);
    return RecordCount();
}

// Hands the record to the caller, who must then delete it or add it elsewhere. The result is its
// former index in the active list; -1 is also what a removed record gives if the filter was hiding
// it.
int TKVRRecords::Remove(TKVRDataRecord* Record) {
    if (!Record || Record->m_records != this || m_clearing) return -1;
    const int i = IndexOf(Record);
    detach(Record);
    return i;
}

int TKVRRecords::Delete(TKVRDataRecord* Record) {
    // Membership is tested separately because Remove returns -1 both for a hidden record and for
    // one that is not in this list.
    const bool found = Record && Record->m_records == this;
    const int i = Remove(Record);
    if (found) delete Record;
    return i;
}

// An empty list sets Eof at once, so a loop that runs until Eof does not enter its body.
TKVRDataRecord* TKVRRecords::First() {
    if (RecordCount() == 0) {
        RecNo = -1;
        Bof = false;
        Eof = true;
        return nullptr;
    }
    RecNo = 0;
    Bof = true;
    Eof = false;
    return GetRecord(0);
}

TKVRDataRecord* TKVRRecords::Last() {
    RecNo = RecordCount() - 1;
    Bof = false;
    Eof = false;
    return GetRecord(RecNo);
}

// Unlike Last, this leaves RecNo where it is, though it does clear both end flags.
TKVRDataRecord* TKVRRecords::LastRecord() {
    Bof = false;
    Eof = false;
    return GetRecord(RecordCount() - 1);
}

// At the end the cursor stays on the last row and Eof is set. With three records, First and two
// calls reach row 2, and the third call sets Eof with RecNo still 2. Bof comes out true only when
// stepping from -1 to row 0.
void TKVRRecords::Next() {
    const int was = RecNo;
    if (RecNo + 1 < RecordCount()) {
        ++RecNo;
        Bof = was == -1;
    } else {
        Eof = true;
        RecNo = RecordCount() - 1;
        Bof = false;
    }
}

void TKVRRecords::GoToRecord(int i) {
    // An index outside the list goes to the nearest row: with five rows, 9 leads to row 4 and -3
    // to row 0.
    if (i != RecNo && RecordCount() > 0) RecNo = std::clamp(i, 0, RecordCount() - 1);
    Eof = false;
}

void TKVRRecords::SetCurrent(TKVRDataRecord* Record) {
    const int i = IndexOf(Record);
    if (i >= 0) RecNo = i;
}

// Reorders the active list only, so a move in a filtered view leaves the full list as it was. To
// is the record's final position: moving A in A, B, C, D from 0 to 2 gives B, C, A, D. The cursor
// keeps its number, not its record.
void TKVRRecords::MoveRecord(int From, int To) {
    auto& list = m_filtered ? m_view : m_all;
    const int n = int(list.size());
    if (From < 0 || From >= n || n == 0) return;
    To = std::clamp(To, 0, n - 1);
    TKVRDataRecord* r = list[size_t(From)];
    list.erase(list.begin() + From);
    list.insert(list.begin() + To, r);
}

void TKVRRecords::Shuffle() {
    auto& list = m_filtered ? m_view : m_all;
    const auto n = std::int64_t(list.size());
    for (std::int64_t i = 0; i < n; ++i) {
        const auto r = RandomGenerator::UniformInt(n - i);
        // Each position swaps with one from itself to the end, which needs r to lie between 0 and
        // n - i - 1: for n = 5 and i = 1, r from 0 to 3 picks index 4 down to 1.
        std::swap(list[size_t(i)], list[size_t(n - 1 - r)]);
    }
}

QString TKVRRecords::GetValue(int i) const {
    TKVRDataRecord* r = Current();
    if (!r || !m_table || i < 0 || i >= m_table->FieldCount()) return QString();
    TKVRDataField* f = m_table->Fields(i);
    const bool show = f->ShowErrors;
    // Error reports are switched off for this one read and the column's own setting is put back
    // afterwards.
    f->ShowErrors = false;
    QString text = f->FormatOf(r->GetRawValue(f->Index()));
    f->ShowErrors = show;
    return text;
}

QString TKVRRecords::GetValueByName(const QString& Name) const {
    TKVRDataField* f = m_table ? m_table->FieldByName(Name) : nullptr;
    return f ? GetValue(m_table->IndexOfField(f)) : QString();
}

QString TKVRRecords::GetValueAt(int i, int j) {
    // A row outside the view reads empty (it does not read the nearest row).
    if (j < 0 || j >= RecordCount()) return QString();
    // Moves the cursor to row j and leaves it there.
    GoToRecord(j);
    return GetValue(i);
}

QVariant TKVRRecords::GetVariant(int i) const {
    TKVRDataRecord* r = Current();
    if (!r || !m_table || i < 0 || i >= m_table->FieldCount()) return QVariant();
    TKVRDataField* f = m_table->Fields(i);
    return f->VariantOf(r->GetRawValue(f->Index()));
}

QVariant TKVRRecords::GetVariantByName(const QString& Name) const {
    TKVRDataField* f = m_table ? m_table->FieldByName(Name) : nullptr;
    return f ? GetVariant(m_table->IndexOfField(f)) : QVariant();
}

// The common way in for edited values: moves the cursor, lets OnBeforeChange refuse, normalises,
// writes, logs and then announces the change. Returns false if nothing was accepted. The filter is
// not evaluated again here.
bool TKVRRecords::StoreValue(TKVRDataRecord* Record, TKVRDataField* Column, const QString& Text) {
    if (!Record) return false;
    if (Record->m_records == this) {
        const int v = IndexOf(Record);
        if (v >= 0) RecNo = v;
    }
    if (OnBeforeChange) {
        bool skip = false;
        OnBeforeChange(this, Record, skip);
        if (skip) return false;
    }
    // Tested after OnBeforeChange, so the handler is asked even when the column does not exist.
    if (!Column) return false;
    try {
        // Throws for a text the column does not accept, before the cell, the log or the flag has
        // been touched.
        const QString stored = Column->NormalizeText(Text);
        // A row can be shorter than the table, and SetRawValue ignores cells outside the row, so
        // the row is widened first.
        if (Column->Index() >= Record->CellCount()) Record->resizeCells(Column->Index() + 1);
        Record->SetRawValue(Column->Index(), stored);
        // SuspendLog holds back both the log entry and the cell's modified flag, but
        // OnRecordChanged is still called.
        if (!SuspendLog) {
            LogChange(Record, 2);
            Record->setCellModified(Column->Index(), true);
        }
        if (Column->EditStyle == 2) Column->addToValueList(Text);
        if (OnRecordChanged) OnRecordChanged(this, Record);
        return true;
    } catch (const std::exception& e) {
        // With ShowErrors off, the false result is the sole sign of the failure.
        if (Column->ShowErrors) {
            // The record that failed, by its index in the active view (or in the whole list).
            int index = IndexOf(Record);
            // A record hidden by the filter has no place in the view, so the message uses its
            // index in the full list.
            if (index < 0 && Record->m_records == this) index = allIndex(Record);
            const QString msg = dynamic_cast<const Exception*>(&e) ? static_cast<const Exception&>(e).Message()
                                                                    : QString::fromUtf8(e.what());
            ReportError(QStringLiteral("Error storing value ") + Text + QStringLiteral(" in record ") +
                        QString::number(index) + QStringLiteral(" with message : ") + msg);
        }
        return false;
    }
}

bool TKVRRecords::SetValueByName(const QString& Name, const QString& Text) {
    TKVRDataRecord* r = Current();
    if (!r) return false;
    return StoreValue(r, m_table ? m_table->FieldByName(Name) : nullptr, Text);
}

bool TKVRRecords::SetValue(int i, const QString& Text) {
    TKVRDataRecord* r = Current();
    if (!r) return false;
    // An unknown column is passed on as null, so StoreValue still moves the cursor and asks
    // OnBeforeChange before it returns false.
    TKVRDataField* f = m_table && i >= 0 && i < m_table->FieldCount() ? m_table->Fields(i) : nullptr;
    return StoreValue(r, f, Text);
}

bool TKVRRecords::SetValueAt(int i, int j, const QString& Text) {
    if (j < 0 || j >= RecordCount()) return false;
    RecNo = j;
    return SetValue(i, Text);
}

bool TKVRRecords::SetVariant(int i, const QVariant& v) {
    TKVRDataField* f = m_table && i >= 0 && i < m_table->FieldCount() ? m_table->Fields(i) : nullptr;
    if (!f) return SetValue(i, QString());
    // A value that is neither null, convertible to text nor a date-time is turned down before the
    // cursor moves or a handler is called.
    if (!VarIsNull(v) && !v.canConvert<QString>() && v.typeId() != QMetaType::QDateTime) return false;
    return SetValue(i, f->VariantText(v));
}

bool TKVRRecords::SetVariantByName(const QString& Name, const QVariant& v) {
    TKVRDataField* f = m_table ? m_table->FieldByName(Name) : nullptr;
    return f ? SetVariant(m_table->IndexOfField(f), v) : false;
}

// A record enters the list of changes once, however often it changes; the kinds add up as bits.
// Adding (kind 1) sets bit value 2 and editing (kind 2) sets 4, so a record added and then edited
// holds 6. A kind outside 0 to 7 is logged without a bit, as the mask has eight.
void TKVRRecords::LogChange(TKVRDataRecord* Record, int Kind) {
    if (SuspendLog || !Record) return;
    m_modified = true;
    if (!Record->m_changed) {
        Record->m_changed = true;
        m_changed.push_back(Record);
    }
    if (Kind >= 0 && Kind < 8) Record->m_changeKinds |= std::uint8_t(1u << Kind);
}

// Evaluates the filter for one record and adds it to or takes it from the view as needed, which
// spares a pass over the whole list after a single change.
void TKVRRecords::FilterRecord(TKVRDataRecord* Record) {
    if (!Record || Record->m_records != this) return;
    const bool passed = m_filter->Evaluate(Record);
    Record->SetHidden(!passed);
    const int v = viewIndex(Record);
    if (passed && v < 0) {
        // Keep the view in the order of the all-records list.
        const int a = allIndex(Record);
        // The binary search needs a view sorted by position in the full list. With visible records
        // from places 1, 4 and 9, a record from place 6 goes in before the 9, at view index 2.
        auto pos = std::upper_bound(m_view.begin(), m_view.end(), a,
                                    [this](int idx, TKVRDataRecord* r) { return idx < allIndex(r); });
        // The last record of the full list belongs at the end of the view, whatever the search
        // gave.
        if (a == int(m_all.size()) - 1) pos = m_view.end();
        Record->m_viewHint = int(pos - m_view.begin());
        m_view.insert(pos, Record);
    } else if (!passed && v >= 0) {
        m_view.erase(m_view.begin() + v);
    }
}

namespace {
// A record and its place in the list being passed over.
struct PlacedRecord {
    TKVRDataRecord* record;
    std::uint32_t index;
};
using PlacedRecords = ScratchBuffer<PlacedRecord>;

// The records of a long list in the order they lie in memory, each with its
// index in the list. A list whose order is far from the memory order (as after
// a sort) is then visited as the records were laid down, so each record and
// its cells come from memory in one stream instead of in a random walk over
// the whole table. Empty when the list is short or already close to its
// memory order.
//
// Addresses are sorted to 128 bytes (about one record) in two counting
// passes of 11 bits: the records are first dealt into blocks by the high
// digit, and each block (a few thousand records) is then ordered by the low
// digit in a small buffer that stays in the cache. Addresses spread wider than
// 2^29 bytes keep only their top 22 bits of order.
PlacedRecords inStorageOrder(const std::vector<TKVRDataRecord*>& list) {
    constexpr size_t kMinimum = 1 << 14;
    constexpr unsigned kDigit = 11;
    constexpr size_t kRadix = size_t(1) << kDigit;
    const size_t n = list.size();
    if (n < kMinimum || n > std::numeric_limits<std::uint32_t>::max()) return {};
    std::uintptr_t low = std::numeric_limits<std::uintptr_t>::max(), high = 0;
    size_t descents = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto a = reinterpret_cast<std::uintptr_t>(list[i]);
        low = std::min(low, a);
        high = std::max(high, a);
        if (i && a < reinterpret_cast<std::uintptr_t>(list[i - 1])) ++descents;
    }
    // A step down in address counts as a break in memory order. With fewer than one break in 64
    // records, sorting would gain little: a list of 64000 needs at least 1000 breaks.
    if (descents < n / 64) return {};
    // Starts at steps of 128 bytes and widens them until the largest key fits 22 bits, the two
    // digits of 11. A spread of 2^30 bytes ends at shift 9, or steps of 512 bytes.
    unsigned shift = 7;
    while (((high - low) >> shift) >= (std::uintptr_t(1) << (2 * kDigit))) ++shift;
    auto key = [low, shift](const TKVRDataRecord* r) {
        return std::uint32_t((reinterpret_cast<std::uintptr_t>(r) - low) >> shift);
    };
    // Counts are kept one slot ahead, so after the running sum start[b] is the first place of
    // block b and start[b + 1] the place after its last.
    std::vector<std::uint32_t> start(kRadix + 1, 0);
    for (auto* r : list) ++start[(key(r) >> kDigit) + 1];
    for (size_t b = 1; b <= kRadix; ++b) start[b] += start[b - 1];
    PlacedRecords placed(n);
    {
        // The dealing advances its own copy of the starts, as the second pass still needs the
        // original ones to find the blocks.
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (size_t i = 0; i < n; ++i) placed[next[key(list[i]) >> kDigit]++] = {list[i], std::uint32_t(i)};
    }
    std::vector<PlacedRecord> block;
    std::vector<std::uint32_t> count(kRadix + 1);
    for (size_t b = 0; b < kRadix; ++b) {
        PlacedRecord* const first = placed.data() + start[b];
        const size_t size = start[b + 1] - start[b];
        if (size < 2) continue;
        // The block is copied out first because the ordered records are written back over the same
        // place.
        block.assign(first, first + size);
        std::fill(count.begin(), count.end(), 0);
        for (const PlacedRecord& p : block) ++count[(key(p.record) & (kRadix - 1)) + 1];
        for (size_t d = 1; d <= kRadix; ++d) count[d] += count[d - 1];
        for (const PlacedRecord& p : block) first[count[key(p.record) & (kRadix - 1)]++] = p;
    }
    return placed;
}
} // namespace

// Switches between the full list and the filtered view. Setting the same flag again returns at
// once, so a changed Filter takes effect only after switching off and on.
void TKVRRecords::SetFiltered(bool Flag) {
    if (m_filtered == Flag) return;
    ++m_viewVersion;
    if (Flag) {
        m_filter->SetFormula(Filter); // a formula that does not compile throws here
        std::vector<TKVRDataRecord*> view;
        // Tries the filter's own pass over the whole list, then a pass in memory order, and last
        // the plain pass in list order. Each fills the local view, so m_view stays intact until
        // one has succeeded.
        if (!filterNumbers(view) && !filterInStorageOrder(view)) {
            view.clear();
            view.reserve(m_all.size());
            try {
                for (size_t i = 0; i < m_all.size(); ++i) {
                    prefetchAhead(m_all, i);
                    TKVRDataRecord* r = m_all[i];
                    const bool passed = m_filter->Evaluate(r);
                    r->SetHidden(!passed);
                    if (passed) {
                        r->m_viewHint = int(view.size());
                        view.push_back(r);
                    }
                }
            } catch (...) {
                // After a failing record the earlier ones may be hidden already; showing them
                // again matches m_filtered, which is still false.
                for (auto* r : m_all) r->SetHidden(false);
                throw;
            }
        }
        m_view.swap(view);
        m_filtered = true;
    } else {
        // The hidden marks are cleared in memory order when the list is long and scattered; an
        // empty result means that list order serves as well.
        const PlacedRecords placed = inStorageOrder(m_all);
        for (size_t k = 0; k < placed.size(); ++k) placed[k].record->SetHidden(false);
        if (placed.empty())
            for (auto* r : m_all) r->SetHidden(false);
        m_view.clear();
        m_filtered = false;
    }
    RecNo = RecordCount() > 0 ? 0 : -1;
}

// Lets the filter judge the list as a whole, with one result bit per record, and builds the view
// from the bits. Returns false with the view untouched if the filter does not offer this for its
// formula.
bool TKVRRecords::filterNumbers(std::vector<TKVRDataRecord*>& view) {
    std::vector<std::uint64_t> passed;
    if (!m_filter->EvaluateList(m_all, passed)) return false;
    size_t count = 0;
    for (const std::uint64_t w : passed) count += size_t(std::popcount(w));
    view.clear();
    view.reserve(count);
    for (size_t i = 0; i < m_all.size(); ++i) {
        if (i + 8 < m_all.size()) PrefetchHint(m_all[i + 8]);
        TKVRDataRecord* r = m_all[i];
        // Record 70, for example, is bit 6 of word 1.
        const bool p = (passed[i / 64] >> (i % 64)) & 1;
        r->SetHidden(!p);
        if (p) {
            r->m_viewHint = int(view.size());
            view.push_back(r);
        }
    }
    return true;
}

// Evaluates the records as they lie in memory and then rebuilds list order from the result bits.
// False means that this way does not apply or that a record failed, and SetFiltered then makes the
// plain pass.
bool TKVRRecords::filterInStorageOrder(std::vector<TKVRDataRecord*>& view) {
    const PlacedRecords placed = inStorageOrder(m_all);
    if (placed.empty()) return false;
    const size_t n = placed.size();
    // One bit per record of the list (small enough to stay in the cache while
    // the records are visited out of list order).
    std::vector<std::uint64_t> passed((n + 63) / 64, 0);
    try {
        for (size_t k = 0; k < n; ++k) {
            // The record is requested eight steps ahead and its cells four steps ahead, since the
            // cell pointer can be read cheaply only after the record itself has arrived.
            if (k + 8 < n) PrefetchHint(placed[k + 8].record);
            if (k + 4 < n) PrefetchHint(placed[k + 4].record->m_cells.get());
            TKVRDataRecord* r = placed[k].record;
            const bool p = m_filter->Evaluate(r);
            r->SetHidden(!p);
            const std::uint32_t i = placed[k].index;
            passed[i / 64] |= std::uint64_t(p) << (i % 64);
        }
    } catch (...) {
        // The pass in list order raises the error of the first failing record
        // in that order, and leaves every record shown.
        return false;
    }
    // The view keeps the order of the list; each record learns its place in it.
    std::vector<std::uint32_t> before(passed.size()); // passed records in the words before
    size_t count = 0;
    for (size_t w = 0; w < passed.size(); ++w) {
        before[w] = std::uint32_t(count);
        count += size_t(std::popcount(passed[w]));
    }
    view.clear();
    view.reserve(count);
    // Takes the set bits of each word from the lowest up: bits 2 and 4 of word 1 yield records 66
    // and 68, so the view comes out in list order.
    for (size_t w = 0; w < passed.size(); ++w)
        for (std::uint64_t bits = passed[w]; bits; bits &= bits - 1)
            view.push_back(m_all[w * 64 + size_t(std::countr_zero(bits))]);
    for (const PlacedRecord& p : placed) {
        const std::uint64_t word = passed[p.index / 64], bit = std::uint64_t(1) << (p.index % 64);
        // The place in the view is the number of passed records before this one. If 40 passed in
        // the words before and bits 0, 3 and 6 are set here, the record at bit 6 has two set bits
        // below it and gets place 42.
        if (word & bit) p.record->m_viewHint = int(before[p.index / 64] + std::uint32_t(std::popcount(word & (bit - 1))));
    }
    return true;
}

// Lists the formatted texts of the active records in their order. With Distinct, case is ignored
// and the first spelling is kept, so "Paris" followed by "PARIS" gives just "Paris".
void TKVRRecords::GetFieldValues(TKVRDataField* Column, QStringList& List, bool Distinct) {
    List.clear();
    if (!Column) return;
    const auto& list = ActiveList();
    QSet<QString> seen; // case-folded texts already listed
    for (auto* r : list) {
        const QString text = Column->FormatOf(r->GetRawValue(Column->Index()));
        if (Distinct) {
            const QString folded = text.toCaseFolded();
            if (seen.contains(folded)) continue;
            seen.insert(folded);
        }
        List << text;
    }
    // The cursor ends on the last row, as if the list had been stepped through.
    if (!list.empty()) RecNo = int(list.size()) - 1;
}

// Exchanges records, view, change log, cursor and filtered state, while table, filter, delimiter
// and handlers stay with their lists. Cells are not matched by column name as in Add, so both
// tables need the same column layout.
void TKVRRecords::swapContents(TKVRRecords& other) {
    std::swap(m_all, other.m_all);
    ++m_cellsVersion;
    ++other.m_cellsVersion;
    std::swap(m_view, other.m_view);
    std::swap(m_changed, other.m_changed);
    std::swap(m_filtered, other.m_filtered);
    std::swap(m_nextId, other.m_nextId);
    std::swap(RecNo, other.RecNo);
    std::swap(Bof, other.Bof);
    std::swap(Eof, other.Eof);
    // The back links have to follow the records, since IndexOf, detach and Add compare them with
    // the list; shapes are attached to their new list for the same reason.
    for (auto* r : m_all) {
        r->m_records = this;
        if (r->Shape && ShapeHooks().AttachShape) ShapeHooks().AttachShape(r->Shape, this);
    }
    for (auto* r : other.m_all) {
        r->m_records = &other;
        if (r->Shape && ShapeHooks().AttachShape) ShapeHooks().AttachShape(r->Shape, &other);
    }
    // Only this list is marked as modified; the mark of the other stays as it was.
    m_modified = true;
}
