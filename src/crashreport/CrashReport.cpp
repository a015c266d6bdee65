/*
 * Writes crash reports in two ways. Write serves a program that can still run normal code: it
 * builds the full text with Qt and saves it through QSaveFile. The fatal path, entered from a
 * signal or std::terminate, writes a shorter text with plain system calls from two buffers.
 * InstallHandlers fills those buffers before it registers the handlers; with an empty path buffer
 * the fatal path writes nothing.
 */
#include "crashreport/CrashReport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <csignal>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace CrashReport {
namespace {
// Static storage, because the handlers may not allocate. The buffers start zeroed and
// InstallHandlers copies at most size - 1 bytes, so the last byte stays zero and the text is
// always terminated.
char g_fatalPath[4096] = {};
char g_fatalHeader[512] = {};

// write may take only part of the text, so the loop goes on from where it stopped. On an error it
// gives up silently; a dying program has nowhere to report it.
void WriteAll(int fd, const char* text) {
    size_t n = std::strlen(text);
    while (n > 0) {
        const ssize_t w = ::write(fd, text, n);
        if (w <= 0) return;
        text += w;
        n -= size_t(w);
    }
}

// Async-signal-safe: open, write and backtrace_symbols_fd only.
void WriteFatal(const char* what) {
    if (!g_fatalPath[0]) return;
    const int fd = ::open(g_fatalPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    WriteAll(fd, g_fatalHeader);
    WriteAll(fd, "Type: fatal\nText: ");
    WriteAll(fd, what);
    WriteAll(fd, "\nBacktrace:\n");
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, fd);
    ::close(fd);
}

// After the report the default action is restored and the signal raised again, so the parent
// process sees the real signal as the cause of death.
extern "C" void FatalSignal(int sig) {
    const char* name = sig == SIGSEGV ? "SIGSEGV" : sig == SIGABRT ? "SIGABRT" : sig == SIGFPE ? "SIGFPE"
                       : sig == SIGILL ? "SIGILL" : sig == SIGBUS ? "SIGBUS" : "signal";
    WriteFatal(name);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void Terminated() {
    WriteFatal("std::terminate (an exception was not caught)");
    ::signal(SIGABRT, SIG_DFL);
    // SIGABRT is back at its default by now. Otherwise abort would enter FatalSignal, which
    // truncates the same file and replaces this text with a bare "SIGABRT".
    std::abort();
}

// The file path is only available once the application object exists, hence the fixed name before
// that.
QString ProgramName() {
    return QCoreApplication::instance() ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                                        : QStringLiteral("ostrel");
}

QString Backtrace() {
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    char** symbols = ::backtrace_symbols(frames, n);
    QString out;
    // backtrace_symbols returns null when memory runs out; each frame then becomes "?". Otherwise
    // the strings share one block with the array, so a single free releases them.
    for (int i = 0; i < n; ++i) out += QString::fromLocal8Bit(symbols ? symbols[i] : "?") + QLatin1Char('\n');
    ::free(symbols);
    return out;
}
} // namespace

QString ReportFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty()) dir = QDir::home().absoluteFilePath(QStringLiteral(".local/share/ostrel"));
    dir = QDir(dir).filePath(QStringLiteral("crash-reports"));
    QDir().mkpath(dir);
    return dir;
}

QString Write(const QString& command, const QString& type, const QString& text) {
    const QDateTime now = QDateTime::currentDateTime();
    const QString name = QStringLiteral("%1-%2-%3.txt")
                             .arg(ProgramName(), now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")))
                             .arg(QCoreApplication::applicationPid());
    const QString path = QDir(ReportFolder()).filePath(name);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return QString();
    QString body;
    body += QStringLiteral("Time: ") + now.toString(Qt::ISODateWithMs) + QLatin1Char('\n');
    body += QStringLiteral("Program: ") + ProgramName() + QLatin1Char(' ') + QCoreApplication::applicationVersion() +
            QLatin1Char('\n');
    body += QStringLiteral("Command: ") + command + QLatin1Char('\n');
    body += QStringLiteral("Type: ") + type + QLatin1Char('\n');
    body += QStringLiteral("Text: ") + text + QLatin1Char('\n');
    body += QStringLiteral("Backtrace:\n") + Backtrace();
    // The result is not tested here because QSaveFile remembers a write error and makes commit
    // fail, which leaves no partial report under the final name.
    f.write(body.toUtf8());
    return f.commit() ? path : QString();
}

QString FatalReportFile() { return QString::fromLocal8Bit(g_fatalPath); }

void InstallHandlers() {
    // Everything the handlers need is prepared now: they may not allocate.
    const QString path = QDir(ReportFolder()).filePath(
        QStringLiteral("%1-fatal-%2.txt").arg(ProgramName()).arg(QCoreApplication::applicationPid()));
    const QByteArray p = QFile::encodeName(path);
    std::strncpy(g_fatalPath, p.constData(), sizeof g_fatalPath - 1);
    const QByteArray header = (QStringLiteral("Program: ") + ProgramName() + QLatin1Char(' ') +
                               QCoreApplication::applicationVersion() + QStringLiteral("\nStarted: ") +
                               QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char('\n'))
                                  .toUtf8();
    std::strncpy(g_fatalHeader, header.constData(), sizeof g_fatalHeader - 1);
    std::set_terminate(Terminated);
    // Registered last, so a signal cannot find half-filled buffers.
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS}) ::signal(sig, FatalSignal);
}
} // namespace CrashReport
