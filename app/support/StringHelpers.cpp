/*
 * Builds the cutting and replacing helpers on two searches: posString() turns Qt's negative "no
 * match" into NotFound, and both substring functions turn that into an absent value. An absent
 * result therefore differs from an empty one, which means the separator stood at the edge.
 * Replacing with nothing is handed to the repeated deletion.
 */
#include "app/support/StringHelpers.h"

#include <algorithm>

namespace DownloadManager {

qint64 posString(const QString& receiver, const QString& text)
{
    // Qt finds an empty string at position 0, which would count as a match here.
    if (text.isEmpty())
        return NotFound;
    const qsizetype position = receiver.indexOf(text);
    return position < 0 ? NotFound : qint64(position);
}

qint64 findSubstrings(const QString& receiver, const QStringList& texts)
{
    qint64 count = 0;
    for (const QString& text : texts) {
        if (!text.isEmpty() && receiver.contains(text))
            ++count;
    }
    return count;
}

std::optional<QString> substringBefore(const QString& receiver, const QString& separator)
{
    const qint64 position = posString(receiver, separator);
    if (position == NotFound)
        return std::nullopt;
    return receiver.left(qsizetype(position));
}

std::optional<QString> substringAfter(const QString& receiver, const QString& separator)
{
    const qint64 position = posString(receiver, separator);
    if (position == NotFound)
        return std::nullopt;
    return receiver.mid(qsizetype(position) + separator.size());
}

QString deleteAllString(const QString& receiver, const QString& text)
{
    if (text.isEmpty())
        return receiver;
    // Deleting "ab" from "aabbc" removes at 1 and leaves "abc"; the search resumes at 0, finds the
    // new "ab" and leaves "c".
    QString result = receiver;
    // The text on both sides of a deleted occurrence can form a new one, so the search goes
    // back far enough to see it; nothing before that point can hold an occurrence.
    for (qsizetype at = result.indexOf(text); at >= 0;
         at = result.indexOf(text, std::max<qsizetype>(0, at - text.size() + 1)))
        result.remove(at, text.size());
    return result;
}

QString replaceAllString(const QString& receiver, const QString& text, const QString& replacement)
{
    if (replacement.isEmpty())
        return deleteAllString(receiver, text);
    if (text.isEmpty())
        return receiver;
    QString result = receiver;
    result.replace(text, replacement);
    return result;
}

} // namespace DownloadManager
