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

// The caller's side of a long loop: counts steps and calls the event only for a
// step whose percentage differs from the one reported last. Between those steps
// a Step costs one comparison, so the loop need not compute a percentage or
// build the call's arguments on every pass. Steps count up from 0 to Steps.
class TProgressSteps {
public:
    TProgressSteps(TProgressEvent Event, long long Steps, void* Sender = nullptr);

    // The start, with the text every running step carries.
    void Start(const QString& Msg);
    void Step(long long Done) {
        if (Done >= m_next) report(Done);
    }
    void End();
    // The last percentage handed to the event, -1 before the first running step.
    int Percent() const { return m_percent; }

private:
    void report(long long Done);

    TProgressEvent m_event;
    long long m_steps;
    void* m_sender;
    QString m_msg;
    long long m_next = 0; // the first step whose percentage may differ
    int m_percent = -1;
};
