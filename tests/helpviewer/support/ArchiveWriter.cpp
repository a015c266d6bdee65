/*
 * Builds help archives byte by byte for the tests, without using the program's own writer, so that
 * the reader is checked against a second source. Rows and entry bytes gather in two members in the
 * order of the calls. File then joins table length, table and data into the payload, compresses it
 * on request and puts a header of 13 bytes before it. A row notes the amount of data gathered so
 * far as its offset, so the order of the calls matters. SampleManual uses the same calls for the
 * manual that several tests share.
 */
#include "support/ArchiveWriter.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QtEndian>
#include <bzlib.h>

namespace {
void AppendU32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}
}  // namespace

// The first entry gets offset 4; if it holds 20 bytes, the next one gets 24. Separator is read at
// this moment, so a change affects only the rows added afterwards.
TArchiveWriter& TArchiveWriter::Row(const QString& level, const QString& title, const QString& file, const QByteArray& data) {
    // Offsets count the 4-byte length field but not the table text.
    const qint64 offset = 4 + FData.size();
    FData.append(data);
    const QString s(Separator);
    FRows.append(level + s + title + s + file + s + QString::number(offset) + s + QString::number(data.size()));
    return *this;
}

TArchiveWriter& TArchiveWriter::RawRow(const QString& line) {
    FRows.append(line);
    return *this;
}

// Bytes added here move the offsets of the rows that follow, but not of those already noted.
TArchiveWriter& TArchiveWriter::Data(const QByteArray& data) {
    FData.append(data);
    return *this;
}

QByteArray TArchiveWriter::Table() const { return FRows.join(QStringLiteral("\r\n")).toLatin1() + "\r\n"; }

QByteArray TArchiveWriter::Payload() const {
    const QByteArray table = Table();
    QByteArray payload;
    AppendU32(payload, quint32(table.size()));
    payload.append(table);
    payload.append(FData);
    return payload;
}

QByteArray Bzip2(const QByteArray& data) {
    // One percent and 600 bytes on top is the room bzip2 asks for with data that does not shrink:
    // 5000 bytes get a buffer of 5650. length goes in as this room and comes back as the size
    // used.
    QByteArray out(data.size() + data.size() / 100 + 600, '\0');
    unsigned int length = unsigned(out.size());
    BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(data.constData()), unsigned(data.size()), 9, 0, 0);
    out.resize(length);
    return out;
}

// The size in the header is that of the payload before compression. Any flag other than 1 is
// written as given, with the payload stored plain.
QByteArray TArchiveWriter::File(int flag, std::optional<quint32> declaredSize) const {
    const QByteArray payload = Payload();
    QByteArray file;
    file.append(char(flag));
    AppendU32(file, declaredSize.value_or(quint32(payload.size())));
    AppendU32(file, 0x12345678);
    AppendU32(file, 0x9abcdef0);
    file.append(flag == 1 ? Bzip2(payload) : payload);
    return file;
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
    return path;
}

namespace {
QByteArray Page(const QString& title, const QString& body) {
    return ("<html><head><title>" + title + "</title></head>\r\n<body bgcolor=\"white\">\r\n" + body +
            "\r\n</body></html>\r\n").toLatin1();
}

QByteArray Picture() {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
}  // namespace

// Expected scores, selections and tree counts in the tests rest on these rows. The blanks around
// the words make them countable for the search, and the three rows of level 0 are the top of the
// tree. Changing a word, a blank or the order changes those results.
TArchiveWriter SampleManual() {
    TArchiveWriter w;
    w.Row("0", "Welcome", "welcome.htm", Page("Welcome", "<p>Start here. <img src=\"logo.png\"> See <a href=\"mcp.htm\">the polygon page</a>.</p>"))
        .Row("0", "Home range", "-")
        .Row("1", "Minimum convex polygon", "mcp.htm", Page("MCP", "<p> kernel home kernel </p>\r\n<!--#include FILE=\"note.htm\"-->"))
        .Row("1", "Kernel", "kernel.htm", Page("Kernel", "<p> kernel kernel kernel </p>"))
        .Row("2", "Kernel width", "width.htm", Page("Width", "<p> home width </p>"))
        .Row("0", "Statistics", "-")
        .Row("1", "Tests", "tests.htm", Page("Tests", "<p> statistics home </p>"))
        .Row("x", "Hidden page", "hidden.htm", Page("Hidden", "<p> kernel secret </p>"))
        .Row("", "Note", "note.htm", "<b>Included note</b>")
        .Row("", "Logo", "logo.png", Picture())
        .Row("", "-", "rynindex", "<html><body><a href=\"Kernel\">Kernel</a> <a href=\"Tests\" target=\"mainframe\">Tests</a></body></html>");
    return w;
}
