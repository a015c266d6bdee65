/*
 * Holds the settings object and the area divisor that reports share, and turns numbers into report
 * text. An area goes from FormatReportArea through FormatReportNumber to FormatFloat, with
 * precision and decimals read from the settings at each call, so a change shows in the next number
 * formatted. The three functions on area units must agree on the order of the units.
 * AreaDivisorForUnits only returns a divisor; storing it in ProgramAreaDivisor is up to the
 * caller.
 */
#include "model/ProgramValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

double ProgramAreaDivisor = 1.0;
TColorRef ReportHeadingColor = 0xFF0000;  // blue
TColorRef ReportEmphasisColor = 0x0000FF; // red

TProgramSettings& ProgramSettings() {
    static TProgramSettings settings;
    return settings;
}

double AreaDivisorForUnits(int areaUnits, double current) {
    switch (areaUnits) {
    case 0: return 1.0;
    case 1: return 10000.0;
    case 2: return 1000000.0;
    default: return current;
    }
}

QStringList AreaUnitNames(int areaUnits) {
    switch (areaUnits) {
    case 0: return {QStringLiteral("square meters"), QStringLiteral("sqr.m."), QStringLiteral("m2")};
    case 1: return {QStringLiteral("hectares"), QStringLiteral("hec."), QStringLiteral("h")};
    case 2: return {QStringLiteral("square kilometers"), QStringLiteral("sqr.k."), QStringLiteral("k2")};
    default: return {};
    }
}

QStringList AreaUnitCaptions() {
    return {QStringLiteral("Square Meters"), QStringLiteral("Hectares"), QStringLiteral("Square Kilometers")};
}

QString FormatFloat(double value, int precision, int digits, const QLocale& locale) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // The limits also keep the text within buf: fixed notation is used below only when integer
    // digits and decimals together stay within the precision.
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 18);
    char buf[64];
    // Rounded to `precision` significant digits: tells how many digits the integer part has.
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
    const QString sci = QString::fromLatin1(buf);
    const qsizetype ePos = sci.indexOf(QLatin1Char('e'));
    // The exponent is read after rounding, so a carry is counted: 999.96 at precision 4 becomes
    // 1.000e+03 and has four integer digits, not three.
    const int exponent = sci.mid(ePos + 1).toInt();
    const QString point = locale.decimalPoint();
    QString text;
    if (exponent + 1 > precision) {
        // Scientific: the significant digits without trailing zeros, then the exponent.
        QString mantissa = sci.left(ePos);
        if (mantissa.contains(QLatin1Char('.'))) {
            while (mantissa.endsWith(QLatin1Char('0'))) mantissa.chop(1);
            if (mantissa.endsWith(QLatin1Char('.'))) mantissa.chop(1);
        }
        // For example, 1234567 at precision 4 gives "1.235E+6".
        text = mantissa + QStringLiteral("E+") + QString::number(exponent);
    } else if (exponent + 1 + digits <= precision) {
        // Every requested decimal is within the precision: one rounding, at the decimals.
        std::snprintf(buf, sizeof buf, "%.*f", digits, value);
        text = QString::fromLatin1(buf);
    } else {
        // The precision ends before the last decimal: its digits, then zeros.
        const bool negative = sci.startsWith(QLatin1Char('-'));
        QString significant = sci.left(ePos);
        significant.remove(QLatin1Char('-')).remove(QLatin1Char('.'));
        QString intPart, fracPart;
        if (exponent >= 0) {
            // 1234.567 at precision 5 with 2 decimals has the digits 12346, which split into
            // "1234" and "6" and are padded to "1234.60".
            intPart = significant.left(exponent + 1);
            fracPart = significant.mid(exponent + 1);
        } else {
            intPart = QStringLiteral("0");
            // Puts back the zeros between the point and the first digit: 0.012345 at precision 3
            // with 6 decimals has exponent -2, so one zero precedes 123 and the result is
            // "0.012300".
            fracPart = QString(-exponent - 1, QLatin1Char('0')) + significant;
        }
        fracPart = fracPart.leftJustified(digits, QLatin1Char('0'), true);
        text = (negative ? QStringLiteral("-") : QString()) + intPart;
        if (digits > 0) text += QLatin1Char('.') + fracPart;
    }
    // No "-0.00".
    if (text.startsWith(QLatin1Char('-'))) {
        // A small negative value can round to zeros only, as -0.001 does at 2 decimals; its sign
        // is then dropped.
        bool allZero = true;
        for (QChar c : text.mid(1))
            if (c.isDigit() && c != QLatin1Char('0')) allZero = false;
        if (allZero && !text.contains(QLatin1Char('E'))) text.remove(0, 1);
    }
    // Done last, because the steps above look for a plain point.
    if (point != QLatin1String(".")) text.replace(QLatin1Char('.'), point);
    return text;
}

QString FormatReportNumber(double value) {
    const TProgramSettings& s = ProgramSettings();
    return FormatFloat(value, s.FloatPrecision, s.FloatAccuracy);
}

QString FormatReportArea(double squareMetres) {
    // The divisor is a writable global, so a zero is treated as 1.
    const double divisor = ProgramAreaDivisor != 0.0 ? ProgramAreaDivisor : 1.0;
    return FormatReportNumber(squareMetres / divisor);
}
