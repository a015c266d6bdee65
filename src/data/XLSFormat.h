#pragma once
// Excel 97 workbooks (BIFF8 inside a compound document).
//
// TXLSWrite is a writer of our own: one sheet "Sheet1", strings in the shared
// string table (continued over CONTINUE records), and NUMBER, BOOLERR and BLANK
// cells. Cells are collected in memory and written in row order when the
// workbook is closed, through a temporary file renamed over the target, so an
// existing file is replaced only by a complete one.
//
// TXLSRead reads workbooks through libfreexl and hands the first sheet's cells
// to its events row by row, left to right.
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class TXLSWrite {
public:
    // The largest sheet of the format: rows 0 to 65,535, columns 0 to 255.
    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 256;
    static constexpr int MaxTextLength = 32767;

    QString StrTRUE = QStringLiteral("TRUE");
    QString StrFALSE = QStringLiteral("FALSE");

    void SetFileName(const QString& FileName) { m_fileName = FileName; }
    const QString& FileName() const { return m_fileName; }

    // Starts a new workbook (drops any cells not yet written).
    void Open();
    // Cell writes; a cell outside the sheet or a text too long for a cell is
    // refused, and Close then writes nothing and reports why.
    void WriteNumber(int Col, int Row, double Value);
    void WriteString(int Col, int Row, const QString& Value);
    void WriteBool(int Col, int Row, bool Value);
    void WriteBlank(int Col, int Row);
    // Writes the workbook. False when nothing was written (Error() says why);
    // the target then keeps its old content.
    bool Close();

    const QString& Error() const { return m_error; }

    // The workbook's bytes (the compound document), for tests and Close.
    QByteArray Build() const;

private:
    enum class Kind : std::uint8_t { Blank, Number, Bool, Text };
    struct Cell {
        std::uint16_t Row;
        std::uint16_t Col;
        Kind Type;
        bool Flag;
        double Number;
        std::uint32_t Text; // index into m_strings
    };
    bool accept(int Col, int Row);
    void add(const Cell& c);

    QString m_fileName;
    QString m_error;
    std::vector<Cell> m_cells;
    std::vector<QString> m_strings;
};

// Wraps a workbook's bytes in a compound document holding one stream,
// "Workbook"; used by the writer and by tests that build odd workbooks.
QByteArray CompoundDocument(const QByteArray& workbookStream);

class TXLSRead {
public:
    std::function<void(int Col, int Row, double Value)> OnNumberCell;
    std::function<void(int Col, int Row, const QString& Value)> OnStringCell;
    std::function<void(int Col, int Row, double Serial)> OnDateTimeCell;
    std::function<void(int Col, int Row, bool Value)> OnBoolCell;
    std::function<void(int Col, int Row)> OnBlankCell;

    // Reads the first sheet of FileName, calling the events for every cell that
    // holds a value, in row order. False with Error() when the file cannot be read.
    bool Read(const QString& FileName);
    // Row 0 of the first sheet from column 0 rightwards until a cell is empty;
    // text cells add their text. False with Error() when the file cannot be read.
    bool ReadHeaderNames(const QString& FileName, QStringList& Names);
    const QString& Error() const { return m_error; }

private:
    QString m_error;
};
