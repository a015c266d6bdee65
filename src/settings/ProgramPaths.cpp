/*
 * Works out the folders the program reads from, writes to and opens its file dialogs in. The
 * dialog folders share one static table with a slot per dialog kind: RememberFolder fills a slot,
 * StartFolder reads it when the setting names no existing folder, and ForgetFolders empties the
 * table.
 */
#include "settings/ProgramPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ProgramPaths {
QString ProgramDataDir() {
    const QString binDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    const QString data = QDir(binDir).absoluteFilePath(QStringLiteral("../share/ostrel"));
    return QDir::cleanPath(data);
}

QString UserDataDir() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty()) dir = QDir::home().absoluteFilePath(QStringLiteral(".local/share/ostrel"));
    QDir().mkpath(dir);
    return dir;
}

QString ExecutableBaseName() {
    if (QCoreApplication::instance()) {
        const QString path = QCoreApplication::applicationFilePath();
        if (!path.isEmpty()) return QFileInfo(path).completeBaseName();
    }
    return QStringLiteral("ostrel");
}

namespace {
// The array is sized by the last enumerator, and ForgetFolders loops up to it, so OpenWorkspace
// must stay last in TSaveDialogKind.
QString& LastFolder(TSaveDialogKind kind) {
    static QString folders[int(TSaveDialogKind::OpenWorkspace) + 1];
    return folders[int(kind)];
}

bool IsFolder(const QString& path) { return !path.trimmed().isEmpty() && QFileInfo(path).isDir(); }
} // namespace

QString StartFolder(const QString& setting, TSaveDialogKind kind) {
    if (IsFolder(setting)) return QFileInfo(setting).absoluteFilePath();
    if (IsFolder(LastFolder(kind))) return LastFolder(kind);
    return QDir::homePath();
}

void RememberFolder(TSaveDialogKind kind, const QString& chosenFile) {
    if (chosenFile.trimmed().isEmpty()) return;
    // Drops the file name: "/data/a.csv" leaves "/data".
    LastFolder(kind) = QFileInfo(chosenFile).absolutePath();
}

void ForgetFolders() {
    for (int kind = 0; kind <= int(TSaveDialogKind::OpenWorkspace); ++kind) LastFolder(TSaveDialogKind(kind)).clear();
}
} // namespace ProgramPaths
