#pragma once
// Where the program finds its read-only data (share/ostrel beside bin/, or the
// build tree's share/ostrel when run from there) and where it writes its own files.
#include <QString>

namespace ProgramPaths {
// The folder of read-only program files (help archive, datum list, quick tips, ...).
QString ProgramDataDir();
// The per-user folder for files the program writes (recently-used list, ...); created on demand.
QString UserDataDir();
// The executable's base name without folder and extension ("ostrel").
QString ExecutableBaseName();
// The folder a file dialog starts in for a folder setting (data, overlay or
// workspace folder): the setting when it names an existing folder, else the
// user's home folder, never the folder the program happened to be started from.
QString StartFolder(const QString& setting);
} // namespace ProgramPaths
