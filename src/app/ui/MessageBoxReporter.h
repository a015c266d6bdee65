#pragma once
// The reporter the program installs once it has windows: every reported text is
// shown in a message box with an OK button (error, warning or information).
#include "model/ErrorReporter.h"

class TMessageBoxReporter : public TErrorReporter {
public:
    void Report(const QString& text, TMessageKind kind = TMessageKind::mkError) override;
    // A confirmation box with Yes and No; the default answer is the default button.
    bool Ask(const QString& question, bool DefaultAnswer = false) override;
    // A box of the kind with OK and Cancel; the default answer is the default button.
    bool AskOkCancel(const QString& question, TMessageKind kind = TMessageKind::mkWarning,
                     bool DefaultAnswer = true) override;
};

class QWidget;
// The window a message box belongs to: the modal dialog in front, else the
// active window, else the program's main window.
QWidget* MessageParent();

// Installs a TMessageBoxReporter as the program's reporter.
void InstallMessageBoxReporter();
