#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QUrl>

class QWebEngineCookieStore;

// The cookies that the pages of the web view stored, kept as the store reports them, so that a
// download can present what a page set (a passed login or confirmation) to the same server.
class WebCookieJar : public QObject {
    Q_OBJECT

public:
    WebCookieJar(QWebEngineCookieStore* store, QObject* parent);

    // The "Cookie" header text for a request to url: the unexpired cookies whose domain, path
    // and secure flag match it, "name=value" joined by "; ". Empty when none matches.
    QString cookieHeader(const QUrl& url) const;

    // The item's own cookie text ("None" or empty for none) with the web view's added; a name
    // present in both takes the web view's value, which is the newer.
    static QString merged(const QString& own, const QString& fromWeb);

private:
    QList<QNetworkCookie> m_cookies;
};
