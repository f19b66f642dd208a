// The Retry-After field of a "not now" answer: seconds or an HTTP date, never a wait below zero
// nor above ten minutes, and a number of seconds waits exactly that long (up to the limit).
#include "app/download/RetryPolicy.h"
#include "fuzz/FuzzSupport.h"

#include <chrono>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray value = fuzzInput(data, size);
    HttpResponse response;
    response.statusCode = 503;
    response.headers.append({"Retry-After", value});
    const std::optional<std::chrono::milliseconds> wait = RetryPolicy::retryAfterOf(response);
    if (!wait)
        return 0;
    FUZZ_CHECK(*wait >= std::chrono::milliseconds(0));
    FUZZ_CHECK(*wait <= std::chrono::minutes(10));
    bool isNumber = false;
    const qint64 seconds = value.trimmed().toLongLong(&isNumber);
    if (isNumber && seconds >= 0)
        FUZZ_CHECK(*wait == std::chrono::seconds(std::min<qint64>(seconds, 600)));
    return 0;
}
