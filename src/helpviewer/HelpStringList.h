// The help viewer's own delimited-text parser and the table of contents of a
// help archive built on it.
#pragma once

#include <QChar>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

// Record-oriented delimited text: one row a line, fields split at one separator
// character found in the first line. This copy keeps blank lines, reads fields
// by position only and has no header-name lookup.
class TTextFileParser {
public:
    virtual ~TTextFileParser() = default;

    // Plain line loading; then the separator is detected from the first line.
    // When it is not TAB, every TAB is read as the separator. False when the
    // first line holds none of the separators.
    bool LoadFromText(const QString& text);
    void Clear();

    bool HeaderRow = false;  // the first line is a header (off for help tables)
    QChar Separator() const { return FSeparator; }
    int RowCount() const { return int(FRows.size()); }
    // Fields of a row: all but the last trimmed of blanks and control characters.
    const QStringList& Fields(int row) const { return FRows[size_t(row)]; }
    QString Field(int row, int index) const;

protected:
    virtual void RowsLoaded() {}

private:
    QChar FSeparator;
    std::vector<QStringList> FRows;
};

// The table of contents: level, title, file, offset, size by position; every
// lookup compares without regard to case and takes the first matching row.
class THelpStringList : public TTextFileParser {
public:
    enum { fiLevel = 0, fiTitle = 1, fiFile = 2, fiOffset = 3, fiSize = 4 };

    int RowLevel(int row) const;  // -1 when blank or not an integer
    QString RowTitle(int row) const { return Field(row, fiTitle); }
    QString RowFile(int row) const { return Field(row, fiFile); }
    qint64 RowOffset(int row) const;
    qint64 RowSize(int row) const;

    QString FileOfTitle(const QString& title) const;
    QString TitleOfFile(const QString& name) const;
    qint64 OffsetOfFile(const QString& name) const;
    qint64 SizeOfFile(const QString& name) const;
    bool HasFile(const QString& name) const { return RowOfFile(name) >= 0; }

protected:
    void RowsLoaded() override;

private:
    int RowOfFile(const QString& name) const;
    int RowOfTitle(const QString& title) const;
    QHash<QString, int> FTitleRows;  // case-folded title -> first row
    QHash<QString, int> FFileRows;   // case-folded file -> first row
};
