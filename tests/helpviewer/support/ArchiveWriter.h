// Builds help archives for the tests: rows of the table of contents with their
// entries, stored or bzip2-compressed.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

class TArchiveWriter {
public:
    // A row whose entry data follows the table; offset and size are computed.
    TArchiveWriter& Row(const QString& level, const QString& title, const QString& file, const QByteArray& data = {});
    // A row written as given (separator included).
    TArchiveWriter& RawRow(const QString& line);
    // Entry bytes appended without a row.
    TArchiveWriter& Data(const QByteArray& data);
    QChar Separator = u'\t';

    QByteArray Table() const;
    QByteArray Payload() const;
    // flag 1 compresses; declaredSize replaces the size in the header.
    QByteArray File(int flag = 1, std::optional<quint32> declaredSize = std::nullopt) const;

private:
    QStringList FRows;
    QByteArray FData;
};

QByteArray Bzip2(const QByteArray& data);

// Writes bytes to a file in dir and returns its path.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes);

// A small manual: two categories with pages, an index page and a picture.
TArchiveWriter SampleManual();
