#pragma once
// The progress event carried by every OnProgress: long work reports a start,
// running steps with a percentage, and an end. Only the UI turns it into
// event processing.
#include <QRect>
#include <QString>
#include <functional>

enum class TProgressStage { psStarting, psRunning, psEnding };

using TProgressEvent = std::function<void(void* Sender, TProgressStage Stage, int PercentDone,
                                          bool RedrawNow, const QRect& R, const QString& Msg)>;

// Percent for step of steps, rounded to nearest (halves to even), 0 when steps <= 0.
int ProgressPercent(long long step, long long steps);
