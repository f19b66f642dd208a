// The JSON reader's long arrays, which it reads on several threads: an array of thousands of
// copies of the input reads as those copies, in their order, exactly as the input alone in an
// array reads (the element boundaries found ahead of the reading must be the real ones).
#include "fuzz/FuzzSupport.h"
#include "platform/JsonVariant.h"

#include <QVariantList>

namespace {
// Past the reader's thresholds for reading an array on several threads (1 MiB of text after
// the opening bracket, 4096 elements), whatever the input's length.
constexpr qsizetype paddedElementBytes = 256;
constexpr qsizetype leastCopies = 4097;
constexpr qsizetype leastBytes = (1 << 20) + 1;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray element = fuzzInput(data, size);
    if (element.size() < paddedElementBytes)
        element.append(QByteArray(paddedElementBytes - element.size(), ' '));
    const qsizetype copies = std::max(leastCopies, leastBytes / (element.size() + 1) + 1);
    QByteArray text;
    text.reserve(2 + copies * (element.size() + 1));
    text.append('[');
    for (qsizetype i = 0; i < copies; ++i) {
        if (i > 0)
            text.append(',');
        text.append(element);
    }
    text.append(']');

    const std::optional<QVariant> alone = variantFromJsonText('[' + element + ']');
    const std::optional<QVariant> all = variantFromJsonText(text);
    if (!alone || alone->toList().isEmpty())
        return 0; // the copies are no list of elements: nothing to compare with
    FUZZ_CHECK(all.has_value());
    const QVariantList one = alone->toList();
    const QVariantList many = all->toList();
    FUZZ_CHECK(many.size() == copies * one.size());
    for (qsizetype i = 0; i < many.size(); ++i)
        FUZZ_CHECK(many.at(i) == one.at(i % one.size()));
    return 0;
}
