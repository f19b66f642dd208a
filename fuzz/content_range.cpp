// The Content-Range field of a partial answer: any value is either refused or read into a
// range that, written back in the field's own form, reads as the same range.
#include "app/download/ContentRange.h"
#include "fuzz/FuzzSupport.h"

namespace {
std::optional<ContentRange> rangeOf(const QByteArray& value)
{
    HttpResponse response;
    response.headers.append({"Content-Range", value});
    return contentRangeOf(response);
}

QByteArray numberOr(std::optional<quint64> number, const char* none)
{
    return number ? QByteArray::number(*number) : QByteArray(none);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<ContentRange> range = rangeOf(fuzzInput(data, size));
    if (!range)
        return 0;
    FUZZ_CHECK(range->first.has_value() == range->last.has_value());
    const QByteArray part = range->first
                                ? numberOr(range->first, "") + '-' + numberOr(range->last, "")
                                : QByteArray("*");
    const std::optional<ContentRange> again =
        rangeOf("bytes " + part + '/' + numberOr(range->total, "*"));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->first == range->first && again->last == range->last &&
               again->total == range->total);
    return 0;
}
