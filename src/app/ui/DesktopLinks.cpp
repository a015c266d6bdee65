#include "app/ui/DesktopLinks.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "model/ErrorReporter.h"

QString& DesktopOpenerProgram() {
    static QString program;
    return program;
}

QString LinkFailureText(const QUrl& url, const QString& why) {
    const QString address = url.toDisplayString();
    QString text = url.scheme() == QLatin1String("mailto")
                       ? QStringLiteral("The mail address %1 could not be opened.").arg(address)
                       : QStringLiteral("The web page %1 could not be opened.").arg(address);
    if (!why.trimmed().isEmpty()) text += QLatin1Char('\n') + why.trimmed();
    return text;
}

TLinkFailed ReportLinkFailure(const QUrl& url) {
    return [url](const QString& why) { ReportError(LinkFailureText(url, why)); };
}

void OpenOnDesktop(const QUrl& url, TLinkFailed failed) {
    const auto fail = [failed](const QString& why) {
        if (failed) failed(why);
    };
    const QString program = DesktopOpenerProgram().isEmpty()
                                ? QStandardPaths::findExecutable(QStringLiteral("xdg-open"))
                                : DesktopOpenerProgram();
    if (program.isEmpty()) {
        fail(QStringLiteral("The desktop has no program (xdg-open) to open it with."));
        return;
    }
    // The opener lives on its own until it ends; what it (or a browser it
    // starts) writes goes to a file of its own, never to a pipe that must be
    // read, and only the opener's complaint is read back.
    auto* process = new QProcess(QCoreApplication::instance());
    auto* errors = new QTemporaryFile(process);
    process->setProgram(program);
    // One argument, never through a shell.
    process->setArguments({QString::fromLatin1(url.toEncoded())});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    if (errors->open()) process->setStandardErrorFile(errors->fileName());
    else process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, errors, fail](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0) {
                             // Its last line says why (the lines before are
                             // what it tried on the way).
                             errors->seek(0);
                             const QStringList lines = QString::fromLocal8Bit(errors->read(16384))
                                                           .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                             fail(lines.isEmpty() ? QString() : lines.last().trimmed());
                         }
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, program, fail](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart) return;
        fail(QStringLiteral("%1 could not be started.").arg(program));
        process->deleteLater();
    });
    process->start();
}
