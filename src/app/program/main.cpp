// The ostrel program: the agreement page while it is to be shown, then the main
// window; files named on the command line open after its first showing (a .wsp
// file as a workspace).
#include <QApplication>
#include <QTimer>

#include <memory>

#include "settings/ProgramIniFile.h"
#include "app/shell/MainFormUnit.h"
#include "app/shell/ShellApplication.h"
#include "app/shell/ShellForms.h"
#include "app/ui/MessageBoxReporter.h"
#include "data/ui/DataModuleGlobal.h"
#include "data/ui/TableToolsUnit.h"
#include "model/ErrorReporter.h"
#include "model/RandomGenerator.h"

int main(int argc, char* argv[]) {
    RandomGenerator::SeedFromClock();
    TShellApplication app(argc, argv);
    // Named first: the crash reports go to the program's one user data folder.
    QApplication::setApplicationName(QStringLiteral("Ostrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ostrel"));
    InstallCrashHandlers();
    InstallMessageBoxReporter();
    RegisterTableToolDialogs();
    TRYNRegIniFile& store = ProgramIniFile();
    switch (RunAgreementPage(store, [](QDialog& intro) { return intro.exec(); })) {
    case TAgreementResult::Start:
        break;
    case TAgreementResult::Declined:
        return 0;
    case TAgreementResult::PageMissing:
        return 1;
    }
    // The main window first, then the data module it uses from its first showing on.
    TMainForm window(store);
    TDataModuleGlobal dataModule;
    // The table tools' column check and file services go through this module.
    InstallTableToolServices(&dataModule);
    app.SetMainForm(&window);
    window.showMaximized();
    const QStringList files = QApplication::arguments().mid(1);
    QTimer::singleShot(0, &window, [&window, files] {
        if (!window.FormShow()) {
            QApplication::exit(1);
            return;
        }
        window.OpenCommandLineFiles(files);
    });
    return app.exec();
}
