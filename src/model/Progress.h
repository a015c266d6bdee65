#pragma once
// The progress event carried by every OnProgress: long work reports a start,
// running steps with a percentage, and an end. Only the UI turns it into
// event processing.
#include <QRect>
#include <QString>
#include <functional>
#include <utility>

enum class TProgressStage { psStarting, psRunning, psEnding };

using TProgressCallback = std::function<void(void* Sender, TProgressStage Stage, int PercentDone,
                                             bool RedrawNow, const QRect& R, const QString& Msg)>;

// A progress callback. Long work reports far more running steps than there are
// percentages, and most targets do nothing for a running step that repeats the
// percentage they saw last. Such a target may name where it keeps that
// percentage (SkipRepeatsOf); the call then answers a repeated step inline,
// without calling the target at all. Every other step reaches the target as before.
class TProgressEvent : public TProgressCallback {
public:
    using TProgressCallback::TProgressCallback;
    TProgressEvent() = default;
    TProgressEvent(const TProgressCallback& f) : TProgressCallback(f) {}
    TProgressEvent(TProgressCallback&& f) : TProgressCallback(std::move(f)) {}

    // The last running percentage the target acted on; null when every step is to
    // reach the target. The pointee must live as long as the target does.
    const int* SkipRepeatsOf = nullptr;

    void operator()(void* Sender, TProgressStage Stage, int PercentDone, bool RedrawNow, const QRect& R,
                    const QString& Msg) const {
        if (Stage == TProgressStage::psRunning && SkipRepeatsOf && *SkipRepeatsOf == PercentDone) return;
        TProgressCallback::operator()(Sender, Stage, PercentDone, RedrawNow, R, Msg);
    }
};

// Percent for step of steps, rounded to nearest (halves to even), 0 when steps <= 0.
int ProgressPercent(long long step, long long steps);
