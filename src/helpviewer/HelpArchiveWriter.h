// Writes help archives in the layout THelpArchive reads: a 13-byte header, then
// the payload (table-of-contents length, table text, entry data), compressed
// with bzip2 or stored.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

class THelpArchiveWriter {
public:
    struct TRow {
        QString Level;  // decimal depth in the contents tree; blank keeps the row out of the tree
        QString Title;  // "-" for entries that are no topic (pictures, the index page)
        QString File;   // entry name; "-" for a heading without a page
        QByteArray Data;
    };

    // A heading row of the contents tree (no page).
    void AddHeading(int level, const QString& title);
    // A page, picture or other entry; level -1 writes a blank level.
    void AddEntry(int level, const QString& title, const QString& file, const QByteArray& data);
    const std::vector<TRow>& Rows() const { return FRows; }

    // The table of contents text in the archive's code page, rows separated by
    // TAB and ended by CR LF, with offsets counted as the reader counts them.
    QByteArray Table() const;
    // Length field, table and entry data.
    QByteArray Payload() const;
    // The whole archive. False (with *error) when the payload does not fit the
    // header's 32-bit size or compression fails.
    bool Build(QByteArray& archive, bool compress = true, QString* error = nullptr) const;
    // Builds the archive and writes it to path through a temporary file in the
    // same folder, so an existing archive is replaced only by a complete one.
    bool WriteFile(const QString& path, bool compress = true, QString* error = nullptr) const;

private:
    std::vector<TRow> FRows;
};
