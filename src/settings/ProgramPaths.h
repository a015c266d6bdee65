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
// The kinds of file dialog (the save dialogs, and the main window's open
// dialogs for data files, vector files, pictures and workspaces), each of
// which starts where the last one of its kind left off.
enum class TSaveDialogKind { Workspace, Layer, Picture, Table, Results, OpenData, OpenVector, OpenImage, OpenWorkspace };
// The folder a file dialog of `kind` starts in: its folder setting (data,
// overlay or workspace folder; empty for kinds without one) when that names an
// existing folder; else the folder of the last file chosen in a dialog of that
// kind in this run, when it still exists; else the user's home folder, never
// the folder the program happened to be started from.
QString StartFolder(const QString& setting, TSaveDialogKind kind);
// Keeps the folder of a file chosen in a dialog of `kind` for the rest of the
// run (it is not stored).
void RememberFolder(TSaveDialogKind kind, const QString& chosenFile);
// Forgets the remembered folders, as a new run starts without them.
void ForgetFolders();
} // namespace ProgramPaths
