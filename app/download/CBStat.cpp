/*
 * Starts and stops a pair of meters together and turns plain numbers into short display texts; the
 * format functions are static and use no meter, so they work on any value.
 */
#include "app/download/CBStat.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

void CBStat::restart()
{
    // Read once, so both directions count from the same instant.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (CBTransfert* meter : {&m_send, &m_recv}) {
        meter->setStop(false);
        meter->setStart(now);
    }
}

void CBStat::stop()
{
    m_send.setStop(true);
    m_recv.setStop(true);
}

QString CBStat::formatPercent(double percent)
{
    // -1 serves as the mark for an unknown share, so it is compared exactly.
    if (percent == -1.0 || std::isnan(percent))
        return QStringLiteral("---");
    return QString::asprintf("% 3.0f%%", percent);
}

QString CBStat::formatTime(double seconds)
{
    if (seconds == 0.0 || std::isnan(seconds))
        return QStringLiteral("00s");
    // Infinity ends here too. The limit lies just below 2^63, which keeps the conversion to qint64
    // defined.
    const double minutesAsDouble = std::trunc(seconds / 60.0);
    // Beyond what a signed 64-bit count of minutes holds there is nothing sensible to show.
    if (!(std::fabs(minutesAsDouble) < 9.2e18))
        return QStringLiteral("---");
    const qint64 m = qint64(minutesAsDouble);
    // Fractions are cut, not rounded: 59.9 gives "59s".
    const qint64 s = qint64(seconds - 60.0 * double(m));
    if (m == 0)
        return QString::asprintf("%02llds", static_cast<long long>(s));
    // Minutes run up to 99 before hours appear: 5999 seconds give "99m59s", 6000 give "01h40m00s".
    if (m < 100)
        return QString::asprintf("%02lldm%02llds", static_cast<long long>(m),
                                 static_cast<long long>(s));
    // Hours run to 24h59m59s in the same way; 1500 minutes then become "1d 01h00m00s".
    if (m < 1500)
        return QString::asprintf("%02lldh%02lldm%02llds", static_cast<long long>(m / 60),
                                 static_cast<long long>(m % 60), static_cast<long long>(s));
    return QString::asprintf("%lldd %02lldh%02lldm%02llds", static_cast<long long>(m / 1440),
                             static_cast<long long>((m / 60) % 24), static_cast<long long>(m % 60),
                             static_cast<long long>(s));
}

QString CBStat::formatBytes(double bytes)
{
    return formatBytes(bytes, 0);
}

QString CBStat::formatBytes(double bytes, qint64 decimals)
{
    if (bytes == 0.0 || std::isnan(bytes))
        return QStringLiteral("0B");
    static const char units[] = "bKMGTPEZY";
    // The divisor is the natural logarithm of 1024, so power is the number of whole steps of 1024:
    // 0 for 1023, 1 for 1536. A negative count gives not-a-number, which fails the range test
    // below.
    const double power = std::trunc(std::log(bytes) / 6.931471805599453);
    // Below one byte, negative, or beyond the largest unit: show the plain number of bytes.
    if (!(power >= 1.0 && power <= 8.0))
        return QString::asprintf("%.0fB", bytes);
    const int e = int(power);
    const int places = int(std::clamp<qint64>(decimals, 0, 20));
    // 1536 bytes give "2KiB" without decimals and "1.5KiB" with one.
    return QString::asprintf("%.*f%ciB", places, bytes / std::pow(1024.0, e), units[e]);
}

QString CBStat::formatSpeed(double bytesPerSecond)
{
    return formatSpeed(bytesPerSecond, 0);
}

QString CBStat::formatSpeed(double bytesPerSecond, qint64 decimals)
{
    return formatBytes(bytesPerSecond, decimals) + QStringLiteral("/s");
}
