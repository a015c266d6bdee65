#pragma once
// The reporter the program installs once it has windows: every reported text is
// shown in a message box with an OK button (error, warning or information), and
// every question in a box with the buttons it names.
#include "model/ErrorReporter.h"

class TMessageBoxReporter : public TErrorReporter {
public:
    void Report(const QString& text, TMessageKind kind = TMessageKind::mkError) override;
    // A question box with the buttons of the set; the default answer is the
    // default button. Escape (or closing the box) answers No or Cancel, and
    // Retry where the set has neither.
    TQuestionAnswer AskButtons(const QString& question, TQuestionButtons buttons, TQuestionAnswer DefaultAnswer,
                               TMessageKind kind = TMessageKind::mkConfirmation) override;
};

class QWidget;
// The window a message box belongs to: the modal dialog in front, else the
// active window, else the program's main window.
QWidget* MessageParent();

// Installs a TMessageBoxReporter as the program's reporter.
void InstallMessageBoxReporter();
