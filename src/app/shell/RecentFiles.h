#pragma once
// The recently-used-files list (the data module's TOpenedFilesStringList: full
// paths, newest first, with a modified flag that the "Reopen Files" menu
// follows) and its file "ostrel_used_files" in the user's data folder: one path
// per line ended by CR LF.
#include <QString>

#include "data/ui/DataModuleGlobal.h"

namespace RecentFiles {
constexpr int TrimAbove = 25;
constexpr int TrimTo = 15;
// Puts the path at the head, dropping an entry equal to it without regard to case.
void Add(TOpenedFilesStringList& list, const QString& path);
void Delete(TOpenedFilesStringList& list, int index);
// Drops later entries equal to an earlier one without regard to case (the data
// module records paths as they come); true when any went.
bool RemoveCaseDuplicates(TOpenedFilesStringList& list);
// Keeps the first 15 entries once more than 25 are held; true when it cut.
bool Trim(TOpenedFilesStringList& list);
// Reads one path per line (LF or CR LF; blank lines and case duplicates
// skipped); false when the file could not be read (the list is then empty).
bool Load(TOpenedFilesStringList& list, const QString& fileName);
// Writes the list through a temporary file renamed over the target; false,
// with the target untouched, when that failed.
bool Save(const TOpenedFilesStringList& list, const QString& fileName);
// "<user data folder>/ostrel_used_files".
QString FileName();
} // namespace RecentFiles
