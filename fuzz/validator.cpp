// The validator of an answer (its strong entity tag, else its Last-Modified date), which goes
// back to the server in the next request's If-Range: never a weak tag, never more than one
// short printable line, and always one of the two fields as it came. The input is the ETag
// value, a line feed, and the Last-Modified value; either is left out when its part is empty.
#include "app/download/AnswerCheck.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>

namespace {
bool isPrintableLine(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = fuzzInput(data, size);
    const qsizetype split = input.indexOf('\n');
    const QByteArray tag = split < 0 ? input : input.left(split);
    const QByteArray date = split < 0 ? QByteArray() : input.mid(split + 1);
    HttpResponse response;
    response.statusCode = 200;
    if (!tag.isEmpty())
        response.headers.append({"ETag", tag});
    if (!date.isEmpty())
        response.headers.append({"Last-Modified", date});

    const std::optional<QString> validator = validatorOf(response);
    if (!validator)
        return 0;
    FUZZ_CHECK(!validator->isEmpty() && validator->size() <= 512);
    FUZZ_CHECK(isPrintableLine(*validator));
    // A weak tag (W/"…") is none: a tag counts only when quoted, and then comes first.
    const QString asTag = QString::fromLatin1(tag);
    const bool tagCounts = asTag.size() >= 2 && asTag.size() <= 512 && asTag.startsWith(u'"') &&
                           asTag.endsWith(u'"') && isPrintableLine(asTag);
    FUZZ_CHECK(*validator == (tagCounts ? asTag : QString::fromLatin1(date)));
    return 0;
}
