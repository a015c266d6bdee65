/*
 * Runs the dialog and reports the filter and remembers the folder only once a file has been
 * accepted, so a cancelled dialog leaves both untouched.
 */
#include "controls/SaveFileDialog.h"

#include <QFileDialog>
#include <QStringList>

QString ChooseSaveFileName(QWidget* parent, ProgramPaths::TSaveDialogKind kind, const QString& caption,
                           const QString& filter, const QString& setting, QString* selectedFilter,
                           const QString& defaultSuffix) {
    QFileDialog dialog(parent, caption, ProgramPaths::StartFolder(setting, kind), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!defaultSuffix.isEmpty()) dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList chosen = dialog.selectedFiles();
    // Acceptance without a usable name counts as a cancel; this also guards the first() calls
    // below against an empty list.
    if (chosen.isEmpty() || chosen.first().isEmpty()) return QString();
    if (selectedFilter) *selectedFilter = dialog.selectedNameFilter();
    ProgramPaths::RememberFolder(kind, chosen.first());
    return chosen.first();
}
