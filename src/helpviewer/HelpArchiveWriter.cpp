/*
 * Collects rows in memory and turns them into an archive: WriteFile calls Build, Build calls
 * Payload, and Payload puts the text from Table in front of the entry data. Table and Payload must
 * walk FRows in the same order and skip the same "-" rows, because the offsets in the table are
 * running sums of the data sizes that Payload lays out.
 */
#include "helpviewer/HelpArchiveWriter.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <bzlib.h>
#include <limits>

#include "helpviewer/HelpArchive.h"
#include "helpviewer/HelpText.h"

namespace {
void AppendU32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Row fields may hold neither the separator nor a line end.
QString CleanField(const QString& text) {
    // A TAB left in a title would shift the fields after it, and a line end would split the row in
    // two.
    QString out = text;
    for (QChar& c : out)
        if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
    return out.trimmed();
}

bool Fail(QString* error, const QString& reason) {
    if (error) *error = reason;
    return false;
}
}  // namespace

void THelpArchiveWriter::AddHeading(int level, const QString& title) {
    FRows.push_back({QString::number(level), CleanField(title), QStringLiteral("-"), {}});
}

void THelpArchiveWriter::AddEntry(int level, const QString& title, const QString& file, const QByteArray& data) {
    FRows.push_back({level < 0 ? QString() : QString::number(level), CleanField(title), CleanField(file), data});
}

QByteArray THelpArchiveWriter::Table() const {
    // An entry's offset counts the 4-byte length field but not the table text.
    qint64 offset = 4;
    QString text;
    for (const TRow& row : FRows) {
        // Headings hold no data and get 0 for offset and size. A 10-byte page, a heading and a
        // 20-byte page get the offsets 4, 0 and 14.
        const bool heading = row.File == u"-";
        text += row.Level + u'\t' + row.Title + u'\t' + row.File + u'\t' + QString::number(heading ? 0 : offset) + u'\t' +
                QString::number(heading ? 0 : row.Data.size()) + QStringLiteral("\r\n");
        if (!heading) offset += row.Data.size();
    }
    return helptext::ToAnsi(text);
}

QByteArray THelpArchiveWriter::Payload() const {
    const QByteArray table = Table();
    QByteArray payload;
    // The length counts the bytes of the converted table text, not its characters.
    AppendU32(payload, quint32(table.size()));
    payload.append(table);
    for (const TRow& row : FRows)
        if (row.File != u"-") payload.append(row.Data);
    return payload;
}

bool THelpArchiveWriter::Build(QByteArray& archive, bool compress, QString* error) const {
    archive.clear();
    if (FRows.empty()) return Fail(error, QStringLiteral("the archive has no entries"));
    // Summed in 64 bits before the payload is put together, so the later casts to 32 bits cannot
    // cut the size. The limit is the one OpenArchive applies.
    qint64 total = 4 + Table().size();
    for (const TRow& row : FRows) total += row.Data.size();
    if (total > THelpArchive::MaxPayloadSize || total > std::numeric_limits<quint32>::max())
        return Fail(error, QStringLiteral("the pages and pictures together are larger than an archive can hold"));

    const QByteArray payload = Payload();
    QByteArray body = payload;
    if (compress) {
        // bzip2's bound for incompressible input: 1% plus 600 bytes.
        body.resize(payload.size() + payload.size() / 100 + 600);
        // Goes in as the room in body and comes back as the compressed length, to which body is
        // then cut.
        unsigned int length = unsigned(body.size());
        const int rc = BZ2_bzBuffToBuffCompress(body.data(), &length, const_cast<char*>(payload.constData()),
                                                unsigned(payload.size()), 9, 0, 0);
        if (rc != BZ_OK) return Fail(error, QStringLiteral("bzip2 compression failed (code %1)").arg(rc));
        body.resize(length);
    }
    archive.append(char(compress ? 1 : 0));
    // The size before compression, which the reader needs to know how many bytes to expect from
    // the stream.
    AppendU32(archive, quint32(payload.size()));
    AppendU32(archive, 0);
    AppendU32(archive, 0);
    archive.append(body);
    return true;
}

bool THelpArchiveWriter::WriteFile(const QString& path, bool compress, QString* error) const {
    QByteArray archive;
    if (!Build(archive, compress, error)) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    // A short write counts as a failure. Without a successful commit, QSaveFile drops its
    // temporary file and leaves the old archive in place.
    if (file.write(archive) != archive.size() || !file.commit())
        return Fail(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return true;
}
