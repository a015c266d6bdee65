#include "data/AtomicFileSet.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace {
std::filesystem::path NativePath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

bool RenameOver(const QString& from, const QString& to, QString& error) {
    std::error_code ec;
    std::filesystem::rename(NativePath(from), NativePath(to), ec);
    if (ec) {
        error = QStringLiteral("Can not rename \"%1\" to \"%2\": %3")
                    .arg(QFileInfo(from).fileName(), QFileInfo(to).fileName(),
                         QString::fromStdString(ec.message()));
        return false;
    }
    return true;
}
} // namespace

QString ReserveUniqueFileName(const QString& folder, const QString& prefix, const QString& suffix) {
    QTemporaryFile file(QDir(folder).filePath(prefix + QStringLiteral("XXXXXX") + suffix));
    file.setAutoRemove(false);
    if (!file.open()) return {};
    QString name = file.fileName();
    file.close();
    return name;
}

TAtomicFileSet::~TAtomicFileSet() { Discard(); }

QString TAtomicFileSet::TempFor(const QString& target) {
    QFileInfo info(target);
    QString folder = info.absolutePath();
    QString temp = ReserveUniqueFileName(folder, QStringLiteral(".") + info.fileName() + QStringLiteral("."),
                                         QStringLiteral(".tmp"));
    if (temp.isEmpty()) {
        m_error = QStringLiteral("Can not create a file in the folder \"%1\".").arg(QDir::toNativeSeparators(folder));
        return {};
    }
    m_entries.push_back({info.absoluteFilePath(), temp});
    return temp;
}

bool TAtomicFileSet::Commit() {
    struct Done {
        QString Target;
        QString Backup; // empty when the target did not exist before
    };
    std::vector<Done> done;
    bool ok = true;
    for (const Entry& e : m_entries) {
        QString backup;
        if (QFileInfo::exists(e.Target)) {
            backup = ReserveUniqueFileName(QFileInfo(e.Target).absolutePath(),
                                           QStringLiteral(".") + QFileInfo(e.Target).fileName() + QStringLiteral("."),
                                           QStringLiteral(".bak"));
            if (backup.isEmpty() || !RenameOver(e.Target, backup, m_error)) {
                if (!backup.isEmpty()) QFile::remove(backup);
                if (m_error.isEmpty())
                    m_error = QStringLiteral("Can not replace \"%1\".").arg(QDir::toNativeSeparators(e.Target));
                ok = false;
                break;
            }
        }
        if (!RenameOver(e.Temp, e.Target, m_error)) {
            if (!backup.isEmpty()) {
                QString ignored;
                RenameOver(backup, e.Target, ignored);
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
                RenameOver(it->Backup, it->Target, ignored);
        }
        Discard();
        return false;
    }
    for (const Done& d : done)
        if (!d.Backup.isEmpty()) QFile::remove(d.Backup);
    m_entries.clear();
    return true;
}

void TAtomicFileSet::Discard() {
    for (const Entry& e : m_entries) QFile::remove(e.Temp);
    m_entries.clear();
}

bool WriteFileAtomically(const QString& fileName, const QByteArray& bytes, QString& error) {
    TAtomicFileSet set;
    QString temp = set.TempFor(fileName);
    if (temp.isEmpty()) {
        error = set.Error();
        return false;
    }
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) {
        error = QStringLiteral("Can not write \"%1\": %2").arg(QFileInfo(fileName).fileName(), out.errorString());
        return false;
    }
    out.close();
    if (!set.Commit()) {
        error = set.Error();
        return false;
    }
    return true;
}
