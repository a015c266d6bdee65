/*
 * Keeps one program-wide reporter in a function-local static and passes reports and questions to
 * it, starting with a recording reporter until another is installed.
 */
#include "model/ErrorReporter.h"

namespace {
std::unique_ptr<TErrorReporter>& Slot() {
    static std::unique_ptr<TErrorReporter> reporter = std::make_unique<TRecordingReporter>();
    return reporter;
}
} // namespace

std::vector<TQuestionAnswer> QuestionButtonList(TQuestionButtons buttons) {
    using A = TQuestionAnswer;
    switch (buttons) {
    case TQuestionButtons::qbYesNo: return {A::qaYes, A::qaNo};
    case TQuestionButtons::qbOKCancel: return {A::qaOK, A::qaCancel};
    case TQuestionButtons::qbOKRetry: return {A::qaOK, A::qaRetry};
    case TQuestionButtons::qbRetryCancel: return {A::qaRetry, A::qaCancel};
    case TQuestionButtons::qbYesNoCancel: return {A::qaYes, A::qaNo, A::qaCancel};
    }
    // Reached only by a value outside the enumeration; it counts as Yes/No, so the list has at
    // least two entries for QuestionAnswerAt.
    return {A::qaYes, A::qaNo};
}

TQuestionAnswer QuestionAnswerAt(TQuestionButtons buttons, bool first) {
    const std::vector<TQuestionAnswer> list = QuestionButtonList(buttons);
    // With Yes/No/Cancel, false gives No; Cancel needs an exact answer.
    return first ? list[0] : list[1];
}

TErrorReporter& ErrorReporter() { return *Slot(); }

std::unique_ptr<TErrorReporter> SetErrorReporter(std::unique_ptr<TErrorReporter> reporter) {
    // Null installs a fresh recorder, because ErrorReporter dereferences the slot unchecked.
    if (!reporter) reporter = std::make_unique<TRecordingReporter>();
    // After the swap the parameter holds the previous reporter, which passes to the caller.
    std::swap(Slot(), reporter);
    return reporter;
}

void ReportError(const QString& text, TMessageKind kind) { ErrorReporter().Report(text, kind); }

bool AskYesNo(const QString& question, bool DefaultAnswer) { return ErrorReporter().Ask(question, DefaultAnswer); }

TQuestionAnswer AskQuestion(const QString& question, TQuestionButtons buttons, TQuestionAnswer DefaultAnswer,
                            TMessageKind kind) {
    return ErrorReporter().AskButtons(question, buttons, DefaultAnswer, kind);
}
