/*
 * Turns what downloads and the list report into windows, sheets, sounds and notices. A login or
 * web request looks up its item in m_list, keeps it in m_loginDMFile or m_webDMFile and shows the
 * matching window; the handlers of that window's buttons later act on the kept item. State changes
 * go to the toolbar through selectionChanged. Windows and services may be absent, so they are
 * tested before use.
 */
#include "app/controller/AppController.h"
#include "app/controller/DownloadListModel.h"
#include "app/controller/DownloadsWindow.h"
#include "app/controller/LoginWindow.h"
#include "app/controller/WebWindow.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QTableView>
#include <QUrl>

std::shared_ptr<DMFile> AppController::selectedItem() const
{
    // The row's item, as long as it is listed: one removed meanwhile is shown until the table
    // catches up, but no command acts on it.
    const auto item = m_model->itemAt(selectedRow());
    return item && m_list.isListed(*item) ? item : nullptr;
}

void AppController::notificationDMFileStateChanging(const QObject* item, DMFileState newState)
{
    // The toolbar follows the state of the selected item.
    if (ibTable && ibTable->selectionModel() && ibTable->selectionModel()->hasSelection()) {
        // The toolbar handler runs inside the emit and takes newState in place of item->state()
        // when the pointer is that of the selected item. The pair is cleared right after, so that
        // later selection changes read the item's own state again.
        m_changingState = {item, newState};
        emit selectionChanged();
        m_changingState = {nullptr, DMFileStateUnknown};
    }
}

void AppController::playBell()
{
    if (!m_services.playSound || !m_services.bundle)
        return;
    if (const auto bell = m_services.bundle->pathForResource(QStringLiteral("Bell Transition"),
                                                             QStringLiteral("mp3")))
        m_services.playSound(*bell);
}

void AppController::notificationDMFileLogin(const Notification& notification)
{
    // Assigned even when the lookup finds nothing: a prompt still open then has no item, and its
    // OK just hides the window. A request from another item likewise redirects an open prompt to
    // that item.
    m_loginDMFile = m_list.itemOf(notification.object);
    if (!m_loginDMFile)
        return;
    if (ibLoginFile)
        ibLoginFile->setText(QUrl(m_loginDMFile->url()).host());
    if (ibWinLogin && ibWinDownload) {
        ibWinLogin->setWindowModality(Qt::WindowModal);
        ibWinLogin->show();
        ibWinLogin->raise();
    }
}

void AppController::notificationDMFileWeb(const Notification& notification)
{
    m_webDMFile = m_list.itemOf(notification.object);
    if (!m_webDMFile || !ibWinWeb)
        return;
    ibWinWeb->show();
    ibWinWeb->raise();
    ibWinWeb->activateWindow();
    ibWinWeb->load(QUrl(m_webDMFile->url()));
}

void AppController::userNotificationTitle(const QString& title,
                                          const std::optional<QString>& subtitle,
                                          const std::optional<QString>& msg)
{
    if (m_services.deliverNotice)
        m_services.deliverNotice(title, subtitle, msg);
}

void AppController::showCriticalSheet(const QString& title, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok, ibWinDownload);
    // Titles and texts may carry characters that Qt would otherwise take for markup.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("criticalSheet"));
    // Returns at once, so callers go on while the sheet is up; the box deletes itself when closed.
    box->open();
}
