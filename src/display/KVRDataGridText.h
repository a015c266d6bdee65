#pragma once
// The attribute grid's exchange texts, without a window: clipboard text of a
// cell block or of chosen records, pasting such text back (by position or by
// column name) with the text that undoes it, the tab-separated text file and
// the HTML page of the shown table.
//
// A cell holding a TAB, a line break or a double quote is written in double
// quotes with inner quotes doubled (as RFC 4180 does for commas), so that such
// a cell stays one cell when read back; every other cell is written as it is.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "display/KVRDataGridModel.h"

// A block of data cells: columns Left..Right and rows Top..Bottom of the model
// (0-based). Top = -1 includes the header row.
struct TGridRect {
    int Left = 0, Top = 0, Right = -1, Bottom = -1;
    bool IsEmpty() const { return Right < Left || Bottom < Top; }
    bool IsSingleCell() const { return Left == Right && Top == Bottom; }
    bool Contains(int column, int row) const { return column >= Left && column <= Right && row >= Top && row <= Bottom; }
    bool operator==(const TGridRect&) const = default;
};

// A cell text as written to the clipboard or a text file.
QString QuoteCell(const QString& text);
// Splits exchange text into lines of cells, reading the quoting back. Lines
// end with CR LF, LF or CR; the part after the last line end is a line too.
QList<QStringList> SplitExchangeText(const QString& text);

// The copy text: with chosen records, the names of all columns and one line per
// record in the order chosen; otherwise the names of the block's columns and
// one line per row of the block.
QString BuildCopyText(TKVRDataGridModel& model, const TGridRect& rect);

// One cell of a record with the text it held.
struct TGridCell {
    TKVRDataRecord* Record = nullptr;
    TKVRDataField* Field = nullptr;
    QString Text;
};

struct TPasteResult {
    QString UndoText;   // pasting this at Rect puts the previous values back
    TGridRect Rect;     // the cells the paste covered
    int Refused = 0;    // values a column did not take
    // The cells the paste wrote, each with the text it held before.
    std::vector<TGridCell> Previous;
    // Lines left unpasted: they needed new rows, and a filtered table takes
    // none (a new record would not pass the filter and so never show).
    int Unpasted = 0;
};

// True when the first line of exchange text names columns of the table (the
// paste then asks whether to paste by name).
bool PasteTextHasHeader(TKVRDataGridModel& model, const QString& text);

// The cells the copy text of `rect` holds (chosen records with all columns, or
// the block's data cells), each with its present text.
std::vector<TGridCell> CopyCells(TKVRDataGridModel& model, const TGridRect& rect);
// The data cells of a block of rows and columns, each with its present text.
std::vector<TGridCell> BlockCells(TKVRDataGridModel& model, const TGridRect& rect);

struct TPasteOptions {
    bool UndoMode = false; // a header line is always pasted by name, without asking
    // Asked when the first line names columns of the table: true pastes by name.
    std::function<bool()> AskByName;
    // Appends one row (the grid's own row append); without it a record is appended.
    std::function<void()> AppendRow;
};

// Pastes text with its top-left value at (rect.Left, rect.Top).
TPasteResult PasteText(TKVRDataGridModel& model, const TGridRect& rect, const QString& text,
                       const TPasteOptions& options);

// The shown table as tab-separated text: a line of column names, one line per
// shown record; every cell followed by a TAB, every line by CR LF.
QString BuildTextFile(TKVRDataGridModel& model);
// Writes BuildTextFile to a temporary file and renames it over FileName (UTF-8).
// False with Error on failure; the target is then unchanged.
bool SaveTextFile(TKVRDataGridModel& model, const QString& FileName, QString* Error = nullptr);

// The HTML page of the export extent: chosen records (all columns), a block of
// more than one cell, else everything. Texts are escaped and the page is UTF-8.
struct THtmlOptions {
    TGridRect Selection;            // the grid's cell selection
    bool ColorEvenRows = false;
    TModelColor ColorEven = clWindow;
};
QString BuildHtmlPage(TKVRDataGridModel& model, const QString& Title, const THtmlOptions& options);
// Streams the same page to a temporary file renamed over FileName.
bool SaveHtmlFile(TKVRDataGridModel& model, const QString& FileName, const THtmlOptions& options,
                  QString* Error = nullptr);
// "#RRGGBB" of a model colour.
QString HtmlColor(TModelColor color);
