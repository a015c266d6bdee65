#include "helplauncher/ui/HelpDialogs.h"

#include "helplauncher/RynHelp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

void InstallHelpLauncherDialogs(TRynHelp& launcher, QWidget* parent) {
    QPointer<QWidget> owner(parent);
    launcher.OnLocateViewer = [owner]() -> QString {
        if (QMessageBox::question(owner, QCoreApplication::applicationName(), TRynHelp::NotFoundQuestion(),
                                  QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return {};
        const QString proposed = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("rynhelp"));
        return QFileDialog::getOpenFileName(owner, QStringLiteral("Open"), proposed,
                                            QStringLiteral("Help Program (rynhelp*);;All Files (*)"));
    };
}
