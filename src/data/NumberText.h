#pragma once
// Number and markup text for the writers: the shortest text that reads back as
// the same double (C locale), in general or fixed notation, and XML escaping.
#include <QString>

namespace NumberText {
// Shortest round-trip text, "%g"-like ("0.1", "1e+300", "12345.678").
QString Shortest(double value);
// Shortest round-trip text in fixed notation, with at least MinDecimals decimals.
QString ShortestFixed(double value, int minDecimals = 0);
} // namespace NumberText

namespace XmlText {
// Escapes &, <, >, " and ' for element text and attribute values, and drops the
// control characters XML 1.0 does not allow.
QString Escape(const QString& text);
} // namespace XmlText
