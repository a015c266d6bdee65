/*
 * Replaces one or more files as a set: new content goes into temporaries, which are renamed over
 * their targets once everything is written. Callers use TempFor or Adopt for each target, fill the
 * temporaries, then call Commit; Discard, which the destructor also runs, deletes what was not
 * committed. Commit moves existing targets aside as backups so that a failure on a later file can
 * undo the earlier ones. WriteFileThrough runs the whole path for one file. Error texts name the
 * target, not the temporary.
 */
#include "data/AtomicFileSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {
std::filesystem::path NativePath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString Shown(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

QString SystemReason(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Renames From over To; on failure Error names Target (the file the user asked
// for) and the reason.
bool RenameOver(const QString& from, const QString& to, const QString& target, QString& error) {
    std::error_code ec;
    // On POSIX systems rename replaces an existing file in one step. The overload with an error
    // code reports failure without throwing.
    std::filesystem::rename(NativePath(from), NativePath(to), ec);
    if (ec) {
        error = QStringLiteral("Can not replace \"%1\": %2").arg(Shown(target), QString::fromStdString(ec.message()));
        return false;
    }
    return true;
}

// No write permission bit for anyone: write-protected whoever asks.
bool WriteProtected(const struct stat& st, const QByteArray& path) {
    // For root, access succeeds even without any write bit, so the mode is tested separately.
    // access covers what the bits do not show, such as a read-only file system.
    return (st.st_mode & 0222) == 0 || ::access(path.constData(), W_OK) != 0;
}
// The process's file-creation mask. Linux shows it in /proc without changing
// it; elsewhere it is read by setting it and putting it straight back.
mode_t CurrentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The mask is printed in octal, hence base 8: "0022" is 18 decimal.
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok) return mode_t(mask & 0777);
            }
        }
    }
    // Between the two umask calls the mask is 022. Without the lock a second thread in here could
    // read that 022 as the real mask and put it back for good.
    static std::mutex guard;
    std::lock_guard<std::mutex> lock(guard);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Gives the temporary the mode the target should end with.
bool SetTargetMode(const QString& temp, const QString& target, QString& error) {
    const QByteArray path = QFile::encodeName(temp);
    if (::chmod(path.constData(), mode_t(TargetFileMode(target))) != 0) {
        error = QStringLiteral("Can not set the permissions of \"%1\": %2").arg(Shown(target), SystemReason(errno));
        return false;
    }
    return true;
}
} // namespace

// An existing regular file keeps its mode, including the set-id and sticky bits. A new one gets
// 0666 less the umask: with 022 that is 0644.
unsigned TargetFileMode(const QString& target) {
    struct stat st {};
    const QByteArray path = QFile::encodeName(target);
    if (::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode)) return unsigned(st.st_mode & 07777);
    return unsigned(0666 & ~CurrentUmask());
}

QString TargetWriteProblem(const QString& target) {
    if (target.isEmpty()) return QStringLiteral("File name not available.");
    const QFileInfo info(target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0)
        return QStringLiteral("Can not create \"%1\": %2").arg(Shown(target), SystemReason(errno));
    if (!S_ISDIR(st.st_mode)) return QStringLiteral("Can not create \"%1\": %2").arg(Shown(target), SystemReason(ENOTDIR));
    const QByteArray path = QFile::encodeName(info.absoluteFilePath());
    struct stat own {};
    const bool exists = ::stat(path.constData(), &own) == 0;
    if (exists && S_ISDIR(own.st_mode))
        return QStringLiteral("Can not create \"%1\": %2").arg(Shown(target), SystemReason(EISDIR));
    // The folder must be writable even when the target exists, because the temporary, the backup
    // and the renames all need entries in it.
    if (WriteProtected(st, folder))
        return QStringLiteral("Can not create \"%1\": %2").arg(Shown(target), SystemReason(EACCES));
    // A rename asks only for rights on the folder, so without this test a write-protected file
    // would be replaced all the same.
    if (exists && S_ISREG(own.st_mode) && WriteProtected(own, path))
        return QStringLiteral("Can not write \"%1\": %2").arg(Shown(target), SystemReason(EACCES));
    return {};
}

namespace {
// A reserved unique name, or empty with Reason.
QString Reserve(const QString& folder, const QString& prefix, const QString& suffix, QString* reason) {
    QTemporaryFile file(QDir(folder).filePath(prefix + QStringLiteral("XXXXXX") + suffix));
    // Opening creates the file, which is what reserves the name. With automatic removal left on,
    // it would vanish with this object and the name would be free again.
    file.setAutoRemove(false);
    if (!file.open()) {
        if (reason) *reason = file.errorString();
        return {};
    }
    QString name = file.fileName();
    file.close();
    return name;
}
} // namespace

// On success an empty file stays on disk and belongs to the caller.
QString ReserveUniqueFileName(const QString& folder, const QString& prefix, const QString& suffix) {
    return Reserve(folder, prefix, suffix, nullptr);
}

TAtomicFileSet::~TAtomicFileSet() { Discard(); }

QString TAtomicFileSet::TempFor(const QString& target) {
    const QString problem = TargetWriteProblem(target);
    if (!problem.isEmpty()) {
        m_error = problem;
        return {};
    }
    QFileInfo info(target);
    QString folder = info.absolutePath();
    QString reason;
    // The temporary sits in the target's own folder, so the later rename stays within one file
    // system. For data.txt the name looks like .data.txt.Ab12Cd.tmp.
    QString temp = Reserve(folder, QStringLiteral(".") + info.fileName() + QStringLiteral("."), QStringLiteral(".tmp"), &reason);
    if (temp.isEmpty()) {
        m_error = QStringLiteral("Can not create \"%1\": %2").arg(Shown(target), reason);
        return {};
    }
    m_entries.push_back({info.absoluteFilePath(), temp});
    return temp;
}

// From here on the set owns the temporary: Commit renames it and Discard deletes it. The checks
// that TempFor makes on the target are not made here.
void TAtomicFileSet::Adopt(const QString& target, const QString& temp) {
    m_entries.push_back({QFileInfo(target).absoluteFilePath(), temp});
}

// Say A exists, B is new and C fails: B is removed, A comes back from its backup, the temporaries
// left over are deleted and the result is false.
bool TAtomicFileSet::Commit() {
    struct Done {
        QString Target;
        QString Backup; // empty when the target did not exist before
    };
    std::vector<Done> done;
    bool ok = true;
    for (const Entry& e : m_entries) {
        // Has to come before the target is moved aside, since the mode is read from the file still
        // standing there.
        if (!SetTargetMode(e.Temp, e.Target, m_error)) {
            ok = false;
            break;
        }
        QString backup;
        if (QFileInfo::exists(e.Target)) {
            backup = ReserveUniqueFileName(QFileInfo(e.Target).absolutePath(),
                                           QStringLiteral(".") + QFileInfo(e.Target).fileName() + QStringLiteral("."),
                                           QStringLiteral(".bak"));
            if (backup.isEmpty() || !RenameOver(e.Target, backup, e.Target, m_error)) {
                // The move failed, so the target is still in place and the backup is only the
                // empty placeholder.
                if (!backup.isEmpty()) QFile::remove(backup);
                if (backup.isEmpty()) m_error = QStringLiteral("Can not replace \"%1\".").arg(Shown(e.Target));
                ok = false;
                break;
            }
        }
        if (!RenameOver(e.Temp, e.Target, e.Target, m_error)) {
            // This entry is not in the done list yet, so the loop further down would miss its
            // backup; it is put back here. The separate error text keeps the first cause in
            // m_error.
            if (!backup.isEmpty()) {
                QString ignored;
                RenameOver(backup, e.Target, e.Target, ignored);
            }
            ok = false;
            break;
        }
        done.push_back({e.Target, backup});
    }
    if (!ok) {
        // Put back what was already replaced, newest first.
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            QString ignored;
            if (it->Backup.isEmpty())
                QFile::remove(it->Target);
            else
                RenameOver(it->Backup, it->Target, it->Target, ignored);
        }
        Discard();
        return false;
    }
    // Backups go only after the last target is in place; until then an undo may need them.
    for (const Done& d : done)
        if (!d.Backup.isEmpty()) QFile::remove(d.Backup);
    m_entries.clear();
    return true;
}

void TAtomicFileSet::Discard() {
    for (const Entry& e : m_entries) QFile::remove(e.Temp);
    m_entries.clear();
}

bool WriteFileThrough(const QString& fileName, const std::function<bool(QIODevice&, QString&)>& write, QString& error) {
    TAtomicFileSet set;
    QString temp = set.TempFor(fileName);
    if (temp.isEmpty()) {
        error = set.Error();
        return false;
    }
    // Declared after the set, so on an early return the file is closed before the set deletes it.
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Can not create \"%1\": %2").arg(Shown(fileName), out.errorString());
        return false;
    }
    QString reason;
    // The flush pushes buffered bytes out, so that a full disk shows up here, before the target is
    // touched. A callback that gives no reason gets the device's own error text.
    if (!write(out, reason) || !out.flush()) {
        if (reason.isEmpty()) reason = out.errorString();
        error = QStringLiteral("Can not write \"%1\": %2").arg(Shown(fileName), reason);
        return false; // the set removes the temporary
    }
    out.close();
    if (!set.Commit()) {
        error = set.Error();
        return false;
    }
    return true;
}

bool WriteFileAtomically(const QString& fileName, const QByteArray& bytes, QString& error) {
    return WriteFileThrough(
        fileName,
        [&](QIODevice& device, QString& reason) {
            // A short count is a failure too, not only the -1 of an error.
            if (device.write(bytes) == bytes.size()) return true;
            reason = device.errorString();
            return false;
        },
        error);
}
