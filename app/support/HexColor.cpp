#include "app/support/HexColor.h"

#include <QList>

namespace DownloadManager {

namespace {

int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// The value of the leading hexadecimal digits of a pair (one or two), or -1 when it does not
// begin with one.
int pairValue(QChar first, QChar second)
{
    const int high = hexDigit(first);
    if (high < 0)
        return -1;
    const int low = hexDigit(second);
    return low < 0 ? high : high * 16 + low;
}

} // namespace

QColor colorWithHex(const QString& hex)
{
    QString digits = hex;
    digits.remove(u'#');
    if (digits.size() != 3 && digits.size() != 6)
        throw InvalidHexException();

    const qsizetype step = digits.size() == 3 ? 1 : 2;
    QList<float> components;
    for (qsizetype at = 0; at < digits.size() && digits[at] != u'\0'; at += step) {
        const QChar first = digits[at];
        const QChar second = step == 1 ? first : digits[at + 1];
        const int value = pairValue(first, second);
        if (value >= 0)
            components.append(float(value) / 255.0f);
        // A NUL that cuts a pair short ends the text: the pair keeps its first digit only.
        if (second == u'\0')
            break;
    }
    while (components.size() < 3)
        components.append(0.0f);
    return QColor::fromRgbF(components[0], components[1], components[2], 1.0f);
}

} // namespace DownloadManager
