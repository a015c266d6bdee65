#pragma once
// A list of text lines read as a table: a field delimiter (or one detected in
// each line), an optional header line with the field names, a current row split
// into fields, and access to a field by index or by name. Fields may be quoted
// as in RFC 4180: a field in double quotes may hold the delimiter, line breaks and
// doubled quotes; every field is trimmed alike.
#include "model/Exception.h"

#include <QString>
#include <QStringList>

// Raised for a field index or name outside the table.
OSTREL_DECLARE_ERROR(ETextFieldRangeError, Exception)

class TTextFileParser {
public:
    TTextFileParser() = default;
    virtual ~TTextFileParser() = default;

    // Settings, set by callers before use.
    QChar Delimiter = QLatin1Char('\t'); // QChar(0): detected in each line
    bool HasHeader = true;
    bool CaseAsIs = true;
    bool UpperCaseValues = true;

    // The lines.
    int Count() const { return int(m_lines.size()); }
    const QString& Strings(int i) const { return m_lines.at(i); }
    void Add(const QString& line) { m_lines.append(line); }
    void Insert(int i, const QString& line) { m_lines.insert(i, line); }
    void Delete(int i) { m_lines.removeAt(i); }
    void SetString(int i, const QString& line) { m_lines[i] = line; }
    const QStringList& Lines() const { return m_lines; }

    // Clears the lines, the field names and the current fields.
    virtual void Clear();
    // Loads a file (Windows-1252, or UTF-8 when the bytes are valid UTF-8; CR, LF
    // or CR LF end a line, except inside a quoted field); deletes data lines that
    // are empty after trimming. False with LastError when the file cannot be read.
    bool LoadFromFile(const QString& fileName);
    // The same from text already in memory.
    void LoadFromText(const QString& text);
    const QString& LastError() const { return m_error; }

    int RowCount() const;
    const QStringList& FieldNames();
    int FieldCount() { return int(FieldNames().size()); }
    // Replaces field name i (for callers that rename empty header fields).
    void SetFieldName(int i, const QString& name);
    void SelectRow(int row);
    void First() { SelectRow(0); }
    bool Next();
    bool Eof() const { return m_eof; }
    int CurrentRow() const { return m_row; }
    const QStringList& CurrentFields() const { return m_fields; }

    QString GetField(int index);
    QString FieldValues(int index) { return GetField(index); }
    QString FieldByName(const QString& name);
    int IndexOfFieldName(const QString& name);
    // The current row's fields (or the field names) joined by the delimiter,
    // fields quoted where they need it.
    QString GetLine() const;
    QString GetFieldNamesLine();

    // TAB, else ';', else ',', else a blank, else QChar(0), by what the line holds
    // outside quoted fields.
    static QChar DetectDelimiter(const QString& line);
    // Splits Line at the parser's delimiter (or the one detected in it).
    void SplitLine(const QString& line, QStringList& list) const;
    // Rewrites the header and every data row with a new delimiter.
    void SetDelimiter(QChar delimiter);

    // Splits Line at Delimiter honouring quotes; fields trimmed.
    static void SplitQuoted(const QString& line, QChar delimiter, QStringList& list);
    // Joins fields with Delimiter, quoting a field that holds the delimiter, a
    // quote or a line break, or that has blanks at either end.
    static QString JoinQuoted(const QStringList& fields, QChar delimiter);
    // Decodes file bytes: UTF-8 when valid (a byte-order mark is dropped), else
    // Windows-1252.
    static QString DecodeText(const QByteArray& bytes);

private:
    QChar EffectiveDelimiter(const QString& line) const;
    int LineOfRow(int row) const { return HasHeader ? row + 1 : row; }

    QStringList m_lines;
    QStringList m_fieldNames;
    QStringList m_fields;
    int m_row = -1;
    bool m_eof = true;
    QString m_error;
};

// The shared text routines.
namespace TextFileFunctions {
// TAB, else ',', else ';', else a blank, else an empty text.
QString DetectDelimiter(const QString& line);
// Clears List and splits a non-empty Line at its detected delimiter.
void SplitDelimited(const QString& line, QStringList& list);
// Splits Line at Delimiter; the rest is trimmed each round, so consecutive blanks
// or TABs count as one delimiter while consecutive commas give empty items.
void SplitByDelimiter(const QString& delimiter, const QString& line, QStringList& list);
// Appends to Strings each item of List it does not yet hold.
void AddMissingStrings(QStringList& strings, const QStringList& list);
// Renames an existing FileName to its ".BAK" name (deleting an older backup).
// BackupName receives the backup's name, empty when there was nothing to keep.
bool MakeBackupFile(const QString& fileName, QString& backupName);
// Renames BackupName back to FileName (replacing it).
bool RestoreBackupFile(const QString& backupName, const QString& fileName);
// Fixed-point text with at most Precision significant digits and Accuracy decimals.
QString FormatFixed(double value, int precision, int accuracy);
} // namespace TextFileFunctions

class TKVRShapeObject;
namespace TextFileFunctions {
// The vertices of a multipoint, line or polygon as lines: for each part its
// number (from 1), one line per vertex (the delimiter, x, the delimiter, y, in
// fixed-point notation that reads back as the same numbers, with at least the
// program's "Float Accuracy" decimals), then "END"; after the last part "END".
// Other shapes add nothing.
void PolygonToText(const QString& delimiter, QStringList& strings, TKVRShapeObject* shape);
} // namespace TextFileFunctions
