// The reader of a response head, fed line by line as libcurl hands the lines over: whatever the
// server sends, the lengths it reads agree with the fields, and a field is found by its name
// whatever its case.
#include "fuzz/FuzzSupport.h"
#include "platform/http/HttpHeaderBlock.h"

namespace {
void checkResponse(const HttpResponse& response)
{
    FUZZ_CHECK(response.expectedContentLength >= -1);
    if (response.conflictingLengths)
        FUZZ_CHECK(response.expectedContentLength == -1);
    if (response.header("transfer-encoding"))
        FUZZ_CHECK(response.expectedContentLength == -1 && !response.conflictingLengths);
    if (response.authenticationRefused)
        FUZZ_CHECK(response.statusCode == 401 && response.header("WWW-Authenticate"));
    for (const HttpHeader& field : response.headers) {
        FUZZ_CHECK(!field.name.isEmpty());
        const std::optional<QByteArray> first = response.header(field.name.toUpper());
        FUZZ_CHECK(first.has_value());
        for (const HttpHeader& earlier : response.headers) {
            if (earlier.name.compare(field.name, Qt::CaseInsensitive) == 0) {
                FUZZ_CHECK(*first == earlier.value);
                break;
            }
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    HttpHeaderBlock block;
    for (const QByteArrayView line : linesOf(fuzzInput(data, size))) {
        if (block.addLine(line))
            checkResponse(block.response());
    }
    return 0;
}
