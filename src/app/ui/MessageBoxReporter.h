#pragma once
// The reporter the program installs once it has windows: every reported text is
// shown in a message box with an OK button (error, warning or information).
#include "model/ErrorReporter.h"

class TMessageBoxReporter : public TErrorReporter {
public:
    void Report(const QString& text, TMessageKind kind = TMessageKind::mkError) override;
};

// Installs a TMessageBoxReporter as the program's reporter.
void InstallMessageBoxReporter();
