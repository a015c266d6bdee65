/*
 * Turns GPS text into values and back: it cuts sentences out of a byte stream, checks and builds
 * checksums, and decodes position and waypoint sentences. Bytes enter through
 * TSentenceFramer::Feed, which keeps an unfinished line between calls and hands complete lines to
 * OnSentence without looking at their checksum. The receiver of a line therefore has to call
 * NmeaChecksumOk and cut the text at the "*" before it decodes. Outside the framer no state is
 * kept between calls.
 */
#include "data/NmeaSentences.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Field Index of a comma-separated sentence; false when there are fewer fields.
bool Field(std::string_view text, int index, std::string_view& field) {
    // Empty fields count: in "a,,b" index 1 gives an empty view and true, while index 3 gives
    // false and leaves field untouched.
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) return false;
        start = comma + 1;
    }
    const std::size_t end = text.find(',', start);
    field = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    return true;
}

// The whole text must be a finite number: "12x" fails because parsing stops early, and "nan"
// parses but is rejected by isfinite. value may have been written even when the result is false.
bool Number(std::string_view text, double& value) {
    if (text.empty()) return false;
    // from_chars does not accept a leading plus sign.
    if (text.front() == '+') text.remove_prefix(1);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(value);
}

// Looks at two characters only and ignores what follows, so "123519.00" read at 0, 2 and 4 gives
// 12, 35 and 19.
bool TwoDigits(std::string_view text, std::size_t at, int& value) {
    if (at + 2 > text.size()) return false;
    const char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    value = (a - '0') * 10 + (b - '0');
    return true;
}

} // namespace

bool NmeaChecksumOk(const char* Text, qsizetype Length, uint8_t& Checksum) {
    Checksum = 0;
    if (Length < 1 || Text[0] != '$') return false;
    uint8_t sum = 0;
    qsizetype i = 1;
    bool star = false;
    for (; i < Length; ++i) {
        const char c = Text[i];
        if (c == '*') {
            star = true;
            break;
        }
        if (c == '\r' || c == '\n') break;
        sum ^= static_cast<uint8_t>(c);
    }
    // Stored before the digits are looked at, so the caller gets the computed value even when the
    // sentence is rejected.
    Checksum = sum;
    // Both digits must lie inside Length; a sentence cut after the first one is refused here,
    // before the reads below.
    if (!star || i + 2 >= Length) return false;
    const int high = HexDigit(Text[i + 1]);
    const int low = HexDigit(Text[i + 2]);
    if (high < 0 || low < 0) return false;
    return static_cast<uint8_t>(high * 16 + low) == sum;
}

uint8_t NmeaChecksum(const QByteArray& Text) {
    uint8_t sum = 0;
    for (qsizetype i = Text.startsWith('$') ? 1 : 0; i < Text.size() && Text[i] != '*'; ++i)
        sum ^= static_cast<uint8_t>(Text[i]);
    return sum;
}

// For example "$AB" gives 0x41 xor 0x42 = 0x03 and so "$AB*03" plus CR LF.
QByteArray CompleteSentence(const QByteArray& Text) {
    static const char digits[] = "0123456789ABCDEF";
    const uint8_t sum = NmeaChecksum(Text);
    QByteArray out = Text;
    out.append('*');
    out.append(digits[sum >> 4]);
    out.append(digits[sum & 15]);
    out.append("\r\n");
    return out;
}

void TSentenceFramer::Reset() {
    m_Buffer.clear();
    m_InSentence = false;
    m_Overlong = false;
}

// A sentence may be spread over several calls, and one call may hold several sentences;
// m_InSentence and m_Buffer carry the unfinished one across.
void TSentenceFramer::Feed(const char* data, qsizetype size) {
    const char* p = data;
    const char* end = data + size;
    while (p < end) {
        if (!m_InSentence) {
            const char* dollar = static_cast<const char*>(std::memchr(p, '$', end - p));
            if (!dollar) return;
            m_Buffer.clear();
            m_InSentence = true;
            p = dollar;
            // The "$" is consumed here, otherwise the scan below would stop on it at once and take
            // it for the start of another sentence.
            m_Buffer.append(*p++);
            continue;
        }
        // Up to the next "$" (which starts a new sentence) or LF (which ends this one).
        const char* stop = p;
        while (stop < end && *stop != '$' && *stop != '\n') ++stop;
        // Tested before appending, so a stream without line ends cannot make the buffer grow
        // without bound.
        if (m_Buffer.size() + (stop - p) > MaxLine) {
            // Too long for a sentence: dropped, and the framer waits for a "$".
            m_InSentence = false;
            m_Buffer.clear();
            p = stop;
            continue;
        }
        m_Buffer.append(p, stop - p);
        p = stop;
        // The data ran out in mid-sentence: the buffer and m_InSentence stay as they are for the
        // next call.
        if (p == end) return;
        if (*p == '$') {
            m_InSentence = false; // the cut sentence is dropped; "$" is read again
            continue;
        }
        // LF: the sentence is complete when a CR precedes it.
        m_Buffer.append(*p++);
        m_InSentence = false;
        // A line ended by LF alone is discarded. The handler gets a reference to m_Buffer, which
        // is cleared as soon as it returns.
        if (m_Buffer.size() >= 3 && m_Buffer[m_Buffer.size() - 2] == '\r' && OnSentence) OnSentence(m_Buffer);
        m_Buffer.clear();
    }
}

QStringList SplitSentenceFields(const QString& Text) { return Text.split(QLatin1Char(',')); }

// For 4530.5, x is 45.305, so the result is 45 + 0.305 × 100 / 60 = 45.50833. modf gives both
// parts the sign of x, so negative values convert the same way.
double MagellanToDegrees(double Value) {
    const double x = Value / 100.0;
    double whole;
    const double fraction = std::modf(x, &whole);
    return whole + fraction * 100.0 / 60.0;
}

double DecimalMinutesToDegrees(double Value) { return MagellanToDegrees(Value * 100.0); }

bool DecodeRmc(std::string_view Sentence, int TimeZone, const QDate& Today, TRmcFix& Fix) {
    // Cleared first, and Fix.Fix is set only at the very end, so a false return can leave
    // coordinates filled in but never a fix.
    Fix = TRmcFix();
    std::string_view name, time, status, lat, ns, lon, ew, date, mode;
    if (!Field(Sentence, 0, name) || name != "$GPRMC") return false;
    // Once field 9 exists, fields 1 to 6 exist too, which is why the results of the calls below
    // are not checked.
    if (!Field(Sentence, 9, date)) return false;
    Field(Sentence, 1, time);
    Field(Sentence, 2, status);
    Field(Sentence, 3, lat);
    Field(Sentence, 4, ns);
    Field(Sentence, 5, lon);
    Field(Sentence, 6, ew);
    const bool hasMode = Field(Sentence, 12, mode);
    // Tested before any number is parsed, so a receiver still searching, with blank coordinates,
    // counts as decoded rather than as an error. A sentence without a mode field is judged by its
    // status alone.
    if (lat.empty() || lon.empty() || status != "A" || (hasMode && !mode.empty() && mode.front() == 'N')) {
        Fix.Hemispheres = QStringLiteral("--");
        return true; // delivered as "no fix"
    }
    if (!Number(lat, Fix.Lat) || !Number(lon, Fix.Lon) || Fix.Lat < 0 || Fix.Lon < 0) return false;
    if (ns.size() != 1 || (ns[0] != 'N' && ns[0] != 'S')) return false;
    if (ew.size() != 1 || (ew[0] != 'E' && ew[0] != 'W')) return false;
    // Not yet degrees: 4807.038 becomes 48.07038, meaning 48 degrees 7.038 minutes.
    // DecimalMinutesToDegrees does the rest.
    Fix.Lat /= 100.0;
    Fix.Lon /= 100.0;
    int hour, minute, second, day, month, year;
    if (!TwoDigits(time, 0, hour) || !TwoDigits(time, 2, minute) || !TwoDigits(time, 4, second)) return false;
    if (date.size() != 6 || !TwoDigits(date, 0, day) || !TwoDigits(date, 2, month) || !TwoDigits(date, 4, year))
        return false;
    // Second 60 is let through for leap seconds.
    if (hour > 23 || minute > 59 || second > 60) return false;
    const QDate d(WidenTwoDigitYear(year, Today), month, day);
    if (!d.isValid()) return false;
    // Day zero of the serial date, so 1 January 1900 is day 2.
    static const qint64 origin = QDate(1899, 12, 30).toJulianDay();
    // The zone is added to the day fraction and carries by itself: 23:00 with TimeZone 2 is 25/24,
    // which is 01:00 on the next day.
    Fix.DateTime = static_cast<double>(d.toJulianDay() - origin) +
                   (hour * 3600 + minute * 60 + second + TimeZone * 3600.0) / 86400.0;
    const char hemispheres[2] = {ns[0], ew[0]};
    Fix.Hemispheres = QString::fromLatin1(hemispheres, 2);
    Fix.Fix = true;
    return true;
}

bool DecodeMagellanWaypoint(const QStringList& Fields, TMagellanWaypoint& Waypoint) {
    Waypoint = TMagellanWaypoint();
    // Index 8 is the highest one read below, hence nine fields.
    if (Fields.size() < 9) return false;
    Waypoint.Identifier = Fields[7];
    if (!Fields[1].isEmpty() && !Fields[3].isEmpty()) {
        bool okLat = false, okLon = false;
        double lat = Fields[1].trimmed().toDouble(&okLat);
        double lon = Fields[3].trimmed().toDouble(&okLon);
        if (!okLat || !okLon || !std::isfinite(lat) || !std::isfinite(lon)) return false;
        lat = MagellanToDegrees(lat);
        lon = MagellanToDegrees(lon);
        // Only a positive value is negated, so a coordinate that already carries a minus sign is
        // not turned back.
        if (Fields[2].trimmed().compare(QLatin1String("S"), Qt::CaseInsensitive) == 0 && lat > 0) lat = -lat;
        if (Fields[4].trimmed().compare(QLatin1String("W"), Qt::CaseInsensitive) == 0 && lon > 0) lon = -lon;
        Waypoint.Position = {lat, lon};
        Waypoint.Comments = Fields[8];
    } else {
        // A waypoint without coordinates still decodes; it keeps the default Position and is
        // marked by this comment text.
        Waypoint.Comments = QStringLiteral("--");
    }
    return true;
}
