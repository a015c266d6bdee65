#include "app/WebServiceDataXML.h"

#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

#include <vector>

namespace {

const QString FieldsName = QStringLiteral("fields");
const QString CaptionName = QStringLiteral("caption");
const QString FieldTypeName = QStringLiteral("fieldtype");
const QString RecordsName = QStringLiteral("records");
const QString RecordName = QStringLiteral("record");
const QString TableName = QStringLiteral("table");
const QString RowName = QStringLiteral("tr");

// Each row costs a record and a shape whatever its size; bound their number so
// that a flood of empty rows cannot take more memory than a few times the answer.
constexpr qint64 BytesPerRowAtLeast = 16;

// Fills a point layer's table from the answer's elements, on a reader the
// caller advances.
class TAnswerReader {
public:
    TAnswerReader(TKVRShapeList& layer, qint64 answerSize)
        : m_layer(layer), m_table(*layer.Table()),
          m_maxRows(std::max<qint64>(answerSize / BytesPerRowAtLeast, 1024)) {}

    // The `fields` element just started: its captions and field types become columns.
    void ReadFields(TXmlLimitedReader& xml) {
        const int depth = xml.Depth();
        TKVRDataField* last = nullptr;
        QString text;
        while (xml.Next()) {
            switch (xml.Token()) {
            case QXmlStreamReader::StartElement:
                if (xml.Depth() == depth + 1) text.resize(0);
                break;
            case QXmlStreamReader::Characters:
                if (xml.Depth() == depth + 1) text += xml.Reader().text();
                break;
            case QXmlStreamReader::EndElement:
                if (xml.Depth() < depth) return;
                if (xml.Depth() > depth) break;
                if (xml.Reader().name() == CaptionName) {
                    last = nullptr;
                    const QString name = text.trimmed();
                    if (name.isEmpty() || m_table.FieldByName(name)) break;
                    last = m_table.NewField();
                    last->SetName(name);
                } else if (xml.Reader().name() == FieldTypeName && last) {
                    last->SetTypeByName(text.trimmed());
                    last = nullptr;
                }
                break;
            default:
                break;
            }
        }
    }

    // The rows element just started: each child named `rowName` becomes a record.
    void ReadRows(TXmlLimitedReader& xml, const QString& rowName) {
        PrepareColumns();
        const int depth = xml.Depth();
        while (xml.Next()) {
            if (xml.Token() == QXmlStreamReader::EndElement && xml.Depth() < depth) return;
            if (xml.Token() != QXmlStreamReader::StartElement) continue;
            if (xml.Depth() == depth + 1 && xml.Reader().name() == rowName)
                ReadRow(xml);
            else if (xml.Reader().name() == RecordsName)
                m_sawRecords = true;
        }
    }

    // True when a `records` element was met inside rows read so far.
    bool SawRecords() const { return m_sawRecords; }
    // Rows read so far were dropped.
    void RestartRows() { m_rows = 0; }

    // Skips the rest of the element just started.
    static void Skip(TXmlLimitedReader& xml) {
        const int depth = xml.Depth();
        while (xml.Next())
            if (xml.Token() == QXmlStreamReader::EndElement && xml.Depth() < depth) return;
    }

private:
    void PrepareColumns() {
        m_columns.clear();
        for (int j = 0; j < m_table.FieldCount(); ++j) m_columns.push_back(m_table.Fields(j));
        m_set.assign(m_columns.size(), 0);
    }

    // The column named exactly `name`, searched from the one after the column met
    // last (cells mostly come in column order); -1 when none.
    int ColumnOf(QStringView name) {
        const int n = int(m_columns.size());
        for (int k = 0; k < n; ++k) {
            const int j = (m_next + k) % n;
            if (name == m_columns[size_t(j)]->Name()) {
                m_next = j + 1 == n ? 0 : j + 1;
                return j;
            }
        }
        return -1;
    }

    void Store(TKVRDataRecord* record, int j, const QString& text) {
        m_table.Records()->StoreValue(record, m_columns[size_t(j)], text);
    }

    // One row: the first element of each column's name gives the cell its trimmed
    // text (character data directly inside it); missing cells are stored empty.
    void ReadRow(TXmlLimitedReader& xml) {
        if (++m_rows > m_maxRows)
            throw EXmlParseError(
                QStringLiteral("The answer holds more than %1 rows for its size.").arg(m_maxRows));
        const int depth = xml.Depth();
        auto* shape = new TKVRPointShape(&m_layer);
        TKVRDataRecord* record = shape->Record();
        std::fill(m_set.begin(), m_set.end(), 0);
        m_next = 0;
        int column = -1;
        while (xml.Next()) {
            switch (xml.Token()) {
            case QXmlStreamReader::StartElement:
                if (xml.Reader().name() == RecordsName) m_sawRecords = true;
                if (xml.Depth() != depth + 1) break;
                column = ColumnOf(xml.Reader().name());
                if (column >= 0 && m_set[size_t(column)]) column = -1;
                m_text.resize(0);
                break;
            case QXmlStreamReader::Characters:
                if (column >= 0 && xml.Depth() == depth + 1) m_text += xml.Reader().text();
                break;
            case QXmlStreamReader::EndElement:
                if (xml.Depth() == depth && column >= 0) {
                    const bool padded = !m_text.isEmpty() && (m_text.front().isSpace() || m_text.back().isSpace());
                    Store(record, column, padded ? m_text.trimmed() : m_text);
                    m_set[size_t(column)] = 1;
                    column = -1;
                } else if (xml.Depth() < depth) {
                    for (size_t j = 0; j < m_columns.size(); ++j)
                        if (!m_set[j]) Store(record, int(j), QString());
                    return;
                }
                break;
            default:
                break;
            }
        }
    }

    TKVRShapeList& m_layer;
    TKVRDataFields& m_table;
    qint64 m_maxRows;
    qint64 m_rows = 0;
    std::vector<TKVRDataField*> m_columns;
    std::vector<char> m_set;
    int m_next = 0;
    QString m_text;
    bool m_sawRecords = false;
};

// Removes the records a failed read appended, newest first.
void DropRecordsFrom(TKVRShapeList& layer, int start) {
    TKVRRecords& records = *layer.Records();
    if (start == 0) {
        records.Clear();
        return;
    }
    while (records.AllCount() > start) delete records.AllRecord(records.AllCount() - 1);
}

} // namespace

void TWebServiceDataXML::SetAnswer(const QByteArray& answer, const QString& charset) {
    m_answer.clear();
    m_charset.clear();
    m_noData = false;
    if (answer.size() > TXmlElementParse::AnswerLimit)
        throw EXmlParseError(
            QStringLiteral("The XML document is larger than %1 bytes.").arg(TXmlElementParse::AnswerLimit));
    m_answer = answer;
    m_charset = charset;
}

QString TWebServiceDataXML::Text() const {
    const QString text = DecodeXmlText(m_answer, m_charset);
    return m_noData ? QStringLiteral("No Data.\n\n") + text : text;
}

bool TWebServiceDataXML::ParseInto(TKVRShapeList& layer) {
    m_noData = false;
    TKVRDataFields& table = *layer.Table();
    table.ClearFields();
    const int start = layer.Records()->AllCount();
    try {
        const QByteArray bytes = XmlBytesInCharset(m_answer, m_charset);
        TAnswerReader answer(layer, bytes.size());
        // The first `fields` element gives the columns; the rows come from the
        // first `records` element outside it, else from the first `table`. Rows
        // met before the columns are read in a second pass once the columns are
        // known (answers put `fields` first, so that pass is rare).
        bool fieldsRead = false, recordsMet = false, tableMet = false;
        bool recordsDeferred = false, tableDeferred = false, tableFilled = false;
        if (!IsBlankXml(bytes)) {
            TXmlLimitedReader xml(bytes, TXmlElementParse::MaxDepth);
            while (xml.Next()) {
                if (xml.Token() != QXmlStreamReader::StartElement) continue;
                const QStringView name = xml.Reader().name();
                if (!fieldsRead && name == FieldsName) {
                    answer.ReadFields(xml);
                    fieldsRead = true;
                } else if (!recordsMet && name == RecordsName) {
                    recordsMet = true;
                    recordsDeferred = !fieldsRead;
                    if (recordsDeferred || table.FieldCount() == 0) continue;
                    if (tableFilled) {
                        DropRecordsFrom(layer, start);
                        answer.RestartRows();
                        tableFilled = false;
                    }
                    answer.ReadRows(xml, RecordName);
                } else if (!recordsMet && !tableMet && name == TableName) {
                    tableMet = true;
                    tableDeferred = !fieldsRead;
                    if (tableDeferred || table.FieldCount() == 0) continue;
                    answer.ReadRows(xml, RowName);
                    tableFilled = true;
                    // A `records` inside the table still comes first.
                    if (answer.SawRecords()) recordsMet = recordsDeferred = true;
                }
            }
        }
        if (table.FieldCount() == 0) {
            m_noData = true;
            return false;
        }
        if ((recordsMet && recordsDeferred) || (!recordsMet && tableMet && tableDeferred)) {
            // The whole answer was read without fault above; now take the rows.
            if (tableFilled) {
                DropRecordsFrom(layer, start);
                answer.RestartRows();
            }
            const QString& rowsName = recordsMet ? RecordsName : TableName;
            TXmlLimitedReader xml(bytes, TXmlElementParse::MaxDepth);
            bool fieldsSkipped = false;
            while (xml.Next()) {
                if (xml.Token() != QXmlStreamReader::StartElement) continue;
                const QStringView name = xml.Reader().name();
                if (!fieldsSkipped && name == FieldsName) {
                    TAnswerReader::Skip(xml);
                    fieldsSkipped = true;
                } else if (name == rowsName) {
                    answer.ReadRows(xml, recordsMet ? RecordName : RowName);
                    break;
                }
            }
        }
    } catch (...) {
        DropRecordsFrom(layer, start);
        table.ClearFields();
        throw;
    }
    return table.RecordCount() > 0;
}
