#include "app/controller/core/DownloadList.h"

#include "app/download/DMFileNotifications.h"
#include "common/HandOffProtocol.h"
#include "common/Identity.h"
#include "platform/NamedException.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"
#include "platform/SubmissionJournal.h"

#include <QFileInfo>

#include <syslog.h>

DownloadList::DownloadList(SettingsStore& user, QObject* parent)
    : QObject(parent)
    , m_user(user)
{}

DownloadList::~DownloadList()
{
    for (const auto id : std::as_const(m_observers))
        NotificationCenter::defaultCenter().removeObserver(id);
    // The journal answers the submissions still on their way to the disk; nothing starts now.
    m_closing = true;
    m_journal.reset();
    for (const auto& item : std::as_const(m_items))
        item->stop();
}

QString DownloadList::savedListKey()
{
    return QStringLiteral("Files");
}

QString DownloadList::journalFoldedKey()
{
    return QStringLiteral("journalFolded");
}

SubmissionJournal& DownloadList::journal()
{
    if (!m_journal) {
        const QString folder = QFileInfo(m_user.filePath()).absolutePath();
        m_journal = std::make_unique<SubmissionJournal>(
            folder, m_user.unsignedInteger(journalFoldedKey()).value_or(0));
        for (const QString& problem : m_journal->problems())
            syslog(LOG_WARNING, "Submission journal: %s", qPrintable(problem));
    }
    return *m_journal;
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
    const QVariantList saved = m_user.array(savedListKey()).value_or(QVariantList());
    const QList<SubmissionJournal::Record>& unfolded = journal().unfoldedRecords();
    m_items.reserve(saved.size() + unfolded.size());
    for (const QVariant& entry : saved)
        restoreEntry(entry);
    // Submissions that were on disk in the journal but not yet in the saved list.
    for (const SubmissionJournal::Record& record : unfolded)
        restoreEntry(record.values);
}

void DownloadList::restoreEntry(const QVariant& entry)
{
    std::shared_ptr<DMFile> item;
    try {
        item = DMFile::fileWithDictionary(entry.toMap());
    } catch (const NamedException& e) {
        keepUnrestorable(entry, e);
        return;
    }
    append(item);
    item->countBytesOnDisk();
    // Transfers that were under way resume, whatever the limits say.
    if (item->state() == DMFileStateDownloading || item->state() == DMFileStateOpening)
        startItem(*item);
}

void DownloadList::keepUnrestorable(const QVariant& entry, const NamedException& failure)
{
    // The entry's text may hold a cookie: the log names only what was wrong.
    syslog(LOG_WARNING, "A saved download could not be restored and is kept as it was: %s",
           failure.what());
    QVariantMap form = entry.toMap();
    const QString url = form.value(QStringLiteral("url")).toString();
    const QString localFile = form.value(QStringLiteral("localFile")).toString();
    if (entry.typeId() != QMetaType::QVariantMap || url.isEmpty() || localFile.isEmpty()) {
        m_keptEntries.append(entry);
        return;
    }
    auto item = DMFile::fileWithURLString(url, HandOffProtocol::noneValue(), localFile);
    // Kept as it was, but for a login in its address, which is never saved.
    form.insert(QStringLiteral("url"), item->url());
    item->setTag(form);
    item->setError(DownloadError{
        Identity::applicationIdentifier(),
        0,
        {{QStringLiteral("Type"), QStringLiteral("Exception")},
         {QStringLiteral("Name"), failure.name()},
         {QStringLiteral("Reason"), failure.reason()}},
        tr("This download could not be restored from the saved list (%1). Start downloads it "
           "again.")
            .arg(failure.reason())});
    item->setState(DMFileStateAborted);
    append(item);
    m_keptItems.insert(item.get());
    item->countBytesOnDisk();
}

void DownloadList::append(const std::shared_ptr<DMFile>& item)
{
    m_items.append(item);
    m_listed.insert(item.get());
    // From now on its state changes are counted; the state it was made in counts now.
    if (item->state() < m_counters.size())
        ++m_counters[item->state()];
    if (item->state() == DMFileStateOpening || item->state() == DMFileStateDownloading)
        m_active.insert(item.get());
    m_unsaved.insert(item.get());
    indexPath(item.get());
    m_orderChanged = true;
}

void DownloadList::indexPath(const DMFile* item)
{
    const bool listed = m_listed.contains(item);
    const auto known = m_pathOf.constFind(item);
    if (known != m_pathOf.cend()) {
        if (listed && *known == item->localFile())
            return;
        if (--m_pathCount[*known] <= 0)
            m_pathCount.remove(*known);
        m_pathOf.erase(known);
    }
    if (listed) {
        m_pathOf.insert(item, item->localFile());
        ++m_pathCount[item->localFile()];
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
    forget(item.get());
}

void DownloadList::forget(DMFile* item)
{
    if (m_listed.remove(item) && item->state() < m_counters.size() &&
        m_counters[item->state()] >= 1)
        --m_counters[item->state()];
    indexPath(item);
    m_awaitingDisk.remove(item);
    m_unsaved.remove(item);
    m_active.remove(item);
    m_keptItems.remove(item);
    m_orderChanged = true;
}

void DownloadList::noteChanged(DMFile& item)
{
    m_unsaved.insert(&item);
    indexPath(&item);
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
