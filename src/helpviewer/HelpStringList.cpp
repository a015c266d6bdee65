/*
 * Parses delimited text into rows of fields and answers lookups by title or file name on the table
 * of contents. LoadFromText fills the rows and then calls RowsLoaded, where THelpStringList builds
 * two hashes from case-folded keys to row numbers. The lookups go through those hashes and then
 * read the fields by position, so the hashes must be rebuilt whenever the rows change.
 */
#include "helpviewer/HelpStringList.h"

#include "helpviewer/HelpText.h"

using namespace helptext;

// The old rows go before the separator is known, so a failed load leaves an empty table and not
// the previous one.
bool TTextFileParser::LoadFromText(const QString& text) {
    Clear();
    QStringList lines = SplitLines(text);
    const QChar sep = lines.isEmpty() ? QChar() : DetectSeparator(lines.first());
    if (sep.isNull()) return false;
    FSeparator = sep;
    FRows.reserve(size_t(lines.size()));
    for (QString& line : lines) {
        // With a comma as separator, a line "1<TAB>Intro,a.htm" becomes "1,Intro,a.htm" and gives
        // three fields.
        if (sep != u'\t') line.replace(u'\t', sep);
        QStringList fields = line.split(sep);
        for (qsizetype i = 0; i + 1 < fields.size(); ++i) fields[i] = TrimControl(fields[i]);
        FRows.push_back(std::move(fields));
    }
    // The hook runs after the last row is in place, since an override indexes the complete table.
    RowsLoaded();
    return true;
}

void TTextFileParser::Clear() {
    FRows.clear();
    FSeparator = QChar();
    // Calling the hook on the emptied rows also empties the hashes of a derived table, which would
    // otherwise point at rows that are gone.
    RowsLoaded();
}

// A row or index out of range gives an empty string, so short rows need no check in the callers.
QString TTextFileParser::Field(int row, int index) const {
    if (row < 0 || row >= RowCount()) return {};
    const QStringList& fields = FRows[size_t(row)];
    return index >= 0 && index < fields.size() ? fields[index] : QString();
}

namespace {
qint64 IntegerOr(const QString& text, qint64 fallback) {
    qint64 value = 0;
    return StrictInteger(text, value) ? value : fallback;
}
}  // namespace

int THelpStringList::RowLevel(int row) const {
    const qint64 level = IntegerOr(Field(row, fiLevel), -1);
    // The upper bound keeps the value well inside int before the cast; a negative or larger level
    // counts as no level.
    return level < 0 || level > 1000000 ? -1 : int(level);
}

qint64 THelpStringList::RowOffset(int row) const { return IntegerOr(Field(row, fiOffset), 0); }
qint64 THelpStringList::RowSize(int row) const { return IntegerOr(Field(row, fiSize), 0); }

void THelpStringList::RowsLoaded() {
    FTitleRows.clear();
    FFileRows.clear();
    // Walking backwards lets the first row of equal keys win.
    for (int row = RowCount() - 1; row >= 0; --row) {
        FTitleRows[RowTitle(row).toCaseFolded()] = row;
        FFileRows[RowFile(row).toCaseFolded()] = row;
    }
}

// Keys must be folded here the same way as in RowsLoaded. The result is -1 for an unknown name,
// which the lookups below turn into an empty string or 0.
int THelpStringList::RowOfFile(const QString& name) const { return FFileRows.value(name.toCaseFolded(), -1); }
int THelpStringList::RowOfTitle(const QString& title) const { return FTitleRows.value(title.toCaseFolded(), -1); }

QString THelpStringList::FileOfTitle(const QString& title) const {
    const int row = RowOfTitle(title);
    return row < 0 ? QString() : RowFile(row);
}

QString THelpStringList::TitleOfFile(const QString& name) const {
    const int row = RowOfFile(name);
    return row < 0 ? QString() : RowTitle(row);
}

// An unknown file and an offset of 0 look the same here; HasFile tells them apart.
qint64 THelpStringList::OffsetOfFile(const QString& name) const {
    const int row = RowOfFile(name);
    return row < 0 ? 0 : RowOffset(row);
}

qint64 THelpStringList::SizeOfFile(const QString& name) const {
    const int row = RowOfFile(name);
    return row < 0 ? 0 : RowSize(row);
}
