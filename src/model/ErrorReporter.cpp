#include "model/ErrorReporter.h"

namespace {
std::unique_ptr<TErrorReporter>& Slot() {
    static std::unique_ptr<TErrorReporter> reporter = std::make_unique<TRecordingReporter>();
    return reporter;
}
} // namespace

TErrorReporter& ErrorReporter() { return *Slot(); }

std::unique_ptr<TErrorReporter> SetErrorReporter(std::unique_ptr<TErrorReporter> reporter) {
    if (!reporter) reporter = std::make_unique<TRecordingReporter>();
    std::swap(Slot(), reporter);
    return reporter;
}

void ReportError(const QString& text, TMessageKind kind) { ErrorReporter().Report(text, kind); }

bool AskYesNo(const QString& question, bool DefaultAnswer) { return ErrorReporter().Ask(question, DefaultAnswer); }
bool AskOkCancel(const QString& question, TMessageKind kind, bool DefaultAnswer) {
    return ErrorReporter().AskOkCancel(question, kind, DefaultAnswer);
}
