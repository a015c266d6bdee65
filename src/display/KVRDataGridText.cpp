/*
 * Turns the grid's cells into tab-separated exchange text, text files and HTML pages, and pastes
 * exchange text back into the table. QuoteCell and SplitExchangeText are two halves of one format:
 * copying quotes the cells, pasting splits them again and quotes the previous values into an undo
 * text that can itself be pasted. File exports share one path, in which a column writer per
 * visible column appends UTF-8 to the stream's buffer and the stream spills it to a temporary file
 * between rows. The target is replaced only when Commit finds no error, so both save functions end
 * in Commit even when the file could not be opened.
 */
#include "display/KVRDataGridText.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <string>
#include <unordered_map>

#include "data/AtomicFileSet.h"

namespace {
const QString kTab = QStringLiteral("\t");
const QString kCrLf = QStringLiteral("\r\n");

// The stored bytes decoded as UTF-8, without the column's format; CellText gives the formatted
// text instead.
QString RawText(TKVRDataRecord* record, TKVRDataField* field) {
    const std::string_view bytes = record->CellBytes(field->Index());
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// The visible columns of the model, in grid order.
std::vector<TKVRDataField*> ShownFields(const TKVRDataGridModel& model) {
    std::vector<TKVRDataField*> fields;
    for (int c = 0; c < model.FieldColumnCount(); ++c)
        if (TKVRDataField* f = model.FieldAt(c)) fields.push_back(f);
    return fields;
}
} // namespace

// Quotes a cell only when it holds a tab, a line break or a quote, and doubles the quotes inside:
// a"b becomes "a""b". Everything else, blanks at the ends included, passes unchanged.
// SplitExchangeText relies on exactly these rules.
QString QuoteCell(const QString& text) {
    bool quote = false;
    for (QChar ch : text)
        if (ch == QLatin1Char('\t') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n') || ch == QLatin1Char('"')) {
            quote = true;
            break;
        }
    if (!quote) return text;
    QString out = text;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Splits in one pass and never fails: malformed quoting is read as ordinary text. The result holds
// at least one line with at least one cell, so callers may use first() without a check; an empty
// text gives one line with one empty cell.
QList<QStringList> SplitExchangeText(const QString& text) {
    QList<QStringList> lines;
    QStringList cells;
    QString cell;
    // A quote opens a quoted cell only as the cell's first character. In 5" pipe it is an ordinary
    // character.
    bool atCellStart = true;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        if (atCellStart && ch == QLatin1Char('"')) {
            // A quoted cell: up to the closing quote; "" stands for one quote.
            qsizetype j = i + 1;
            QString quoted;
            bool closed = false;
            while (j < n) {
                if (text[j] == QLatin1Char('"')) {
                    if (j + 1 < n && text[j + 1] == QLatin1Char('"')) {
                        quoted += QLatin1Char('"');
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                quoted += text[j++];
            }
            // The closing quote must end the cell, so "ab"c is no quoted cell and keeps its
            // quotes. In that case i has not moved: the text is read again from the opening quote
            // as plain characters, and tabs or line breaks inside it separate cells after all.
            const bool endsCell = closed && (j + 1 >= n || text[j + 1] == QLatin1Char('\t') ||
                                             text[j + 1] == QLatin1Char('\r') || text[j + 1] == QLatin1Char('\n'));
            if (endsCell) {
                cell = quoted;
                // Leaves i on the closing quote. The loop then steps to the separator behind it,
                // and the branches below store the cell; with no separator left, the code after
                // the loop does.
                i = j;
                atCellStart = false;
                continue;
            }
            // Not a well-formed quoted cell: the quote is an ordinary character.
        }
        atCellStart = false;
        if (ch == QLatin1Char('\t')) {
            cells << cell;
            cell.clear();
            atCellStart = true;
        } else if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            // CR LF counts as one line break; a lone CR or a lone LF ends a line as well.
            if (ch == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
            cells << cell;
            lines << cells;
            cells.clear();
            cell.clear();
            atCellStart = true;
        } else {
            cell += ch;
        }
    }
    // The last cell is stored without a separator behind it. A text ending in a line break
    // therefore yields a final line of one empty cell: a, tab, b, CR LF gives two lines, the
    // second holding an empty string. PasteText drops such lines.
    cells << cell;
    lines << cells;
    return lines;
}

// Records chosen in the row-number column take precedence over the block. They are copied in the
// order chosen with every column of the table, hidden ones too, while a block takes visible
// columns only. Both forms start with a line of column names and have no line break at the end.
QString BuildCopyText(TKVRDataGridModel& model, const TGridRect& rect) {
    TKVRDataFields* table = model.Table();
    if (!table) return QString();
    QStringList out;
    if (!model.SelectedRecords().empty()) {
        QStringList names;
        for (int k = 0; k < table->FieldCount(); ++k) names << QuoteCell(table->Fields(k)->Name());
        QString text = names.join(kTab);
        for (TKVRDataRecord* r : model.SelectedRecords()) {
            QStringList cells;
            for (int k = 0; k < table->FieldCount(); ++k)
                cells << QuoteCell(TKVRDataGridModel::CellText(r, table->Fields(k)));
            text += kCrLf + cells.join(kTab);
        }
        return text;
    }
    if (rect.IsEmpty()) return QString();
    QStringList names;
    for (int c = rect.Left; c <= rect.Right; ++c)
        if (TKVRDataField* f = model.FieldAt(c)) names << QuoteCell(f->Name());
    QStringList rows;
    for (int r = rect.Top; r <= rect.Bottom; ++r) {
        // A row index below zero stands for the title row, which has no record; its line is the
        // column names.
        if (r < 0) {
            rows << names.join(kTab);
            continue;
        }
        // A row without a record still gives one empty cell per column, which keeps the lines
        // equally wide.
        TKVRDataRecord* record = model.RecordAt(r);
        QStringList cells;
        for (int c = rect.Left; c <= rect.Right; ++c)
            if (TKVRDataField* f = model.FieldAt(c)) cells << QuoteCell(record ? TKVRDataGridModel::CellText(record, f) : QString());
        rows << cells.join(kTab);
    }
    return names.join(kTab) + kCrLf + rows.join(kCrLf);
}

// The cells behind a copy as record, column and shown text, with the same precedence as
// BuildCopyText: chosen records with all table columns, otherwise the block.
std::vector<TGridCell> CopyCells(TKVRDataGridModel& model, const TGridRect& rect) {
    std::vector<TGridCell> cells;
    TKVRDataFields* table = model.Table();
    if (!table) return cells;
    if (!model.SelectedRecords().empty()) {
        for (TKVRDataRecord* r : model.SelectedRecords())
            for (int k = 0; k < table->FieldCount(); ++k)
                cells.push_back({r, table->Fields(k), TKVRDataGridModel::CellText(r, table->Fields(k))});
        return cells;
    }
    return BlockCells(model, rect);
}

// Unlike BuildCopyText, this leaves out the title row and reads the table's own records instead of
// the shown ones, so each returned cell belongs to a real record.
std::vector<TGridCell> BlockCells(TKVRDataGridModel& model, const TGridRect& rect) {
    std::vector<TGridCell> cells;
    TKVRDataFields* table = model.Table();
    if (!table || rect.IsEmpty()) return cells;
    for (int r = std::max(0, rect.Top); r <= rect.Bottom; ++r) {
        TKVRDataRecord* record = table->Records()->GetRecord(r);
        if (!record) continue; // the placeholder row is no record
        for (int c = rect.Left; c <= rect.Right; ++c)
            if (TKVRDataField* f = model.FieldAt(c)) cells.push_back({record, f, TKVRDataGridModel::CellText(record, f)});
    }
    return cells;
}

// One unknown name is enough to make the first line data. The names are looked up in the whole
// table, so a header naming a hidden column counts too. PasteText applies the same test.
bool PasteTextHasHeader(TKVRDataGridModel& model, const QString& text) {
    TKVRDataFields* table = model.Table();
    if (text.isEmpty() || !table) return false;
    const QList<QStringList> lines = SplitExchangeText(text);
    if (lines.isEmpty()) return false;
    for (const QString& name : lines.first())
        if (!table->FieldByName(name)) return false;
    return true;
}

// Pastes from the block's top left corner; its right and bottom edges do not limit the paste. The
// result's Rect is reshaped to the area written, and the earlier values come back twice, as cells
// in Previous and as text in UndoText.
TPasteResult PasteText(TKVRDataGridModel& model, const TGridRect& rect, const QString& text,
                       const TPasteOptions& options) {
    TPasteResult result;
    result.Rect = rect;
    TKVRDataFields* table = model.Table();
    if (text.isEmpty() || !table) return result;
    QList<QStringList> lines = SplitExchangeText(text);
    // A paste of copied text ends with its last line; a final empty line is no row.
    while (lines.size() > 1 && lines.last().size() == 1 && lines.last().first().isEmpty()) lines.removeLast();

    std::vector<TKVRDataField*> header;
    bool byName = false;
    // Stays true only if each cell of the first line names a table column; header then holds those
    // columns in the order of the text.
    bool isHeader = !lines.isEmpty();
    for (const QString& name : lines.first()) {
        TKVRDataField* f = table->FieldByName(name);
        if (!f) {
            isHeader = false;
            break;
        }
        header.push_back(f);
    }
    int first = 0;
    QString undo;
    if (isHeader) {
        // A header line is never pasted as data, even when the values then go in by position.
        first = 1;
        // UndoMode takes the columns by name without asking, since an undo text has a header only
        // when its paste went by name. Outside undo mode, with no AskByName callback, the paste
        // goes by position.
        byName = options.UndoMode || (options.AskByName && options.AskByName());
        if (byName) {
            QStringList names;
            for (TKVRDataField* f : header) names << QuoteCell(f->Name());
            undo = names.join(kTab) + kCrLf;
        }
    }
    const int lastColumn = model.FieldColumnCount() - 1;
    int row = std::max(0, rect.Top);
    result.Rect.Top = row;
    // Right starts at the left edge and grows with each visible column reached; Bottom follows the
    // rows in the loop.
    result.Rect.Right = rect.Left;
    QStringList undoLines;
    for (int li = first; li < lines.size(); ++li, ++row) {
        // The remaining lines, this one included, are counted as not pasted: with 5 lines and li
        // at 2, Unpasted is 3. A header line does not distort the count, because both numbers
        // include it.
        if (row >= table->RecordCount() && table->Records()->Filtered()) {
            // A filtered table takes no new rows: the record would not pass
            // the filter, and appending again would never end.
            result.Unpasted = int(lines.size()) - li;
            break;
        }
        // Adds rows until the target row exists, so a paste that starts below the last record also
        // creates the rows between. AppendRow lets the caller add the row its own way; if the
        // count did not grow, the table appends one itself, otherwise the loop would not advance.
        while (row >= table->RecordCount()) {
            const int before = table->RecordCount();
            if (options.AppendRow) options.AppendRow();
            if (table->RecordCount() == before) table->AppendRecord();
        }
        TKVRDataRecord* record = table->Records()->GetRecord(row);
        QStringList previous;
        const QStringList& values = lines[li];
        for (int k = 0; k < values.size(); ++k) {
            TKVRDataField* field = nullptr;
            if (byName) {
                // By name, values beyond the header's width have no column and are dropped.
                if (k >= int(header.size())) break;
                field = header[size_t(k)];
            } else {
                const int column = rect.Left + k;
                // Values past the last column are dropped; they never run on into the next record.
                if (column > lastColumn) break;
                field = model.FieldAt(column);
                result.Rect.Right = std::max(result.Rect.Right, column);
            }
            if (!field || !record) continue;
            // The old text must be read before StoreText replaces it. A refused cell is recorded
            // too; as nothing was stored there, its recorded text is still the current one.
            const QString before = TKVRDataGridModel::CellText(record, field);
            previous << QuoteCell(before);
            result.Previous.push_back({record, field, before});
            if (!model.StoreText(record, field, values[k])) ++result.Refused;
        }
        undoLines << previous.join(kTab);
        result.Rect.Bottom = row;
    }
    // By name, the touched columns need not lie side by side, so the area is taken as the header's
    // width from the left edge: 3 names from column 2 give a right edge of 4. The next line limits
    // it to the last visible column.
    if (byName) result.Rect.Right = std::max(rect.Left, rect.Left + int(header.size()) - 1);
    result.Rect.Right = std::min(result.Rect.Right, std::max(rect.Left, lastColumn));
    result.UndoText = undo + undoLines.join(kCrLf);
    return result;
}

// Builds the whole text in memory, each cell through the grid's format. Every cell is followed by
// a tab, the last of a line too, and every line ends in CR LF; SaveTextFile writes the same
// layout. An empty view exports the placeholder row.
QString BuildTextFile(TKVRDataGridModel& model) {
    const std::vector<TKVRDataField*> fields = ShownFields(model);
    QString out;
    for (TKVRDataField* f : fields) out += QuoteCell(f->Name()) + kTab;
    out += kCrLf;
    TKVRRecords* records = model.ShownRecords();
    for (int r = 0; r < records->RecordCount(); ++r) {
        TKVRDataRecord* record = records->GetRecord(r);
        for (TKVRDataField* f : fields) out += QuoteCell(TKVRDataGridModel::CellText(record, f)) + kTab;
        out += kCrLf;
    }
    return out;
}

namespace {
// Streams text to a temporary beside FileName in blocks, then renames it over the target.
class TStreamedFile {
public:
    // A failure here is only remembered. Callers test Ok() before writing and still call Commit,
    // which reports the error.
    explicit TStreamedFile(const QString& fileName) : m_target(fileName) {
        m_temp = m_set.TempFor(fileName);
        if (m_temp.isEmpty()) {
            m_error = m_set.Error();
            return;
        }
        m_file.setFileName(m_temp);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) Failed();
        m_buffer.reserve(1 << 17);
    }
    bool Ok() const { return m_error.isEmpty(); }
    void Write(const QString& text) {
        m_buffer += text.toUtf8();
        if (m_buffer.size() >= (1 << 16)) Flush();
    }
    // The write buffer itself, for appending UTF-8 directly; Written() after.
    QByteArray& Buffer() { return m_buffer; }
    // To be called between rows after appending to Buffer(). The buffer goes to the file once it
    // holds 65536 bytes, so it can exceed that by the length of the last row.
    void Written() {
        if (m_buffer.size() >= (1 << 16)) Flush();
    }
    void Flush() {
        if (!Ok() || m_buffer.isEmpty()) return;
        // A short write counts as a failure.
        if (m_file.write(m_buffer) != m_buffer.size()) Failed();
        m_buffer.clear();
    }
    // The order matters: buffered bytes are written and the file is flushed and closed before the
    // set renames it, so a late write error still prevents the replacement. Each step runs only
    // while there is no error, which preserves the first message. On failure the set is discarded;
    // error is written only then and may be null.
    bool Commit(QString* error) {
        Flush();
        if (Ok() && !m_file.flush()) Failed();
        m_file.close();
        if (Ok() && !m_set.Commit()) m_error = m_set.Error();
        if (!Ok()) m_set.Discard();
        if (!Ok() && error) *error = m_error;
        return Ok();
    }

private:
    // The file's own error, naming the file the user asked for.
    void Failed() {
        // The two-argument arg() fills both markers in one pass, so a %2 inside the file name is
        // not taken for a marker.
        m_error = QStringLiteral("Can not write \"%1\": %2").arg(QDir::toNativeSeparators(m_target), m_file.errorString());
    }
    QString m_target;
    TAtomicFileSet m_set;
    QString m_temp;
    QFile m_file;
    QByteArray m_buffer;
    QString m_error;
};

QString HtmlEscape(const QString& text) { return text.toHtmlEscaped(); }

bool IsDateType(int type) { return type == ftDate || type == ftTime || type == ftDateTime; }
bool IsFloatType(int type) { return type == ftFloat || type == ftCurrency || type == ftBCD; }

// Printable ASCII with no blank at either end and nothing a text file quotes
// or an HTML page escapes: trimming, quoting and escaping leave it as it is.
bool PlainAscii(std::string_view s) {
    if (s.empty() || s.front() == ' ' || s.back() == ' ') return false;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c > 0x7E || c == '"' || c == '<' || c == '>' || c == '&') return false;
    }
    return true;
}

// An integer exactly as the grid prints it back: no sign but a minus, no
// leading zero, within 64 bits.
bool CanonicalInteger(std::string_view s) {
    const std::string_view digits = !s.empty() && s.front() == '-' ? s.substr(1) : s;
    // Eighteen digits always fit a signed 64-bit integer, whose limit is about 9.22e18. Longer
    // numbers are not rejected from the export; they just go through the formatting.
    if (digits.empty() || digits.size() > 18) return false;
    // A leading zero is accepted only for 0 itself: 007 and -0 both fail, because the whole text
    // is compared, sign included.
    if (digits.front() == '0') return s == "0";
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    return true;
}

// Being transparent, together with std::equal_to<>, it lets the memo be searched with a
// string_view, so a lookup builds no std::string.
struct TBytesHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Writes one column's cells, as UTF-8, into an export buffer. Cells whose
// stored bytes are already their shown text are copied; a column of repeated
// values (dates) formats each distinct value once; every other cell goes
// through the grid's own per-cell formatting, so the bytes never differ.
class TColumnWriter {
public:
    TColumnWriter(TKVRDataField* field, bool html) : m_field(field), m_type(field->FieldType()), m_html(html) {}

    // Tries the cheapest way first: a direct copy, then the memo, then full formatting. A new
    // shortcut must give the same bytes as Formatted, or cells of one column would differ by the
    // path they took.
    void Append(QByteArray& out, TKVRDataRecord* record) {
        TKVRRecords* records = record->Records();
        // A record of another table (the placeholder row) reads through its own column.
        if (!m_html && records && records->Table() && m_field->Records() != records) {
            out += Formatted(record);
            return;
        }
        const std::string_view bytes = record->CellBytes(m_field->Index());
        if (bytes.empty()) return; // an empty cell shows nothing in every column type
        if (PlainAscii(bytes)) {
            // HTML copies plain bytes for every type except dates and floats; a text file does so
            // only for the string types, with separate tests for integers and booleans below. An
            // integer stored as 007 is thus copied into HTML but formatted for a text file.
            if (m_html ? !IsDateType(m_type) && !IsFloatType(m_type) : IsStringType()) {
                out.append(bytes.data(), qsizetype(bytes.size()));
                return;
            }
            if (!m_html && IsIntegerType() && CanonicalInteger(bytes)) {
                out.append(bytes.data(), qsizetype(bytes.size()));
                return;
            }
            if (!m_html && m_type == ftBoolean) {
                // Only a single 0, F or f counts as false; any other plain value prints T.
                const bool f = bytes.size() == 1 && (bytes[0] == '0' || bytes[0] == 'F' || bytes[0] == 'f');
                out += f ? 'F' : 'T';
                return;
            }
        }
        if (!m_memoOn) {
            out += Formatted(record);
            return;
        }
        ++m_lookups;
        // The key is the stored bytes alone. Sharing the result between records is correct only as
        // long as a column's format depends on nothing else in the record.
        if (const auto it = m_memo.find(bytes); it != m_memo.end()) {
            ++m_hits;
            out += it->second;
            return;
        }
        QByteArray text = Formatted(record);
        out += text;
        // At 65536 entries the memo stops growing, but the values already in it are still found.
        if (m_memo.size() < kMemoMost) m_memo.emplace(std::string(bytes), std::move(text));
        // Mostly distinct values (measurements) gain nothing from the memo.
        if (m_lookups == kMemoTrial && m_hits < kMemoTrial / 8) {
            // Reached at most once, when lookup 16384 is a miss and fewer than 2048 lookups before
            // it were hits. The memo then stays off for this column and its memory is released.
            m_memoOn = false;
            m_memo.clear();
        }
    }

    TKVRDataField* Field() const { return m_field; }

    // The cell as the grid formats it, one cell at a time.
    QByteArray Formatted(TKVRDataRecord* record) const {
        // A text file takes the grid's shown text and quotes it; HTML starts from the raw value
        // and escapes it.
        if (!m_html) return QuoteCell(TKVRDataGridModel::CellText(record, m_field)).toUtf8();
        const QString raw = RawText(record, m_field);
        QString text;
        if (IsFloatType(m_type)) {
            // A blank value stays empty instead of printing as zero. Numbers are padded to 15
            // characters: 3.5 with 2 decimals gives 11 blanks and 3.50. The clamp keeps an odd
            // Decimals setting from producing a negative or huge precision.
            if (!raw.trimmed().isEmpty())
                text = QString::asprintf("%15.*f", std::clamp(m_field->Decimals, 0, 30), m_field->FloatOf(raw));
        } else {
            text = m_field->StringOf(raw);
        }
        return HtmlEscape(text).toUtf8();
    }

private:
    static constexpr int kMemoTrial = 16384;
    static constexpr size_t kMemoMost = 1 << 16;
    bool IsStringType() const { return m_type == ftString || m_type == ftMemo || m_type == ftGraphic || m_type == ftFmtMemo; }
    bool IsIntegerType() const { return m_type == ftSmallint || m_type == ftInteger || m_type == ftWord; }

    TKVRDataField* m_field;
    int m_type;
    bool m_html;
    bool m_memoOn = true;
    int m_lookups = 0, m_hits = 0;
    std::unordered_map<std::string, QByteArray, TBytesHash, std::equal_to<>> m_memo;
};

// Goes through QString::arg for the title, so no other percent sign followed by a digit may appear
// in it. The declared charset matches the UTF-8 that WriteHtml produces.
const char kHtmlHead[] =
    "<html><head><title>%1</title><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
    "<style type=\"text/css\"><!--.TableBrdr {  border-color: #000000 #000000; border: #000000 solid; "
    "border-width: 1px 0px 0px 1px}.CellBrdr {  border-color: white #000000 #000000 white; border: solid; "
    "border-width: 0px 1px 1px 0px; font-family: Arial, Helvetica, sans-serif; font-size: 10pt; font-style: "
    "normal; font-weight: normal}.TblHeader { border-color: white #000000 #000000 white; border: solid; "
    "background-color: #CCCCCC; border-width: 0px 1px 2px 0px; font-weight: bold; text-align: center; "
    "font-family: Arial, Helvetica, sans-serif; font-size: 10pt; font-style: normal}--></style></head>"
    "<body bgcolor=\"#FFFFFF\">";
const char kTableStart[] =
    "<table width=\"100%\" cellpadding=\"2\" cellspacing=\"0\" class=\"TableBrdr\" border=\"1\">";
const char kPageEnd[] = "</table></body></html>";

// Writes the page piece by piece into Out (UTF-8); Written is called after each row.
void WriteHtml(TKVRDataGridModel& model, const QString& title, const THtmlOptions& options, QByteArray& out,
               const std::function<void()>& written) {
    out += QString::fromLatin1(kHtmlHead).arg(HtmlEscape(title)).toUtf8();
    out += kTableStart;
    TKVRDataFields* table = model.Table();
    // Without a table the page is still complete, with an empty table in it.
    if (!table) {
        out += kPageEnd;
        return;
    }
    const bool byRecords = !model.SelectedRecords().empty();
    // Chosen records take precedence over the block, and a block of a single cell counts as no
    // selection, so the whole grid is exported.
    const bool byBlock = !byRecords && !options.Selection.IsEmpty() && !options.Selection.IsSingleCell();
    std::vector<TColumnWriter> columns;
    // Filled in step with columns: entry k of both belongs to the same exported column, so a
    // skipped column must be skipped in both.
    std::vector<QByteArray> cellStarts; // the opening of a cell up to its colour
    QString header = QStringLiteral("<tr>");
    for (int c = 0; c < model.FieldColumnCount(); ++c) {
        if (byBlock && (c < options.Selection.Left || c > options.Selection.Right)) continue;
        TKVRDataField* f = model.FieldAt(c);
        if (!f) continue;
        header += QStringLiteral("<td class=\"TblHeader\">%1</td>").arg(HtmlEscape(f->Name()));
        columns.emplace_back(f, true);
        cellStarts.push_back(QByteArray("<td class=\"CellBrdr\" align=\"") +
                             (IsFloatType(f->FieldType()) ? "Right" : "Left") + "\" bgcolor=\"");
    }
    out += (header + QStringLiteral("</tr>")).toUtf8();
    written();
    TKVRRecords* records = model.ShownRecords();
    const QByteArray windowColour("#FFFFFF");
    const QByteArray evenColour = HtmlColor(options.ColorEven).toUtf8();
    // Cells mostly share one colour: the last one converted is kept.
    TModelColor lastColour = clWindow;
    QByteArray lastColourText = windowColour;
    for (int r = 0; r < records->RecordCount(); ++r) {
        TKVRDataRecord* record = records->GetRecord(r);
        // Chosen records come out in the table's order here, not in the order chosen as in
        // BuildCopyText, and with the visible columns only.
        if (byRecords && !model.IsSelected(record)) continue;
        if (byBlock && (r < options.Selection.Top || r > options.Selection.Bottom)) continue;
        out += "<tr>";
        for (size_t k = 0; k < columns.size(); ++k) {
            out += cellStarts[k];
            // r counts from 0 over all shown rows, skipped ones included, so a row keeps its
            // stripe in a partial export. The first row, r = 0, gets the even colour, which
            // overrides the cell's own colour.
            if (options.ColorEvenRows && r % 2 == 0) {
                out += evenColour;
            } else {
                const TModelColor cell = record->Cell(columns[k].Field()->Index()).BackColor();
                // The window colour is written as white whatever the palette says.
                if (SameGridColor(cell, clWindow)) {
                    out += windowColour;
                } else {
                    if (cell != lastColour) {
                        lastColour = cell;
                        lastColourText = HtmlColor(cell).toUtf8();
                    }
                    out += lastColourText;
                }
            }
            out += "\">";
            columns[k].Append(out, record);
            out += "</td>";
        }
        out += "</tr>";
        // Called only after a complete row, which is where a file export may empty the buffer.
        written();
    }
    out += kPageEnd;
}
} // namespace

bool SaveTextFile(TKVRDataGridModel& model, const QString& FileName, QString* Error) {
    TStreamedFile file(FileName);
    if (file.Ok()) {
        const std::vector<TKVRDataField*> fields = ShownFields(model);
        QString line;
        for (TKVRDataField* f : fields) line += QuoteCell(f->Name()) + kTab;
        file.Write(line + kCrLf);
        std::vector<TColumnWriter> columns;
        columns.reserve(fields.size());
        for (TKVRDataField* f : fields) columns.emplace_back(f, false);
        TKVRRecords* records = model.ShownRecords();
        // Refers to the stream's own buffer, which stays the same object when it is flushed, so
        // the reference holds for the whole loop.
        QByteArray& out = file.Buffer();
        // Stops at the first failed write; Commit then reports it.
        for (int r = 0; r < records->RecordCount() && file.Ok(); ++r) {
            TKVRDataRecord* record = records->GetRecord(r);
            for (TColumnWriter& column : columns) {
                column.Append(out, record);
                out += '\t';
            }
            out += "\r\n";
            file.Written();
        }
    }
    return file.Commit(Error);
}

// System colours are resolved through GridColor first. Each channel is padded to two hex digits:
// red 255, green 0, blue 10 gives #FF000A.
QString HtmlColor(TModelColor color) {
    const QColor c = GridColor(color);
    return QStringLiteral("#%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Keeps the whole page in memory, so the callback after each row has nothing to do.
QString BuildHtmlPage(TKVRDataGridModel& model, const QString& Title, const THtmlOptions& options) {
    QByteArray page;
    WriteHtml(model, Title, options, page, [] {});
    return QString::fromUtf8(page);
}

bool SaveHtmlFile(TKVRDataGridModel& model, const QString& FileName, const THtmlOptions& options, QString* Error) {
    TStreamedFile file(FileName);
    // What remains in the buffer after the last row, the page's end included, is written by
    // Commit.
    if (file.Ok()) WriteHtml(model, QStringLiteral("Data"), options, file.Buffer(), [&file] { file.Written(); });
    return file.Commit(Error);
}
