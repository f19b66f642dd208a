/*
 * Shows a web page in an embedded view and leaves the decision about the download to whoever
 * listens to its two signals. The constructor builds only the hint, the address field and the
 * buttons; the first load adds the view and a cookie jar fed by the view's profile. cookieHeader
 * then answers from that jar.
 */
#include "app/controller/WebWindow.h"

#include "app/controller/WebCookieJar.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

WebWindow::WebWindow(QWidget* parent)
    : QWidget(parent)
    , m_address(new QLineEdit)
    , m_cancel(new QPushButton(tr("Cancel")))
    , m_retry(new QPushButton(tr("Retry Download")))
{
    setWindowTitle(tr("Web page"));
    setObjectName(QStringLiteral("webWindow"));
    resize(900, 640);
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(tr("The server sent this page instead of the file. Sign in or confirm "
                               "on the page if it asks you to, then retry the download."));
    hint->setObjectName(QStringLiteral("webHint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* bar = new QHBoxLayout;
    m_address->setObjectName(QStringLiteral("webLocalFile"));
    m_address->setReadOnly(true);
    m_address->setPlaceholderText(tr("Page address"));
    bar->addWidget(m_address, 1);
    m_cancel->setObjectName(QStringLiteral("webCancel"));
    bar->addWidget(m_cancel);
    m_retry->setObjectName(QStringLiteral("webRetry"));
    m_retry->setDefault(true);
    bar->addWidget(m_retry);
    // The field and the buttons were made without a parent; joining the window's layout makes the
    // window their owner.
    layout->addLayout(bar);
    connect(m_retry, &QPushButton::clicked, this, &WebWindow::retryRequested);
    connect(m_cancel, &QPushButton::clicked, this, &WebWindow::cancelRequested);
}

void WebWindow::load(const QUrl& url)
{
    // The web engine starts processes of its own; it is started only when a page is shown.
    if (!m_view) {
        m_view = new QWebEngineView(this);
        m_view->setObjectName(QStringLiteral("webView"));
        // Between the hint above and the buttons below.
        static_cast<QVBoxLayout*>(layout())->insertWidget(1, m_view, 1);
        // Follows redirects and links too, so the field shows where the page ended up; the display
        // form leaves out a password in the address.
        connect(m_view, &QWebEngineView::urlChanged, m_address,
                [this](const QUrl& shown) { m_address->setText(shown.toDisplayString()); });
        // Made before the first page loads, so that its cookies are reported to the jar. As the
        // view's child it goes when the view does, and cookieHeader then returns an empty text.
        m_cookies = new WebCookieJar(m_view->page()->profile()->cookieStore(), m_view);
    }
    m_view->load(url);
}

QWebEngineView* WebWindow::view() const
{
    return m_view;
}

QString WebWindow::cookieHeader(const QUrl& url) const
{
    return m_cookies ? m_cookies->cookieHeader(url) : QString();
}

void WebWindow::closeEvent(QCloseEvent* event)
{
    // A close() from code arrives here as well and is reported as a cancel; hide() is not.
    emit cancelRequested();
    QWidget::closeEvent(event);
}
