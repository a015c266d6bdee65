#pragma once
// The application object of ostrel: no exception crosses the event loop. A
// program error (Exception) is shown by the reporter and the window stays
// usable; anything else also leaves a crash report, which the message names.
#include <QApplication>
#include <QPointer>

class TMainForm;

class TShellApplication : public QApplication {
public:
    TShellApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    void SetMainForm(QObject* form) { m_mainForm = form; }
    // The handling of an exception that reached the event loop (also used by the
    // main window's command guard): the report's path, or empty for an Exception.
    static QString HandleException(const QString& command, std::exception_ptr error);

private:
    QPointer<QObject> m_mainForm;
};

// Crash reports for fatal signals and std::terminate.
void InstallCrashHandlers();
