#pragma once
// The byte layout of dBase III/IV tables: the 32-byte header, the 32-byte field
// descriptors and the fixed-width records. Everything is bounds-checked; values
// are converted between the record bytes and the text a table cell stores
// (numbers in C-locale form, dates as day serials from 30 December 1899).
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string_view>
#include <vector>

class QTextCodec;

namespace Dbf {

constexpr int HeaderSize = 32;
constexpr int DescriptorSize = 32;
constexpr int MaxWidth = 254;
// Texts are written in Windows-1252: the header's language-driver byte (offset
// 29) and the code-page file (".cpg", holding "1252") beside the table say so.
constexpr unsigned char LanguageDriverWindows1252 = 0x57;
inline constexpr char CodePageText[] = "1252";

// Table column type codes that the codec knows (the attribute table's codes).
enum : int {
    ftUnknown = 0, ftString = 1, ftSmallint = 2, ftInteger = 3, ftWord = 4, ftBoolean = 5, ftFloat = 6,
    ftCurrency = 7, ftBCD = 8, ftDate = 9, ftTime = 10, ftDateTime = 11, ftBlob = 15, ftMemo = 16,
    ftGraphic = 17, ftFmtMemo = 18
};

struct TDescriptor {
    QString Name;      // as stored (trimmed, up to the first zero byte)
    char Type = 'C';   // descriptor letter
    int Width = 0;
    int Decimals = 0;
    int Offset = 0;    // of the value inside the record, after the deletion byte
    // The table column type this descriptor reads as.
    int FieldType() const;
};

struct THeader {
    std::uint8_t Version = 3;
    std::int64_t RecordCount = 0; // as usable: cut to what the file holds
    std::int64_t StoredCount = 0; // as the header says
    std::uint8_t LanguageDriver = 0; // byte 29: the code page of the texts (0 none)
    int HeaderLength = 0;         // where the records start
    int RecordLength = 0;
    std::vector<TDescriptor> Fields;
};

// True for the version bytes read here: 3, 0x83, and any byte whose low three
// bits are 3 (dBase III/IV with or without memo). Level-7 files (low bits 4) have
// a different descriptor layout and are refused.
bool VersionAccepted(std::uint8_t version);

// Parses header and descriptors from the start of a file of FileSize bytes whose
// first Size bytes are at Data. Checks every length against the file; on failure
// returns false with Error. Warnings (a record count larger than the file holds,
// memo columns whose text is not carried) go to Warnings.
bool ParseHeader(const unsigned char* data, std::size_t size, std::int64_t fileSize, THeader& header,
                 QString& error, QStringList& warnings);

// The cell text of one value: Field's bytes at Value (Field.Width of them, which
// the caller has checked are in range). Texts are decoded with Codec, or as
// Windows-1252 without one.
QString CellText(const TDescriptor& field, const char* value, QTextCodec* codec = nullptr);

// The codec of a code page as a ".cpg" file names it ("1252", "ANSI 1251",
// "UTF-8", "88591", "ISO-8859-2", "437", ...); null when unknown.
QTextCodec* CodecForCodePage(const QString& text);
// The codec a language-driver byte stands for; null for 0 and unknown bytes.
QTextCodec* CodecForLanguageDriver(std::uint8_t driver);

// A column to write.
struct TColumn {
    QString Name;          // descriptor name (made by DescriptorNames)
    char Type = 'C';
    int Width = 1;         // the one effective width
    int Decimals = 0;
    int FieldType = ftString;
    int Source = -1;       // index of the table column it comes from
};

// The descriptor name of a column name: ASCII letters upper-cased, blanks to '_',
// every other character but digits and '_' dropped, at most 10 kept.
QString DescriptorName(const QString& columnName);
// Makes the names of Columns unique (ignoring case) and non-empty, keeping at
// most 10 characters: a clash gets a numeric suffix, an empty name "FIELD".
void MakeNamesUnique(std::vector<TColumn>& columns);

// The column a table column of the given type, width and decimals is written as;
// false for memo, blob and graphic columns, which a dBase file cannot carry
// without a memo file.
bool ColumnFor(int fieldType, int width, int decimals, TColumn& column);

// Widens Column (up to 254) so that the cell text fits. False when it cannot fit.
bool WidenToFit(TColumn& column, const QString& cellText);

// The same for a cell's stored UTF-8 bytes, with a fast path for ASCII text,
// numbers and dates.
bool WidenToFitCell(TColumn& column, std::string_view utf8);
bool AppendCell(QByteArray& out, const TColumn& column, std::string_view utf8, QString& error);

// Appends the 32-byte header, the descriptors and the terminator.
// False with Error when the header or the records would be too long.
bool AppendHeader(QByteArray& out, const std::vector<TColumn>& columns, std::int32_t recordCount,
                  const QDate& today, QString& error);
// Record length written for Columns (1 + the sum of the widths).
int RecordLength(const std::vector<TColumn>& columns);

// Appends Column.Width bytes for a cell text. False with Error (and nothing
// appended) when the text is not a value of the column's type or does not fit.
bool AppendValue(QByteArray& out, const TColumn& column, const QString& cellText, QString& error);

// Day serial (days since 30 December 1899) and date.
qint64 DateToSerial(const QDate& date);
QDate SerialToDate(qint64 serial);

} // namespace Dbf
