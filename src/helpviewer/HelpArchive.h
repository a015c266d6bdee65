// A help archive held in memory: the decompressed payload, its table of
// contents and the reading of single entries.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "helpviewer/HelpStringList.h"

// Archive layout: a 13-byte header (flag byte, unsigned 32-bit payload size,
// two skipped words), then the payload, bzip2-compressed when the flag is 1.
// The payload starts with the length L of the table-of-contents text, then the
// table, then the entries; an entry at offset O occupies payload bytes O + L
// up to O + L + size.
class THelpArchive {
public:
    static constexpr int HeaderSize = 13;
    // Archives are untrusted: no payload larger than this is accepted.
    static constexpr qint64 MaxPayloadSize = qint64(256) * 1024 * 1024;

    // Reads the archive at path whole into memory. The archive open before is
    // released first, so on failure no archive is open; error then holds a
    // short reason (the window shows its own message).
    bool OpenArchive(const QString& path, QString* error = nullptr);
    void Close();

    bool IsOpen() const { return FOpen; }
    QString Path() const { return FPath; }
    const THelpStringList& Contents() const { return FContents; }
    qint64 TableLength() const { return FTableLength; }
    QString HomePage() const { return FHomePage; }

    // The bytes of the named entry. The name "Error.htm" (exact case) gives the
    // built-in error page unless the table lists the archive's own one; an
    // unlisted name gives nothing; an entry whose range falls outside the
    // payload gives the error page and sets *failed.
    QByteArray ReadEntry(const QString& name, bool* failed = nullptr);
    // A page view's request: the built-in error page naming the request while
    // no archive is open, else ReadEntry.
    QByteArray FetchEntry(const QString& name);

    // Replaces the built-in error page's lines around message (nothing when the
    // archive has its own "Error.htm").
    void BuildErrorPage(const QString& message);
    const QStringList& ErrorPageLines() const { return FErrorPage; }

private:
    bool Fail(QString* error, const QString& reason);
    bool EntryRange(const QString& name, qint64& begin, qint64& size) const;

    bool FOpen = false;
    QString FPath;
    QByteArray FPayload;
    qint64 FTableLength = 0;
    THelpStringList FContents;
    QStringList FErrorPage;
    QString FHomePage;
};
