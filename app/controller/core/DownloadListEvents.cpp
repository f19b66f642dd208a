// The reactions to the items' notifications: the counters and the pending start follow the
// state changes; begins, completions and failures are told to the user.
#include "app/controller/core/DownloadList.h"
#include "app/controller/core/FailureText.h"
#include "app/controller/core/SettingsTable.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QFileInfo>

namespace {
QString fileNameOf(const DMFile& item)
{
    return QFileInfo(item.localFile()).fileName();
}
} // namespace

void DownloadList::notificationDMFileChangeState(const Notification& notification)
{
    // Only the listed items count: one that left the list may still change (a prompt holds it).
    auto* item = qobject_cast<DMFile*>(notification.object);
    if (!m_listed.contains(item))
        return;
    const quint32 oldState = notification.userInfo.value(QStringLiteral("Old")).toUInt();
    const quint32 newState = notification.userInfo.value(QStringLiteral("New")).toUInt();
    if (oldState < m_counters.size() && m_counters[oldState] >= 1)
        --m_counters[oldState];
    if (newState < m_counters.size())
        ++m_counters[newState];
    // An item that finished, stopped, paused or failed gives its slot to the next in the queue.
    const auto holdsSlot = [](quint32 state) {
        return state == DMFileStateOpening || state == DMFileStateDownloading;
    };
    if (holdsSlot(oldState) && !holdsSlot(newState) && count(DMFileStateAdded) > 0)
        startQueuedSoon();
    m_unsaved.insert(item);
    if (holdsSlot(newState))
        m_active.insert(item);
    else
        m_active.remove(item);
    // Anything but a finished or forgotten download is work that a pending quit must not cut
    // off.
    if (newState != DMFileStateDownloaded && newState != DMFileStateUnknown)
        m_automaticQuit.stop();
    emit stateChanging(notification.object, DMFileState(newState));
}

void DownloadList::notificationDMFileBegin(const Notification& notification)
{
    const auto* item = qobject_cast<const DMFile*>(notification.object);
    if (item && settings().notificationStart.read(m_user))
        emit noticeRequested(tr("Download starts"), fileNameOf(*item), std::nullopt);
}

void DownloadList::notificationDMFileFinish(const Notification& notification)
{
    auto* item = qobject_cast<DMFile*>(notification.object);
    if (!item)
        return;
    // Its saved form said Downloading until now (see DMFile's saved members).
    if (m_listed.contains(item))
        m_unsaved.insert(item);
    if (settings().notificationDone.read(m_user))
        emit noticeRequested(tr("Download is complete"), fileNameOf(*item), std::nullopt);
    else
        emit bellRequested();
    emit itemEnded();
}

void DownloadList::notificationDMFileAbort(const Notification& notification)
{
    auto* item = qobject_cast<DMFile*>(notification.object);
    if (!item)
        return;
    item->abort();

    // When the user asked for that, the file goes only if nothing of it is of use: nothing was
    // written, or the server's validator says the file changed. A partial that a resume builds
    // on and a complete file stay, whatever the failure.
    if (settings().autoDeleteFailed.read(m_user) && !item->hasUsefulBytes() &&
        QFileInfo::exists(item->localFile()))
        QFile::remove(item->localFile());
    const bool resumable = FailureText::resumable(*item);
    const QString message = FailureText::message(*item, notification.userInfo, resumable);
    if (settings().notificationError.read(m_user))
        emit noticeRequested(tr("Download aborted"), fileNameOf(*item), message);
    else
        gatherFailureForSheet(FailureText::sentence(*item, resumable), message);
    emit itemEnded();
}

void DownloadList::gatherFailureForSheet(const QString& sentence, const QString& message)
{
    // Failures that come in a burst (a server gone, a disk full) share one sheet.
    m_failureSheet.add(sentence, message);
}
