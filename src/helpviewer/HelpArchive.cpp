/*
 * Loads a whole help archive into one memory buffer and hands out single entries as slices of it.
 * OpenArchive fills the payload, then the table of contents, then the home page, and sets FOpen
 * last; a failure on the way goes through Fail, which empties what was loaded. Requests come in
 * through FetchEntry or ReadEntry, and EntryRange turns a name into payload bytes. When that gives
 * no usable range, an error page is served instead, whose lines stay in FErrorPage between calls.
 */
#include "helpviewer/HelpArchive.h"

#include <QFile>
#include <QtEndian>
#include <bzlib.h>

#include "helpviewer/HelpText.h"

using namespace helptext;

namespace {
const QString kErrorPage = QStringLiteral("Error.htm");

// Decompresses one bzip2 stream read from file into exactly size bytes;
// false when the stream is damaged or ends before size bytes came out. The
// buffer grows with the output, so a header that overstates the size costs
// no more memory than the stream really yields.
bool Decompress(QFile& file, qint64 size, QByteArray& out) {
    // Starts with at most 1 MiB; a declared size of 3 MiB makes the buffer grow 1, 2, 3 MiB, the
    // last step being capped at size.
    out.resize(std::min<qint64>(size, 1 << 20));
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return false;
    QByteArray chunk;
    qint64 produced = 0;
    int rc = BZ_OK;
    while (produced < size) {
        if (stream.avail_in == 0) {
            chunk = file.read(64 * 1024);
            if (chunk.isEmpty()) break;  // input ended before the declared size
            // next_in points into chunk, so chunk may be refilled only once avail_in is back to 0.
            stream.next_in = chunk.data();
            stream.avail_in = unsigned(chunk.size());
        }
        if (produced == out.size()) out.resize(std::min<qint64>(size, out.size() * 2));
        const qint64 room = out.size() - produced;
        stream.next_out = out.data() + produced;
        stream.avail_out = unsigned(room);
        rc = BZ2_bzDecompress(&stream);
        produced += room - stream.avail_out;
        // BZ_STREAM_END leaves the loop as well, so a stream shorter than size is caught by the
        // produced check below.
        if (rc != BZ_OK) break;
    }
    // BZ_OK is accepted too, because the loop stops once size bytes are out, which can be before
    // the stream's end marker was read.
    const bool ok = produced == size && (rc == BZ_OK || rc == BZ_STREAM_END);
    BZ2_bzDecompressEnd(&stream);
    if (!ok) out.clear();
    return ok;
}
}  // namespace

// Releases whatever OpenArchive had loaded before it failed, and returns false so that callers can
// return the call itself.
bool THelpArchive::Fail(QString* error, const QString& reason) {
    Close();
    if (error) *error = reason;
    return false;
}

// FPath and FErrorPage are left as they are: Path() still names the last file tried, and the
// built-in error page outlives the archive.
void THelpArchive::Close() {
    FOpen = false;
    FPayload = QByteArray();
    FTableLength = 0;
    FContents.Clear();
    FHomePage.clear();
}

bool THelpArchive::OpenArchive(const QString& path, QString* error) {
    Close();
    FPath = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Fail(error, QStringLiteral("cannot read the file"));
    const QByteArray header = file.read(HeaderSize);
    if (header.size() < HeaderSize) return Fail(error, QStringLiteral("the header is incomplete"));
    const auto flag = static_cast<unsigned char>(header[0]);
    if (flag == 1) {
        // Read as unsigned and widened to 64 bits, so a size above 2 GiB stays positive and meets
        // the limit check.
        const qint64 size = qFromLittleEndian<quint32>(header.constData() + 1);
        if (size > MaxPayloadSize) return Fail(error, QStringLiteral("the payload is too large"));
        QByteArray payload;
        if (!Decompress(file, size, payload)) return Fail(error, QStringLiteral("the compressed payload is damaged or short"));
        FPayload = std::move(payload);
    } else {
        // A stored payload takes its length from the file and ignores the header's size field. The
        // limit is checked before the read, so an oversized file is not loaded.
        const qint64 size = file.size() - HeaderSize;
        if (size > MaxPayloadSize) return Fail(error, QStringLiteral("the payload is too large"));
        FPayload = file.read(size);
        if (FPayload.size() != size) return Fail(error, QStringLiteral("cannot read the file"));
    }
    file.close();

    if (FPayload.size() < 4) return Fail(error, QStringLiteral("the payload has no table of contents"));
    const qint64 tableLength = qFromLittleEndian<quint32>(FPayload.constData());
    // The 4 bytes of the length field are taken off first: in a payload of 100 bytes the table may
    // be at most 96 long.
    if (tableLength > FPayload.size() - 4) return Fail(error, QStringLiteral("the table of contents runs past the payload"));
    if (!FContents.LoadFromText(FromAnsi(FPayload.mid(4, tableLength))))
        return Fail(error, QStringLiteral("the table of contents has no separator"));
    FTableLength = tableLength;
    // The home page is the first row with a title other than "-"; without such a row it stays
    // empty.
    for (int row = 0; row < FContents.RowCount(); ++row) {
        if (FContents.RowTitle(row) != u"-") {
            FHomePage = FContents.RowFile(row);
            break;
        }
    }
    FOpen = true;
    return true;
}

// With a table of 50 bytes, an entry at offset 4 with size 20 covers payload bytes 54 up to 74,
// right behind the length field and the table. The bounds are compared by subtraction from the
// payload size, so large table values cannot overflow a sum. begin is set only when the offset
// passes, while size is written in any case.
bool THelpArchive::EntryRange(const QString& name, qint64& begin, qint64& size) const {
    const qint64 offset = FContents.OffsetOfFile(name);
    size = FContents.SizeOfFile(name);
    if (offset < 0 || size < 0 || offset > FPayload.size() - FTableLength) return false;
    begin = offset + FTableLength;
    return begin <= FPayload.size() && size <= FPayload.size() - begin;
}

QByteArray THelpArchive::ReadEntry(const QString& name, bool* failed) {
    if (failed) *failed = false;
    // An offset of 0 is taken to mean that the archive has no error page of its own; a real entry
    // lies at 4 or more, behind the length field.
    if (name == kErrorPage && FContents.OffsetOfFile(kErrorPage) == 0)
        return ToAnsi(FErrorPage.join(QStringLiteral("\r\n")));
    qint64 begin = 0;
    qint64 size = 0;
    if (FOpen && EntryRange(name, begin, size)) return FPayload.mid(begin, size);

    // The range is bad: serve the archive's own error page when it is readable,
    // else the built-in one naming what was asked for.
    if (failed) *failed = true;
    if (FOpen && FContents.OffsetOfFile(kErrorPage) != 0 && EntryRange(kErrorPage, begin, size))
        return FPayload.mid(begin, size);
    // The archive's own page was ruled out just above, so this call does replace the lines that
    // are then returned.
    BuildErrorPage(QStringLiteral("Help error with: ") + name);
    return ToAnsi(FErrorPage.join(QStringLiteral("\r\n")));
}

QByteArray THelpArchive::FetchEntry(const QString& name) {
    // The error page itself keeps the message it was built with.
    if (!FOpen && name != kErrorPage) {
        BuildErrorPage(name);
        return ToAnsi(FErrorPage.join(QStringLiteral("\r\n")));
    }
    return ReadEntry(name);
}

void THelpArchive::BuildErrorPage(const QString& message) {
    if (FOpen && FContents.OffsetOfFile(kErrorPage) != 0) {
        qint64 begin = 0;
        qint64 size = 0;
        // An own error page whose range is bad counts as absent, so the built-in lines are still
        // built.
        if (EntryRange(kErrorPage, begin, size)) return;  // the archive's own page serves
    }
    FErrorPage = QStringList{
        QStringLiteral("<title>Error Report</title>"),
        QStringLiteral("<body>"),
        QStringLiteral("<font size=2 face=arial color=Red><b>"),
        message.toHtmlEscaped(),
        QStringLiteral("</b></font>"),
        QStringLiteral("<font size=2 face=arial>"),
        QStringLiteral("<p>Can not open requested page or file.</p>"),
        QStringLiteral("<ul><li>If this is a help file, it may be of the wrong type or in use by another application.</p>"),
        QStringLiteral("<li>If this is an HTML help page or image, it can not be located in the current help file.</ul>"),
        QStringLiteral("<p>Contact the help file supplier for assistance.</p>"),
        QStringLiteral("</font>"),
        QStringLiteral("</body>")};
}
