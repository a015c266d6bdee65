/*
 * Holds a list of paths, newest first, and moves it to and from a UTF-8 text file. Add and Delete
 * raise Modified, while Trim and RemoveCaseDuplicates report a change only through their result
 * and Load leaves the flag alone. Neither Add nor Load shortens the list, so its length is cut
 * only when Trim is called.
 */
#include "app/shell/RecentFiles.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "settings/ProgramPaths.h"

namespace RecentFiles {
void Add(TOpenedFilesStringList& list, const QString& path) {
    // Runs from the end so that a removal shifts only entries already checked.
    for (int i = int(list.Items.size()) - 1; i >= 0; --i)
        if (list.Items[i].compare(path, Qt::CaseInsensitive) == 0) list.Items.removeAt(i);
    list.Items.prepend(path);
    list.Modified = true;
}

void Delete(TOpenedFilesStringList& list, int index) {
    if (index < 0 || index >= list.Items.size()) return;
    list.Items.removeAt(index);
    list.Modified = true;
}

bool RemoveCaseDuplicates(TOpenedFilesStringList& list) {
    QStringList kept;
    for (const QString& p : list.Items) {
        bool seen = false;
        for (const QString& k : kept)
            if (k.compare(p, Qt::CaseInsensitive) == 0) seen = true;
        if (!seen) kept << p;
    }
    // Entries are only ever dropped, so a differing count is enough to detect a change.
    const bool changed = kept.size() != list.Items.size();
    list.Items = kept;
    return changed;
}

bool Trim(TOpenedFilesStringList& list) {
    // 25 entries stay as they are; 26 become the newest 15, leaving room for ten more before the
    // next cut.
    if (list.Items.size() <= TrimAbove) return false;
    list.Items = list.Items.mid(0, TrimTo);
    return true;
}

bool Load(TOpenedFilesStringList& list, const QString& fileName) {
    list.Items.clear();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return false;
    // A sane list is a few kilobytes; a huge file is read only as far as a list can go.
    const QByteArray bytes = f.read(4 * 1024 * 1024);
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        const QString path = QString::fromUtf8(line).trimmed();
        // The CR LF after the last path leaves an empty final piece, which is skipped here.
        if (!path.isEmpty()) list.Items << path;
    }
    RemoveCaseDuplicates(list);
    return true;
}

bool Save(const TOpenedFilesStringList& list, const QString& fileName) {
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray bytes;
    for (const QString& p : list.Items) bytes += p.toUtf8() + "\r\n";
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    // The target is replaced only here, so an earlier return keeps the old list.
    return f.commit();
}

QString FileName() { return QDir(ProgramPaths::UserDataDir()).filePath(QStringLiteral("ostrel_used_files")); }
} // namespace RecentFiles
