/*
 * Mirrors the cookies that a web engine store reports and turns them into "Cookie" header text for
 * a download. The constructor subscribes to the store's added and removed signals, which keep one
 * list current. cookieHeader filters that list for an address, and merged joins such text with
 * what an item already has, without using the list.
 */
#include "app/controller/WebCookieJar.h"

#include "common/HandOffProtocol.h"

#include <QDateTime>
#include <QWebEngineCookieStore>

#include <algorithm>

namespace {
// A leading dot takes in subdomains: ".example.com" matches example.com and a.example.com but not
// badexample.com, since the dot is part of the compared ending.
bool domainMatches(const QString& host, const QString& domain)
{
    if (domain.startsWith(u'.'))
        return host == domain.mid(1) || host.endsWith(domain, Qt::CaseInsensitive);
    return host.compare(domain, Qt::CaseInsensitive) == 0;
}

bool pathMatches(const QString& path, const QString& cookiePath)
{
    if (cookiePath.isEmpty() || path == cookiePath)
        return true;
    // The prefix must end at a path segment: "/doc" matches "/doc/a" but not "/docs", whose
    // character at index 4 is "s". That index exists because equal paths have already returned.
    return path.startsWith(cookiePath) &&
           (cookiePath.endsWith(u'/') || path.at(cookiePath.size()) == u'/');
}

// "a=1; b=2" as ordered name and value pairs.
QList<std::pair<QString, QString>> pairsOf(const QString& header)
{
    QList<std::pair<QString, QString>> pairs;
    for (const QString& part : header.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty())
            continue;
        // Only the first "=" splits: "t=x=y" gives "t" and "x=y".
        const qsizetype equals = trimmed.indexOf(u'=');
        pairs.append(equals < 0 ? std::pair(trimmed, QString())
                                : std::pair(trimmed.left(equals), trimmed.mid(equals + 1)));
    }
    return pairs;
}
} // namespace

WebCookieJar::WebCookieJar(QWebEngineCookieStore* store, QObject* parent)
    : QObject(parent)
{
    connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& cookie) {
        // A cookie set again replaces the entry with the same name, domain and path, so the header
        // does not carry its old value too.
        m_cookies.removeIf(
            [&cookie](const QNetworkCookie& c) { return c.hasSameIdentifier(cookie); });
        m_cookies.append(cookie);
    });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie& cookie) {
                m_cookies.removeIf(
                    [&cookie](const QNetworkCookie& c) { return c.hasSameIdentifier(cookie); });
            });
    // Cookies kept from earlier sessions are reported too.
    store->loadAllCookies();
}

QString WebCookieJar::cookieHeader(const QUrl& url) const
{
    const QString host = url.host();
    const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList parts;
    for (const QNetworkCookie& cookie : m_cookies) {
        if (!domainMatches(host, cookie.domain()) || !pathMatches(path, cookie.path()))
            continue;
        if (cookie.isSecure() && url.scheme() != u"https")
            continue;
        // Session cookies have no expiration date to compare, so they are let through first.
        if (!cookie.isSessionCookie() && cookie.expirationDate() < now)
            continue;
        parts.append(QString::fromUtf8(cookie.name()) + u'=' + QString::fromUtf8(cookie.value()));
    }
    return parts.join(QStringLiteral("; "));
}

QString WebCookieJar::merged(const QString& own, const QString& fromWeb)
{
    const auto web = pairsOf(fromWeb);
    if (web.isEmpty())
        return own;
    QStringList parts;
    // "a=1; b=2" merged with "b=3; c=4" gives "a=1; b=3; c=4".
    if (own != HandOffProtocol::noneValue()) {
        for (const auto& [name, value] : pairsOf(own)) {
            const bool replaced = std::any_of(web.cbegin(), web.cend(),
                                              [&name](const auto& w) { return w.first == name; });
            if (!replaced)
                parts.append(name + u'=' + value);
        }
    }
    for (const auto& [name, value] : web)
        parts.append(name + u'=' + value);
    return parts.join(QStringLiteral("; "));
}
