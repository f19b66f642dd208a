#include "app/support/LogText.h"

#include <QRegularExpression>
#include <QUrl>

QString LogText::address(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && !url.isRelative())
        return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
            .toString(QUrl::FullyEncoded);
    // Not an address QUrl takes: cut at the query or fragment, and drop what stands before an
    // "@" in the part that would be the host.
    QString text = address.left(address.indexOf(QRegularExpression(QStringLiteral("[?#]"))));
    if (const qsizetype scheme = text.indexOf(QStringLiteral("://")); scheme >= 0) {
        const qsizetype hostStart = scheme + 3;
        const qsizetype hostEnd = text.indexOf(u'/', hostStart);
        const qsizetype at = text.lastIndexOf(u'@', hostEnd < 0 ? -1 : hostEnd - 1);
        if (at >= hostStart)
            text.remove(hostStart, at + 1 - hostStart);
    }
    return text;
}
