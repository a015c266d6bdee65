/*
 * Converts between Windows-1252 bytes and QString through one Qt codec, looked up on first use and
 * kept; characters outside that code page are lost in ToAnsi.
 */
#include "model/TextCodec.h"

#include <QTextCodec>

namespace {
QTextCodec* Codec() {
    static QTextCodec* codec = QTextCodec::codecForName("Windows-1252");
    return codec;
}
} // namespace

namespace TextCodec {
QString FromAnsi(const QByteArray& bytes) { return Codec()->toUnicode(bytes); }
QString FromAnsi(const char* data, qsizetype length) { return Codec()->toUnicode(data, int(length)); }
QByteArray ToAnsi(const QString& text) { return Codec()->fromUnicode(text); }
} // namespace TextCodec
