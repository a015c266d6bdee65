// Number and date conversions shared by the attribute table: lenient number
// parsing (C-locale first), the shortest float text, day serials counted from
// 30 December 1899, the system's date and time formats, and the date parser.
#include "model/DataFields.h"
#include "model/TableValues.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <charconv>
#include <cmath>
#include <string>

namespace {
// Day 0 of the serials: 1 January 1900 is 2, and earlier dates are negative.
const QDate kSerialBase(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

// Parses the whole of an ASCII span as a double in C-locale form ("+" allowed).
bool parseCDouble(std::string_view s, double& out) {
    if (s.empty()) return false;
    if (TableValues::ReadPlainDecimal(s, out)) return true;
    // from_chars takes no leading plus, so it is cut off here. A second sign is refused, otherwise
    // "+-5" would read as -5.
    if (s.front() == '+') {
        s.remove_prefix(1);
        if (s.empty() || s.front() == '-' || s.front() == '+') return false;
    }
    double v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // The whole span must be used up: "12abc" stops after the 2 and fails.
    if (ec != std::errc() || ptr != s.data() + s.size()) return false;
    // from_chars also reads "inf" and "nan"; neither counts as a number here.
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

bool parseCInt(std::string_view s, qint64& out) {
    if (s.empty()) return false;
    if (s.front() == '+') {
        s.remove_prefix(1);
        if (s.empty() || s.front() == '-') return false;
    }
    qint64 v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A value beyond 64 bits sets ec, and "12.0" leaves ".0" unread; both fail.
    if (ec != std::errc() || ptr != s.data() + s.size()) return false;
    out = v;
    return true;
}

// ASCII bytes of a trimmed view; false when it holds other characters.
bool asciiOf(QStringView text, std::string& out) {
    out.clear();
    out.reserve(size_t(text.size()));
    for (QChar c : text) {
        if (c.unicode() >= 128) return false;
        out.push_back(char(c.unicode()));
    }
    return true;
}

// Takes the first character of the short date format that is no letter, digit, quote or blank:
// "dd.MM.yyyy" gives a dot. A format with only blanks between its parts, such as "d MMM yyyy",
// falls back to the slash.
QChar dateSeparator() {
    const QString fmt = QLocale().dateFormat(QLocale::ShortFormat);
    for (QChar c : fmt)
        if (!c.isLetterOrNumber() && c != QLatin1Char('\'') && !c.isSpace()) return c;
    return QLatin1Char('/');
}

// The century turns at 50: 49 becomes 2049 and 50 becomes 1950.
int twoDigitYear(int y) { return y < 50 ? 2000 + y : 1900 + y; }

// Month number of a month name of the locale (long or short), 0 when none.
int monthOfName(const QString& piece) {
    const QLocale loc;
    const QString p = piece.toLower();
    for (int m = 1; m <= 12; ++m) {
        // English names from the C locale are accepted beside those of the current locale, case
        // aside.
        if (p == loc.monthName(m, QLocale::LongFormat).toLower() ||
            p == loc.monthName(m, QLocale::ShortFormat).toLower() ||
            p == QLocale::c().monthName(m, QLocale::LongFormat).toLower() ||
            p == QLocale::c().monthName(m, QLocale::ShortFormat).toLower())
            return m;
    }
    return 0;
}

// Reads a date part in the order of the locale's short date format (d, M, y).
bool readLocaleDate(const QString& datePart, QChar sep, QDate& out) {
    const QStringList pieces = datePart.split(sep);
    if (pieces.size() != 3) return false;
    const QString fmt = QLocale().dateFormat(QLocale::ShortFormat);
    const int di = int(fmt.indexOf(QLatin1Char('d')));
    const int mi = int(fmt.indexOf(QLatin1Char('M')));
    const int yi = int(fmt.indexOf(QLatin1Char('y')));
    // Sorting the letters by their position in the format gives the field each piece stands for:
    // "M/d/yy" has M at 0, d at 2 and y at 5, so the pieces are month, day, year. A letter that is
    // not found takes its place from the order day, month, year.
    std::vector<std::pair<int, char>> order{{di < 0 ? 0 : di, 'd'}, {mi < 0 ? 1 : mi, 'm'}, {yi < 0 ? 2 : yi, 'y'}};
    std::sort(order.begin(), order.end());
    int d = 0, m = 0, y = 0;
    for (int k = 0; k < 3; ++k) {
        const QString piece = pieces[k].trimmed();
        bool ok = false;
        int v = piece.toInt(&ok);
        if (!ok) {
            // Only the month may be written as a name; a day or year that is not a number fails
            // the whole date.
            if (order[size_t(k)].second != 'm') return false;
            v = monthOfName(piece);
            if (v == 0) return false;
        }
        switch (order[size_t(k)].second) {
        case 'd': d = v; break;
        case 'm': m = v; break;
        default:
            // The length of the piece decides, not its value: "06" becomes 2006, while "0006"
            // stays year 6.
            y = (piece.size() <= 2) ? twoDigitYear(v) : v;
            break;
        }
    }
    out = QDate(y, m, d);
    // Day and month ranges are not checked before this point; QDate turns 31 April into an invalid
    // date.
    return out.isValid();
}
} // namespace

bool TryTextToFloat(QStringView Text, double& Value) {
    const QStringView t = Text.trimmed();
    if (t.isEmpty()) return false;
    std::string a;
    if (asciiOf(t, a)) {
        if (parseCDouble(a, Value)) return true;
        // A single comma without any dot is tried as the decimal sign, so "1,5" is read as 1.5.
        // This comes before the locale's reading, so "1,234" becomes 1.234 even where the comma
        // groups thousands. "1,234.5" holds a dot and is left to the locale.
        const auto comma = a.find(',');
        if (comma != std::string::npos && a.find(',', comma + 1) == std::string::npos &&
            a.find('.') == std::string::npos) {
            a[comma] = '.';
            if (parseCDouble(a, Value)) return true;
        }
    }
    // Text with characters outside ASCII, such as a no-break space between digit groups, comes
    // straight here.
    bool ok = false;
    const double v = QLocale().toDouble(t, &ok);
    if (ok && std::isfinite(v)) {
        Value = v;
        return true;
    }
    return false;
}

bool TryTextToInteger(QStringView Text, qint64& Value) {
    const QStringView t = Text.trimmed();
    std::string a;
    if (t.isEmpty() || !asciiOf(t, a)) return false;
    return parseCInt(a, Value);
}

QString FloatToText(double x) {
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, x);
    if (ec != std::errc()) return QString::number(x, 'g', 17);
    // to_chars writes no terminating zero, so the length must be passed along.
    return QString::fromLatin1(buf, ptr - buf);
}

double DateToSerial(const QDate& d) { return double(kSerialBase.daysTo(d)); }

double DateTimeToSerial(const QDateTime& dt) {
    if (!dt.isValid()) return 0;
    const double days = DateToSerial(dt.date());
    const double frac = dt.time().msecsSinceStartOfDay() / kMsPerDay;
    // Before day 0 the time is subtracted, so that the whole part still names the date: 29
    // December 1899 06:00 is -1.25, not -0.75. SerialToDateTime relies on this when it splits a
    // serial with trunc.
    return days < 0 ? days - frac : days + frac;
}

QDateTime SerialToDateTime(double Serial) {
    // NaN, infinities and serials more than three million days from the base give an invalid
    // date-time, which SerialToText turns into an empty text. The limit also keeps the casts below
    // in range.
    if (!std::isfinite(Serial) || std::fabs(Serial) > 3.0e6) return QDateTime();
    double day = std::trunc(Serial);
    double ms = std::nearbyint(std::fabs(Serial - day) * kMsPerDay);
    // Rounding to whole milliseconds can reach a full day: 1.999999999999 gives 86400000 ms, which
    // is no valid QTime. It becomes midnight of day 2 instead.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        day += Serial < 0 ? -1 : 1;
    }
    // UTC has no daylight-saving gaps, so each time of day exists on each date.
    return QDateTime(kSerialBase.addDays(qint64(day)), QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}

QString ShortDateFormat() {
    QString fmt = QLocale().dateFormat(QLocale::ShortFormat);
    // Widens a two-digit year so that the text keeps its century: "M/d/yy" becomes "M/d/yyyy". The
    // check is needed because replacing "yy" inside "yyyy" would double it.
    if (!fmt.contains(QLatin1String("yyyy"))) fmt.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return fmt;
}

QString LongTimeFormat() {
    QString fmt = QLocale().timeFormat(QLocale::LongFormat);
    // The long format may name the time zone; day serials carry none.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    fmt.replace(zone, QString());
    return fmt.trimmed();
}

QString SerialToText(double Serial, bool withDate, bool withTime) {
    const QDateTime dt = SerialToDateTime(Serial);
    if (!dt.isValid()) return QString();
    const QLocale loc;
    QString text;
    if (withDate) text = loc.toString(dt.date(), ShortDateFormat());
    if (withTime) {
        const QString t = loc.toString(dt.time(), LongTimeFormat());
        // TryTextToDateTime looks for this blank when it reads the text back, so the two must
        // change together.
        text = text.isEmpty() ? t : text + QLatin1Char(' ') + t;
    }
    return text;
}

bool TryTextToTime(const QString& Text, double& Fraction) {
    // Minutes, seconds and fraction are each optional but need the part before them, so "7",
    // "7:30" and "7.30.15,5" all match. Ranges are checked after the match.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,2})(?:[:.](\\d{1,2})(?:[:.](\\d{1,2})(?:[.,](\\d{1,3}))?)?)?\\s*(am|pm|a|p)?$"),
        QRegularExpression::CaseInsensitiveOption);
    QString t = Text.trimmed();
    const QLocale loc;
    const QString am = loc.amText(), pm = loc.pmText();
    QString suffix;
    // The locale's own morning or afternoon text is cut off and put back below as plain "am" or
    // "pm", the form the pattern knows.
    if (!am.isEmpty() && t.endsWith(am, Qt::CaseInsensitive)) {
        suffix = QStringLiteral("am");
        t.chop(am.size());
    } else if (!pm.isEmpty() && t.endsWith(pm, Qt::CaseInsensitive)) {
        suffix = QStringLiteral("pm");
        t.chop(pm.size());
    }
    t = t.trimmed();
    const QString ts = loc.timeFormat(QLocale::ShortFormat);
    // If the locale separates times with another sign than colon or dot, that sign is turned into
    // a colon for the pattern.
    for (QChar c : ts)
        if (!c.isLetterOrNumber() && !c.isSpace() && c != QLatin1Char(':') && c != QLatin1Char('.')) {
            t.replace(c, QLatin1Char(':'));
            break;
        }
    const auto m = re.match(suffix.isEmpty() ? t : t + QLatin1Char(' ') + suffix);
    if (!m.hasMatch()) return false;
    int h = m.captured(1).toInt();
    const int mi = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
    const int s = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    // Padded on the right to three digits, because the digits are a decimal fraction: ".5" means
    // 500 ms, not 5.
    QString msText = m.captured(4);
    while (!msText.isEmpty() && msText.size() < 3) msText += QLatin1Char('0');
    const int ms = msText.isEmpty() ? 0 : msText.toInt();
    const QString ampm = m.captured(5).toLower();
    if (!ampm.isEmpty()) {
        // With am or pm the hour must be 1 to 12: 12 am becomes 0, 12 pm stays 12 and 1 pm becomes
        // 13.
        if (h < 1 || h > 12) return false;
        if (ampm.startsWith(QLatin1Char('p')) && h != 12) h += 12;
        if (ampm.startsWith(QLatin1Char('a')) && h == 12) h = 0;
    }
    if (h > 23 || mi > 59 || s > 59) return false;
    // The result is a share of a day, at least 0 and below 1: 18:00 gives 64800 / 86400 = 0.75.
    // Fraction is left untouched on failure.
    Fraction = ((h * 60.0 + mi) * 60.0 + s + ms / 1000.0) / 86400.0;
    return true;
}

// Tries the readings from the strictest to the loosest: plain serial, the program's own text, year
// first, the locale's order, then any other number. The order matters because one text can fit
// several of them. Serial is written only on success.
bool TryTextToDateTime(const QString& Text, double& Serial) {
    const QString text = Text.trimmed();
    if (text.isEmpty()) return false;
    // A plain number (a stored serial) other than eight digits reads as a float
    // whatever the locale's date format.
    int digits = 0, dots = 0;
    bool plain = true;
    for (qsizetype k = 0; k < text.size() && plain; ++k) {
        const QChar c = text[k];
        if (c.isDigit() && c.unicode() < 128) ++digits;
        else if (c == QLatin1Char('.')) ++dots;
        else if (!(c == QLatin1Char('-') && k == 0)) plain = false;
    }
    // "38723" is taken as a serial, but "20060106" goes on to be read as 6 January 2006. Two dots,
    // as in "6.1.2006", also rule out a number.
    if (plain && dots <= 1 && !(digits == 8 && dots == 0 && text.front() != QLatin1Char('-'))) {
        double v = 0;
        if (!TryTextToFloat(text, v) || std::fabs(v) > 3.0e6) return false;
        Serial = v;
        return true;
    }
    // The program's own date text (SerialToText) first: the locale's short date
    // and long time formats may hold blanks ("6 Jan 2006 13:30:00" in the C
    // locale), so every blank is tried as the one between date and time. Only a
    // text that formats back the same, case aside, counts ("5/6/04" is no
    // four-digit year and is left to the readers below).
    {
        const QLocale loc;
        const QString dateFormat = ShortDateFormat(), timeFormat = LongTimeFormat();
        auto ownDate = [&](const QString& part, QDate& d) {
            d = loc.toDate(part, dateFormat);
            return d.isValid() && loc.toString(d, dateFormat).compare(part, Qt::CaseInsensitive) == 0;
        };
        auto own = [&](const QDate& d, const QTime& t) {
            const double days = DateToSerial(d);
            const double frac = t.msecsSinceStartOfDay() / kMsPerDay;
            Serial = days < 0 ? days - frac : days + frac;
            return true;
        };
        QDate d;
        if (ownDate(text, d)) return own(d, QTime(0, 0));
        // For "6 Jan 2006 13:30:00" the blanks after "6" and "6 Jan" leave no full date; the third
        // one does, and the result is 38723.5625.
        for (qsizetype k = text.indexOf(QLatin1Char(' ')); k > 0; k = text.indexOf(QLatin1Char(' '), k + 1)) {
            if (!ownDate(text.left(k), d)) continue;
            const QString timePart = text.mid(k + 1);
            const QTime t = loc.toTime(timePart, timeFormat);
            if (t.isValid() && loc.toString(t, timeFormat).compare(timePart, Qt::CaseInsensitive) == 0) return own(d, t);
        }
    }
    const QChar sep = dateSeparator();
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    const QString datePart = space < 0 ? text : text.left(space).trimmed();
    // Without a time, "0" is read by TryTextToTime as hour 0, so the date stands for midnight.
    const QString timePart = space < 0 ? QStringLiteral("0") : text.mid(space).trimmed();

    // A bad time fails the whole text; the date is not kept on its own.
    auto withTime = [&](const QDate& d) {
        double frac = 0;
        if (!d.isValid() || !TryTextToTime(timePart, frac)) return false;
        const double days = DateToSerial(d);
        Serial = days < 0 ? days - frac : days + frac;
        return true;
    };

    // Year first: yyyy-mm-dd (also with the locale separator or "/"), or eight digits.
    static const QRegularExpression eight(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    if (const auto m = eight.match(datePart); m.hasMatch())
        return withTime(QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()));
    for (QChar s : {QChar(u'-'), sep, QChar(u'/')}) {
        if (!datePart.contains(s)) continue;
        const QStringList pieces = datePart.split(s);
        if (pieces.size() != 3 || pieces[0].size() != 4) continue;
        bool oky = false, okm = false, okd = false;
        const int y = pieces[0].toInt(&oky), mo = pieces[1].toInt(&okm), d = pieces[2].toInt(&okd);
        // Pieces that do not fit move on to the next separator and then to the locale's order.
        // Once they fit, the result is final: 2006-02-30 fails below and is not tried another way.
        if (!oky || !okm || !okd || y == 0 || mo == 0 || d == 0 || pieces[1].size() > 2 || pieces[2].size() > 2)
            continue;
        return withTime(QDate(y, mo, d));
    }
    // The locale's short date order, month names allowed.
    if (datePart.count(sep) == 2) {
        QDate d;
        if (!readLocaleDate(datePart, sep, d)) return false;
        return withTime(d);
    }
    // Takes numbers the plain test above passed over, such as "1e3" or "12,5", under the same
    // limit that SerialToDateTime sets.
    double v = 0;
    if (!TryTextToFloat(text, v) || std::fabs(v) > 3.0e6) return false;
    Serial = v;
    return true;
}

double TextToDateTime(const QString& Text) {
    double serial = 0;
    // Unreadable text gives 0, the same as the base date itself; a caller that must tell them
    // apart needs TryTextToDateTime.
    return TryTextToDateTime(Text, serial) ? serial : 0.0;
}
