#pragma once
// Visual query files (.vqf): the saved design of the query builder, whose
// connection string and SQL text the data module also reads to open a query as a
// layer. A text file of lines, each line a comma text (items in double quotes, a
// quote inside an item written twice):
//   lines 1-8  the design grid's rows 0-7, one item per cell, column 0 first
//   line 9     "CONNECTION_STRING=<connection string>" (never a password)
//   per table  "DATABASE=","TABLE=","ALIAS=","XLOC=","YLOC=","FIELDS=<comma text>",LINKS=<n>
//   n lines    "PARENTFIELD=","CHILDFIELD=","LINKTYPE=","LINKEDTABLE=","LINKEDALIAS="
//   last       "SQL_TEXT=" and every line of the SQL text, each preceded by a blank
// Reading is bounded: an overlong line or file, a LINKS count beyond the file or a
// number that does not read gives an error, never a partial design.
#include "model/Exception.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

OSTREL_DECLARE_ERROR(EVisualQueryFileError, Exception)

inline constexpr int kVqfGridRows = 8;
inline constexpr qsizetype kVqfMaxLineLength = 1 << 20;   // characters
inline constexpr qint64 kVqfMaxFileSize = 32LL << 20;      // bytes

struct TVqfLink {
    QString ParentField;  // this field
    QString ChildField;   // the other field
    int LinkType = 0;     // 0: dropped onto this table; 1: the mirror entry
    QString LinkedTable;  // the other panel's table
    QString LinkedAlias;  // the other panel's alias (empty in older files)
    bool operator==(const TVqfLink&) const = default;
};

struct TVqfTable {
    QString Database;
    QString Table;
    QString Alias;
    int XLoc = 0;
    int YLoc = 0;
    QStringList Fields;  // the checked fields
    QList<TVqfLink> Links;
    bool operator==(const TVqfTable&) const = default;
};

struct TVisualQueryFile {
    QList<QStringList> GridRows;  // kVqfGridRows rows of cells
    QString ConnectionString;
    QList<TVqfTable> Tables;
    QString SqlText;              // one line
    bool HasSqlText = false;
    bool operator==(const TVisualQueryFile&) const = default;
};

// The platform's comma text: items separated by commas (and, outside quotes, by
// blanks and control characters); a quoted item keeps its blanks and commas.
QStringList SplitCommaText(const QString& line);
// Every item in double quotes, inner quotes doubled, joined by commas.
QString QuotedCommaText(const QStringList& items);
// The name and value of a "NAME=value" item (name empty without "=").
QString ItemName(const QString& item);
QString ItemValue(const QString& item);

// The lines of a .vqf file: UTF-8 when the bytes are valid UTF-8, else
// Windows-1252. Throws EVisualQueryFileError for a missing, unreadable, binary or
// oversized file or an overlong line.
QStringList ReadVisualQueryLines(const QString& fileName);

// The full design (the query builder's reader). Throws EVisualQueryFileError.
TVisualQueryFile ParseVisualQueryFile(const QStringList& lines);
TVisualQueryFile ReadVisualQueryFile(const QString& fileName);

// The connection string and SQL text only, as the data module opens a file: a
// later line of the same name wins; other lines are not interpreted.
struct TVisualQueryText {
    QString ConnectionString;
    QString SqlText;
    bool HasSqlText = false;
};
TVisualQueryText ReadVisualQueryText(const QString& fileName);

QStringList VisualQueryFileLines(const TVisualQueryFile& file);
// Writes through a temporary beside the target. Throws EVisualQueryFileError.
void WriteVisualQueryFile(const QString& fileName, const TVisualQueryFile& file);
