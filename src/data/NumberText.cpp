/*
 * Formats doubles with std::to_chars, so the decimal separator is a point whatever the locale, and
 * escapes text for XML. The functions are independent and keep no state; numbers that are not
 * finite come out as zero.
 */
#include "data/NumberText.h"

#include <charconv>
#include <cmath>

namespace NumberText {

QString Shortest(double value) {
    if (!std::isfinite(value)) return QStringLiteral("0");
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString ShortestFixed(double value, int minDecimals) {
    if (!std::isfinite(value)) value = 0;
    // Fixed notation can need over 300 characters: the largest double has 309 digits before the
    // point, and tiny ones have a long run of zeros after it.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (minDecimals > 0) {
        // Only pads, never rounds: with minDecimals 2, "5" becomes "5.00" and "1.234" stays.
        int dot = int(text.indexOf(QLatin1Char('.')));
        int decimals = dot < 0 ? 0 : int(text.size()) - dot - 1;
        if (dot < 0) text.append(QLatin1Char('.'));
        if (decimals < minDecimals) text.append(QString(minDecimals - decimals, QLatin1Char('0')));
    }
    return text;
}

} // namespace NumberText

namespace XmlText {

QString Escape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default:
            if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
                break;
            // These two code units are not XML characters either.
            if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) break;
            out += c;
        }
    }
    return out;
}

} // namespace XmlText
