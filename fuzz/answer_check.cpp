// What the engine does with an answer, from its head alone: whatever the server's fields say,
// a body is written only where it fits the bytes on disk and the size known so far. The input's
// first line is where the transfer stands ("BYTES_ON_DISK KNOWN_SIZE RANGE_SENT [VALIDATOR]",
// KNOWN_SIZE "-" when none is known, RANGE_SENT 0 or 1); the lines after it are the head.
#include "app/download/AnswerCheck.h"
#include "fuzz/FuzzSupport.h"
#include "platform/http/HttpHeaderBlock.h"

#include <chrono>

namespace {
std::optional<TransferPosition> positionOf(QByteArrayView line)
{
    const QList<QByteArray> words = line.trimmed().toByteArray().split(' ');
    if (words.size() < 3)
        return std::nullopt;
    TransferPosition position;
    bool ok = false;
    position.bytesOnDisk = words.at(0).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    if (words.at(1) != "-") {
        position.knownSize = words.at(1).toULongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    position.rangeSent = words.at(2) == "1";
    if (words.size() > 3)
        position.validator = QString::fromLatin1(words.mid(3).join(' '));
    return position;
}

void checkVerdict(const AnswerVerdict& verdict, const TransferPosition& position)
{
    using Kind = AnswerVerdict::Kind;
    switch (verdict.kind) {
    case Kind::Accept: {
        // A body that continues the bytes on disk begins at their end, as asked for.
        if (!verdict.restart) {
            FUZZ_CHECK(position.rangeSent);
            FUZZ_CHECK(verdict.promisedEnd && *verdict.promisedEnd > position.bytesOnDisk);
        }
        // The file ends where the body promises, within the size taken on or kept.
        const std::optional<quint64> size = verdict.size ? verdict.size : position.knownSize;
        if (verdict.promisedEnd && size && *size != unknownSize)
            FUZZ_CHECK(*verdict.promisedEnd <= *size);
        break;
    }
    case Kind::CompleteOnDisk:
        FUZZ_CHECK(position.bytesOnDisk > 0);
        FUZZ_CHECK(verdict.size.value_or(position.knownSize.value_or(0)) == position.bytesOnDisk);
        break;
    case Kind::RetryLater:
        FUZZ_CHECK(!verdict.retryAfter || *verdict.retryAfter <= std::chrono::minutes(10));
        FUZZ_CHECK(!verdict.error.details.isEmpty());
        break;
    case Kind::Refuse:
        FUZZ_CHECK(!verdict.error.details.isEmpty());
        break;
    case Kind::WholeFileAgain:
        FUZZ_CHECK(position.rangeSent && position.validator);
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QList<QByteArrayView> lines = linesOf(fuzzInput(data, size));
    if (lines.isEmpty())
        return 0;
    const std::optional<TransferPosition> position = positionOf(lines.first());
    if (!position)
        return 0;
    HttpHeaderBlock block;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (block.addLine(lines.at(i)))
            checkVerdict(checkAnswer(block.response(), *position), *position);
    }
    return 0;
}
