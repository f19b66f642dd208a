#include "app/controller/AppController.h"
#include "app/controller/DownloadsWindow.h"
#include "app/controller/WindowLayout.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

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
}
