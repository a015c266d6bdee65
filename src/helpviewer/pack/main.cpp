// rynhelp_pack FOLDER ARCHIVE: packs the help pages of FOLDER (see its README.md)
// into the help archive ARCHIVE. Run by the build.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "helpviewer/HelpArchiveWriter.h"
#include "helpviewer/HelpPack.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: rynhelp_pack FOLDER ARCHIVE\n");
        return 2;
    }
    THelpArchiveWriter writer;
    QStringList errors;
    if (!helppack::PackFolder(args[1], writer, errors)) {
        for (const QString& e : errors) std::fprintf(stderr, "%s: %s\n", qPrintable(args[1]), qPrintable(e));
        return 1;
    }
    QString error;
    if (!writer.WriteFile(args[2], true, &error)) {
        std::fprintf(stderr, "rynhelp_pack: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
