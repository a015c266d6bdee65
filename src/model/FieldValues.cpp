// A column's typed reads and writes of cell text, the formatted (display) text,
// the normalisation of stored text, and the column's value list.
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/TableValues.h"

#include <QDateTime>
#include <QLocale>

#include <charconv>
#include <cmath>

using namespace TableValues;

namespace {
// Cells of these three types hold a day serial written as number text, so typed writes must turn
// dates and times into a serial first.
bool isDateCode(int c) { return c == ftDate || c == ftTime || c == ftDateTime; }

// The view borrows the array's bytes, so callers keep the array in a named variable for as long as
// they use the view.
std::string_view viewOf(const QByteArray& b) { return {b.constData(), size_t(b.size())}; }

// The size of the fraction, whatever the sign: 2.25 and -2.25 both give 0.25, six hours.
double timeOfDay(double serial) { return std::fabs(serial - std::trunc(serial)); }

// Without this option 1234.5 would show a group separator in many locales; the decimal point still
// follows the locale.
QLocale displayLocale() {
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc;
}

// Rounds with the current rounding mode, by default half to even: 2.5 gives 2 and 3.5 gives 4. On
// failure v keeps its old value.
bool roundToInteger(double d, qint64& v) {
    const double r = std::nearbyint(d);
    // The test is negated so that NaN, for which both comparisons are false, fails as well. The
    // upper bound is 2^63 itself and is excluded, because the cast would overflow there.
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) return false;
    v = qint64(r);
    return true;
}

// The UTF-8 bytes of a text, on the stack when it is short ASCII.
class Utf8Text {
public:
    // The view points into the object's own storage, so it is valid only while the object lives.
    explicit Utf8Text(QStringView text) {
        if (text.size() <= qsizetype(sizeof m_small)) {
            bool ascii = true;
            // ASCII characters are their own UTF-8 bytes, so they can be narrowed one by one. The
            // first other character ends the loop, and the bytes copied so far are dropped in
            // favour of toUtf8.
            for (qsizetype k = 0; k < text.size() && ascii; ++k) {
                ascii = text[k].unicode() < 0x80;
                m_small[k] = char(text[k].unicode());
            }
            if (ascii) {
                m_view = std::string_view(m_small, size_t(text.size()));
                return;
            }
        }
        m_big = text.toUtf8();
        m_view = viewOf(m_big);
    }
    std::string_view view() const { return m_view; }

private:
    char m_small[64];
    QByteArray m_big;
    std::string_view m_view;
};

// Text itself when it already reads exactly as `ascii`, else `ascii` as a new text.
QString sameOr(const QString& Text, std::string_view ascii) {
    if (Text.size() == qsizetype(ascii.size())) {
        const QChar* u = Text.constData();
        size_t k = 0;
        while (k < ascii.size() && u[k].unicode() == static_cast<unsigned char>(ascii[k])) ++k;
        if (k == ascii.size()) return Text;
    }
    return QString::fromLatin1(ascii.data(), qsizetype(ascii.size()));
}

// QString::number(v), sharing Text when that is already it.
QString integerText(const QString& Text, qint64 v) {
    // The longest qint64, with its sign, takes 20 characters, so the conversion fits and its error
    // code needs no test.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return sameOr(Text, std::string_view(buf, size_t(res.ptr - buf)));
}

// FloatToText(x), sharing Text when that is already it.
QString floatText(const QString& Text, double x) {
    char buf[64];
    // Without a precision, to_chars writes the shortest form that reads back as the same double. A
    // Text of "1.5" is therefore shared, while "1.50" is replaced by "1.5".
    const auto res = std::to_chars(buf, buf + sizeof buf, x);
    if (res.ec != std::errc()) return FloatToText(x);
    return sameOr(Text, std::string_view(buf, size_t(res.ptr - buf)));
}

// The bytes of a short ASCII text with no blanks or control characters at its
// ends; false for any other text.
bool shortAscii(const QString& text, char (&buf)[32], std::string_view& out) {
    // On success out points into buf, so the caller must keep buf alive. Only the two ends are
    // tested for blanks: "1 2" passes here and is left to the digit tests that follow.
    const qsizetype n = text.size();
    if (n == 0 || n > qsizetype(sizeof buf)) return false;
    const QChar* u = text.constData();
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = u[k].unicode();
        if (c >= 0x80) return false;
        buf[k] = char(c);
    }
    if (static_cast<unsigned char>(buf[0]) <= ' ' || static_cast<unsigned char>(buf[n - 1]) <= ' ') return false;
    out = std::string_view(buf, size_t(n));
    return true;
}

// Digits only (at most `most` of them, and at least one), as a number.
bool plainDigits(std::string_view s, size_t most, qint64& v) {
    // The limit also guards the sum below against overflow: 18 digits fit a qint64 with room to
    // spare. A sign counts as a non-digit, and v is written only on success.
    if (s.empty() || s.size() > most) return false;
    qint64 x = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        x = x * 10 + (c - '0');
    }
    v = x;
    return true;
}

QString notNumber(const QString& text) {
    return QStringLiteral("\"%1\" is not a valid number").arg(text);
}

// Fixed notation with `width` significant digits and `decimals` decimals.
QString formatFixed(double x, int width, int decimals) {
    // A width of zero or less means 15 significant digits, and larger widths stop at 18.
    const int prec = width <= 0 ? 15 : std::min(width, 18);
    decimals = std::clamp(decimals, 0, 18);
    const QLocale loc = displayLocale();
    // A number with more integer digits than the width allows cannot be shown in fixed notation.
    // With width 4, 123456 comes out in exponent form with four significant digits.
    if (x != 0 && std::fabs(x) >= std::pow(10.0, prec)) return loc.toString(x, 'g', prec);
    // Rounds to the significant digits first and to the decimals second: with width 4 and 3
    // decimals, 12.3456 becomes 12.35 and shows as 12.350 in a locale with a decimal point. From
    // 17 digits on, the round trip would return the same double, so it is skipped.
    const double y = prec >= 17 ? x : QString::number(x, 'g', prec).toDouble();
    return loc.toString(y, 'f', decimals);
}
} // namespace

// No current record and an empty cell both give an empty text; found is what tells them apart.
QString TKVRDataField::currentRaw(bool* found) const {
    TKVRDataRecord* r = m_records ? m_records->Current() : nullptr;
    if (found) *found = r != nullptr;
    return r ? r->GetRawValue(m_index) : QString();
}

// --- reads of a given text --------------------------------------------------

QString TKVRDataField::StringOf(const QString& raw) const {
    const QString t = raw.trimmed();
    // An empty cell reads empty for every type (never today's date).
    if (t.isEmpty() || !isDateCode(m_fieldType)) return t;
    double serial = 0;
    // A date cell whose text is not a number is shown as it stands.
    if (!TryTextToFloat(t, serial)) return t;
    if (m_fieldType == ftTime) return SerialToText(serial, false, true);
    // The time is added only when there is one, for ftDate as well: 45000 gives a date alone,
    // 45000.5 a date and a time.
    return SerialToText(serial, true, timeOfDay(serial) != 0);
}

// Has no way to report failure: an empty cell is read as "0", and a text that can't be read or
// doesn't fit gives 0.
qint64 TKVRDataField::IntegerOf(const QString& raw) const {
    const QString t = raw.trimmed().isEmpty() ? QStringLiteral("0") : raw.trimmed();
    const QByteArray b = t.toUtf8();
    qint64 v = 0;
    double d = 0;
    switch (m_fieldType) {
    case ftFloat:
    case ftBCD:
        return ReadFloat(viewOf(b), d) && roundToInteger(d, v) ? v : 0;
    case ftDate:
    case ftDateTime:
        // The serial is rounded, not cut, so 45000.75 gives 45001.
        return roundToInteger(TextToDateTime(t), v) ? v : 0;
    case ftTime:
        // The time is a fraction below 1, so the result is 0 or 1: 0.25 gives 0 and 0.75 gives 1.
        return TryTextToFloat(t, d) && roundToInteger(timeOfDay(d), v) ? v : 0;
    default:
        return ReadRoundedInteger(viewOf(b), v) ? v : 0;
    }
}

double TKVRDataField::FloatOf(const QString& raw) const {
    // An empty cell is read as "0" and can't be told from a real zero here; use TryCellFloat where
    // that matters.
    const QString t = raw.trimmed().isEmpty() ? QStringLiteral("0") : raw.trimmed();
    double d = 0;
    switch (m_fieldType) {
    // The order matters: a text that reads both as a number and as a date counts as a number.
    case ftString:
        // Accepts "," or "." as the decimal point, then a date.
        if (TryTextToFloat(t, d)) return d;
        return TextToDateTime(t);
    case ftDate:
    case ftDateTime:
        return TextToDateTime(t);
    case ftTime:
        return TryTextToFloat(t, d) ? timeOfDay(d) : 0;
    default:
        return TryTextToFloat(t, d) ? d : 0;
    }
}

// Follows the type rules of FloatOf but returns false for an empty or unreadable cell instead of
// giving 0. Value is written only on success, so a caller's default survives.
bool TableValues::TryCellFloat(const TKVRDataField& field, const QString& raw, double& Value) {
    const QString t = raw.trimmed();
    if (t.isEmpty()) return false;
    double d = 0;
    switch (field.FieldType()) {
    case ftString:
        if (TryTextToFloat(t, d) || TryTextToDateTime(t, d)) break;
        return false;
    case ftDate:
    case ftDateTime:
        // Date cells hold their day serial (eight digits read as a date).
        if (TryTextToDateTime(t, d)) break;
        return false;
    case ftTime:
        if (!TryTextToFloat(t, d)) return false;
        d = timeOfDay(d);
        break;
    default:
        if (!TryTextToFloat(t, d)) return false;
        break;
    }
    Value = d;
    return true;
}

bool TableValues::TryRecordFloat(TKVRDataFields& table, const QString& name, const TKVRDataRecord* record,
                                 double& Value) {
    // The name is looked up only when there is a record; a null record or a failed lookup gives
    // false and leaves Value alone.
    const TKVRDataField* f = record ? table.FieldByName(name) : nullptr;
    return f && TryCellFloat(*f, record->GetRawValue(f->Index()), Value);
}

double TKVRDataField::DateTimeOf(const QString& raw) const {
    const QString t = raw.trimmed().isEmpty() ? QStringLiteral("0") : raw.trimmed();
    switch (m_fieldType) {
    case ftTime: {
        double f = 0;
        // The text is tried as a time first, then as a serial, of which only the fraction counts:
        // 45000.25 gives 0.25.
        if (TryTextToTime(t, f)) return f;
        double d = 0;
        return TryTextToFloat(t, d) ? timeOfDay(d) : 0;
    }
    case ftString:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftBCD:
    case ftDate:
    case ftDateTime:
        return TextToDateTime(t);
    // The remaining types go through VariantOf. This can't loop, since VariantOf calls back only
    // for the three date types, which have their own cases above. A boolean arrives as "T" or "F",
    // which is no number, and gives 0.
    default: {
        const QVariant v = VariantOf(raw);
        if (VarIsNull(v)) return 0;
        if (v.typeId() == QMetaType::QDateTime) return DateTimeToSerial(v.toDateTime());
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? d : 0;
    }
    }
}

// Only "0", "F" and "f" are false. Any other text is true, an empty one included, so FormatOf and
// VariantOf deal with empty cells before they call this.
bool TKVRDataField::BooleanOf(const QString& raw) const {
    const QString u = raw.trimmed().toUpper();
    return !(u == QLatin1String("0") || u == QLatin1String("F"));
}

QString TKVRDataField::FormatOf(const QString& raw) const {
    // Without this test an empty number cell would show as zero and an empty boolean as "T".
    if (raw.trimmed().isEmpty()) return QString();
    switch (m_fieldType) {
    case ftString:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
        return StringOf(raw);
    case ftSmallint:
    case ftInteger:
    case ftWord:
        return QString::number(IntegerOf(raw));
    case ftBoolean:
        return BooleanOf(raw) ? QStringLiteral("T") : QStringLiteral("F");
    case ftFloat:
    case ftBCD:
        // m_width is passed as the number of significant digits, not as a column width to pad to.
        return formatFixed(FloatOf(raw), m_width, Decimals);
    case ftCurrency:
        // Uses the plain default locale, so unlike formatFixed it leaves group separators as the
        // locale sets them.
        return QLocale().toCurrencyString(FloatOf(raw));
    case ftDate:
        return SerialToText(DateTimeOf(raw), true, false);
    case ftTime:
        return SerialToText(DateTimeOf(raw), false, true);
    case ftDateTime:
        // The time is shown even at midnight, where StringOf leaves it out.
        return SerialToText(DateTimeOf(raw), true, true);
    default:
        return QString();
    }
}

QVariant TKVRDataField::VariantOf(const QString& raw) const {
    // An empty cell becomes a null variant, not zero, so callers can tell the two apart.
    if (m_fieldType == ftUnknown || raw.trimmed().isEmpty()) return QVariant();
    switch (m_fieldType) {
    case ftString:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
        return StringOf(raw);
    case ftSmallint:
    case ftInteger:
    case ftWord: {
        qint64 v = 0;
        const QByteArray b = raw.toUtf8();
        // An unreadable integer gives null here, where IntegerOf gives 0.
        return ReadRoundedInteger(viewOf(b), v) ? QVariant(qlonglong(v)) : QVariant();
    }
    case ftBoolean:
        return BooleanOf(raw) ? QStringLiteral("T") : QStringLiteral("F");
    case ftFloat:
    case ftBCD: {
        const QByteArray b = raw.toUtf8();
        return KeyOf(*this, viewOf(b)).number;
    }
    case ftCurrency:
        return FloatOf(raw);
    case ftDate: {
        // The formatted text keeps whole days only.
        const double s = std::trunc(DateTimeOf(raw));
        return SerialToDateTime(s);
    }
    case ftTime: {
        const double f = DateTimeOf(raw);
        // Rounds to whole seconds, 86400 to the day: 0.5000012 is 43200.10 seconds, which becomes
        // 43200 and so 0.5.
        return SerialToDateTime(std::nearbyint(f * 86400.0) / 86400.0);
    }
    case ftDateTime: {
        // Shown to the second.
        const double s = DateTimeOf(raw);
        const double day = std::trunc(s);
        const double secs = std::nearbyint(timeOfDay(s) * 86400.0);
        // In a negative serial the time counts away from zero, so it is subtracted: -1.25 is day
        // -1 with 21600 seconds, and adding them would give -0.75. For -0.25 the day is zero and
        // carries no usable sign, hence the test on s.
        return SerialToDateTime(day < 0 || (day == 0 && s < 0) ? day - secs / 86400.0 : day + secs / 86400.0);
    }
    default:
        return QVariant();
    }
}

// --- reads of the current record ---------------------------------------------

QString TKVRDataField::AsString() const { return StringOf(currentRaw()); }
// Without a current record these reads act as on an empty cell, so AsBoolean gives true. AsVariant
// and FormattedText test for the record themselves.
qint64 TKVRDataField::AsInteger() const { return IntegerOf(currentRaw()); }
double TKVRDataField::AsFloat() const { return FloatOf(currentRaw()); }
double TKVRDataField::AsDateTime() const { return DateTimeOf(currentRaw()); }
bool TKVRDataField::AsBoolean() const { return BooleanOf(currentRaw()); }

QVariant TKVRDataField::AsVariant() const {
    bool found = false;
    const QString raw = currentRaw(&found);
    return found ? VariantOf(raw) : QVariant();
}

QString TKVRDataField::FormattedText() const {
    bool found = false;
    const QString raw = currentRaw(&found);
    return found ? FormatOf(raw) : QString();
}

// --- normalisation -------------------------------------------------------------

// The stored text shares Text's data whenever it comes out the same, so
// filling a table with values already in stored form copies nothing.
QString TKVRDataField::NormalizeText(const QString& Text) const {
    // Short plain numbers, the bulk of what readers store, are read here
    // directly; each gives the same stored text as the general rules below.
    char buf[32];
    // Points into buf once shortAscii succeeds, so both must stay in the same scope.
    std::string_view a;
    // These are range tests on the type codes, so adding or moving a code can change which columns
    // take the short path. A code without a case in the switch below just falls through to the
    // general rules.
    const bool plainType = (m_fieldType >= ftSmallint && m_fieldType <= ftWord) ||
                           (m_fieldType >= ftFloat && m_fieldType <= ftDate);
    if (plainType && shortAscii(Text, buf, a)) {
        qint64 v = 0;
        switch (m_fieldType) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
            // The sign is taken off before the digit test and put back afterwards, so "-5" is
            // kept, while "007" is stored as "7" and "-0" as "0". A lone "-" leaves no digits and
            // goes on to the general rules.
            if (plainDigits(a.front() == '-' ? a.substr(1) : a, 18, v)) return integerText(Text, a.front() == '-' ? -v : v);
            break;
        case ftFloat:
        case ftCurrency:
        case ftBCD: {
            double x = 0;
            // The value read is not used; success alone means that the text can be stored as
            // typed.
            if (ReadPlainDecimal(a, x)) return Text;
            break;
        }
        case ftDate:
            // A day serial of up to six digits (eight digits read as a date).
            if (plainDigits(a, 6, v)) return floatText(Text, double(v));
            break;
        default:
            break;
        }
    }
    // Blank text is settled before the switch, so an empty cell in a number column never meets the
    // checks that throw. It is kept with its blanks, which the reading methods trim.
    if (QStringView(Text).trimmed().isEmpty()) return m_fieldType == ftUnknown ? QString() : Text;
    double d = 0;
    switch (m_fieldType) {
    case ftUnknown:
        return QString();
    case ftSmallint:
    case ftInteger:
    case ftWord: {
        if (!TryTextToFloat(Text, d)) throw ETableError(notNumber(Text.trimmed()));
        qint64 v = 0;
        // The integer reader goes first because a double can't hold every long integer:
        // 1234567890123456789 would turn into 1234567890123456768. Only what it refuses is rounded
        // from d, and a value beyond the qint64 range throws.
        if (TryTextToInteger(Text, v)) return integerText(Text, v);
        if (!roundToInteger(d, v)) throw ETableError(notNumber(Text.trimmed()));
        return integerText(Text, v);
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
        if (!TryTextToFloat(Text, d)) throw ETableError(notNumber(Text.trimmed()));
        // Kept as typed when already in C-locale form; other forms ("1,5",
        // grouped digits) are stored in C-locale form.
        const Utf8Text b(QStringView(Text).trimmed());
        double c = 0;
        std::string_view s = b.view();
        if (!s.empty() && s.front() == '+') s.remove_prefix(1);
        bool plain = !s.empty();
        // Lets through only characters of a plain decimal number, so a comma, a blank inside the
        // text or a word makes it be rewritten from d.
        for (char ch : s) plain &= (ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == 'e' || ch == 'E' || ch == '+';
        // Both readers must agree on the value before the typed text is kept; this preserves
        // trailing zeros such as those in "1.50".
        if (plain && ReadFloat(b.view(), c) && c == d) return Text;
        return floatText(Text, d);
    }
    // Only whole days are stored. Adding 0.0 turns the negative zero that trunc gives for -0.5
    // into plain zero, so the cell holds "0" and not "-0".
    case ftDate: {
        // A text that is no date reads as serial 0.
        return floatText(Text, std::trunc(TextToDateTime(Text)) + 0.0);
    }
    case ftTime: {
        double v = 0;
        // The locale's separator decides how a text is read: where it is ":", "12:30" goes to the
        // time reader and "0.5" to the number reader.
        const QString sep = QLocale().timeFormat(QLocale::ShortFormat).contains(QLatin1Char('.'))
                                ? QStringLiteral(".")
                                : QStringLiteral(":");
        bool ok = Text.contains(sep) ? TryTextToTime(Text, v) : TryTextToFloat(Text, v);
        // Unlike in number columns, an unreadable time does not throw but is stored as zero.
        if (!ok) return QStringLiteral("0");
        return floatText(Text, timeOfDay(v));
    }
    case ftDateTime:
        return floatText(Text, TextToDateTime(Text));
    default:
        return Text;
    }
}

// --- typed stores ----------------------------------------------------------------

bool TKVRDataField::refuse(const QString& typeName) const {
    // The message depends on ShowErrors, but the result is false either way, so a setter can
    // return this call directly.
    if (ShowErrors) ReportError(QStringLiteral("Field \"%1\" not of type %2").arg(m_name, typeName));
    return false;
}

bool TKVRDataField::SetAsString(const QString& Text) {
    // Date columns go through SetVariantOf, which refuses a text that is no date and leaves the
    // cell as it was.
    if (isDateCode(m_fieldType)) return SetAsVariant(Text);
    const int c = m_fieldType;
    // The codes are compared as bare numbers, so this test must be kept in step with the type
    // constants. Of the codes from 0 to 18, it turns away 0, 8 to 11 and 14; date codes have
    // already left above.
    if ((c >= 1 && c <= 7) || c == 12 || c == 13 || (c >= 15 && c <= 18)) {
        if (!m_records) return false;
        return m_records->StoreValue(m_records->Current(), this, Text);
    }
    return refuse(QStringLiteral("String"));
}

bool TKVRDataField::SetAsInteger(qint64 n) {
    // The match is strict: ftSmallint and ftWord columns are refused too.
    if (m_fieldType != ftString && m_fieldType != ftInteger) return refuse(QStringLiteral("Integer"));
    if (!m_records) return false;
    return m_records->StoreValue(m_records->Current(), this, QString::number(n));
}

bool TKVRDataField::SetAsFloat(double x) {
    if (m_fieldType != ftString && m_fieldType != ftFloat) return refuse(QStringLiteral("Double"));
    // Infinity and NaN are turned down without a message, even when ShowErrors is set.
    if (!m_records || !std::isfinite(x)) return false;
    return m_records->StoreValue(m_records->Current(), this, FloatToText(x));
}

bool TKVRDataField::SetAsDateTime(double t) {
    if (m_fieldType != ftString && !isDateCode(m_fieldType)) return refuse(QStringLiteral("DateTime"));
    // Passing a QDateTime lets the column type choose the stored form: a serial in date columns,
    // readable date text in an ftString column.
    return SetAsVariant(SerialToDateTime(t));
}

bool TKVRDataField::SetAsVariant(const QVariant& v) {
    if (!m_records) return false;
    return SetVariantOf(m_records->Current(), v);
}

bool TKVRDataField::SetVariantOf(TKVRDataRecord* Record, const QVariant& v) {
    if (!m_records || !Record) return false;
    // A null variant clears the cell.
    if (VarIsNull(v)) return m_records->StoreValue(Record, this, QString());
    if (isDateCode(m_fieldType)) {
        double serial = 0;
        if (v.typeId() == QMetaType::QDateTime) {
            serial = DateTimeToSerial(v.toDateTime());
        } else if (v.typeId() == QMetaType::QDate) {
            serial = DateToSerial(v.toDate());
        } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int ||
                   v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Float) {
            // A number is taken as a day serial as it is, with no check of its range.
            serial = v.toDouble();
        } else {
            const QString text = v.toString().trimmed();
            // An empty text stays empty (an empty cell is no date).
            if (text.isEmpty()) return m_records->StoreValue(Record, this, QString());
            // Returns before StoreValue is reached, so a text that is no date leaves the cell
            // unchanged.
            if (!TryTextToDateTime(text, serial)) {
                if (ShowErrors)
                    ReportError(QStringLiteral("Field \"%1\" not of type %2").arg(m_name, GetTypeName()));
                return false;
            }
        }
        return m_records->StoreValue(Record, this, FloatToText(serial));
    }
    return m_records->StoreValue(Record, this, VariantText(v));
}

QString TKVRDataField::VariantText(const QVariant& v) const {
    if (VarIsNull(v)) return QString();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToText(v.toDouble());
    case QMetaType::QDateTime: {
        const double s = DateTimeToSerial(v.toDateTime());
        if (isDateCode(m_fieldType)) return FloatToText(s);
        // Outside date columns the text is meant to be read, so the time is left out when it is
        // zero.
        return SerialToText(s, true, timeOfDay(s) != 0);
    }
    case QMetaType::QDate:
        return isDateCode(m_fieldType) ? FloatToText(DateToSerial(v.toDate()))
                                        : SerialToText(DateToSerial(v.toDate()), true, false);
    default:
        return v.toString();
    }
}

void TKVRDataField::addToValueList(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        // Empty cells go into the value list too, as an empty text.
        AddValue(QString());
        return;
    }
    double d = 0;
    switch (m_fieldType) {
    case ftFloat:
    case ftBCD:
        if (TryTextToFloat(t, d)) {
            // The padding to m_width is trimmed off again, so only the decimals shape the entry:
            // 1.5 with two decimals is listed as "1.50". The decimal point is "." in every locale
            // here, unlike in FormatOf.
            AddValue(QString::asprintf("%*.*f", int(m_width), std::clamp(Decimals, 0, 18), d).trimmed());
            return;
        }
        break;
    case ftCurrency:
        if (TryTextToFloat(t, d)) {
            AddValue(QLocale().toCurrencyString(d, QString(), std::clamp(Decimals, 0, 18)).trimmed());
            return;
        }
        break;
    default:
        break;
    }
    // Number and currency cells that can't be read also end up here and are listed as their
    // trimmed text.
    AddValue(t);
}
