/*
 * Turns numbers and day serials into display text by walking a pattern string. For numbers,
 * FormatFloatPattern picks one section of the pattern by sign and size, Analyse measures its
 * placeholders, and ApplySection copies the literals and puts the text from NumberText where the
 * placeholders stood. The sign is split off first, so the number helpers work on magnitudes. For
 * dates, the serial becomes a UTC date-time once, and a single scan then replaces each run of
 * pattern letters. Nothing is kept between calls except the fixed epoch dates.
 */
#include "display/ChartFormat.h"

#include <QStringList>

#include <cmath>

namespace {

// Splits a number pattern at ";" outside quotes.
QStringList Sections(const QString& pattern) {
    // The quote characters stay in the section text, because later passes need them to tell
    // literals from placeholders. There is at least one section, possibly empty: "0;;z" gives "0",
    // "" and "z". An unclosed quote runs to the end of the pattern and hides any ";" after it.
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            cur += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            cur += c;
        } else if (c == QLatin1Char(';')) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

// Positions are indexes into the section text with quotes included, so they match the index used
// by ApplySection. The span from firstDigit to lastDigit is what the number replaces.
struct PatternInfo {
    int intZeros = 0;       // "0" before the decimal point
    int intDigits = 0;      // "0" or "#" before the decimal point
    int fracZeros = 0;      // "0" after the point
    int fracDigits = 0;     // "0" or "#" after the point
    bool hasPoint = false;
    bool grouping = false;
    bool scientific = false;
    bool expSign = false;   // E+: always a sign
    // Zeros after the exponent sign, used as the minimum width of the exponent.
    int expDigits = 0;
    int firstDigit = -1;    // position of the first digit placeholder
    int lastDigit = -1;     // position of the last digit placeholder (or exponent)
};

// The characters a section uses for the decimal point and for grouping. The
// usual notation is "." and ","; a pattern written in the locale's own
// separators (the default axis format "#.##0,##" under a comma locale) and a
// pattern with "." before "," ("#.##0,##" under any locale) use the other.
struct Notation {
    QChar point = QLatin1Char('.');
    QChar group = QLatin1Char(',');
};

// Both separators must be present to leave the usual notation. In "#.##0,##" the last "." is at 1
// and the first "," at 5, so "," becomes the decimal point. "#.##0" has no ",", so its "." is read
// as the decimal point with three places.
Notation SectionNotation(const QString& p, const QLocale& locale) {
    const QString lp = locale.decimalPoint(), lg = locale.groupSeparator();
    // The positions of a character outside quotes, before any exponent.
    const auto positions = [&p](QChar ch, int& first, int& last) {
        first = last = -1;
        QChar quote;
        for (int i = 0; i < p.size(); ++i) {
            const QChar c = p[i];
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
                continue;
            }
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
                continue;
            }
            // E or e counts as an exponent only when a sign follows; a plain "E" is ordinary text
            // and the search goes on.
            if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < p.size() &&
                (p[i + 1] == QLatin1Char('+') || p[i + 1] == QLatin1Char('-')))
                break;
            if (c == ch) {
                if (first < 0) first = i;
                last = i;
            }
        }
    };
    const auto groupThenPoint = [&](QChar point, QChar group) {
        int pFirst, pLast, gFirst, gLast;
        positions(point, pFirst, pLast);
        positions(group, gFirst, gLast);
        // Comparing the last group character with the first point means that every group character
        // must stand before the point.
        return pFirst >= 0 && gFirst >= 0 && gLast < pFirst;
    };
    if (lp.size() == 1 && lg.size() == 1 && lp != lg && groupThenPoint(lp[0], lg[0])) return {lp[0], lg[0]};
    if (groupThenPoint(QLatin1Char(','), QLatin1Char('.'))) return {QLatin1Char(','), QLatin1Char('.')};
    return {};
}

// Needs the notation found for the same section, since that decides which character is the point.
// Quoted characters are passed over and do not count as placeholders.
PatternInfo Analyse(const QString& p, const Notation& n) {
    PatternInfo info;
    QChar quote;
    bool afterPoint = false;
    for (int i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            continue;
        }
        // Once the exponent is read, later digits and separators change nothing. They lie beyond
        // lastDigit, so ApplySection copies them as text.
        if (info.scientific) continue;
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (info.firstDigit < 0) info.firstDigit = i;
            info.lastDigit = i;
            if (afterPoint) {
                ++info.fracDigits;
                // Takes the place of the last "0", not the number of zeros: "0.#0" gives 2, so
                // both decimals are kept.
                if (c == QLatin1Char('0')) info.fracZeros = info.fracDigits;
            } else {
                ++info.intDigits;
                if (c == QLatin1Char('0')) ++info.intZeros;
            }
        } else if (c == n.point) {
            if (!afterPoint) {
                afterPoint = true;
                info.hasPoint = true;
                if (info.firstDigit < 0) info.firstDigit = i;
                info.lastDigit = i;
            }
        } else if (c == n.group) {
            // Where the separator stands among the integer digits does not matter. It only
            // switches on grouping by three.
            if (!afterPoint && info.firstDigit >= 0) info.grouping = true;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < p.size() &&
                   (p[i + 1] == QLatin1Char('+') || p[i + 1] == QLatin1Char('-'))) {
            info.scientific = true;
            info.expSign = p[i + 1] == QLatin1Char('+');
            int j = i + 2;
            while (j < p.size() && p[j] == QLatin1Char('0')) {
                ++info.expDigits;
                ++j;
            }
            // Takes the exponent into the replaced span; with no zeros after it, the span ends at
            // the sign.
            info.lastDigit = j - 1;
            if (info.firstDigit < 0) info.firstDigit = i;
        }
    }
    return info;
}

// Expects digits without a sign. A separator follows a digit when a non-zero multiple of three
// digits is left: "1234567" has 6 left after the 1 and 3 left after the 4, giving 1,234,567 with a
// comma separator.
QString Group(const QString& digits, const QLocale& locale) {
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        out += digits[i];
        const int left = n - 1 - i;
        if (left > 0 && left % 3 == 0) out += locale.groupSeparator();
    }
    return out;
}

// The number part of a section: digits, separators and exponent.
QString NumberText(const PatternInfo& info, double v, const QLocale& locale) {
    // Needs v >= 0, because the scientific branch takes its logarithm; zero skips that step and
    // keeps exponent 0.
    QString text;
    if (info.scientific) {
        const int decimals = info.fracDigits;
        int exponent = 0;
        double mant = v;
        if (v != 0) {
            // The exponent is lowered so that the mantissa fills all integer placeholders. For
            // 12345, "0.00E+00" gives exponent 4 and 1.23E+04, while "000E+0" gives exponent 2 and
            // 123E+2.
            exponent = int(std::floor(std::log10(v))) - (info.intDigits > 0 ? info.intDigits - 1 : 0);
            mant = v / std::pow(10.0, exponent);
            // Rounding may carry into another digit.
            const double limit = std::pow(10.0, std::max(1, info.intDigits));
            // With "0.00E+00", 9.996 would round to 10.00 and show two integer digits. The test
            // finds 10 >= 10, so the mantissa becomes 0.9996 and the exponent 1, which prints
            // 1.00E+01.
            if (std::nearbyint(mant * std::pow(10.0, decimals)) / std::pow(10.0, decimals) >= limit) {
                mant /= 10;
                ++exponent;
            }
        }
        QString m = QString::number(mant, 'f', decimals);
        // Drops trailing zeros that came from "#" places but keeps fracZeros decimals. It looks
        // for ".", so it has to run before the locale's decimal point is put in.
        if (info.fracZeros < decimals && m.contains(QLatin1Char('.'))) {
            while (m.endsWith(QLatin1Char('0')) && m.size() - m.indexOf(QLatin1Char('.')) - 1 > info.fracZeros)
                m.chop(1);
            if (m.endsWith(QLatin1Char('.'))) m.chop(1);
        }
        m.replace(QLatin1Char('.'), locale.decimalPoint());
        // Padding does not cut: exponent 123 under "E+00" is still written in full.
        QString e = QString::number(std::abs(exponent)).rightJustified(info.expDigits, QLatin1Char('0'));
        const QString sign = exponent < 0 ? QStringLiteral("-") : (info.expSign ? QStringLiteral("+") : QString());
        return m + QLatin1Char('E') + sign + e;
    }
    // QString::number writes "." whatever the locale, so the split below can rely on it. It also
    // rounds to the number of decimal placeholders.
    QString fixed = QString::number(v, 'f', info.fracDigits);
    QString intPart = fixed, frac;
    const int dot = fixed.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        intPart = fixed.left(dot);
        frac = fixed.mid(dot + 1);
    }
    while (frac.size() > info.fracZeros && frac.endsWith(QLatin1Char('0'))) frac.chop(1);
    // Without a "0" in the integer part a lone zero is left out, so 0.5 under "#.##" shows as .5
    // with a "." locale. For the value 0 nothing would remain, and the check for empty text below
    // restores a single "0".
    if (intPart == QLatin1String("0") && info.intZeros == 0) intPart.clear();
    while (intPart.size() < info.intZeros) intPart.prepend(QLatin1Char('0'));
    // Grouping comes after zero padding, so padded zeros are grouped too: 5 under "0,000" becomes
    // 0005 and then 0,005.
    text = info.grouping ? Group(intPart, locale) : intPart;
    if (!frac.isEmpty()) text += locale.decimalPoint() + frac;
    if (text.isEmpty()) text = QStringLiteral("0");
    return text;
}

// v is the magnitude; a minus sign appears only through negativeSign or as text in the section.
// The sign goes before any leading literal, so -5 under "$0" gives -$5.
QString ApplySection(const QString& p, double v, const QLocale& locale, bool negativeSign) {
    const PatternInfo info = Analyse(p, SectionNotation(p, locale));
    QString out;
    if (negativeSign) out += locale.negativeSign();
    if (info.firstDigit < 0) {
        // No digit placeholder: the section is literal text.
        QChar quote;
        for (QChar c : p) {
            if (!quote.isNull()) {
                if (c == quote) quote = QChar(); else out += c;
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else {
                out += c;
            }
        }
        return out;
    }
    QChar quote;
    bool numberWritten = false;
    for (int i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar(); else out += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            continue;
        }
        // The whole number is written at the first placeholder and the rest of the span is
        // skipped, including unquoted text between placeholders. Quoted text is handled earlier in
        // the loop, so it survives inside the span and lands after the number: 5 under "0'x'0"
        // gives 05x.
        if (i >= info.firstDigit && i <= info.lastDigit) {
            if (!numberWritten) {
                out += NumberText(info, v, locale);
                numberWritten = true;
            }
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

QString FormatFloatPattern(const QString& pattern, double value, const QLocale& locale) {
    if (pattern.isEmpty()) return locale.toString(value, 'g', 15);
    // Infinity and NaN have no digits to lay out, so they bypass the pattern.
    if (!std::isfinite(value)) return QString::number(value);
    const QStringList sections = Sections(pattern);
    const double a = std::fabs(value);
    // The negative section gets the magnitude and no automatic sign: -2.5 under "0.0;(0.0)" gives
    // (2.5). An empty second section falls through to the first one with a minus sign.
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty()) return ApplySection(sections[1], a, locale, false);
    if (sections.size() >= 3 && !sections[2].isEmpty()) {
        // The zero section applies to values that show as zero in the positive section.
        const PatternInfo info = Analyse(sections[0], SectionNotation(sections[0], locale));
        // 0.04 under "0.0;;none" scales to 0.4, rounds to 0 and shows "none".
        if (std::nearbyint(a * std::pow(10.0, info.fracDigits)) == 0) return ApplySection(sections[2], 0, locale, false);
    }
    const PatternInfo info = Analyse(sections[0], SectionNotation(sections[0], locale));
    bool neg = value < 0;
    // Stops a small negative from showing as minus zero: -0.004 under "0.00" gives 0.00.
    // Scientific form is excluded because it still shows the significant digits of a small value.
    if (neg && !info.scientific && std::nearbyint(a * std::pow(10.0, info.fracDigits)) == 0) neg = false;
    return ApplySection(sections[0], a, locale, neg);
}

// Rounds the day down, so the fraction counts forward even for negative serials: -1.25 is day -2
// plus 0.75, which is 28 December 1899 at 18:00. If the fraction rounds up to a full day of
// milliseconds, addMSecs carries into the next date.
QDateTime ChartSerialToDateTime(double serial) {
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    const double days = std::floor(serial);
    const double frac = std::fabs(serial - days);
    const qint64 ms = qint64(std::nearbyint(frac * 86400000.0));
    return epoch.addDays(qint64(days)).addMSecs(ms);
}

// Converts to UTC before the date and time are split, so a local date-time gives the serial of its
// UTC clock reading. 1 January 1900 06:00 UTC gives 2.25.
double ChartDateTimeToSerial(const QDateTime& dt) {
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    const QDateTime u = dt.toTimeSpec(Qt::UTC);
    const double days = double(epoch.date().daysTo(u.date()));
    return days + u.time().msecsSinceStartOfDay() / 86400000.0;
}

// SectionNotation recognises this text by its group separator standing before the decimal
// separator, so that order must stay.
QString DefaultAxisValuesFormat(const QLocale& locale) {
    return QStringLiteral("#") + locale.groupSeparator() + QStringLiteral("##0") + locale.decimalPoint() +
           QStringLiteral("##");
}

QString FormatDateTimePattern(const QString& pattern, double serial, const QLocale& locale) {
    const QDateTime dt = ChartSerialToDateTime(serial);
    const QDate d = dt.date();
    const QTime t = dt.time();
    const QString p = pattern.isEmpty() ? QStringLiteral("c") : pattern;
    // Whether an am/pm marker follows: hours then count 1 to 12.
    const bool twelve = p.contains(QLatin1String("am/pm"), Qt::CaseInsensitive) ||
                        p.contains(QLatin1String("ampm"), Qt::CaseInsensitive) ||
                        p.contains(QLatin1String("a/p"), Qt::CaseInsensitive);
    QString out;
    // Makes "m" and "mm" mean minutes after an hour. Literals between them do not clear the flag,
    // so in "mm/dd hh:mm" the first mm is the month and the second the minutes. A day or month run
    // clears it.
    bool afterHour = false;
    int i = 0;
    // Counts equal letters in either case from the current position. The argument must be lower
    // case, because only the pattern side is lowered.
    auto run = [&](QChar c) {
        int n = 0;
        while (i + n < p.size() && p[i + n].toLower() == c) ++n;
        return n;
    };
    while (i < p.size()) {
        const QChar c = p[i];
        const QChar lc = c.toLower();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // An unclosed quote copies the rest of the pattern; i then passes the end and the loop
            // stops.
            int j = i + 1;
            while (j < p.size() && p[j] != c) out += p[j++];
            i = j + 1;
            continue;
        }
        if (lc == QLatin1Char('d')) {
            const int n = run(lc);
            i += n;
            if (n == 1) out += QString::number(d.day());
            else if (n == 2) out += QString::number(d.day()).rightJustified(2, QLatin1Char('0'));
            else if (n == 3) out += locale.dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else if (n == 4) out += locale.dayName(d.dayOfWeek(), QLocale::LongFormat);
            else if (n == 5) out += locale.toString(d, QLocale::ShortFormat);
            else out += locale.toString(d, QLocale::LongFormat);
            afterHour = false;
            continue;
        }
        if (lc == QLatin1Char('m')) {
            const int n = run(lc);
            i += n;
            // Three or more letters still give a month name, even after an hour.
            if (afterHour && n <= 2) {
                out += n == 1 ? QString::number(t.minute()) : QString::number(t.minute()).rightJustified(2, QLatin1Char('0'));
            } else if (n == 1) {
                out += QString::number(d.month());
            } else if (n == 2) {
                out += QString::number(d.month()).rightJustified(2, QLatin1Char('0'));
            } else if (n == 3) {
                out += locale.monthName(d.month(), QLocale::ShortFormat);
            } else {
                out += locale.monthName(d.month(), QLocale::LongFormat);
            }
            afterHour = false;
            continue;
        }
        if (lc == QLatin1Char('y')) {
            const int n = run(lc);
            i += n;
            out += n <= 2 ? QString::number(d.year() % 100).rightJustified(2, QLatin1Char('0'))
                          : QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
            continue;
        }
        if (lc == QLatin1Char('h')) {
            const int n = run(lc);
            i += n;
            int h = t.hour();
            if (twelve) {
                // Maps 0 to 12 and 13 to 1, while 12 stays 12.
                h %= 12;
                if (h == 0) h = 12;
            }
            out += n == 1 ? QString::number(h) : QString::number(h).rightJustified(2, QLatin1Char('0'));
            afterHour = true;
            continue;
        }
        if (lc == QLatin1Char('n')) {
            const int n = run(lc);
            i += n;
            out += n == 1 ? QString::number(t.minute()) : QString::number(t.minute()).rightJustified(2, QLatin1Char('0'));
            continue;
        }
        if (lc == QLatin1Char('s')) {
            const int n = run(lc);
            i += n;
            out += n == 1 ? QString::number(t.second()) : QString::number(t.second()).rightJustified(2, QLatin1Char('0'));
            continue;
        }
        if (lc == QLatin1Char('z')) {
            const int n = run(lc);
            i += n;
            out += n < 3 ? QString::number(t.msec()) : QString::number(t.msec()).rightJustified(3, QLatin1Char('0'));
            continue;
        }
        // The markers start with "a", which no branch above takes, so they are matched whole
        // before their "m" can be read as a month. Near the end mid returns a shorter string,
        // which simply does not match.
        if (p.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? locale.amText() : locale.pmText();
            i += 5;
            continue;
        }
        if (p.mid(i, 4).compare(QLatin1String("ampm"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? locale.amText() : locale.pmText();
            i += 4;
            continue;
        }
        if (p.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("a") : QStringLiteral("p");
            i += 3;
            continue;
        }
        if (lc == QLatin1Char('c')) {
            out += locale.toString(d, QLocale::ShortFormat);
            // At exactly midnight the time is left out and only the date is shown.
            if (t.msecsSinceStartOfDay() != 0) out += QLatin1Char(' ') + locale.toString(t, QLocale::ShortFormat);
            ++i;
            continue;
        }
        if (c == QLatin1Char('/')) {
            // Takes the first character of the locale's short date format that is neither letter
            // nor space, such as "." from "dd.MM.yyyy"; "/" remains if there is none.
            const QString sf = locale.dateFormat(QLocale::ShortFormat);
            QChar sep = QLatin1Char('/');
            for (QChar k : sf)
                if (!k.isLetter() && !k.isSpace()) {
                    sep = k;
                    break;
                }
            out += sep;
            ++i;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}
