#include "app/controller/AppController.h"
#include "app/controller/DownloadsWindow.h"
#include "app/controller/LoginWindow.h"
#include "app/controller/WebWindow.h"
#include "app/controller/WindowLayout.h"

#include <QAction>

void WindowLayout::connectDownloads(AppController& controller)
{
    QObject::connect(m_downloads->newDownloadAction(), &QAction::triggered, &controller,
                     &AppController::menuNewDownload);
    QObject::connect(m_downloads.get(), &DownloadsWindow::addressesGiven, &controller,
                     &AppController::submitAddresses);

    QObject::connect(m_login.get(), &QDialog::accepted, &controller, &AppController::loginOk);
    // Escape and the window's close button give up the login like Cancel.
    QObject::connect(m_login.get(), &QDialog::rejected, &controller, &AppController::loginCancel);

    QObject::connect(m_web.get(), &WebWindow::retryRequested, &controller,
                     &AppController::webRetry);
    // Closing the web window gives the page up like Cancel, instead of leaving the item
    // Downloaded without a file.
    QObject::connect(m_web.get(), &WebWindow::cancelRequested, &controller,
                     &AppController::webCancel);
}
