/*
 * Converts between archive bytes and strings and supplies the small parsing steps used by the
 * search, the settings and the table of contents. The functions are free of shared state and can
 * be called in any order. Apart from the code page table, they work one UTF-16 unit at a time and
 * do not depend on the locale.
 */
#include "helpviewer/HelpText.h"

#include <array>
#include <limits>

namespace helptext {
namespace {
// Code points of the bytes 0x80 to 0x9F; the five unassigned bytes map to
// themselves as most readers do.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

QString FromAnsi(const QByteArray& bytes) {
    QString out;
    out.resize(bytes.size());
    QChar* dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Plain char may be signed, and a negative value would miss the range test and the table
        // index. Byte 0x80 becomes U+20AC, while 0xE9 stays U+00E9.
        const auto b = static_cast<unsigned char>(bytes[i]);
        dst[i] = (b >= 0x80 && b <= 0x9F) ? QChar(kHigh[b - 0x80]) : QChar(char16_t(b));
    }
    return out;
}

QByteArray ToAnsi(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Codes 0x80 to 0x9F are left out because those bytes stand for other characters; they go
        // through the table below. A character not found there becomes "?", and one stored as a
        // surrogate pair becomes two of them.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(char(u));
            continue;
        }
        char mapped = '?';
        for (int i = 0; i < 32; ++i)
            if (kHigh[i] == u) mapped = char(0x80 + i);
        out.append(mapped);
    }
    return out;
}

QString TrimControl(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32) ++first;
    while (last > first && text[last - 1].unicode() <= 32) --last;
    return text.mid(first, last - first);
}

// The result is written only on success, so a caller's value survives a false return. A sign with
// no digits is refused.
bool StrictInteger(const QString& text, qint64& value) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    if (i >= text.size()) return false;
    quint64 magnitude = 0;
    // A negative number may be one larger in magnitude, which admits the lowest qint64.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return false;
        const quint64 digit = c - u'0';
        // Tests before multiplying, so the magnitude cannot wrap. After 922337203685477580 a
        // positive number may take a 7 but not an 8, as (limit - 8) / 10 is one less than that
        // magnitude.
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    // Negating while still unsigned avoids signed overflow for the lowest value.
    value = negative ? qint64(0 - magnitude) : qint64(magnitude);
    return true;
}

QStringList SplitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        lines.append(text.mid(start, i - start));
        // Takes CR LF as one line end; without the skip the LF would add a blank line. "a", CR LF,
        // CR LF, "b", LF gives "a", "", "b".
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.append(text.mid(start));
    return lines;
}

// The order of this list decides, not the position in the text: "a b,c" gives the comma.
QChar DetectSeparator(const QString& text) {
    for (QChar c : {QChar(u'\t'), QChar(u','), QChar(u';'), QChar(u':'), QChar(u' ')})
        if (text.contains(c)) return c;
    return QChar();
}

QString LowerAscii(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z') c = QChar(char16_t(c.unicode() + 32));
    return out;
}

}  // namespace helptext
