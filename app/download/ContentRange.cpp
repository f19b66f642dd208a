/*
 * Matches the whole field against one pattern, then converts each captured number on its own, so
 * an asterisk leaves just its members absent.
 */
#include "app/download/ContentRange.h"

#include <QRegularExpression>

std::optional<ContentRange> contentRangeOf(const HttpResponse& response)
{
    const std::optional<QByteArray> header = response.header("Content-Range");
    if (!header)
        return std::nullopt;
    // Nineteen digits always fit in quint64; a longer number fails the match instead of
    // overflowing.
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*bytes\s+(?:(\d{1,19})-(\d{1,19})|\*)/(\d{1,19}|\*)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(*header));
    if (!match.hasMatch())
        return std::nullopt;
    ContentRange range;
    bool ok = false;
    if (const quint64 first = match.captured(1).toULongLong(&ok); ok)
        range.first = first;
    if (const quint64 last = match.captured(2).toULongLong(&ok); ok)
        range.last = last;
    if (const quint64 total = match.captured(3).toULongLong(&ok); ok)
        range.total = total;
    return range;
}
