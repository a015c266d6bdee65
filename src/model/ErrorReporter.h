#pragma once
// Core code never shows a message box: it reports user-facing problems through
// an injected reporter. The UI installs one that shows message boxes; tests
// install a recording one.
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

enum class TMessageKind { mkError, mkWarning, mkInformation };

class TErrorReporter {
public:
    virtual ~TErrorReporter() = default;
    virtual void Report(const QString& text, TMessageKind kind = TMessageKind::mkError) = 0;
    // A Yes/No question (true: Yes). A reporter that cannot ask answers DefaultAnswer.
    virtual bool Ask(const QString& question, bool DefaultAnswer = false) { return DefaultAnswer; }
    // An OK/Cancel confirmation of the given kind (true: OK). Without its own
    // form it is asked as Ask.
    virtual bool AskOkCancel(const QString& question, TMessageKind kind = TMessageKind::mkWarning,
                             bool DefaultAnswer = true) {
        (void)kind;
        return Ask(question, DefaultAnswer);
    }
};

// Keeps every reported text; the default while no UI is installed.
class TRecordingReporter : public TErrorReporter {
public:
    void Report(const QString& text, TMessageKind kind = TMessageKind::mkError) override {
        Messages.append(text);
        Kinds.push_back(kind);
    }
    // Records the question and answers with the next queued answer, else DefaultAnswer.
    bool Ask(const QString& question, bool DefaultAnswer = false) override {
        Questions.append(question);
        if (Answers.empty()) return DefaultAnswer;
        const bool answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    void Clear() { Messages.clear(); Kinds.clear(); Questions.clear(); Answers.clear(); }
    QStringList Messages;
    std::vector<TMessageKind> Kinds;
    QStringList Questions;
    std::deque<bool> Answers; // answers for the next questions, in order
};

// The program-wide reporter. Never null: falls back to a recording reporter.
TErrorReporter& ErrorReporter();
// Installs a reporter (ownership passes); returns the previous one.
std::unique_ptr<TErrorReporter> SetErrorReporter(std::unique_ptr<TErrorReporter> reporter);

// Records what is reported for as long as it lives, in place of the installed
// reporter, and puts that reporter back afterwards (also when an exception
// leaves the scope).
struct TRecordingScope {
    TRecordingScope() : previous(SetErrorReporter(std::make_unique<TRecordingReporter>())) {}
    ~TRecordingScope() { SetErrorReporter(std::move(previous)); }
    TRecordingScope(const TRecordingScope&) = delete;
    TRecordingScope& operator=(const TRecordingScope&) = delete;
    TRecordingReporter& Get() const { return dynamic_cast<TRecordingReporter&>(ErrorReporter()); }
    QStringList Messages() const { return Get().Messages; }
    std::unique_ptr<TErrorReporter> previous;
};
// Shortcut: ErrorReporter().Report(text, kind).
void ReportError(const QString& text, TMessageKind kind = TMessageKind::mkError);
// Shortcut: ErrorReporter().Ask(question, DefaultAnswer).
bool AskYesNo(const QString& question, bool DefaultAnswer = false);
// Shortcut: ErrorReporter().AskOkCancel(question, kind, DefaultAnswer).
bool AskOkCancel(const QString& question, TMessageKind kind = TMessageKind::mkWarning, bool DefaultAnswer = true);
