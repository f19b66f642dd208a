/*
 * Both conversions skip leading white space and one optional sign, judge what comes next, and
 * ignore the rest of the text.
 */
#include "platform/TextConversion.h"

#include <limits>

namespace {
qsizetype skipSpaceAndSign(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    return i;
}
} // namespace

bool boolFromText(QStringView text)
{
    qsizetype i = skipSpaceAndSign(text);
    while (i < text.size() && text[i] == u'0')
        ++i;
    // Blank text, a lone sign and plain zeros end here; "-007" goes on to its 7 and gives true.
    if (i >= text.size())
        return false;
    const QChar c = text[i];
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

std::optional<qint64> integerFromText(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // A digit must follow the sign directly: "+ 5" gives no number.
    if (i >= text.size() || text[i] < u'0' || text[i] > u'9')
        return std::nullopt;
    constexpr quint64 limit = quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const quint64 digit = text[i].unicode() - u'0';
        // Checked before multiplying, so magnitude stays within limit + 1, 9223372036854775808:
        // after 922337203685477580 a digit 8 still fits, a 9 sets overflow.
        if (magnitude > (limit + 1 - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        if (overflow || magnitude > limit)
            return std::numeric_limits<qint64>::min();
        // magnitude is at most limit here, so neither the cast nor the negation can overflow.
        return -qint64(magnitude);
    }
    if (overflow || magnitude > limit)
        return std::numeric_limits<qint64>::max();
    return qint64(magnitude);
}
