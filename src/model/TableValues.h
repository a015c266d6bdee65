#pragma once
// Fast typed reading of stored cell bytes, shared by the table's sort, filter,
// join and lookup: the value a cell's variant would have, as a comparable key,
// without building QStrings or QVariants.
#include "model/DataFields.h"

#include <string_view>

namespace TableValues {

std::string_view TrimAscii(std::string_view s);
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

// The value of a cell's variant (Null for an empty cell) as a key.
CellKey KeyOf(const TKVRDataField& field, std::string_view raw);
// Null < numbers < texts; numbers numerically; texts ignoring case (ties by code point).
int CompareKeys(const CellKey& a, const CellKey& b);
// Texts compared ignoring case (ASCII fast path, Unicode folding otherwise).
int CompareTextNoCase(std::string_view a, std::string_view b);
// The float variant of a float or BCD column: the value rounded as its
// formatted text shows it (Width significant digits, Decimals decimals).
double RoundedFloat(double x, int width, int decimals);

} // namespace TableValues
