#pragma once
// Number and date patterns of chart axis labels and marks.
//
// Number patterns ("#,##0.##"): up to three sections separated by ";" for
// positive, negative and zero values; "0" is a digit always shown, "#" a digit
// shown when significant, "." the place of the decimal separator, a "," in the
// integer part turns on digit grouping, "E+00"/"E-00" gives a scientific form,
// text in quotes and any other character is copied. Output uses the locale's
// decimal and group separators. A section written with the locale's own
// separators, group before decimal ("#.##0,##" under a comma locale, as the
// default axis format is built), or with "." before "," under any locale, is
// read with those as grouping and decimal point.
//
// Date patterns ("mmm-ddd-yy"): d, dd, ddd (short day name), dddd (day name),
// ddddd (short date), dddddd (long date), m, mm, mmm, mmmm (month; m and mm are
// minutes right after an hour), yy, yyyy, h, hh, n, nn (minutes), s, ss, z, zzz,
// am/pm, ampm, "/" and ":" (the locale's separators), "c" (short date and time),
// quoted text copied. A date is a day serial counted from 30 December 1899.
#include <QDateTime>
#include <QLocale>
#include <QString>

QString FormatFloatPattern(const QString& pattern, double value, const QLocale& locale = QLocale());
QString FormatDateTimePattern(const QString& pattern, double serial, const QLocale& locale = QLocale());

// Day serials and date-times (UTC, no daylight-saving gaps).
QDateTime ChartSerialToDateTime(double serial);
double ChartDateTimeToSerial(const QDateTime& dt);

// The default number pattern of an axis in this locale: "#", group separator,
// "##0", decimal separator, "##".
QString DefaultAxisValuesFormat(const QLocale& locale = QLocale());
inline constexpr char DefaultAxisDateFormat[] = "mmm-ddd-yy";
