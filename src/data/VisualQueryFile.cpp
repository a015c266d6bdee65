/*
 * Turns a saved query design from text into a TVisualQueryFile and back. Reading goes through
 * ReadVisualQueryLines, which bounds, checks and decodes the bytes, then SplitCommaText cuts a
 * line into items, and ParseVisualQueryFile assigns them by line position and item name.
 * ReadVisualQueryText takes the same lines but keeps just two values. Writing runs the other way
 * through VisualQueryFileLines and QuotedCommaText, so the order of lines there must match what
 * the parser expects. The functions share no state, and failures are thrown as
 * EVisualQueryFileError.
 */
#include "data/VisualQueryFile.h"

#include "data/AtomicFileSet.h"
#include "model/TextCodec.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace {
// NUL is left out because SplitCommaText treats it as the end of the line, not as a separator.
bool IsBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

// An item that is present but empty, such as "XLOC=", throws here; callers use Find first, so a
// missing item gets a default instead.
int ReadNumber(const QString& item, const QString& name) {
    bool ok = false;
    const QString value = ItemValue(item).trimmed();
    const int n = value.toInt(&ok);
    if (!ok) throw EVisualQueryFileError(QStringLiteral("'%1' is not a valid integer value for %2.").arg(value, name));
    return n;
}

// The value of the item named name in items ("" when there is none).
QString Lookup(const QStringList& items, const QString& name) {
    for (const QString& item : items)
        if (ItemName(item).compare(name, Qt::CaseInsensitive) == 0) return ItemValue(item);
    return {};
}

// Unlike Lookup, this tells a missing item from an empty one. The pointer refers into items and is
// valid only while that list lives unchanged.
const QString* Find(const QStringList& items, const QString& name) {
    for (const QString& item : items)
        if (ItemName(item).compare(name, Qt::CaseInsensitive) == 0) return &item;
    return nullptr;
}
} // namespace

// Blanks separate items just as commas do: a "b,c",d gives the three items a, then b,c, then d.
// Two commas in a row give an empty item between them, and an empty or blank line gives no items.
QStringList SplitCommaText(const QString& line) {
    QStringList items;
    const int n = line.size();
    int i = 0;
    while (i < n && IsBlank(line[i])) ++i;
    while (i < n) {
        QString item;
        if (line[i] == QLatin1Char('"')) {
            ++i;
            // A quote that is never closed is no error: the item takes the rest of the line.
            while (i < n) {
                if (line[i] == QLatin1Char('"')) {
                    // A doubled quote stands for one quote inside the item; a single one closes
                    // it.
                    if (i + 1 < n && line[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += line[i++];
            }
        } else {
            // A quote matters only as the first character of an item, so ab"c is read as it
            // stands.
            const int start = i;
            while (i < n && !IsBlank(line[i]) && line[i] != QLatin1Char(',') && line[i] != QChar(0)) ++i;
            item = line.mid(start, i - start);
        }
        items.append(item);
        while (i < n && IsBlank(line[i])) ++i;
        if (i < n && line[i] == QLatin1Char(',')) {
            // A comma that is the last character still announces an item, so "a," gives a and an
            // empty item. The loop would end before adding it.
            if (i + 1 >= n) items.append(QString());
            do ++i;
            while (i < n && IsBlank(line[i]));
        } else if (i < n && line[i] == QChar(0)) {
            break;
        }
    }
    return items;
}

// The item say "x" becomes "say ""x""". An empty list gives an empty line, while a list of one
// empty item gives a pair of quotes, so SplitCommaText can tell the two apart.
QString QuotedCommaText(const QStringList& items) {
    QStringList quoted;
    for (QString item : items) {
        item.replace(QLatin1Char('"'), QLatin1String("\"\""));
        quoted << QLatin1Char('"') + item + QLatin1Char('"');
    }
    return quoted.join(QLatin1Char(','));
}

// The first "=" divides the item, so a value such as a connection string may hold further "="
// signs.
QString ItemName(const QString& item) {
    const int eq = item.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : item.left(eq);
}

QString ItemValue(const QString& item) {
    const int eq = item.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : item.mid(eq + 1);
}

QStringList ReadVisualQueryLines(const QString& fileName) {
    QFile file(fileName);
    if (!file.exists()) throw EVisualQueryFileError(QStringLiteral("The file does not exist."));
    if (file.size() > kVqfMaxFileSize) throw EVisualQueryFileError(QStringLiteral("The file is too large for a visual query file."));
    if (!file.open(QIODevice::ReadOnly)) throw EVisualQueryFileError(file.errorString());
    // Read what the file holds (one byte more shows that it grew past the bound):
    // asking for the bound itself would allocate 32 MB for every file.
    const QByteArray bytes = file.read(std::min(file.size(), kVqfMaxFileSize) + 1);
    if (file.error() != QFileDevice::NoError) throw EVisualQueryFileError(file.errorString());
    // The size is checked again because the file may have grown after the first check.
    if (bytes.size() > kVqfMaxFileSize) throw EVisualQueryFileError(QStringLiteral("The file is too large for a visual query file."));
    if (bytes.contains('\0')) throw EVisualQueryFileError(QStringLiteral("The file is not a text file."));
    // Stateless makes a sequence cut off at the end of the bytes count as an error, so such a file
    // takes the Windows-1252 path too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) text = TextCodec::FromAnsi(bytes);
    // Left in place, the mark would stand before the opening quote of the first cell, which would
    // then be read as unquoted.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    // The pairs go first; otherwise each CR LF would turn into two line breaks and shift the grid
    // rows.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The closing line break leaves one empty string after the split. Only that one is dropped, so
    // an empty file gives no lines.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].size() > kVqfMaxLineLength)
            throw EVisualQueryFileError(QStringLiteral("Line %1 is longer than %2 characters.").arg(i + 1).arg(kVqfMaxLineLength));
    return lines;
}

TVisualQueryFile ParseVisualQueryFile(const QStringList& lines) {
    TVisualQueryFile result;
    // Eight grid rows and the connection line make nine lines at the least.
    if (lines.size() < kVqfGridRows + 1)
        throw EVisualQueryFileError(QStringLiteral("The file ends before its connection line."));
    for (int r = 0; r < kVqfGridRows; ++r) result.GridRows.append(SplitCommaText(lines[r]));
    // The first row sets the width: longer rows are refused and shorter ones padded, so callers
    // can index any row by a column of row 0.
    const int columns = int(result.GridRows[0].size());
    for (QStringList& row : result.GridRows) {
        if (row.size() > columns) throw EVisualQueryFileError(QStringLiteral("A grid row has more cells than its first row."));
        while (row.size() < columns) row.append(QString());
    }
    bool connectionRead = false;
    for (int i = kVqfGridRows; i < lines.size(); ++i) {
        const QStringList items = SplitCommaText(lines[i]);
        if (items.isEmpty()) continue;
        const QString first = ItemName(items[0]).toUpper();
        if (first == QLatin1String("CONNECTION_STRING")) {
            // The first connection string wins here, whereas a later SQL_TEXT line replaces an
            // earlier one.
            if (!connectionRead) result.ConnectionString = ItemValue(items[0]);
            connectionRead = true;
            continue;
        }
        if (first == QLatin1String("SQL_TEXT")) {
            result.SqlText = ItemValue(items[0]);
            result.HasSqlText = true;
            continue;
        }
        // Table lines count only after the connection line; other lines before it are skipped.
        if (!connectionRead) continue;
        TVqfTable table;
        table.Database = Lookup(items, QStringLiteral("DATABASE"));
        table.Table = Lookup(items, QStringLiteral("TABLE"));
        table.Alias = Lookup(items, QStringLiteral("ALIAS"));
        if (table.Table.isEmpty()) throw EVisualQueryFileError(QStringLiteral("Line %1 names no table.").arg(i + 1));
        const QString* x = Find(items, QStringLiteral("XLOC"));
        const QString* y = Find(items, QStringLiteral("YLOC"));
        table.XLoc = x ? std::abs(ReadNumber(*x, QStringLiteral("XLOC"))) : 0;
        table.YLoc = y ? std::abs(ReadNumber(*y, QStringLiteral("YLOC"))) : 0;
        // The outer split has already removed one level of quotes, so the value is now a plain
        // comma text of field names and is split once more.
        table.Fields = SplitCommaText(Lookup(items, QStringLiteral("FIELDS")));
        const QString* links = Find(items, QStringLiteral("LINKS"));
        const int count = links ? std::abs(ReadNumber(*links, QStringLiteral("LINKS"))) : 0;
        // This check keeps the loop below inside the list. With 10 lines and i = 8, one line is
        // left, so LINKS=2 is refused.
        if (count > lines.size() - i - 1)
            throw EVisualQueryFileError(QStringLiteral("Line %1 lists %2 joins, more than the file holds.").arg(i + 1).arg(count));
        for (int k = 0; k < count; ++k) {
            // Advancing the outer index consumes the join lines, so the outer loop does not take
            // them for tables.
            const QStringList linkItems = SplitCommaText(lines[++i]);
            TVqfLink link;
            link.ParentField = Lookup(linkItems, QStringLiteral("PARENTFIELD"));
            link.ChildField = Lookup(linkItems, QStringLiteral("CHILDFIELD"));
            const QString* type = Find(linkItems, QStringLiteral("LINKTYPE"));
            link.LinkType = type ? ReadNumber(*type, QStringLiteral("LINKTYPE")) : 0;
            link.LinkedTable = Lookup(linkItems, QStringLiteral("LINKEDTABLE"));
            link.LinkedAlias = Lookup(linkItems, QStringLiteral("LINKEDALIAS"));
            table.Links.append(link);
        }
        result.Tables.append(table);
    }
    return result;
}

TVisualQueryFile ReadVisualQueryFile(const QString& fileName) { return ParseVisualQueryFile(ReadVisualQueryLines(fileName)); }

// No grid or line count is demanded here, so a file too short for ParseVisualQueryFile can still
// give its connection string and SQL text.
TVisualQueryText ReadVisualQueryText(const QString& fileName) {
    TVisualQueryText result;
    for (const QString& line : ReadVisualQueryLines(fileName)) {
        const QStringList items = SplitCommaText(line);
        if (items.isEmpty()) continue;
        const QString name = ItemName(items[0]).toUpper();
        if (name == QLatin1String("CONNECTION_STRING")) {
            result.ConnectionString = ItemValue(items[0]);
        } else if (name == QLatin1String("SQL_TEXT")) {
            result.SqlText = ItemValue(items[0]);
            result.HasSqlText = true;
        }
    }
    return result;
}

QStringList VisualQueryFileLines(const TVisualQueryFile& file) {
    QStringList lines;
    // A missing row is written as an empty line, which keeps the connection line in ninth place.
    for (int r = 0; r < kVqfGridRows; ++r) lines << QuotedCommaText(r < file.GridRows.size() ? file.GridRows[r] : QStringList());
    lines << QuotedCommaText({QStringLiteral("CONNECTION_STRING=") + file.ConnectionString});
    for (const TVqfTable& t : file.Tables) {
        // The field list is quoted by itself and again as part of its item, so ID and Name are
        // written as "FIELDS=""ID"",""Name""". The count at the end must equal the number of join
        // lines that follow, since the parser takes exactly that many.
        lines << QuotedCommaText({QStringLiteral("DATABASE=") + t.Database, QStringLiteral("TABLE=") + t.Table,
                                  QStringLiteral("ALIAS=") + t.Alias, QStringLiteral("XLOC=") + QString::number(t.XLoc),
                                  QStringLiteral("YLOC=") + QString::number(t.YLoc),
                                  QStringLiteral("FIELDS=") + (t.Fields.isEmpty() ? QString() : QuotedCommaText(t.Fields))}) +
                     QStringLiteral(",LINKS=") + QString::number(t.Links.size());
        for (const TVqfLink& l : t.Links)
            lines << QuotedCommaText({QStringLiteral("PARENTFIELD=") + l.ParentField, QStringLiteral("CHILDFIELD=") + l.ChildField,
                                      QStringLiteral("LINKTYPE=") + QString::number(l.LinkType),
                                      QStringLiteral("LINKEDTABLE=") + l.LinkedTable,
                                      QStringLiteral("LINKEDALIAS=") + l.LinkedAlias});
    }
    lines << QuotedCommaText({QStringLiteral("SQL_TEXT=") + file.SqlText});
    return lines;
}

void WriteVisualQueryFile(const QString& fileName, const TVisualQueryFile& file) {
    const QString text = VisualQueryFileLines(file).join(QLatin1String("\r\n")) + QLatin1String("\r\n");
    // Windows-1252 when it holds every character, else UTF-8 (which the reader tries first).
    QByteArray bytes = TextCodec::ToAnsi(text);
    // A character the code page lacks comes back changed, so the comparison fails and UTF-8 is
    // used.
    if (TextCodec::FromAnsi(bytes) != text) bytes = text.toUtf8();
    QString error;
    if (!WriteFileAtomically(fileName, bytes, error)) throw EVisualQueryFileError(error);
}
