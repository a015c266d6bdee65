#pragma once
// Core code never shows a message box: it reports user-facing problems through
// an injected reporter. The UI installs one that shows message boxes; tests
// install a recording one.
#include <QString>
#include <QStringList>
#include <memory>

enum class TMessageKind { mkError, mkWarning, mkInformation };

class TErrorReporter {
public:
    virtual ~TErrorReporter() = default;
    virtual void Report(const QString& text, TMessageKind kind = TMessageKind::mkError) = 0;
};

// Keeps every reported text; the default while no UI is installed.
class TRecordingReporter : public TErrorReporter {
public:
    void Report(const QString& text, TMessageKind kind = TMessageKind::mkError) override {
        Messages.append(text);
        Kinds.push_back(kind);
    }
    void Clear() { Messages.clear(); Kinds.clear(); }
    QStringList Messages;
    std::vector<TMessageKind> Kinds;
};

// The program-wide reporter. Never null: falls back to a recording reporter.
TErrorReporter& ErrorReporter();
// Installs a reporter (ownership passes); returns the previous one.
std::unique_ptr<TErrorReporter> SetErrorReporter(std::unique_ptr<TErrorReporter> reporter);
// Shortcut: ErrorReporter().Report(text, kind).
void ReportError(const QString& text, TMessageKind kind = TMessageKind::mkError);
