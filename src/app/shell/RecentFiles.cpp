#include "app/shell/RecentFiles.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "app/ProgramPaths.h"

void TOpenedFilesStringList::AddFile(const QString& path) {
    for (int i = int(Items.size()) - 1; i >= 0; --i)
        if (Items[i].compare(path, Qt::CaseInsensitive) == 0) Items.removeAt(i);
    Items.prepend(path);
    Modified = true;
}

void TOpenedFilesStringList::Delete(int index) {
    if (index < 0 || index >= Items.size()) return;
    Items.removeAt(index);
    Modified = true;
}

bool TOpenedFilesStringList::Trim() {
    if (Items.size() <= TrimAbove) return false;
    Items = Items.mid(0, TrimTo);
    return true;
}

bool TOpenedFilesStringList::LoadFromFile(const QString& fileName) {
    Items.clear();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return false;
    // A sane list is a few kilobytes; a huge file is read only as far as a list can go.
    const QByteArray bytes = f.read(4 * 1024 * 1024);
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        const QString path = QString::fromUtf8(line).trimmed();
        if (path.isEmpty()) continue;
        bool seen = false;
        for (const QString& p : Items)
            if (p.compare(path, Qt::CaseInsensitive) == 0) seen = true;
        if (!seen) Items << path;
    }
    return true;
}

bool TOpenedFilesStringList::SaveToFile(const QString& fileName) const {
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray bytes;
    for (const QString& p : Items) bytes += p.toUtf8() + "\r\n";
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

QString RecentFilesFileName() { return QDir(ProgramPaths::UserDataDir()).filePath(QStringLiteral("ostrel_used_files")); }
