/*
 * Arms a single-shot timer 5 ms ahead, compares each expiry with its due time, keeps the largest
 * gap and arms the timer again.
 */
#include "app/fetch/LatenessProbe.h"

#include <algorithm>

namespace {
constexpr int intervalMilliseconds = 5;
}

LatenessProbe::LatenessProbe()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LatenessProbe::expired);
    m_clock.start();
    m_dueNanoseconds = m_clock.nsecsElapsed() + intervalMilliseconds * 1000000LL;
    m_timer.start(intervalMilliseconds);
}

void LatenessProbe::expired()
{
    const qint64 now = m_clock.nsecsElapsed();
    m_worstNanoseconds = std::max(m_worstNanoseconds, now - m_dueNanoseconds);
    // Counted from now, so one long stall is not charged to later expiries too.
    m_dueNanoseconds = now + intervalMilliseconds * 1000000LL;
    m_timer.start(intervalMilliseconds);
}
