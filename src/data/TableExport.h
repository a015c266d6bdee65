#pragma once
// The table writers of the Save Table command that need no window (text and
// shapefile), the file text encoding they share, and listing the column names
// of a table file before it is opened.
#include <QByteArray>
#include <QString>
#include <QStringList>

class TKVRDataFields;
class TKVRDataSet;
class TKVRGISReadWrite;

// Text for a file: Windows-1252 when every character has a place in it, else
// UTF-8 (which the readers try first).
QByteArray EncodeFileText(const QString& Text);

// A cell as written to a tab-separated file: in double quotes, inner quotes
// doubled, when it holds a TAB, a line break or a double quote; else as it is.
QString QuoteTextCell(const QString& Text);

// Tab-separated text of the table's active view: the names of the Exported
// columns, then one line per record; every cell is followed by a TAB and every
// line by CR LF. Written through a temporary renamed over the target; false
// with Error when nothing was written.
bool ExportTableToText(const QString& FileName, TKVRDataFields* Table, QString& Error);

// Writes the table as a shapefile through Writer. A layer's table writes its
// layer; any other table writes an empty point shapefile with its columns.
// False with Error (the writer's own messages) when nothing was written.
bool ExportTableToShapefile(const QString& FileName, TKVRDataFields* Table, TKVRGISReadWrite& Writer,
                            QString& Error);

// The kinds of table files, as GetFieldNames answers them.
enum TTableKind { tkFailed = 0, tkDbase = 1, tkText = 2, tkExcel = 3 };

// The address named in file error messages (the "Support Address" setting).
QString& SupportAddress();

// Lists the column names of a table file (Kind 1 dBase, 2 delimited text, 3
// workbook: its first row up to the first empty cell) or of an open data set.
// Answers the kind, or tkFailed after reporting the problem through the error
// reporter.
int GetFieldNames(const QString& FileName, int Kind, TKVRDataSet* DataSet, QStringList& Names);
