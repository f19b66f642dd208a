/*
 * Decides which HTTP statuses deserve another try and how long to wait first. retryAfterOf() turns
 * the server's Retry-After field into a delay, and delayBefore() lets such a delay replace its own
 * doubling back-off before scaling it.
 */
#include "app/download/RetryPolicy.h"

#include <QDateTime>

#include <algorithm>

namespace {
constexpr std::chrono::milliseconds longestBackOff = std::chrono::minutes(1);
constexpr std::chrono::milliseconds longestRetryAfter = std::chrono::minutes(10);

// A value that is missing, not a number, zero or negative leaves the delays as they are.
double delayScale()
{
    bool ok = false;
    const double scale = qEnvironmentVariable("VORNAKEL_RETRY_DELAY_SCALE").toDouble(&ok);
    return ok && scale > 0 ? scale : 1.0;
}
} // namespace

bool RetryPolicy::isTransientStatus(int status)
{
    switch (status) {
    case 408:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
        return true;
    default:
        return false;
    }
}

std::optional<std::chrono::milliseconds> RetryPolicy::retryAfterOf(const HttpResponse& response)
{
    const std::optional<QByteArray> field = response.header("Retry-After");
    if (!field)
        return std::nullopt;
    const QString text = QString::fromLatin1(field->trimmed());
    bool isNumber = false;
    const qint64 seconds = text.toLongLong(&isNumber);
    std::chrono::milliseconds wait{0};
    if (isNumber) {
        if (seconds < 0)
            return std::nullopt;
        // Cut to one day before the conversion, as multiplying a huge count by 1000 could
        // overflow; the ten-minute limit follows below.
        wait = std::chrono::seconds(std::min<qint64>(seconds, 24 * 3600));
    } else {
        const QDateTime when = QDateTime::fromString(text, Qt::RFC2822Date);
        if (!when.isValid())
            return std::nullopt;
        wait = std::chrono::milliseconds(
            std::max<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(when)));
    }
    return std::min(wait, longestRetryAfter);
}

std::chrono::milliseconds
RetryPolicy::delayBefore(int attempt, std::optional<std::chrono::milliseconds> retryAfter)
{
    // Attempt 3 doubles twice and waits 4 seconds; attempt 7 reaches 64 and is cut to 60. Ending
    // the loop there keeps the doubling from overflowing.
    std::chrono::milliseconds wait = std::chrono::seconds(1);
    for (int i = 1; i < attempt && wait < longestBackOff; ++i)
        wait *= 2;
    wait = std::min(wait, longestBackOff);
    if (retryAfter)
        wait = *retryAfter;
    return std::chrono::milliseconds(qint64(double(wait.count()) * delayScale()));
}
