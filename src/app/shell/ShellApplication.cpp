/*
 * Wraps event delivery in a try block, so an exception from an event handler ends in
 * HandleException instead of leaving notify. HandleException rethrows the stored exception to sort
 * it by type, reports an Exception by its own text, and for the rest writes a crash report before
 * it shows the message, because the message quotes the report's path.
 */
#include "app/shell/ShellApplication.h"

#include "crashreport/CrashReport.h"
#include "model/ErrorReporter.h"
#include "model/Exception.h"

TShellApplication::TShellApplication(int& argc, char** argv) : QApplication(argc, argv) {}

QString TShellApplication::HandleException(const QString& command, std::exception_ptr error) {
    QString type, text;
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        ReportError(QString::fromUtf8(e.what()));
        return QString();
    } catch (const std::exception& e) {
        type = QStringLiteral("std::exception");
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        type = QStringLiteral("unknown");
        text = QStringLiteral("An unknown error occurred.");
    }
    const QString path = CrashReport::Write(command, type, text);
    ReportError(path.isEmpty() ? text + QStringLiteral("\n\nNo error report could be written.")
                               : text + QStringLiteral("\n\nAn error report was written to ") + path);
    return path;
}

bool TShellApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(QStringLiteral("(event %1)").arg(int(event->type())), std::current_exception());
    }
    // Reached only after an exception; the event then counts as not handled.
    return false;
}

void InstallCrashHandlers() { CrashReport::InstallHandlers(); }
