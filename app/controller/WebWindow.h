#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QWebEngineView;
class WebCookieJar;

// The web window: the page a server sent instead of the file, with the address it shows, a hint
// of what to do, and Retry Download and Cancel. The web view and its processes are made only
// when a page is first shown. Closing the window gives the page up like Cancel.
class WebWindow : public QWidget {
    Q_OBJECT

public:
    explicit WebWindow(QWidget* parent = nullptr);

    // Shows the page at url in the web view.
    void load(const QUrl& url);
    // The "Cookie" header text of what the pages in the web view stored for url; empty when
    // they stored nothing (or no page was shown yet).
    QString cookieHeader(const QUrl& url) const;

    QLineEdit* addressField() const { return m_address; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* cancelButton() const { return m_cancel; }
    // None until a page was shown.
    QWebEngineView* view() const;

signals:
    void retryRequested();
    // Cancel, or the window was closed.
    void cancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLineEdit* m_address;
    QPushButton* m_cancel;
    QPushButton* m_retry;
    QPointer<QWebEngineView> m_view;
    QPointer<WebCookieJar> m_cookies;
};
