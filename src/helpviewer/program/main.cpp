// The rynhelp program: the help viewer. Arguments: the help archive and an
// optional topic.
#include <QApplication>

#include "crashreport/CrashReport.h"
#include "helpviewer/ui/RynHelpUnit.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Named first: the crash reports go to the viewer's one user data folder.
    QApplication::setApplicationName(QStringLiteral("Online Help"));
    QApplication::setApplicationDisplayName(QStringLiteral("Online Help"));
    CrashReport::InstallHandlers();
    TFormHelp window(QApplication::arguments().mid(1));
    window.StartServer();
    window.show();
    return app.exec();
}
