#pragma once
// Attribute tables to and from Excel workbooks.
#include <QString>
#include <map>

class TKVRDataFields;
class TKVRDataField;

// Writes the records of Table's active view to FileName as a workbook: row 0
// holds the column names, each record one row below. A column goes to the sheet
// column of its own index when it is Exported and Shown, so a skipped column
// leaves an empty sheet column. Nulls are blank cells, text and date/time
// columns text, numeric columns numbers, boolean columns booleans. A table
// that does not fit a sheet is refused, never cut short. False with Error when
// nothing was written; the target then keeps its old content.
bool ExportTableToExcel(const QString& FileName, TKVRDataFields* Table, QString& Error);

// The text shown when a workbook cannot be written.
QString ExcelWriteErrorMessage(const QString& Error);

// Reads the first sheet of a workbook into a table. Each sheet column that
// appears becomes a new column of the table (named after its text when the
// column opens with a text cell whose text no column has yet), so values always
// go to the column made for their own sheet column, whatever gaps the sheet
// has. Row 0 only names columns; each later sheet row is one record.
class TWorkbookImport {
public:
    explicit TWorkbookImport(TKVRDataFields* Table) : m_table(Table) {}
    // False with Error() when the file cannot be read; the table then keeps
    // whatever the import had added (callers discard it).
    bool Read(const QString& FileName);
    const QString& Error() const { return m_error; }

    // The cell events, public so that tests can feed synthetic cells.
    void NumberCell(int Col, int Row, double Value);
    void StringCell(int Col, int Row, const QString& Value);
    void DateTimeCell(int Col, int Row, double Serial);
    void BoolCell(int Col, int Row, bool Value);
    void BlankCell(int Col, int Row);

private:
    TKVRDataField* column(int Col, int Type, const QString* Text);
    bool moveToRow(int Row);
    void store(int Col, int Row, const QVariant& Value, int Type, const QString* Text);

    TKVRDataFields* m_table;
    std::map<int, TKVRDataField*> m_columns; // sheet column -> table column
    int m_lastRow = 0;
    QString m_error;
};
