#pragma once
// The recently-used-files list: full paths, newest first, no two equal without
// regard to case, with a modified flag that the "Reopen Files" menu follows.
// Stored as the plain-text file "ostrel_used_files" in the user's data folder,
// one path per line ended by CR LF.
#include <QString>
#include <QStringList>

class TOpenedFilesStringList {
public:
    QStringList Items;
    bool Modified = false;

    int Count() const { return int(Items.size()); }
    // Puts the path at the head, dropping an entry equal to it without regard to case.
    void AddFile(const QString& path);
    void Delete(int index);
    // Keeps the first 15 entries once more than 25 are held; true when it cut.
    bool Trim();

    // Reads one path per line (LF or CR LF; blank lines skipped); false when the
    // file could not be read (the list is then left empty).
    bool LoadFromFile(const QString& fileName);
    // Writes the list through a temporary file renamed over the target; false,
    // with the target untouched, when that failed.
    bool SaveToFile(const QString& fileName) const;

    static constexpr int TrimAbove = 25;
    static constexpr int TrimTo = 15;
};

// "<user data folder>/ostrel_used_files".
QString RecentFilesFileName();
