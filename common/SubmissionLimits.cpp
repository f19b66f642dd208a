/*
 * Checks a submission record's values against one table of size limits and words the refusal. The
 * table also yields the sum of the limits, so a changed or added entry moves both the check and
 * that sum. Lengths are UTF-8 bytes, counted from the UTF-16 text only when its unit count leaves
 * the answer open.
 */
#include "common/SubmissionLimits.h"

#include "common/HandOffProtocol.h"

#include <QStringView>

#include <vector>

namespace HandOffProtocol {
namespace {
constexpr qsizetype kib = 1024;

struct Limit {
    QString key;
    QString what; // how the member is named to a user
    qsizetype maxBytes;
};

// Computed without converting, so a value of several megabytes costs one pass over it.
qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            // Steps over the low half, which would otherwise count as a lone surrogate and make
            // the pair 7 bytes.
            ++i;
        } else {
            bytes += 3; // a lone surrogate becomes U+FFFD, three bytes as well
        }
    }
    return bytes;
}

bool fits(const QString& value, qsizetype maxBytes)
{
    // Every UTF-16 unit takes one to three bytes, a surrogate pair four.
    if (value.size() * 3 <= maxBytes)
        return true;
    // Every unit takes at least one byte. With a limit of 128, up to 42 units pass, 129 or more
    // fail, and only 43 to 128 are counted.
    if (value.size() > maxBytes)
        return false;
    return utf8Length(value) <= maxBytes;
}

const std::vector<Limit>& limitedMembers()
{
    static const std::vector<Limit> limits{
        {urlKey(), QStringLiteral("address"), 32 * kib},
        {cookieKey(), QStringLiteral("cookie"), 64 * kib},
        {folderKey(), QStringLiteral("folder"), 4 * kib},
        {fileKey(), QStringLiteral("file name"), 4 * kib},
        {referrerKey(), QStringLiteral("referrer"), 32 * kib},
        {submissionIdKey(), QStringLiteral("submission id"), 128},
        {userAgentKey(), QStringLiteral("user agent"), 1 * kib},
    };
    return limits;
}
} // namespace

// Absent members pass; with several too large, the first in table order is named.
std::optional<QString> refusalForOversizedValue(const QMap<QString, QString>& record)
{
    for (const Limit& limit : limitedMembers()) {
        const auto it = record.constFind(limit.key);
        if (it == record.cend() || fits(*it, limit.maxBytes))
            continue;
        const QString most = limit.maxBytes % kib == 0
                                 ? QStringLiteral("%1 KiB").arg(limit.maxBytes / kib)
                                 : QStringLiteral("%1 bytes").arg(limit.maxBytes);
        return QStringLiteral("The %1 is longer than %2.").arg(limit.what, most);
    }
    return std::nullopt;
}

// Currently 137 KiB + 128 = 140416 bytes, without keys or autoStart.
qsizetype largestSubmissionBytes()
{
    qsizetype bytes = 0;
    for (const Limit& limit : limitedMembers())
        bytes += limit.maxBytes;
    return bytes;
}

} // namespace HandOffProtocol
