#include "display/KVRDataGridText.h"

#include <QFile>
#include <QSet>

#include <algorithm>

#include "data/AtomicFileSet.h"

namespace {
const QString kTab = QStringLiteral("\t");
const QString kCrLf = QStringLiteral("\r\n");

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

QList<QStringList> SplitExchangeText(const QString& text) {
    QList<QStringList> lines;
    QStringList cells;
    QString cell;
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
            const bool endsCell = closed && (j + 1 >= n || text[j + 1] == QLatin1Char('\t') ||
                                             text[j + 1] == QLatin1Char('\r') || text[j + 1] == QLatin1Char('\n'));
            if (endsCell) {
                cell = quoted;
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
    cells << cell;
    lines << cells;
    return lines;
}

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
        if (r < 0) {
            rows << names.join(kTab);
            continue;
        }
        TKVRDataRecord* record = model.RecordAt(r);
        QStringList cells;
        for (int c = rect.Left; c <= rect.Right; ++c)
            if (TKVRDataField* f = model.FieldAt(c)) cells << QuoteCell(record ? TKVRDataGridModel::CellText(record, f) : QString());
        rows << cells.join(kTab);
    }
    return names.join(kTab) + kCrLf + rows.join(kCrLf);
}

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
        first = 1;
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
    result.Rect.Right = rect.Left;
    QStringList undoLines;
    for (int li = first; li < lines.size(); ++li, ++row) {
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
            previous << QuoteCell(TKVRDataGridModel::CellText(record, field));
            if (!model.StoreText(record, field, values[k])) ++result.Refused;
        }
        undoLines << previous.join(kTab);
        result.Rect.Bottom = row;
    }
    if (byName) result.Rect.Right = std::max(rect.Left, rect.Left + int(header.size()) - 1);
    result.Rect.Right = std::min(result.Rect.Right, std::max(rect.Left, lastColumn));
    result.UndoText = undo + undoLines.join(kCrLf);
    return result;
}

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
    explicit TStreamedFile(const QString& fileName) {
        m_temp = m_set.TempFor(fileName);
        if (m_temp.isEmpty()) {
            m_error = m_set.Error();
            return;
        }
        m_file.setFileName(m_temp);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) m_error = m_file.errorString();
        m_buffer.reserve(1 << 17);
    }
    bool Ok() const { return m_error.isEmpty(); }
    void Write(const QString& text) {
        m_buffer += text.toUtf8();
        if (m_buffer.size() >= (1 << 16)) Flush();
    }
    void Flush() {
        if (!Ok() || m_buffer.isEmpty()) return;
        if (m_file.write(m_buffer) != m_buffer.size()) m_error = m_file.errorString();
        m_buffer.clear();
    }
    bool Commit(QString* error) {
        Flush();
        if (Ok() && !m_file.flush()) m_error = m_file.errorString();
        m_file.close();
        if (Ok() && !m_set.Commit()) m_error = m_set.Error();
        if (!Ok()) m_set.Discard();
        if (!Ok() && error) *error = m_error;
        return Ok();
    }

private:
    TAtomicFileSet m_set;
    QString m_temp;
    QFile m_file;
    QByteArray m_buffer;
    QString m_error;
};

QString HtmlEscape(const QString& text) { return text.toHtmlEscaped(); }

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

// Writes the page piece by piece to Sink.
void WriteHtml(TKVRDataGridModel& model, const QString& title, const THtmlOptions& options,
               const std::function<void(const QString&)>& sink) {
    sink(QString::fromLatin1(kHtmlHead).arg(HtmlEscape(title)));
    sink(QString::fromLatin1(kTableStart));
    TKVRDataFields* table = model.Table();
    if (!table) {
        sink(QString::fromLatin1(kPageEnd));
        return;
    }
    const bool byRecords = !model.SelectedRecords().empty();
    const bool byBlock = !byRecords && !options.Selection.IsEmpty() && !options.Selection.IsSingleCell();
    std::vector<std::pair<int, TKVRDataField*>> columns; // grid column, table column
    for (int c = 0; c < model.FieldColumnCount(); ++c) {
        if (byBlock && (c < options.Selection.Left || c > options.Selection.Right)) continue;
        if (TKVRDataField* f = model.FieldAt(c)) columns.emplace_back(c, f);
    }
    QString row = QStringLiteral("<tr>");
    for (const auto& [c, f] : columns) row += QStringLiteral("<td class=\"TblHeader\">%1</td>").arg(HtmlEscape(f->Name()));
    sink(row + QStringLiteral("</tr>"));
    TKVRRecords* records = model.ShownRecords();
    const QString windowColour = QStringLiteral("#FFFFFF");
    for (int r = 0; r < records->RecordCount(); ++r) {
        TKVRDataRecord* record = records->GetRecord(r);
        if (byRecords && !model.IsSelected(record)) continue;
        if (byBlock && (r < options.Selection.Top || r > options.Selection.Bottom)) continue;
        row = QStringLiteral("<tr>");
        for (const auto& [c, f] : columns) {
            const int type = f->FieldType();
            QString colour;
            if (options.ColorEvenRows && r % 2 == 0) {
                colour = HtmlColor(options.ColorEven);
            } else {
                const TModelColor cell = record->Cell(f->Index()).BackColor();
                colour = SameGridColor(cell, clWindow) ? windowColour : HtmlColor(cell);
            }
            const QString raw = RawText(record, f);
            QString text;
            QString align = QStringLiteral("Left");
            if (type == ftFloat || type == ftCurrency || type == ftBCD) {
                align = QStringLiteral("Right");
                if (!raw.trimmed().isEmpty())
                    text = QString::asprintf("%15.*f", std::clamp(f->Decimals, 0, 30), f->FloatOf(raw));
            } else {
                text = f->StringOf(raw);
            }
            row += QStringLiteral("<td class=\"CellBrdr\" align=\"%1\" bgcolor=\"%2\">%3</td>")
                       .arg(align, colour, HtmlEscape(text));
        }
        sink(row + QStringLiteral("</tr>"));
    }
    sink(QString::fromLatin1(kPageEnd));
}
} // namespace

bool SaveTextFile(TKVRDataGridModel& model, const QString& FileName, QString* Error) {
    TStreamedFile file(FileName);
    if (file.Ok()) {
        const std::vector<TKVRDataField*> fields = ShownFields(model);
        QString line;
        for (TKVRDataField* f : fields) line += QuoteCell(f->Name()) + kTab;
        file.Write(line + kCrLf);
        TKVRRecords* records = model.ShownRecords();
        for (int r = 0; r < records->RecordCount() && file.Ok(); ++r) {
            TKVRDataRecord* record = records->GetRecord(r);
            line.clear();
            for (TKVRDataField* f : fields) line += QuoteCell(TKVRDataGridModel::CellText(record, f)) + kTab;
            file.Write(line + kCrLf);
        }
    }
    return file.Commit(Error);
}

QString HtmlColor(TModelColor color) {
    const QColor c = GridColor(color);
    return QStringLiteral("#%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString BuildHtmlPage(TKVRDataGridModel& model, const QString& Title, const THtmlOptions& options) {
    QString page;
    WriteHtml(model, Title, options, [&page](const QString& piece) { page += piece; });
    return page;
}

bool SaveHtmlFile(TKVRDataGridModel& model, const QString& FileName, const THtmlOptions& options, QString* Error) {
    TStreamedFile file(FileName);
    if (file.Ok()) WriteHtml(model, QStringLiteral("Data"), options, [&file](const QString& piece) { file.Write(piece); });
    return file.Commit(Error);
}
