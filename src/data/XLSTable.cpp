/*
 * Moves attribute tables out to a workbook and back in, on top of the writer and reader of
 * XLSFormat.h. Export first checks that the table fits a sheet, then writes a row of names and one
 * row per record, and learns from Close whether the workbook was written. Import is driven by the
 * reader's cell events, which meet in store: it finds or makes the table column, appends records
 * up to the cell's row and sets the value in the last one. The column map and the last row live
 * between events, so cells must arrive in row order.
 */
#include "data/XLSTable.h"

#include "data/XLSFormat.h"
#include "model/DataFields.h"

#include <QDateTime>
#include <QVariant>

bool ExportTableToExcel(const QString& FileName, TKVRDataFields* Table, QString& Error) {
    Error.clear();
    if (!Table) {
        Error = QStringLiteral("There is no table to save.");
        return false;
    }
    const int records = Table->RecordCount();
    // The names take one sheet row, so 65,535 records still fit and 65,536 are refused.
    if (records > TXLSWrite::MaxRows - 1) {
        Error = QStringLiteral("The table has %1 records; a workbook sheet holds at most %2 below its header row. "
                               "Nothing was written.")
                    .arg(records)
                    .arg(TXLSWrite::MaxRows - 1);
        return false;
    }
    // The written columns side by side: a deleted (hidden) column leaves no
    // empty sheet column behind.
    std::vector<TKVRDataField*> columns;
    for (int i = 0; i < Table->FieldCount(); ++i) {
        TKVRDataField* f = Table->Fields(i);
        if (!f->Exported || !f->Shown) continue;
        // Tested before the push and against the kept columns, not the table's fields: 256 pass,
        // and one more ends the export before a writer exists.
        if (int(columns.size()) >= TXLSWrite::MaxColumns) {
            Error = QStringLiteral("Column \"%1\" would be column %2 of the sheet; a workbook sheet holds at most %3 "
                                   "columns. Nothing was written.")
                        .arg(f->Name())
                        .arg(columns.size() + 1)
                        .arg(TXLSWrite::MaxColumns);
            return false;
        }
        columns.push_back(f);
    }
    TXLSWrite xls;
    xls.SetFileName(FileName);
    xls.Open();
    for (size_t i = 0; i < columns.size(); ++i) xls.WriteString(int(i), 0, columns[i]->Name());
    TKVRRecords* list = Table->Records();
    for (int r = 0; r < records; ++r) {
        TKVRDataRecord* rec = list->GetRecord(r);
        for (size_t i = 0; i < columns.size(); ++i) {
            TKVRDataField* f = columns[i];
            const QString raw = rec->GetRawValue(f->Index());
            const int col = int(i), row = r + 1;
            // Tested ahead of the type switch, so a null becomes a blank cell in a column of any
            // type and is not converted to a number or boolean.
            if (raw.isEmpty()) {
                xls.WriteBlank(col, row);
                continue;
            }
            switch (f->FieldType()) {
            case ftString:
            case ftDate:
            case ftTime:
            case ftDateTime: xls.WriteString(col, row, f->StringOf(raw)); break;
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftFloat:
            case ftCurrency:
            case ftBCD:
            case 25: xls.WriteNumber(col, row, f->FloatOf(raw)); break;
            case ftBoolean: xls.WriteBool(col, row, f->BooleanOf(raw)); break;
            // A field of another type gets no cell for its value, though its name still stands in
            // row 0.
            default: break;
            }
        }
        // One refused cell is enough for Close to write nothing, so the remaining records are not
        // converted.
        if (!xls.Error().isEmpty()) break;
    }
    if (!xls.Close()) {
        Error = xls.Error();
        return false;
    }
    return true;
}

QString ExcelWriteErrorMessage(const QString& Error) {
    return QStringLiteral("An Excel access error has occurred with the error message: %1\r\n\r\nMake sure the file "
                          "you are saving to is not in use by another application.")
        .arg(Error);
}

// --- import -----------------------------------------------------------------------
TKVRDataField* TWorkbookImport::column(int Col, int Type, const QString* Text) {
    // The first cell met in a sheet column fixes the field's type and name; later cells get the
    // same field whatever their kind. A number opening sheet column 2 asks for the name "Field3".
    auto it = m_columns.find(Col);
    if (it != m_columns.end()) return it->second;
    auto* f = new TKVRDataField(m_table);
    f->SetFieldType(std::uint8_t(Type));
    // The column is named by its opening text unless a column has that name.
    if (Text && !Text->trimmed().isEmpty() && !m_table->FieldByName(*Text))
        f->SetName(*Text);
    else
        f->SetName(m_table->UniqueFieldName(QStringLiteral("Field%1").arg(Col + 1), 64));
    m_columns.emplace(Col, f);
    return f;
}

// Appends one record for each sheet row passed, so rows without cells still count: going from row
// 1 to row 4 adds three records, and the last belongs to row 4. Returns false for row 0, whose
// cells are not stored as data.
bool TWorkbookImport::moveToRow(int Row) {
    if (Row > m_lastRow) {
        for (int i = m_lastRow; i < Row; ++i) m_table->AppendRecord();
    }
    m_lastRow = Row;
    return Row > 0 && m_table->Records()->AllCount() > 0;
}

// The column is made before the row is looked at, because a cell in row 0 must still create its
// field. An invalid QVariant, as blank cells send, can add a column and records but sets no value.
void TWorkbookImport::store(int Col, int Row, const QVariant& Value, int Type, const QString* Text) {
    if (Col < 0 || Row < 0) return;
    TKVRDataField* f = column(Col, Type, Text);
    if (!moveToRow(Row) || !Value.isValid()) return;
    TKVRRecords* list = m_table->Records();
    f->SetVariantOf(list->AllRecord(list->AllCount() - 1), Value);
}

void TWorkbookImport::NumberCell(int Col, int Row, double Value) { store(Col, Row, Value, ftFloat, nullptr); }
void TWorkbookImport::StringCell(int Col, int Row, const QString& Value) {
    store(Col, Row, Value, ftString, &Value);
}
void TWorkbookImport::DateTimeCell(int Col, int Row, double Serial) {
    store(Col, Row, SerialToDateTime(Serial), ftDateTime, nullptr);
}
void TWorkbookImport::BoolCell(int Col, int Row, bool Value) { store(Col, Row, Value, ftBoolean, nullptr); }
void TWorkbookImport::BlankCell(int Col, int Row) { store(Col, Row, QVariant(), ftString, nullptr); }

// The column map and last row are not reset here, so a second workbook needs a new object. The
// handlers capture this, and the reader holding them ends with the call.
bool TWorkbookImport::Read(const QString& FileName) {
    TXLSRead reader;
    reader.OnNumberCell = [this](int c, int r, double v) { NumberCell(c, r, v); };
    reader.OnStringCell = [this](int c, int r, const QString& v) { StringCell(c, r, v); };
    reader.OnDateTimeCell = [this](int c, int r, double v) { DateTimeCell(c, r, v); };
    reader.OnBoolCell = [this](int c, int r, bool v) { BoolCell(c, r, v); };
    reader.OnBlankCell = [this](int c, int r) { BlankCell(c, r); };
    if (!reader.Read(FileName)) {
        m_error = reader.Error();
        return false;
    }
    return true;
}
