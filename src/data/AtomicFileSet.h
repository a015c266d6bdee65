#pragma once
// Writes a set of files (a shapefile's .shp, .shx and .dbf, or a single export)
// so that the user's existing copies are never lost: every file is first written
// to a temporary beside its target, and only when all of them are complete are
// they renamed over the targets. A failed rename rolls back the ones already
// replaced, so the targets are either all old or all new.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QIODevice;

class TAtomicFileSet {
public:
    TAtomicFileSet() = default;
    TAtomicFileSet(const TAtomicFileSet&) = delete;
    TAtomicFileSet& operator=(const TAtomicFileSet&) = delete;
    // Removes every temporary that was not committed.
    ~TAtomicFileSet();

    // A new, unique temporary file name in the folder of Target (the file is
    // created empty so that the name stays reserved). Empty when Target can not
    // be written (TargetWriteProblem) or its folder takes no new file; Error()
    // then names Target and the reason.
    QString TempFor(const QString& target);

    // Takes over a temporary that the caller made itself in Target's folder
    // (a printer writing to a file name, say): Commit renames it over Target.
    void Adopt(const QString& target, const QString& temp);

    // Renames every temporary over its target. On failure every target keeps
    // its old content (or stays absent), the temporaries are removed, false is
    // returned and Error() holds the reason.
    bool Commit();

    // Removes the temporaries without touching the targets.
    void Discard();

    const QString& Error() const { return m_error; }
    int Count() const { return int(m_entries.size()); }

private:
    struct Entry {
        QString Target;
        QString Temp;
    };
    std::vector<Entry> m_entries;
    QString m_error;
};

// Why Target can not be written, naming it, or empty when nothing stands in the
// way: its folder is missing or not a folder ("No such file or directory", "Not
// a directory"), Target is a folder ("Is a directory"), or the folder or an
// existing Target is write-protected ("Permission denied"). A file or folder
// whose permission bits give no one write access counts as write-protected for
// every user, the administrator too, as a read-only file does on other systems.
QString TargetWriteProblem(const QString& target);

// Runs Write on a temporary file beside FileName and renames it over FileName
// only when Write and every step after it succeeded. Write returns false with
// its own reason when it fails. False with Error (naming the file and the
// reason) when nothing was written; the old file then stays as it was and no
// temporary is left.
bool WriteFileThrough(const QString& fileName, const std::function<bool(QIODevice& device, QString& reason)>& write,
                      QString& error);

// The permission bits a file written over Target should carry: those of Target
// when it exists, else what a plain new file gets (0666 less the umask). A
// temporary file is created owner-only, which must not reach the renamed file.
unsigned TargetFileMode(const QString& target);

// A unique, reserved (empty) file name in Folder whose name starts with Prefix and
// ends with Suffix. Empty when none can be made.
QString ReserveUniqueFileName(const QString& folder, const QString& prefix, const QString& suffix);

// Writes Bytes as FileName through a temporary beside it. False with Error when
// the file cannot be written; the old file then stays as it was.
bool WriteFileAtomically(const QString& fileName, const QByteArray& bytes, QString& error);
