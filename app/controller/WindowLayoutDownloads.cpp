#include "app/controller/AppController.h"
#include "app/controller/DownloadsWindow.h"
#include "app/controller/WindowLayout.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QPushButton>

namespace {
// Runs an action when the watched window is closed (its title-bar button included).
class CloseWatcher : public QObject {
public:
    CloseWatcher(std::function<void()> closed, QObject* parent)
        : QObject(parent)
        , m_closed(std::move(closed))
    {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            m_closed();
        return false;
    }

private:
    std::function<void()> m_closed;
};
} // namespace

void WindowLayout::connectDownloads(AppController& controller)
{
    QObject::connect(m_downloads->newDownloadAction(), &QAction::triggered, &controller,
                     &AppController::menuNewDownload);
    QObject::connect(m_downloads.get(), &DownloadsWindow::addressesGiven, &controller,
                     &AppController::submitAddresses);

    auto* login = static_cast<QDialog*>(m_login.get());
    auto* buttons = login->findChild<QDialogButtonBox*>(QStringLiteral("loginButtons"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &controller, &AppController::loginOk);
    QObject::connect(buttons, &QDialogButtonBox::rejected, login, &QDialog::reject);
    // Escape and the window's close button give up the login like Cancel.
    QObject::connect(login, &QDialog::rejected, &controller, &AppController::loginCancel);

    QObject::connect(m_web->findChild<QPushButton*>(QStringLiteral("webRetry")),
                     &QPushButton::clicked, &controller, &AppController::webRetry);
    QObject::connect(m_web->findChild<QPushButton*>(QStringLiteral("webCancel")),
                     &QPushButton::clicked, &controller, &AppController::webCancel);
    // Closing the web window gives the page up like Cancel, instead of leaving the item
    // Downloaded without a file.
    m_web->installEventFilter(
        new CloseWatcher([&controller] { controller.webCancel(); }, m_web.get()));
}
