/*
 * Reads and writes the parts of dBase III/IV table files: the header, the field descriptors and
 * the single cells. For reading, ParseHeader checks the header and gives each field its offset and
 * width, and CellText turns the bytes found there into text. For writing, ColumnFor picks a
 * column's type, the WidenToFit functions enlarge it to suit the values, and AppendHeader and
 * AppendCell then produce the bytes. All widening must be finished before AppendHeader, since the
 * widths it stores fix the layout of every record. Dates pass through as day serials, and empty
 * text stands for a blank cell in both directions.
 */
#include "data/DbfFormat.h"

#include "data/BinaryIO.h"
#include "model/TextCodec.h"

#include <QSet>
#include <QTextCodec>
#include <charconv>
#include <cmath>

using namespace BinaryIO;

namespace Dbf {

// The number of decimals alone separates integers from floats: N with 0 decimals is ftInteger,
// with 2 it is ftFloat. Types without a case, such as B and G, become ftUnknown.
int TDescriptor::FieldType() const {
    switch (Type) {
    case 'C': return ftString;
    case 'D': return ftDate;
    case 'F':
    case 'N': return Decimals != 0 ? ftFloat : ftInteger;
    case 'L': return ftBoolean;
    case 'M': return ftMemo;
    default: return ftUnknown;
    }
}

// Turns the spellings of a code page into a codec name Qt knows: "ANSI 1252" and "1252" give
// windows-1252, "437" gives CP437, "8859-2" gives ISO-8859-2 and "65001" gives UTF-8. The result
// is null for empty text and for a name Qt has no codec for, so callers must expect null.
QTextCodec* CodecForCodePage(const QString& text) {
    QString t = text.trimmed().toUpper();
    if (t.startsWith(QLatin1String("ANSI "))) t = t.mid(5).trimmed();
    if (t.isEmpty()) return nullptr;
    if (t == QLatin1String("UTF8") || t == QLatin1String("65001")) t = QStringLiteral("UTF-8");
    bool number = false;
    const int page = t.toInt(&number);
    QByteArray name = t.toLatin1();
    if (number) {
        if (page >= 1250 && page <= 1258)
            name = "windows-" + QByteArray::number(page);
        else if (page >= 88591 && page <= 885916)
            name = "ISO-8859-" + QByteArray::number(page - 88590);
        else
            name = "CP" + QByteArray::number(page);
    } else if (t.startsWith(QLatin1String("8859-"))) {
        name = "ISO-" + name;
    }
    return QTextCodec::codecForName(name);
}

QTextCodec* CodecForLanguageDriver(std::uint8_t driver) {
    // The code pages of the common language-driver identifiers.
    static const struct {
        std::uint8_t Driver;
        int Page;
    } table[] = {{0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x08, 865},  {0x09, 437},  {0x0A, 850},  {0x0B, 437},
                 {0x0D, 437},  {0x0E, 850},  {0x0F, 437},  {0x10, 850},  {0x11, 437},  {0x12, 850},  {0x13, 932},
                 {0x14, 850},  {0x15, 437},  {0x16, 850},  {0x17, 865},  {0x18, 437},  {0x19, 437},  {0x1A, 850},
                 {0x1B, 437},  {0x1C, 863},  {0x1D, 850},  {0x1F, 852},  {0x22, 852},  {0x23, 852},  {0x24, 860},
                 {0x25, 850},  {0x26, 866},  {0x37, 850},  {0x40, 852},  {0x4D, 936},  {0x4E, 949},  {0x50, 874},
                 {0x57, 1252}, {0x58, 1252}, {0x59, 1252}, {0x64, 852},  {0x65, 866},  {0x66, 865},  {0x67, 861},
                 {0x6B, 857},  {0x6C, 863},  {0x79, 949},  {0x7A, 936},  {0x7B, 932},  {0x7C, 874},  {0x87, 852},
                 {0x88, 857},  {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254}, {0xCB, 1253}, {0xCC, 1257}};
    for (const auto& e : table)
        if (e.Driver == driver) return CodecForCodePage(QString::number(e.Page));
    // An identifier outside the table gives null, and CellText then decodes with
    // TextCodec::FromAnsi.
    return nullptr;
}

// The low three bits decide: 0x8B & 7 is 3 and passes, 0x30 & 7 is 0 and does not. The values 3
// and 0x83 satisfy the mask as well.
bool VersionAccepted(std::uint8_t v) { return v == 3 || v == 0x83 || (v & 7) == 3; }

bool ParseHeader(const unsigned char* p, std::size_t size, std::int64_t fileSize, THeader& h, QString& error,
                 QStringList& warnings) {
    // Starts from an empty header, so nothing of an earlier file survives. After a false result h
    // may be partly filled and must not be used; warnings are appended to whatever the list
    // already holds.
    h = THeader();
    if (size < std::size_t(HeaderSize) || fileSize < HeaderSize) {
        error = QStringLiteral("Requested file is not a Dbase 3 or 4 file format.");
        return false;
    }
    h.Version = p[0];
    // Tested before the general version check, which would refuse these files too, but with a less
    // helpful message.
    if ((h.Version & 7) == 4) {
        error = QStringLiteral("Requested file is a dBase level 7 table, which can not be read.  Save it as dBase III or IV.");
        return false;
    }
    if (!VersionAccepted(h.Version)) {
        error = QStringLiteral("Requested file is not a Dbase 3 or 4 file format.");
        return false;
    }
    // Going through the unsigned type keeps a count with its top bit set positive: four 0xFF bytes
    // read as 4294967295, not -1, and are then cut down below to what the file holds.
    h.StoredCount = std::int64_t(std::uint32_t(Int32LE(p + 4)));
    h.LanguageDriver = p[29];
    h.HeaderLength = UInt16LE(p + 8);
    h.RecordLength = UInt16LE(p + 10);
    // The smallest header is the fixed part plus the terminator byte, and the smallest record is
    // the deletion flag alone. A record length of at least 1 also keeps the divisions below from
    // dividing by zero.
    if (h.HeaderLength < HeaderSize + 1 || h.RecordLength < 1) {
        error = QStringLiteral("The dBase header is damaged.");
        return false;
    }
    // Ensures that the byte count left for records, worked out below, is not negative.
    if (h.HeaderLength > fileSize) {
        error = QStringLiteral("The dBase file is cut off inside its header.");
        return false;
    }
    int offset = 0;
    for (std::size_t pos = HeaderSize; pos + DescriptorSize <= std::size_t(h.HeaderLength); pos += DescriptorSize) {
        if (!InRange(size, pos, 1)) break;
        // The 0x0D byte ends the list even when the header length leaves room for more
        // descriptors, so padding after it is not taken for fields.
        if (p[pos] == 0x0D) break;
        if (!InRange(size, pos, DescriptorSize)) {
            error = QStringLiteral("The dBase file is cut off inside its field descriptors.");
            return false;
        }
        TDescriptor d;
        // A name ends at its first zero byte or after 11 bytes; whatever follows the zero is
        // ignored.
        int nameLength = 0;
        while (nameLength < 11 && p[pos + std::size_t(nameLength)] != 0) ++nameLength;
        d.Name = TextCodec::FromAnsi(reinterpret_cast<const char*>(p + pos), nameLength).trimmed();
        d.Type = char(p[pos + 11]);
        d.Width = p[pos + 16];
        d.Decimals = p[pos + 17];
        // For example, a width byte of 44 with a decimals byte of 1 means 44 + 256 = 300
        // characters.
        if (d.Type == 'C') {
            // Long character fields keep the high byte of their width in the decimals byte.
            d.Width += 256 * d.Decimals;
            d.Decimals = 0;
        }
        // Offsets count from the first field, not from the start of the record, where the deletion
        // flag takes one byte. Offset 0 is therefore the record's second byte.
        d.Offset = offset;
        offset += d.Width;
        if (d.Type == 'M' || d.Type == 'B' || d.Type == 'G')
            warnings << QStringLiteral("Memo column \"%1\" is not carried: its text is kept in a memo file, which is not read.")
                            .arg(d.Name);
        h.Fields.push_back(d);
    }
    // The 1 is the deletion flag. A record longer than its fields is accepted; one too short would
    // let cells be read from the next record.
    if (offset + 1 > h.RecordLength) {
        error = QStringLiteral("The dBase record length does not match its field descriptors.");
        return false;
    }
    std::int64_t available = fileSize - h.HeaderLength;
    // With records of 50 bytes, 501 available bytes give 10 full records and a rest of 1, so 10
    // are held. With 520 bytes the rest is 20 and the count is 11, so the last record may be cut
    // short and whoever reads it must check its length.
    std::int64_t full = available / h.RecordLength;
    std::int64_t rest = available % h.RecordLength;
    std::int64_t holds = full + (rest > 1 ? 1 : 0); // a single trailing byte is the end-of-file mark
    h.RecordCount = h.StoredCount;
    // The header's count is only ever lowered. When it is smaller than what the file holds it
    // stands, and the surplus bytes are left unread.
    if (h.StoredCount > holds) {
        h.RecordCount = holds;
        warnings << QStringLiteral("The dBase file holds %1 records, not the %2 its header says.")
                        .arg(holds)
                        .arg(h.StoredCount);
    }
    return true;
}

// Day 0 is 30 December 1899, so 1 January 2000 is 36526. SerialToDate is the exact inverse, and
// both must keep the same base day.
qint64 DateToSerial(const QDate& date) { return QDate(1899, 12, 30).daysTo(date); }
QDate SerialToDate(qint64 serial) { return QDate(1899, 12, 30).addDays(serial); }

namespace {

bool ParseNumber(QString text, double& value) {
    text = text.trimmed();
    // A comma counts as the decimal sign only when there is no point: "3,5" is 3.5, while
    // "1,234.5" keeps its comma and fails, as does "1,234,5", where just the first comma is
    // replaced.
    int comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0 && !text.contains(QLatin1Char('.'))) text[comma] = QLatin1Char('.');
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

// Days and seconds of a serial, rounded to the second.
void SplitSerial(double serial, qint64& days, int& seconds) {
    // Rounding down keeps the time of day positive for negative serials: -1.25 becomes day -2 and
    // 0.75 of a day, which is 64800 seconds or 18:00.
    double whole = std::floor(serial);
    days = qint64(whole);
    double s = std::nearbyint((serial - whole) * 86400.0);
    // Rounding may reach a full day: 0.999999 gives 86399.9 seconds, rounded to 86400, which must
    // become 00:00:00 of the next day and not 24:00:00.
    if (s >= 86400) {
        ++days;
        s = 0;
    }
    seconds = int(s);
}

QString TimeText(int seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

// v must point at f.Width readable bytes; apart from text, which stops at a zero byte, cells need
// no terminator. Blank and unreadable values both come back as empty text.
QString CellText(const TDescriptor& f, const char* v, QTextCodec* codec) {
    switch (f.Type) {
    case 'C': {
        int n = 0;
        while (n < f.Width && v[n] != 0) ++n;
        return (codec ? codec->toUnicode(v, n) : TextCodec::FromAnsi(v, n)).trimmed();
    }
    case 'N':
    case 'F': {
        QByteArray raw = QByteArray(v, f.Width).trimmed();
        // Asterisks are what dBase writes for a number too wide for its field, so such a cell has
        // no value to give.
        if (raw.isEmpty() || raw.contains('*')) return {};
        int comma = raw.indexOf(',');
        if (comma >= 0) raw[comma] = '.';
        bool ok = false;
        double d = raw.toDouble(&ok);
        if (!ok || !std::isfinite(d)) return {};
        // The number is parsed only to check it. The stored digits are returned, so no precision
        // is lost by passing through a double.
        return QString::fromLatin1(raw);
    }
    case 'L': {
        char c = f.Width > 0 ? v[0] : ' ';
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return QStringLiteral("T");
        if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return QStringLiteral("F");
        return {};
    }
    case 'D': {
        QByteArray raw = QByteArray(v, f.Width).trimmed();
        if (raw.isEmpty()) return {};
        if (raw.size() < 8) return {};
        bool oy, om, od;
        int y = raw.mid(0, 4).toInt(&oy), m = raw.mid(4, 2).toInt(&om), d = raw.mid(6, 2).toInt(&od);
        if (!oy) y = 0;
        if (!om) m = 0;
        if (!od) d = 0;
        // A part that is zero or not numeric gives "0", whereas an impossible date such as
        // 20230231 gives empty text below. A good one such as 20000101 gives "36526".
        if (y == 0 || m == 0 || d == 0) return QStringLiteral("0");
        QDate date(y, m, d);
        if (!date.isValid()) return {};
        return QString::number(DateToSerial(date));
    }
    default: return {};
    }
}

// "Well depth (m)" becomes "WELL_DEPTH", cut at ten characters. Characters other than ASCII
// letters, digits, blanks and underscores are dropped, so the result can be empty or equal to
// another column's; MakeNamesUnique settles both.
QString DescriptorName(const QString& columnName) {
    QString out;
    for (QChar c : columnName) {
        if (out.size() >= 10) break;
        ushort u = c.unicode();
        if (u >= 'a' && u <= 'z') u = ushort(u - 'a' + 'A');
        if (u == ' ') u = '_';
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || u == '_') out.append(QChar(u));
    }
    return out;
}

void MakeNamesUnique(std::vector<TColumn>& columns) {
    QSet<QString> used;
    for (TColumn& c : columns) {
        QString base = c.Name.left(10);
        if (base.isEmpty()) base = QStringLiteral("FIELD");
        QString name = base;
        for (int n = 1; used.contains(name.toUpper()); ++n) {
            QString suffix = QString::number(n);
            // The number replaces the end of the name so that ten characters are not exceeded: a
            // second WELL_DEPTH becomes WELL_DEPT1. Names are compared in upper case, so those
            // differing only in case also count as equal.
            name = base.left(10 - suffix.size()) + suffix;
        }
        used.insert(name.toUpper());
        c.Name = name;
    }
}

// False means the column cannot be carried and must be left out; Type and Width are then not set.
// The name is left to the caller in every case.
bool ColumnFor(int type, int width, int decimals, TColumn& c) {
    c.FieldType = type;
    c.Decimals = 0;
    auto clampWidth = [](int w) { return std::max(1, std::min(w, MaxWidth)); };
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
        c.Type = 'N';
        c.Width = clampWidth(width);
        break;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        c.Type = 'N';
        c.Width = clampWidth(width);
        // Two places stay free for a digit and the decimal point: width 5 with 8 decimals asked
        // for gives 3, as in "1.234". A width of 1 would give -1, hence the lower bound of 0.
        c.Decimals = std::max(0, std::min({decimals, 10, c.Width - 2}));
        break;
    case ftBoolean:
        c.Type = 'L';
        c.Width = 1;
        break;
    case ftDate:
        c.Type = 'D';
        c.Width = 8;
        break;
    case ftTime:
        c.Type = 'C';
        // Eight characters hold "hh:mm:ss"; the 19 for date-times below hold "yyyy-MM-dd
        // hh:mm:ss".
        c.Width = std::max(8, clampWidth(width));
        break;
    case ftDateTime:
        c.Type = 'C';
        c.Width = std::max(19, clampWidth(width));
        break;
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo: return false;
    default:
        c.Type = 'C';
        c.Width = clampWidth(width);
        break;
    }
    return true;
}

int RecordLength(const std::vector<TColumn>& columns) {
    // Starts at 1 for the deletion flag, as the sum in AppendHeader does; the two must agree or
    // records will not line up with the header.
    int n = 1;
    for (const TColumn& c : columns) n += c.Width;
    return n;
}

bool AppendHeader(QByteArray& out, const std::vector<TColumn>& columns, std::int32_t recordCount,
                  const QDate& today, QString& error) {
    // Two columns give 64 + 33 = 97 bytes: the fixed part, two descriptors and the terminator.
    // Both lengths are summed in a wide type and checked before anything is written, because the
    // file stores them in 16 bits; on failure out is unchanged.
    long long headerLength = 32LL * (long long)columns.size() + 33;
    long long recordLength = 1;
    for (const TColumn& c : columns) recordLength += c.Width;
    if (headerLength > 65535 || recordLength > 65535) {
        error = QStringLiteral("The table has too many or too wide columns for a dBase file.");
        return false;
    }
    TByteWriter w(out);
    w.Byte(3);
    w.Byte((unsigned char)((today.year() - 1900) % 256));
    w.Byte((unsigned char)today.month());
    w.Byte((unsigned char)today.day());
    w.Int32LE(recordCount);
    w.UInt16LE(std::uint16_t(headerLength));
    w.UInt16LE(std::uint16_t(recordLength));
    // Reserved bytes, but byte 29 (the language driver) declares the code page.
    w.Zeros(17);
    w.Byte(LanguageDriverWindows1252);
    w.Zeros(2);
    for (const TColumn& c : columns) {
        QByteArray name = c.Name.toLatin1().left(10);
        out.append(name);
        // The name field has 11 bytes and the name at most 10, so at least one zero always ends
        // it.
        w.Zeros(11 - int(name.size()));
        w.Byte((unsigned char)c.Type);
        w.Zeros(4);
        w.Byte((unsigned char)c.Width);
        // For text columns this byte is read as the high byte of the width, as ParseHeader does,
        // so it must be 0 for them.
        w.Byte((unsigned char)(c.Type == 'N' ? c.Decimals : 0));
        w.Zeros(14);
    }
    w.Byte(0x0D);
    return true;
}

namespace {
// The bytes a cell text is written as, before padding; false when the text is
// not a value of the column.
bool ValueBytes(const TColumn& c, const QString& text, QByteArray& bytes, QString& error) {
    QString t = text.trimmed();
    bytes.clear();
    // No bytes with a true result means a blank cell: the callers fill it with padding only.
    if (t.isEmpty()) return true;
    switch (c.Type) {
    case 'N': {
        double v;
        if (!ParseNumber(t, v)) {
            error = QStringLiteral("The value \"%1\" of column \"%2\" is not a number.").arg(t, c.Name);
            return false;
        }
        // Whole numbers are converted without a detour through double, which would alter digits
        // beyond 2^53. Others are rounded, so "12.7" is written as 13, and values too big for a
        // 64-bit integer are formatted from the double to avoid an overflowing cast.
        if (c.Decimals == 0) {
            bool isInt = false;
            qlonglong i = t.toLongLong(&isInt);
            if (isInt)
                bytes = QByteArray::number(i);
            else if (std::fabs(v) < 9.0e18)
                bytes = QByteArray::number(qlonglong(std::nearbyint(v)));
            else
                bytes = QByteArray::number(v, 'f', 0);
        } else {
            bytes = QByteArray::number(v, 'f', c.Decimals);
        }
        return true;
    }
    case 'L': {
        QString u = t.toUpper();
        // Only these words mean false; any other text that is not empty, such as "2", is written
        // as T.
        bytes = (u == QLatin1String("0") || u == QLatin1String("F") || u == QLatin1String("FALSE") ||
                 u == QLatin1String("N") || u == QLatin1String("NO"))
                    ? QByteArray("F")
                    : QByteArray("T");
        return true;
    }
    case 'D': {
        double v;
        QDate date;
        // A number is a day serial and its time of day is dropped: 45000.75 is 15 March 2023. The
        // limit lies just above 2958465, the last day of year 9999, and keeps the cast in range.
        // Other text must be an ISO date.
        if (ParseNumber(t, v) && std::fabs(v) < 3.0e6)
            date = SerialToDate(qint64(std::floor(v)));
        else
            date = QDate::fromString(t, Qt::ISODate);
        if (!date.isValid() || date.year() < 1 || date.year() > 9999) {
            error = QStringLiteral("The value \"%1\" of column \"%2\" is not a date.").arg(t, c.Name);
            return false;
        }
        bytes = date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        return true;
    }
    default: {
        double v;
        // A serial is spelled out, so 36526.5 becomes "2000-01-01 12:00:00". Text that is not a
        // number is written as it stands.
        if (c.FieldType == ftDateTime && ParseNumber(t, v) && std::fabs(v) < 3.0e6) {
            qint64 days;
            int seconds;
            SplitSerial(v, days, seconds);
            t = SerialToDate(days).toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + TimeText(seconds);
        } else if (c.FieldType == ftTime && ParseNumber(t, v) && std::fabs(v) < 3.0e6) {
            qint64 days;
            int seconds;
            SplitSerial(v, days, seconds);
            t = TimeText(seconds);
        }
        bytes = TextCodec::ToAnsi(t);
        return true;
    }
    }
}

// The common cases without building texts: ASCII text, numbers and dates from
// the stored cell bytes. False when the slower general path must decide.
bool FastBytes(const TColumn& c, std::string_view s, char* buf, int& len) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    len = 0;
    if (s.empty()) return true;
    // Longer text goes to the general path, which keeps the copies below within the callers'
    // 320-byte buffer.
    if (s.size() > 250) return false;
    switch (c.Type) {
    case 'C':
        if (c.FieldType == ftTime || c.FieldType == ftDateTime) return false;
        for (char ch : s)
            if ((unsigned char)ch >= 0x80) return false;
        std::memcpy(buf, s.data(), s.size());
        len = int(s.size());
        return true;
    case 'N': {
        double v = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        // The whole text must be consumed, so "3,5" stops at the comma and is left to the general
        // path, which understands it.
        if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
        if (c.Decimals == 0) {
            bool digits = true;
            for (std::size_t i = 0; i < s.size(); ++i)
                if (!(s[i] >= '0' && s[i] <= '9') && !(i == 0 && s[i] == '-' && s.size() > 1)) digits = false;
            // Up to 18 characters are copied unchanged, including leading zeros, which the general
            // path would drop.
            if (digits && s.size() < 19) {
                std::memcpy(buf, s.data(), s.size());
                len = int(s.size());
                return true;
            }
            if (std::fabs(v) >= 9.0e18) return false;
            auto w = std::to_chars(buf, buf + 64, (long long)std::nearbyint(v));
            len = int(w.ptr - buf);
            return true;
        }
        // Fixed notation of a large double can run to over 300 digits, so such values are left to
        // the general path.
        if (std::fabs(v) >= 1.0e30) return false;
        auto w = std::to_chars(buf, buf + 300, v, std::chars_format::fixed, c.Decimals);
        if (w.ec != std::errc()) return false;
        len = int(w.ptr - buf);
        return true;
    }
    case 'D': {
        double v = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !(std::fabs(v) < 2.9e6)) return false;
        QDate d = SerialToDate(qint64(std::floor(v)));
        if (!d.isValid() || d.year() < 1 || d.year() > 9999) return false;
        std::snprintf(buf, 16, "%04d%02d%02d", d.year(), d.month(), d.day());
        len = 8;
        return true;
    }
    default: return false;
    }
}
} // namespace

bool WidenToFitCell(TColumn& c, std::string_view utf8) {
    char buf[320];
    int len = 0;
    if (FastBytes(c, utf8, buf, len)) {
        // Columns only grow, so one pass over all the values ends with the widest. False means
        // that no allowed width would do, and c is then unchanged.
        if (len <= c.Width) return true;
        if (len > MaxWidth || c.Type == 'D' || c.Type == 'L') return false;
        c.Width = len;
        return true;
    }
    return WidenToFit(c, QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

bool AppendCell(QByteArray& out, const TColumn& c, std::string_view utf8, QString& error) {
    char buf[320];
    int len = 0;
    if (!FastBytes(c, utf8, buf, len)) return AppendValue(out, c, QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), error);
    // Too wide here is not yet an error: "007" does not fit a numeric column of width 1, but the
    // general path writes it as "7". If that does not fit either, AppendValue sets the error text.
    if (len > c.Width) return AppendValue(out, c, QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), error);
    int pad = c.Width - len;
    // Numbers are aligned right and everything else left: 42 in a width of 6 is four blanks and
    // then 42.
    if (c.Type == 'N') {
        out.append(pad, ' ');
        out.append(buf, len);
    } else {
        out.append(buf, len);
        out.append(pad, ' ');
    }
    return true;
}

bool WidenToFit(TColumn& c, const QString& text) {
    QByteArray bytes;
    QString error;
    // True here does not vouch for the value, so the result of AppendValue must still be checked.
    if (!ValueBytes(c, text, bytes, error)) return true; // reported when written
    if (bytes.size() <= c.Width) return true;
    if (bytes.size() > MaxWidth || c.Type == 'D' || c.Type == 'L') return false;
    c.Width = int(bytes.size());
    return true;
}

bool AppendValue(QByteArray& out, const TColumn& c, const QString& text, QString& error) {
    QByteArray bytes;
    // Both failures return before out is touched, so a refused value adds no bytes; success adds
    // exactly c.Width.
    if (!ValueBytes(c, text, bytes, error)) return false;
    if (bytes.size() > c.Width) {
        error = QStringLiteral("The value \"%1\" does not fit in column \"%2\" (%3 characters).")
                    .arg(text.trimmed(), c.Name)
                    .arg(c.Width);
        return false;
    }
    int pad = c.Width - int(bytes.size());
    if (c.Type == 'N') {
        out.append(pad, ' ');
        out.append(bytes);
    } else {
        out.append(bytes);
        out.append(pad, ' ');
    }
    return true;
}

} // namespace Dbf
