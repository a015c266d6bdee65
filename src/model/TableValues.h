#pragma once
// Fast typed reading of stored cell bytes, shared by the table's sort, filter,
// join and lookup: the value a cell's variant would have, as a comparable key,
// without building QStrings or QVariants.
#include "model/DataFields.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace TableValues {

inline std::string_view TrimAscii(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}
// A plain decimal ([+-]digits[.digits], no blanks) whose digits fit in 53 bits
// and has at most 22 decimals: one exact integer divided by an exact power of
// ten, so the result is the correctly rounded value that from_chars gives.
// False for every other text (the caller then parses it the general way).
bool ReadPlainDecimal(std::string_view s, double& v);
// The same, also giving the number of decimals and of significant digits
// (those from the first non-zero digit on).
inline bool ReadPlainDecimal(std::string_view s, double& v, int& decimals, int& significant) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr std::uint64_t kExact = std::uint64_t(1) << 53;
    const char* p = s.data();
    const char* const end = p + s.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    std::uint64_t digits = 0;
    int sig = 0;
    const char* const first = p;
    for (; p != end && unsigned(*p - '0') < 10; ++p) {
        digits = digits * 10 + unsigned(*p - '0');
        sig += digits != 0;
    }
    bool any = p != first;
    int frac = 0;
    if (p != end && *p == '.') {
        const char* const dot = ++p;
        for (; p != end && unsigned(*p - '0') < 10; ++p) {
            digits = digits * 10 + unsigned(*p - '0');
            sig += digits != 0;
        }
        frac = int(p - dot);
        any = any || frac > 0;
    }
    // More than 19 digits may have wrapped; sig counts them all.
    if (p != end || !any || frac > 22 || sig > 19 || digits > kExact) return false;
    const double x = frac ? double(digits) / kPowers[frac] : double(digits);
    v = negative ? -x : x;
    decimals = frac;
    significant = sig;
    return true;
}
// C-locale number first, then the lenient forms of TryTextToFloat.
bool ReadFloat(std::string_view s, double& v);
// An integer, or a number rounded to the nearest integer (halves to even).
bool ReadRoundedInteger(std::string_view s, qint64& v);

enum class KeyKind : std::uint8_t { Null, Number, Text };
struct CellKey {
    KeyKind kind = KeyKind::Null;
    double number = 0;
    std::string_view text; // UTF-8, trimmed; for booleans "T" or "F"
};

// KeyOf of a trimmed text.
CellKey KeyOfText(const TKVRDataField& field, std::string_view text);
// The float variant of a float or BCD column: the value rounded as its
// formatted text shows it (Width significant digits, Decimals decimals).
double RoundedFloat(double x, int width, int decimals);

// The value of a cell's variant (Null for an empty cell) as a key. Plain
// numbers in number columns and texts in text columns are read here; every
// other case by KeyOfText.
inline CellKey KeyOf(const TKVRDataField& field, std::string_view raw) {
    CellKey key;
    const std::string_view s = TrimAscii(raw);
    if (s.empty()) return key;
    double v = 0;
    int decimals = 0, significant = 0;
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
    case ftWord:
        if (ReadPlainDecimal(s, v, decimals, significant) && decimals == 0) {
            // An integer of at most 53 bits is its own value ("-0" is 0).
            key.kind = KeyKind::Number;
            key.number = v + 0.0;
            return key;
        }
        break;
    case ftFloat:
    case ftBCD:
        if (ReadPlainDecimal(s, v, decimals, significant)) {
            // The formatted text shows a plain decimal unchanged when it has
            // no more decimals and significant digits than the column keeps.
            const int width = field.Width();
            const int prec = width <= 0 ? 15 : std::min(width, 15);
            key.kind = KeyKind::Number;
            key.number = decimals <= field.Decimals && significant <= prec ? v : RoundedFloat(v, width, field.Decimals);
            return key;
        }
        break;
    default:
        break;
    }
    return KeyOfText(field, s);
}
// A cell's value as AsFloat reads it (dates and date-times in days, straight
// from their stored serial, never through the locale's date text), for callers
// that must tell a value from a failure: false when the text is blank or holds
// neither a number nor a date.
bool TryCellFloat(const TKVRDataField& field, const QString& raw, double& Value);
// The same for the named column of a record; false when there is no such column.
bool TryRecordFloat(TKVRDataFields& table, const QString& name, const TKVRDataRecord* record, double& Value);
// Null < numbers < texts; numbers numerically; texts ignoring case (ties by code point).
int CompareKeys(const CellKey& a, const CellKey& b);
// Texts compared ignoring case (ASCII fast path, Unicode folding otherwise).
int CompareTextNoCase(std::string_view a, std::string_view b);

} // namespace TableValues
