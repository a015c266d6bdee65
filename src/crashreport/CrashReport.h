#pragma once
// Crash reports: a small text file in the user's data folder with the time, the
// program and its version, the command that ran, the error's type and text and a
// backtrace. Setting values, passwords and connection strings never go in.
// Both programs (ostrel and rynhelp) compile this unit; it needs Qt Core only.
#include <QString>

namespace CrashReport {
// The folder reports go to (created on demand): the user data folder of the program.
QString ReportFolder();
// Writes a report; answers its path, or an empty text when it could not be written.
QString Write(const QString& command, const QString& type, const QString& text);
// std::set_terminate and handlers of the fatal signals: each writes a minimal
// report with async-signal-safe calls only, then lets the signal end the program.
void InstallHandlers();
// The file the fatal handlers write (fixed when the handlers are installed).
QString FatalReportFile();
} // namespace CrashReport
