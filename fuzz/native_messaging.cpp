// The browsers' native-messaging framing as the host decodes what the browser writes: the
// first input byte chooses how the rest is cut into the pieces that reads would give, the rest
// is the stream. Whatever the pieces, the messages taken are the ones a plain reading of the
// whole stream finds, in order, and each message framed again decodes to itself.
#include "fuzz/FuzzSupport.h"
#include "tool/NativeMessagingFraming.h"

#include <algorithm>
#include <cstring>

namespace {
using Kind = NativeMessagingFraming::Incoming::Kind;

// The next message of the stream at offset, and where the one after it starts.
NativeMessagingFraming::Incoming expected(QByteArrayView input, qsizetype& offset)
{
    const qsizetype left = input.size() - offset;
    if (left == 0)
        return {Kind::End, {}};
    quint32 length = 0;
    if (left < qsizetype(sizeof length)) {
        offset = input.size();
        return {Kind::Truncated, {}};
    }
    std::memcpy(&length, input.data() + offset, sizeof length);
    if (left - qsizetype(sizeof length) < qsizetype(length)) {
        offset = input.size();
        return {Kind::Truncated, {}};
    }
    const qsizetype start = offset + qsizetype(sizeof length);
    offset = start + qsizetype(length);
    if (length > NativeMessagingFraming::maxMessageSize)
        return {Kind::TooLarge, {}};
    return {Kind::Message, input.sliced(start, length).toByteArray()};
}

void checkFramedAgain(const QByteArray& message)
{
    const std::optional<QByteArray> framed = NativeMessagingFraming::frame(message);
    FUZZ_CHECK(framed.has_value());
    NativeMessagingFraming back;
    back.feed(*framed);
    back.end();
    const auto again = back.take();
    FUZZ_CHECK(again && again->kind == Kind::Message && again->body == message);
    const auto after = back.take();
    FUZZ_CHECK(after && after->kind == Kind::End);
    FUZZ_CHECK(!back.take());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // Pieces of 1 to 16 bytes, or the whole stream at once.
    const qsizetype pieceSize = data[0] == 0 ? qsizetype(size) : 1 + data[0] % 16;
    const QByteArray input = fuzzInput(data + 1, size - 1);

    NativeMessagingFraming framing;
    qsizetype fed = 0;
    qsizetype offset = 0;
    bool ended = false;
    for (;;) {
        const std::optional<NativeMessagingFraming::Incoming> incoming = framing.take();
        if (!incoming) {
            FUZZ_CHECK(!ended);
            if (fed == input.size()) {
                framing.end();
                ended = true;
            } else {
                const qsizetype piece = std::min(pieceSize, input.size() - fed);
                framing.feed(QByteArrayView(input).sliced(fed, piece));
                fed += piece;
            }
            continue;
        }
        const NativeMessagingFraming::Incoming wanted = expected(input, offset);
        FUZZ_CHECK(incoming->kind == wanted.kind);
        FUZZ_CHECK(incoming->body == wanted.body);
        if (incoming->kind == Kind::Message)
            checkFramedAgain(incoming->body);
        else if (incoming->kind != Kind::TooLarge)
            break;
    }
    FUZZ_CHECK(!framing.take());
    return 0;
}
