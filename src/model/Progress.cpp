/*
 * Thins the steps of a long loop down to one event per change of percentage. Start arms the
 * counter and announces the work, report sends a percentage and works out the next step worth
 * reporting, and End sends 100 and blocks later steps until another Start.
 */
#include "model/Progress.h"

#include <cmath>
#include <limits>

int ProgressPercent(long long step, long long steps) {
    if (steps <= 0) return 0;
    return static_cast<int>(std::nearbyint(static_cast<double>(step) / static_cast<double>(steps) * 100.0));
}

TProgressSteps::TProgressSteps(TProgressEvent Event, long long Steps, void* Sender)
    : m_event(std::move(Event)), m_steps(Steps), m_sender(Sender) {}

void TProgressSteps::Start(const QString& Msg) {
    m_msg = Msg;
    // No real percentage equals -1, so the first step is reported even at 0.
    m_percent = -1;
    m_next = 0;
    if (m_event) m_event(m_sender, TProgressStage::psStarting, 0, false, QRect(), m_msg);
}

void TProgressSteps::report(long long Done) {
    const int percent = ProgressPercent(Done, m_steps);
    if (percent != m_percent) {
        m_percent = percent;
        if (m_event) m_event(m_sender, TProgressStage::psRunning, percent, false, QRect(), m_msg);
    }
    // The first later step that rounds to a larger percentage (the percentage
    // never falls as steps rise, so a binary search finds it).
    long long lo = Done + 1, hi = m_steps;
    if (m_steps <= 0 || lo > hi || ProgressPercent(hi, m_steps) <= percent) {
        m_next = std::numeric_limits<long long>::max();
        return;
    }
    // With 300 steps, step 1 still rounds to 0 and step 2 to 1, so after step 0 the search ends at
    // 2.
    while (lo < hi) {
        const long long mid = lo + (hi - lo) / 2;
        if (ProgressPercent(mid, m_steps) > percent) hi = mid;
        else lo = mid + 1;
    }
    m_next = lo;
}

void TProgressSteps::End() {
    if (m_event) m_event(m_sender, TProgressStage::psEnding, 100, false, QRect(), QString());
    m_next = std::numeric_limits<long long>::max();
}
