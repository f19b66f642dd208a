#include "app/controller/AppController.h"
#include "app/controller/SettingsKeys.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QUrl>

namespace {
QString fileNameOf(const DMFile& item)
{
    return QFileInfo(item.localFile()).fileName();
}

QString valueText(const QVariant& value)
{
    return value.toString();
}
} // namespace

std::shared_ptr<DMFile> AppController::itemOf(const QObject* sender) const
{
    for (const auto& item : m_listOfDMFile) {
        if (item.get() == sender)
            return item;
    }
    return nullptr;
}

std::shared_ptr<DMFile> AppController::selectedItem() const
{
    if (!ibTable || !ibTable->selectionModel())
        return nullptr;
    const QModelIndexList rows = ibTable->selectionModel()->selectedRows();
    if (rows.isEmpty() || rows.first().row() >= m_listOfDMFile.size())
        return nullptr;
    return m_listOfDMFile.at(rows.first().row());
}

void AppController::notificationDMFileChangeState(const Notification& notification)
{
    const quint32 oldState = notification.userInfo.value(QStringLiteral("Old")).toUInt();
    const quint32 newState = notification.userInfo.value(QStringLiteral("New")).toUInt();
    if (oldState < m_counters.size() && m_counters[oldState] >= 1)
        --m_counters[oldState];
    if (newState < m_counters.size())
        ++m_counters[newState];
    if (m_waitDMFile && m_waitDMFile.get() == notification.object &&
        (newState == DMFileStateDownloading || newState == DMFileStateWaiting ||
         newState == DMFileStateStopped || newState == DMFileStateAborted))
        m_waitDMFile.reset();
    // The toolbar follows the state of the selected item.
    if (ibTable && ibTable->selectionModel() && ibTable->selectionModel()->hasSelection()) {
        m_changingState = {notification.object, newState};
        emit selectionChanged();
        m_changingState = {nullptr, DMFileStateUnknown};
    }
}

void AppController::notificationDMFileBegin(const Notification& notification)
{
    const auto* item = qobject_cast<const DMFile*>(notification.object);
    if (item && m_user.boolean(SettingsKeys::notificationStart).value_or(false))
        userNotificationTitle(tr("Download starts"), fileNameOf(*item));
}

void AppController::notificationDMFileFinish(const Notification& notification)
{
    const auto* item = qobject_cast<const DMFile*>(notification.object);
    if (!item)
        return;
    if (m_user.boolean(SettingsKeys::notificationDone).value_or(true)) {
        userNotificationTitle(tr("Download is complete"), fileNameOf(*item));
    } else if (m_services.playSound) {
        if (const auto& bundle = m_services.bundle) {
            if (const auto bell = bundle->pathForResource(QStringLiteral("Bell Transition"),
                                                          QStringLiteral("mp3")))
                m_services.playSound(*bell);
        }
    }
    emit selectionChanged();
}

void AppController::notificationDMFileAbort(const Notification& notification)
{
    auto* item = qobject_cast<DMFile*>(notification.object);
    if (!item)
        return;
    item->abort();

    const DownloadError error = item->error().value_or(DownloadError{});
    QString message =
        QStringLiteral("Domain: %1\nCode: %2\nMessage: %3\n")
            .arg(error.domain, QString::number(error.code), error.localizedDescription());
    for (const auto& [key, value] : notification.userInfo)
        message += key + QStringLiteral(": ") + valueText(value) + u'\n';

    if (m_user.boolean(SettingsKeys::notificationError).value_or(true)) {
        userNotificationTitle(tr("Download aborted"), fileNameOf(*item), message);
    } else {
        menuDownloads();
        showCriticalSheet(tr("Download aborted"), message);
    }
    emit selectionChanged();
    if (m_user.boolean(SettingsKeys::autoDeleteFailed).value_or(true) &&
        QFileInfo::exists(item->localFile()))
        QFile::remove(item->localFile());
    emit selectionChanged();
}

void AppController::notificationDMFileLogin(const Notification& notification)
{
    m_loginDMFile = itemOf(notification.object);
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
    m_webDMFile = itemOf(notification.object);
    if (!m_webDMFile)
        return;
    if (ibWinWeb) {
        ibWinWeb->show();
        ibWinWeb->raise();
        ibWinWeb->activateWindow();
    }
    if (loadInWebView)
        loadInWebView(m_webDMFile->url());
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
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("criticalSheet"));
    box->open();
}
