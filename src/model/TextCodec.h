#pragma once
// Files are read and written in Windows-1252; this is the one place that converts.
#include <QByteArray>
#include <QString>

namespace TextCodec {
QString FromAnsi(const QByteArray& bytes);
QString FromAnsi(const char* data, qsizetype length);
QByteArray ToAnsi(const QString& text);
} // namespace TextCodec
