#pragma once

#include "platform/http/HttpConnection.h"

#include <optional>

// The Content-Range field of an answer, read before any byte of its body is written: "bytes
// FIRST-LAST/TOTAL" or "bytes */TOTAL", where TOTAL may be "*". Pure, safe on any thread.
struct ContentRange {
    std::optional<quint64> first;
    std::optional<quint64> last;
    std::optional<quint64> total;
};

// Absent when the answer has no Content-Range field or it is not of either form.
std::optional<ContentRange> contentRangeOf(const HttpResponse& response);
