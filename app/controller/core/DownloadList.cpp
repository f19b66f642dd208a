#include "app/controller/core/DownloadList.h"

#include "app/controller/core/SettingsTable.h"
#include "app/download/DMFileNotifications.h"
#include "app/support/LogText.h"
#include "common/HandOffProtocol.h"
#include "common/Identity.h"
#include "common/SubmissionLimits.h"
#include "platform/NamedException.h"
#include "platform/NotificationCenter.h"
#include "platform/ParallelFor.h"
#include "platform/SettingsStore.h"
#include "platform/SubmissionJournal.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <syslog.h>
#include <vector>

DownloadList::DownloadList(SettingsStore& user, QObject* parent)
    : QObject(parent)
    , m_user(user)
    , m_failureSheet(
          {"DownloadList", QT_TRANSLATE_NOOP("DownloadList", "Download aborted"),
           QT_TRANSLATE_NOOP("DownloadList", "Downloads aborted"),
           QT_TRANSLATE_N_NOOP("DownloadList", "%n downloads failed:"),
           QT_TRANSLATE_NOOP("DownloadList", "\"Why did this fail?\" in a row's menu shows the "
                                             "details.")})
    , m_refusalSheet({"DownloadList", QT_TRANSLATE_NOOP("DownloadList", "Request rejected"),
                      QT_TRANSLATE_NOOP("DownloadList", "Requests rejected"),
                      QT_TRANSLATE_N_NOOP("DownloadList", "%n requests were rejected:")})
{
    // A failure's sheet comes with the downloads, where the failed row is.
    connect(&m_failureSheet, &GatheredSheet::ready, this,
            [this](const QString& title, const QString& text) {
                emit downloadsRequested();
                emit sheetRequested(title, text);
            });
    connect(&m_refusalSheet, &GatheredSheet::ready, this, &DownloadList::sheetRequested);
    m_automaticQuit.setSingleShot(true);
    m_automaticQuit.setInterval(automaticQuitDelayMs);
    // Not asked again when due: the tick that asked may also have taken the downloaded items
    // off the list, and whatever came since has withdrawn it.
    connect(&m_automaticQuit, &QTimer::timeout, this, &DownloadList::automaticQuitDue);
}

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
            folder, m_user.unsignedInteger(journalFoldedKey()).value_or(0),
            HandOffProtocol::largestSubmissionBytes());
        for (const QString& problem : m_journal->problems())
            syslog(LOG_WARNING, "Submission journal: %s", qPrintable(problem));
        reportJournalDamage(*m_journal);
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
    observe(NotificationDMFileChangeState(), &DownloadList::notificationDMFileChangeState);
}

void DownloadList::observeOutcomes()
{
    observe(NotificationDMFileBegin(), &DownloadList::notificationDMFileBegin);
    observe(NotificationDMFileFinish(), &DownloadList::notificationDMFileFinish);
    observe(NotificationDMFileAbort(), &DownloadList::notificationDMFileAbort);
}

void DownloadList::restoreSavedList()
{
    const QVariantList saved = m_user.array(savedListKey()).value_or(QVariantList());
    // Submissions that were on disk in the journal but not yet in the saved list come after it.
    QVariantList journalled;
    for (const SubmissionJournal::Record& record : journal().unfoldedRecords())
        journalled.append(record.values);
    const qsizetype count = saved.size() + journalled.size();
    const auto entryAt = [&saved, &journalled](qsizetype i) -> const QVariant& {
        return i < saved.size() ? saved[i] : journalled[i - saved.size()];
    };
    m_items.reserve(count);
    m_savedForms.reserve(count);
    m_formIndex.reserve(count);
    m_listed.reserve(count);
    m_pathCount.reserve(count);

    // Making the items is most of a long list's start-up: they are made on a few threads, then
    // listed here in their order.
    std::vector<RestoredEntry> restored(static_cast<size_t>(count));
    QThread* const home = thread();
    parallelFor(count, 2048, [&](qsizetype i) {
        RestoredEntry& result = restored[size_t(i)];
        const QVariantMap form = entryAt(i).toMap();
        try {
            auto item = DMFile::fileWithDictionary(form);
            result.matchesForm = item->matchesSavedForm(form);
            item->moveToThread(home);
            result.item = std::move(item);
        } catch (const NamedException& e) {
            result.failure = e;
        }
    });
    for (qsizetype i = 0; i < count; ++i)
        restoreEntry(entryAt(i), restored[size_t(i)], i < saved.size());
    countBytesOnDisk();
}

// What the restored items' files hold, for their rows: one look at the disk per item, spread
// over a few threads, since a long list would otherwise wait for each in turn.
void DownloadList::countBytesOnDisk()
{
    std::vector<std::optional<quint64>> lengths(static_cast<size_t>(m_items.size()));
    parallelFor(m_items.size(), 2048, [this, &lengths](qsizetype i) {
        lengths[size_t(i)] = DMFile::lengthOnDisk(m_items[i]->localFile());
    });
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_items[i]->countBytesOnDisk(lengths[size_t(i)]);
}

void DownloadList::restoreEntry(const QVariant& entry, const RestoredEntry& restored, bool stored)
{
    if (restored.failure) {
        keepUnrestorable(entry, *restored.failure);
        return;
    }
    const std::shared_ptr<DMFile>& item = restored.item;
    // An entry that is the item's saved form stays the stored one: a long list is not written
    // again at the first tick.
    const bool formSaved = stored && !m_listChanged && restored.matchesForm;
    item->setTag(formSaved ? entry : QVariant(item->dictionaryValue()));
    append(item, formSaved);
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
        // Written back after the items: the stored list is no longer as it was read.
        m_keptEntries.append(entry);
        m_listChanged = true;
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
}

void DownloadList::append(const std::shared_ptr<DMFile>& item, bool formSaved)
{
    // A new download is work: a quit asked for before it came is withdrawn.
    m_automaticQuit.stop();
    m_items.append(item);
    m_formIndex.insert(item.get(), m_savedForms.size());
    m_savedForms.append(item->tag());
    if (!formSaved) {
        m_unsaved.insert(item.get());
        m_listChanged = true;
    }
    m_listed.insert(item.get(), item->localFile());
    ++m_pathCount[item->localFile()];
    // From now on its state changes are counted; the state it was made in counts now.
    if (item->state() < m_counters.size())
        ++m_counters[item->state()];
    if (item->state() == DMFileStateOpening || item->state() == DMFileStateDownloading)
        m_active.insert(item.get());
}

void DownloadList::releasePath(const QString& path)
{
    if (const auto count = m_pathCount.find(path); count != m_pathCount.end() && --*count <= 0)
        m_pathCount.erase(count);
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
    if (const auto listed = m_listed.find(item); listed != m_listed.end()) {
        if (item->state() < m_counters.size() && m_counters[item->state()] >= 1)
            --m_counters[item->state()];
        releasePath(*listed);
        m_listed.erase(listed);
    }
    m_awaitingDisk.remove(item);
    m_unsaved.remove(item);
    m_active.remove(item);
    m_keptItems.remove(item);
    m_toSelect.removeOne(item);
    m_orderChanged = true;
}

void DownloadList::noteChanged(DMFile& item)
{
    m_unsaved.insert(&item);
    // A renamed file takes its new path, and frees the old one, for the uniqueness of new ones.
    if (const auto listed = m_listed.find(&item);
        listed != m_listed.end() && *listed != item.localFile()) {
        releasePath(*listed);
        *listed = item.localFile();
        ++m_pathCount[*listed];
    }
}

bool DownloadList::startItem(DMFile& item)
{
    item.setRetryLimit(int(std::clamp<qint64>(settings().maxRetries.read(m_user), 0, 1000)));
    try {
        item.start();
        return true;
    } catch (const NamedException& e) {
        // The reason may quote the address: it is logged as the address is.
        const QString address = LogText::address(item.url());
        syslog(LOG_WARNING, "Download %s not started: %s: %s", qPrintable(address),
               qPrintable(e.name()), qPrintable(QString(e.reason()).replace(item.url(), address)));
        return false;
    }
}
