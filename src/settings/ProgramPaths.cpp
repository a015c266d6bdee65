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

QString StartFolder(const QString& setting) {
    if (!setting.trimmed().isEmpty() && QFileInfo(setting).isDir()) return QFileInfo(setting).absoluteFilePath();
    return QDir::homePath();
}
} // namespace ProgramPaths
