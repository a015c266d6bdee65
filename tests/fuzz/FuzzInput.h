#pragma once
// Splits one fuzzer input into the files of a multi-file format: the parts are
// separated by the line "--next-file--" (seeds are the fixture files joined so).
#include <QByteArray>
#include <QList>

inline QList<QByteArray> SplitFuzzInput(const unsigned char* data, std::size_t size, int parts) {
    QByteArray all(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> out;
    const QByteArray separator("\n--next-file--\n");
    qsizetype from = 0;
    while (out.size() + 1 < parts) {
        qsizetype at = all.indexOf(separator, from);
        if (at < 0) break;
        out.append(all.mid(from, at - from));
        from = at + separator.size();
    }
    out.append(all.mid(from));
    while (out.size() < parts) out.append(QByteArray());
    return out;
}

#include <QDir>
#include <QFile>
#include <QString>
#include <unistd.h>

// A folder for the fuzzer's files (in memory when /dev/shm exists), one per process.
inline QString FuzzFolder() {
    static QString folder = [] {
        QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        QString f = base + QStringLiteral("/ostrel-fuzz-") + QString::number(getpid());
        QDir().mkpath(f);
        return f;
    }();
    return folder;
}

inline QString WriteFuzzFile(const QString& name, const QByteArray& data) {
    QString path = FuzzFolder() + QLatin1Char('/') + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(data);
    return path;
}
