#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "app/shell/RecentFiles.h"
#include "app/support/SettingsGuard.h"
#include "settings/ProgramIniFile.h"

// The user files a main window under test reads and writes (settings, data
// folder, recent files) in a throw-away folder of its own: the cases of a file
// share a process, and files run in parallel.
struct TShellUserFiles {
    QTemporaryDir dir;
    TSettingsGuard settings;
    std::unique_ptr<TRYNRegIniFile> store;
    TShellUserFiles() {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        store = std::make_unique<TRYNRegIniFile>(dir.filePath(QStringLiteral("ostrel.ini")));
        QFile::remove(RecentFiles::FileName());
    }
};
