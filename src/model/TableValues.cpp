/*
 * Turns the stored bytes of a cell into a typed key and orders such keys. Numbers go to the first
 * reader that accepts them: plain decimals, then from_chars, then TryTextToFloat. KeyOfText picks
 * the reading by field type and rounds float and BCD values as the column shows them. CompareKeys
 * then orders keys by kind and value. A text key can point into the caller's bytes, so these must
 * outlive it.
 */
#include "model/TableValues.h"

#include <QDateTime>

#include <charconv>
#include <cmath>
#include <limits>

namespace TableValues {

bool ReadPlainDecimal(std::string_view s, double& v) {
    int decimals = 0, significant = 0;
    return ReadPlainDecimal(s, v, decimals, significant);
}

bool ReadFloat(std::string_view s, double& v) {
    s = TrimAscii(s);
    if (s.empty()) return false;
    if (ReadPlainDecimal(s, v)) return true;
    std::string_view t = s;
    // from_chars takes a leading minus but no plus, so the plus is dropped here; a second sign, as
    // in "+-5", is refused instead of being read as -5.
    if (t.front() == '+') {
        t.remove_prefix(1);
        if (t.empty() || t.front() == '+' || t.front() == '-') return false;
    }
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // The whole text must be used up. from_chars also accepts "inf" and "nan", so a value that is
    // not finite falls through to the lenient reader.
    if (ec == std::errc() && ptr == t.data() + t.size() && std::isfinite(v)) return true;
    return TryTextToFloat(QString::fromUtf8(s.data(), qsizetype(s.size())), v);
}

bool ReadRoundedInteger(std::string_view s, qint64& v) {
    s = TrimAscii(s);
    if (s.empty()) return false;
    // Whole numbers are read straight as 64-bit integers, since a double holds them all exactly
    // only up to 2^53. "12.5" stops at the point and goes on to ReadFloat, then rounds to 12;
    // "13.5" gives 14.
    std::string_view t = s.front() == '+' ? s.substr(1) : s;
    if (!t.empty() && t.front() != '+') {
        auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec == std::errc() && ptr == t.data() + t.size() && !(s.front() == '+' && t.front() == '-')) return true;
    }
    double d = 0;
    if (!ReadFloat(s, d)) return false;
    const double r = std::nearbyint(d);
    // 2^63 itself is excluded because it does not fit in qint64; the negated test also turns away
    // NaN before the cast.
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) return false;
    v = qint64(r);
    return true;
}

double RoundedFloat(double x, int width, int decimals) {
    const int prec = width <= 0 ? 15 : std::min(width, 18);
    decimals = std::clamp(decimals, 0, 18);
    if (x == 0) return 0;
    // With this many integer digits no decimals are left to keep: at width 5, 123456 becomes
    // 123460.
    if (std::fabs(x) >= std::pow(10.0, prec)) return QString::number(x, 'g', prec).toDouble();
    // Significant digits are cut before decimals: 123.456 with width 5 and 1 decimal becomes
    // 123.46, then 123.5. With 17 digits a double comes back unchanged, so the step is skipped
    // from there on.
    const double y = prec >= 17 ? x : QString::number(x, 'g', prec).toDouble();
    return QString::number(y, 'f', decimals).toDouble();
}

namespace {
// A plain decimal ([-]digits[.digits]) whose value its formatted text shows
// unchanged: no more decimals than shown and no more significant digits than kept.
bool exactlyShown(std::string_view s, int width, int decimals) {
    // Capped at 15 because a decimal of that many digits survives the trip through a double.
    const int prec = width <= 0 ? 15 : std::min(width, 15);
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    int sig = 0, frac = 0;
    bool leading = true, dot = false, any = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '.') {
            if (dot) return false;
            dot = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        any = true;
        if (dot) ++frac;
        if (c != '0') leading = false;
        if (!leading) ++sig;
    }
    return any && frac <= decimals && sig <= prec;
}

const char kTrue[] = "T";
const char kFalse[] = "F";
} // namespace

CellKey KeyOfText(const TKVRDataField& field, std::string_view s) {
    CellKey key;
    if (s.empty()) return key;
    switch (field.FieldType()) {
    case ftString:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
        key.kind = KeyKind::Text;
        key.text = s;
        return key;
    case ftSmallint:
    case ftInteger:
    case ftWord: {
        qint64 v = 0;
        if (!ReadRoundedInteger(s, v)) return key;
        key.kind = KeyKind::Number;
        key.number = double(v);
        return key;
    }
    case ftBoolean: {
        // A single 0, F or f is false; every other non-empty text counts as true.
        const bool f = s.size() == 1 && (s[0] == '0' || s[0] == 'F' || s[0] == 'f');
        key.kind = KeyKind::Text;
        key.text = f ? std::string_view(kFalse, 1) : std::string_view(kTrue, 1);
        return key;
    }
    case ftFloat:
    case ftBCD: {
        double v = 0;
        // Unreadable text counts as 0 here, while in an integer column it gives a Null key.
        if (!ReadFloat(s, v)) v = 0;
        key.kind = KeyKind::Number;
        key.number = exactlyShown(s, field.Width(), field.Decimals) ? v
                                                                     : RoundedFloat(v, field.Width(), field.Decimals);
        return key;
    }
    case ftCurrency: {
        double v = 0;
        if (!ReadFloat(s, v)) v = 0;
        key.kind = KeyKind::Number;
        key.number = v;
        return key;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
        // A stored serial: whole days for dates, the time of day for times and
        // seconds for date-times, as the formatted text shows them.
        double serial = 0;
        // Larger numbers are not taken as serials: 20240131 exceeds the limit and is left to
        // VariantOf.
        if (ReadFloat(s, serial) && std::fabs(serial) <= 3.0e6) {
            const double day = std::trunc(serial);
            // 45000.75 splits into day 45000 and 64800 seconds. fabs keeps the seconds positive,
            // so a negative date-time subtracts them: -1.25 is day -1 less 21600 seconds.
            const double secs = std::nearbyint(std::fabs(serial - day) * 86400.0);
            key.kind = KeyKind::Number;
            if (field.FieldType() == ftDate) key.number = day;
            else if (field.FieldType() == ftTime) key.number = secs / 86400.0;
            else key.number = serial < 0 ? day - secs / 86400.0 : day + secs / 86400.0;
            return key;
        }
        const QVariant v = field.VariantOf(QString::fromUtf8(s.data(), qsizetype(s.size())));
        if (VarIsNull(v)) return key;
        if (v.typeId() == QMetaType::QDateTime) {
            key.kind = KeyKind::Number;
            key.number = DateTimeToSerial(v.toDateTime());
        } else {
            key.kind = KeyKind::Text;
            key.text = s;
        }
        return key;
    }
    default:
        return key;
    }
}

int CompareTextNoCase(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    bool ascii = true;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // A byte above 127 sends both whole texts to Qt's Unicode comparison, unless an earlier
        // ASCII pair already differed.
        if ((x | y) & 0x80) {
            ascii = false;
            break;
        }
        if (x >= 'A' && x <= 'Z') x = x + 32;
        if (y >= 'A' && y <= 'Z') y = y + 32;
        if (x != y) return x < y ? -1 : 1;
    }
    if (ascii) {
        bool restAscii = true;
        for (size_t i = n; i < a.size(); ++i) restAscii &= !(a[i] & 0x80);
        for (size_t i = n; i < b.size(); ++i) restAscii &= !(b[i] & 0x80);
        if (restAscii) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    const QString qa = QString::fromUtf8(a.data(), qsizetype(a.size()));
    const QString qb = QString::fromUtf8(b.data(), qsizetype(b.size()));
    const int c = QString::compare(qa, qb, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CompareKeys(const CellKey& a, const CellKey& b) {
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    switch (a.kind) {
    case KeyKind::Null: return 0;
    case KeyKind::Number: return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    case KeyKind::Text: {
        const int c = CompareTextNoCase(a.text, b.text);
        if (c != 0) return c;
        // Texts equal but for case still get a fixed order: "Abc" comes before "abc", since A is
        // 65 and a is 97.
        const int d = a.text.compare(b.text);
        return d < 0 ? -1 : (d > 0 ? 1 : 0);
    }
    }
    return 0;
}

} // namespace TableValues
