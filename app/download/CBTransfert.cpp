/*
 * Adds up the bytes of each chunk but refreshes percent, speed and eta only when a second has
 * passed since the last refresh, and no longer once percent has reached 100.
 */
#include "app/download/CBTransfert.h"

#include <cmath>

namespace {
// Seconds from earlier to later as a double; the meter works in wall-clock time.
double secondsBetween(const QDateTime& earlier, const QDateTime& later)
{
    return double(earlier.msecsTo(later)) / 1000.0;
}
} // namespace

CBTransfert::CBTransfert()
    : m_start(QDateTime::currentDateTimeUtc())
    , m_lastCall(m_start)
{}

void CBTransfert::addBytes(qint64 count)
{
    if (m_stop)
        return;
    m_bytes += quint64(count);

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const double elapsed = secondsBetween(m_lastCall, now);
    // If the wall clock is set back, elapsed is negative: bytes still count, but the figures wait.
    if (!(elapsed >= 1.0))
        return;

    if (m_percent < 100.0) {
        const double total = secondsBetween(m_start, now);
        if (m_size != 0 && m_bytes != 0)
            m_percent = double(m_bytes) / double(m_size) * 100.0;
        // Bytes present at the start do not count as speed: from 400 to 1000 bytes in 3 seconds is
        // 200 a second, and with a size of 2000 eta is 5 seconds.
        if (m_bytes != 0)
            m_speed = (double(m_bytes) - double(m_startBytes)) / total;
        if (m_size != 0 && m_speed != 0.0 && m_bytes != 0)
            m_eta = double(m_size - m_bytes) / m_speed;
    }
    m_lastCall = now;
}
