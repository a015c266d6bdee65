#pragma once
// Records the messages the code under test reports for as long as it lives, in
// place of the message boxes, and puts the previous reporter back afterwards.
#include <QStringList>

#include <memory>

#include "model/ErrorReporter.h"

struct TRecordingScope {
    TRecordingScope() : previous(SetErrorReporter(std::make_unique<TRecordingReporter>())) {}
    ~TRecordingScope() { SetErrorReporter(std::move(previous)); }
    TRecordingScope(const TRecordingScope&) = delete;
    TRecordingScope& operator=(const TRecordingScope&) = delete;
    TRecordingReporter& Get() const { return dynamic_cast<TRecordingReporter&>(ErrorReporter()); }
    QStringList Messages() const { return Get().Messages; }
    std::unique_ptr<TErrorReporter> previous;
};
