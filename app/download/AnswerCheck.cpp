/*
 * Decides what a download does with a server's answer, from the response and from what is already
 * on disk. checkAnswer() sorts by status: 416 goes to unsatisfiable(), passing failures become
 * RetryLater, 200 goes to whole(), 206 to part(), and other statuses are refused. The outcome
 * travels in the returned AnswerVerdict alone; nothing here writes to disk or changes the
 * position. The size in a verdict is set only when the caller has to take over a new one.
 */
#include "app/download/AnswerCheck.h"

#include "app/download/ContentRange.h"
#include "app/download/HttpStatusText.h"
#include "app/download/RetryPolicy.h"

#include <QStringList>

#include <algorithm>

namespace {
QString statusMessage(const HttpResponse& response)
{
    // The built-in text for the code wins over the server's own phrase, which serves only for
    // codes that have none.
    if (const std::optional<QString> text = httpStatusText(response.statusCode))
        return *text;
    if (!response.reasonPhrase.isEmpty())
        return response.reasonPhrase;
    return QStringLiteral("Unknown status");
}

AnswerVerdict refusal(DownloadError error)
{
    AnswerVerdict verdict;
    verdict.kind = AnswerVerdict::Kind::Refuse;
    verdict.error = std::move(error);
    return verdict;
}

AnswerVerdict refusal(qint64 code, const char* name, const QString& reason)
{
    return refusal(engineError(code, exceptionDetails(QString::fromLatin1(name), reason)));
}

DownloadError httpError(const HttpResponse& response)
{
    return engineError(401, {{QStringLiteral("Type"), QStringLiteral("HTTP Error")},
                             {QStringLiteral("HTTP Code"), response.statusCode},
                             {QStringLiteral("HTTP Message"), statusMessage(response)}});
}

AnswerVerdict sizeMismatch(quint64 announced, quint64 expected)
{
    return refusal(406, "DownloadFileSizeMismatch",
                   QStringLiteral("The server announced %1 bytes where %2 were expected")
                       .arg(announced)
                       .arg(expected));
}

// The bytes on disk are the whole file: the server has nothing after them, says the total is
// exactly their number, and no earlier answer said otherwise.
AnswerVerdict unsatisfiable(const HttpResponse& response, const TransferPosition& position)
{
    const std::optional<ContentRange> range = contentRangeOf(response);
    if (position.bytesOnDisk == 0 || !range || range->first ||
        range->total != position.bytesOnDisk ||
        (position.knownSize && position.knownSize != range->total))
        return refusal(httpError(response));
    AnswerVerdict verdict;
    verdict.kind = AnswerVerdict::Kind::CompleteOnDisk;
    if (!position.knownSize)
        verdict.size = range->total;
    return verdict;
}

AnswerVerdict whole(const HttpResponse& response, const TransferPosition& position, bool changed)
{
    const qint64 length = response.expectedContentLength;
    AnswerVerdict verdict;
    verdict.kind = AnswerVerdict::Kind::Accept;
    // A 200 carries the file from its first byte even when a range was asked for, so the bytes on
    // disk cannot be continued.
    verdict.restart = true;
    verdict.validator = validatorOf(response);
    verdict.changed = changed;
    // A negative length means that none was announced, so no end is promised.
    if (length >= 0)
        verdict.promisedEnd = quint64(length);
    // Another length than the known size: the server has another version of the file, whose
    // size comes with its first byte like a changed one's.
    const bool otherLength =
        length >= 0 && position.knownSize && quint64(length) != *position.knownSize;
    // With a known size of 1000 and the same validator, a length of 1000 or none leaves the size
    // alone, and 1200 replaces it. A changed file without a length makes it unknownSize.
    if (!position.knownSize || changed || otherLength)
        verdict.size = length >= 0 ? quint64(length) : unknownSize;
    return verdict;
}

AnswerVerdict part(const HttpResponse& response, const TransferPosition& position, bool changed)
{
    const std::optional<ContentRange> range = contentRangeOf(response);
    // After a range request with 500 bytes on disk the part must start at 500, as in "bytes
    // 500-999/1000"; any other start would leave a gap or an overlap. The test below checks that
    // first is present before reading it, and skips the comparison with the total when the server
    // gave none.
    const quint64 expectedFirst = position.rangeSent ? position.bytesOnDisk : 0;
    if (!range || !range->first || *range->last < *range->first ||
        (range->total && *range->last >= *range->total) || range->first != expectedFirst) {
        const QString received =
            QString::fromLatin1(response.header("Content-Range").value_or(QByteArray()));
        return refusal(405, "DownloadFileRangeMismatch",
                       QStringLiteral("Received range '%1' does not continue the %2 bytes on disk")
                           .arg(received, QString::number(expectedFirst)));
    }
    // The last position is inclusive: 500-999 ends at 1000 and holds 500 bytes. The announced
    // length is that of the part, not of the whole file.
    const quint64 end = *range->last + 1;
    const qint64 length = response.expectedContentLength;
    if (length >= 0 && quint64(length) != end - *range->first)
        return refusal(407, "DownloadFileLengthConflict",
                       QStringLiteral("The server announced %1 bytes for the %2 bytes of its "
                                      "range %3-%4")
                           .arg(length)
                           .arg(end - *range->first)
                           .arg(*range->first)
                           .arg(*range->last));
    // Without a range asked for, the part is the file from its first byte.
    const bool restart = !position.rangeSent;
    AnswerVerdict verdict;
    verdict.changed = changed;
    // Appending this part would join bytes of two versions of the file, so the whole file is asked
    // for again. A part that starts at the first byte has no such conflict and is accepted below.
    if (changed && !restart) {
        verdict.kind = AnswerVerdict::Kind::WholeFileAgain;
        return verdict;
    }
    verdict.kind = AnswerVerdict::Kind::Accept;
    verdict.restart = restart;
    verdict.promisedEnd = end;
    verdict.validator = validatorOf(response);
    if (!position.knownSize || (changed && restart)) {
        verdict.size = range->total.value_or(unknownSize);
        return verdict;
    }
    const quint64 known = *position.knownSize;
    // From here on the file counts as the same, so its size must hold. With 1000 known, a total of
    // 1200 is refused, and so is a part that ends at 1200 without giving a total. A part that ends
    // earlier is accepted, and promisedEnd tells where it stops.
    if (range->total && *range->total != known)
        return sizeMismatch(*range->total, known);
    if (end > known)
        return sizeMismatch(end, known);
    return verdict;
}

QString contentLengthsOf(const HttpResponse& response)
{
    // Every Content-Length field is listed, whatever the case of its name, so that the error shows
    // the values that disagree, such as "100, 200".
    QStringList values;
    for (const HttpHeader& field : response.headers) {
        if (field.name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            values.append(QString::fromLatin1(field.value));
    }
    return values.join(QStringLiteral(", "));
}

bool isPlainText(const QByteArray& value)
{
    // Control characters and bytes outside ASCII fail, whether char is signed or not. An empty
    // value passes, so callers test for that themselves.
    return std::all_of(value.cbegin(), value.cend(), [](char c) { return c >= 0x20 && c < 0x7f; });
}
} // namespace

std::optional<QString> validatorOf(const HttpResponse& response)
{
    // Sent back as it came, in a header field of the next request: one short printable line.
    constexpr qsizetype longest = 512;
    const std::optional<QByteArray> tag = response.header("ETag");
    // The tag must begin and end with a quote, so a weak one (W/"abc") is passed over and
    // Last-Modified is tried instead.
    if (tag && tag->size() >= 2 && tag->size() <= longest && tag->startsWith('"') &&
        tag->endsWith('"') && isPlainText(*tag))
        return QString::fromLatin1(*tag);
    const std::optional<QByteArray> date = response.header("Last-Modified");
    if (date && !date->isEmpty() && date->size() <= longest && isPlainText(*date))
        return QString::fromLatin1(*date);
    return std::nullopt;
}

AnswerVerdict checkAnswer(const HttpResponse& response, const TransferPosition& position)
{
    const int status = response.statusCode;
    if (status == 416)
        return unsatisfiable(response, position);
    // Tested before the general refusal below, which would otherwise end the download for a
    // failure that may pass. The error goes along with the wait the server asked for.
    if (RetryPolicy::isTransientStatus(status)) {
        AnswerVerdict verdict;
        verdict.kind = AnswerVerdict::Kind::RetryLater;
        verdict.error = httpError(response);
        verdict.retryAfter = RetryPolicy::retryAfterOf(response);
        return verdict;
    }
    if (status != 200 && status != 206)
        return refusal(httpError(response));
    // Comes before any use of expectedContentLength, which means nothing when the length fields
    // disagree.
    if (response.conflictingLengths)
        return refusal(407, "DownloadFileLengthConflict",
                       QStringLiteral("The server announced conflicting lengths: %1")
                           .arg(contentLengthsOf(response)));
    // Only an announced zero is refused; a negative value means an unknown length and goes on.
    if (response.expectedContentLength == 0)
        return refusal(402, "DownloadFileSizeIsZero", QStringLiteral("Size of file is 0"));
    const std::optional<QString> validator = validatorOf(response);
    // Both validators must be present to show a change; when either is missing, the file counts as
    // unchanged and only the sizes and the range can tell otherwise.
    const bool changed = position.validator && validator && *position.validator != *validator;
    return status == 200 ? whole(response, position, changed) : part(response, position, changed);
}
