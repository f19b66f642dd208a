#include "app/controller/core/DownloadList.h"

#include "app/download/DMFileNotifications.h"
#include "platform/NamedException.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <syslog.h>

DownloadList::DownloadList(SettingsStore& user, QObject* parent)
    : QObject(parent)
    , m_user(user)
{}

DownloadList::~DownloadList()
{
    for (const auto id : std::as_const(m_observers))
        NotificationCenter::defaultCenter().removeObserver(id);
    for (const auto& item : std::as_const(m_items))
        item->stop();
}

QString DownloadList::savedListKey()
{
    return QStringLiteral("Files");
}

void DownloadList::observe(const QString& name, void (DownloadList::*handler)(const Notification&))
{
    m_observers.append(NotificationCenter::defaultCenter().addObserver(
        name, nullptr, [this, handler](const Notification& n) { (this->*handler)(n); }));
}

void DownloadList::observeStateChanges()
{
    observe(NotificationDMFileChangeState, &DownloadList::notificationDMFileChangeState);
}

void DownloadList::observeOutcomes()
{
    observe(NotificationDMFileBegin, &DownloadList::notificationDMFileBegin);
    observe(NotificationDMFileFinish, &DownloadList::notificationDMFileFinish);
    observe(NotificationDMFileAbort, &DownloadList::notificationDMFileAbort);
}

void DownloadList::restoreSavedList()
{
    const auto saved = m_user.array(savedListKey());
    if (!saved)
        return;
    m_items.reserve(saved->size());
    for (const QVariant& entry : *saved) {
        std::shared_ptr<DMFile> item;
        try {
            item = DMFile::fileWithDictionary(entry.toMap());
        } catch (const NamedException& e) {
            const QByteArray content = QJsonDocument(QJsonObject::fromVariantMap(entry.toMap()))
                                           .toJson(QJsonDocument::Compact);
            syslog(LOG_WARNING, "Saved download skipped (%s): %s", e.what(), content.constData());
            continue;
        }
        m_items.append(item);
        item->countBytesOnDisk();
        // Transfers that were under way resume, whatever the limits say.
        if (item->state() == DMFileStateDownloading || item->state() == DMFileStateOpening)
            startItem(*item);
    }
}

std::shared_ptr<DMFile> DownloadList::itemOf(const QObject* sender) const
{
    for (const auto& item : m_items) {
        if (item.get() == sender)
            return item;
    }
    return nullptr;
}

void DownloadList::remove(const std::shared_ptr<DMFile>& item)
{
    item->setState(DMFileStateUnknown);
    m_items.removeOne(item);
}

bool DownloadList::startItem(DMFile& item)
{
    try {
        item.start();
        return true;
    } catch (const NamedException& e) {
        syslog(LOG_WARNING, "Download %s not started: %s", qPrintable(item.url()), e.what());
        return false;
    }
}
