// Text helpers of the help viewer: the Windows-1252 code page of archive texts,
// trimming, strict integers, line splitting and separator detection.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

namespace helptext {

// Archive texts (table of contents, pages) are in the Windows-1252 code page.
QString FromAnsi(const QByteArray& bytes);
QByteArray ToAnsi(const QString& text);

// Removes leading and trailing blanks and control characters (code <= 32).
QString TrimControl(const QString& text);

// A decimal integer with an optional sign and nothing else (no blanks); false
// when the text is anything else or does not fit.
bool StrictInteger(const QString& text, qint64& value);

// Lines ending in CR LF, LF or CR; blank lines are kept, a final line end does
// not add an empty line.
QStringList SplitLines(const QString& text);

// The first of TAB, ",", ";", ":" and blank that occurs in the text; a null
// QChar when none does.
QChar DetectSeparator(const QString& text);

// Lower-cases the letters A to Z only.
QString LowerAscii(const QString& text);

}  // namespace helptext
