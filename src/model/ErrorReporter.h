#pragma once
// Core code never shows a message box: it reports user-facing problems through
// an injected reporter. The UI installs one that shows message boxes; tests
// install a recording one.
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

// The icon of a message or question box; questions take mkConfirmation unless
// their text is a warning or an error.
enum class TMessageKind { mkError, mkWarning, mkInformation, mkConfirmation };

// The buttons a question offers, in the order shown. The first button is the
// affirmative one (Yes, OK or Retry).
enum class TQuestionButtons { qbYesNo, qbOKCancel, qbOKRetry, qbRetryCancel, qbYesNoCancel };
// The button a question was answered with.
enum class TQuestionAnswer { qaYes, qaNo, qaOK, qaCancel, qaRetry };

// The buttons of a set, in order.
std::vector<TQuestionAnswer> QuestionButtonList(TQuestionButtons buttons);
// The answer meant by "first button" (true) or "second button" (false).
TQuestionAnswer QuestionAnswerAt(TQuestionButtons buttons, bool first);

class TErrorReporter {
public:
    virtual ~TErrorReporter() = default;
    virtual void Report(const QString& text, TMessageKind kind = TMessageKind::mkError) = 0;
    // A question with the given buttons. A reporter that cannot ask answers
    // DefaultAnswer.
    virtual TQuestionAnswer AskButtons(const QString& question, TQuestionButtons buttons,
                                       TQuestionAnswer DefaultAnswer,
                                       TMessageKind kind = TMessageKind::mkConfirmation) {
        (void)question;
        (void)buttons;
        (void)kind;
        return DefaultAnswer;
    }
    // A Yes/No question (true: Yes).
    bool Ask(const QString& question, bool DefaultAnswer = false) {
        return AskButtons(question, TQuestionButtons::qbYesNo,
                          DefaultAnswer ? TQuestionAnswer::qaYes : TQuestionAnswer::qaNo) == TQuestionAnswer::qaYes;
    }
};

// One queued answer of the recording reporter: true or false stand for the
// first or the second button of whatever set is offered (Yes/No, OK/Cancel,
// OK/Retry, Retry/Cancel); a TQuestionAnswer is taken as it is.
struct TQueuedAnswer {
    TQueuedAnswer(bool first) : First(first) {}
    TQueuedAnswer(TQuestionAnswer answer) : Exact(true), Answer(answer) {}
    bool First = true;
    bool Exact = false;
    TQuestionAnswer Answer = TQuestionAnswer::qaYes;
};

// Keeps every reported text; the default while no UI is installed.
class TRecordingReporter : public TErrorReporter {
public:
    void Report(const QString& text, TMessageKind kind = TMessageKind::mkError) override {
        Messages.append(text);
        Kinds.push_back(kind);
    }
    // Records the question with its buttons and icon, and answers with the
    // next queued answer, else DefaultAnswer.
    TQuestionAnswer AskButtons(const QString& question, TQuestionButtons buttons, TQuestionAnswer DefaultAnswer,
                               TMessageKind kind = TMessageKind::mkConfirmation) override {
        Questions.append(question);
        QuestionButtons.push_back(buttons);
        QuestionKinds.push_back(kind);
        if (Answers.empty()) return DefaultAnswer;
        const TQueuedAnswer answer = Answers.front();
        Answers.pop_front();
        return answer.Exact ? answer.Answer : QuestionAnswerAt(buttons, answer.First);
    }
    void Clear() {
        Messages.clear();
        Kinds.clear();
        Questions.clear();
        QuestionButtons.clear();
        QuestionKinds.clear();
        Answers.clear();
    }
    QStringList Messages;
    std::vector<TMessageKind> Kinds;
    QStringList Questions;
    std::vector<TQuestionButtons> QuestionButtons; // the buttons of each question asked
    std::vector<TMessageKind> QuestionKinds;       // the icon of each question asked
    std::deque<TQueuedAnswer> Answers;             // answers for the next questions, in order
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
// Shortcut: ErrorReporter().AskButtons(...).
TQuestionAnswer AskQuestion(const QString& question, TQuestionButtons buttons, TQuestionAnswer DefaultAnswer,
                            TMessageKind kind = TMessageKind::mkConfirmation);
