#pragma once

#include "platform/http/HttpConnection.h"

#include <chrono>
#include <optional>

// When a download item tries again by itself after a failure that may pass (a dropped or
// refused connection, a time-out, a server that is busy for a moment), and how long it waits
// first: 1, 2, 4, 8 … seconds, at most a minute, or what the server's Retry-After asks for, up
// to ten minutes.
//
// VORNAKEL_RETRY_DELAY_SCALE in the environment (a positive number) multiplies every delay, so
// that tests and benchmarks need not wait real seconds.
namespace RetryPolicy {
// Tries after the first one, unless the owner of the item sets another number.
inline constexpr int defaultLimit = 5;

// Statuses with which a server says "not now": 408, 429, 500, 502, 503, 504.
bool isTransientStatus(int status);

// The delay the answer's Retry-After field asks for (seconds or an HTTP date), at most ten
// minutes; absent when there is none or it cannot be read.
std::optional<std::chrono::milliseconds> retryAfterOf(const HttpResponse& response);

// The wait before retry number attempt (1 for the first retry).
std::chrono::milliseconds delayBefore(int attempt,
                                      std::optional<std::chrono::milliseconds> retryAfter);
} // namespace RetryPolicy
