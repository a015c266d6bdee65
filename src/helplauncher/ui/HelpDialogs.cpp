/*
 * Lets the user locate a missing help viewer by a question and a file dialog, and keeps one
 * launcher for the dialogs, set up on first use.
 */
#include "helplauncher/ui/HelpDialogs.h"

#include "helplauncher/RynHelp.h"
#include "model/ErrorReporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>

void InstallHelpLauncherDialogs(TRynHelp& launcher, QWidget* parent) {
    // Becomes null if the parent is destroyed first; the file dialog then opens without one.
    QPointer<QWidget> owner(parent);
    launcher.OnLocateViewer = [owner]() -> QString {
        if (!AskYesNo(TRynHelp::NotFoundQuestion(), false)) return {};
        const QString proposed = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("rynhelp"));
        return QFileDialog::getOpenFileName(owner, QStringLiteral("Open"), proposed,
                                            QStringLiteral("Help Program (rynhelp*);;All Files (*)"));
    };
}

TRynHelp& DialogHelpLauncher() {
    static TRynHelp launcher;
    // Runs once, after launcher exists, so later calls keep changes made to it.
    static const bool ready = [] {
        launcher.RunOnce = true;
        InstallHelpLauncherDialogs(launcher);
        return true;
    }();
    (void)ready;
    return launcher;
}
