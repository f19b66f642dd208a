// The saved list: the items' saved forms under the settings key "Files", in list order.
#include "app/controller/core/DownloadList.h"
#include "app/controller/core/SettingsTable.h"
#include "platform/SettingsStore.h"
#include "platform/SubmissionJournal.h"

#include <syslog.h>

void DownloadList::saveList()
{
    storeSavedList(refreshSavedForms());
    saveListInBackground();
}

// Only the items that may have changed are looked at, so that a tick with thousands of
// unchanged items costs what changed, not the list's size.
bool DownloadList::refreshSavedForms()
{
    auto refresh = [this](DMFile* item) {
        const QVariant tag = item->tag();
        const QVariantMap form = tag.toMap();
        // A kept entry stays as it was until the user does something with its row.
        if (m_keptItems.contains(item)) {
            if (item->state() == DMFileStateAborted &&
                form.value(QStringLiteral("localFile")).toString() == item->localFile())
                return;
            m_keptItems.remove(item);
        }
        if (tag.typeId() == QMetaType::QVariantMap && item->matchesSavedForm(form))
            return;
        item->setTag(item->dictionaryValue());
        m_listChanged = true;
        if (!m_orderChanged)
            m_savedForms[m_formIndex.value(item)] = item->tag();
    };
    for (DMFile* item : std::as_const(m_unsaved))
        refresh(item);
    for (DMFile* item : std::as_const(m_active)) {
        if (!m_unsaved.contains(item))
            refresh(item);
    }
    m_unsaved.clear();
    if (m_orderChanged) {
        m_orderChanged = false;
        m_listChanged = true;
        m_savedForms.clear();
        m_formIndex.clear();
        m_savedForms.reserve(m_items.size());
        for (const auto& item : std::as_const(m_items)) {
            m_formIndex.insert(item.get(), m_savedForms.size());
            m_savedForms.append(item->tag());
        }
    }
    return std::exchange(m_listChanged, false);
}

void DownloadList::storeSavedList(bool listChanged)
{
    if (!listChanged && m_user.contains(savedListKey()))
        return;
    QVariantList saved = m_savedForms;
    saved.append(m_keptEntries);
    // The list holds every journalled submission up to here: once it is on disk, the journal
    // may let those records go.
    const quint64 folded = journal().beginFold();
    m_user.setValue(journalFoldedKey(), QVariant::fromValue(folded));
    m_user.setValue(savedListKey(), saved);
    m_foldToDiscard = folded;
}

void DownloadList::saveListNow()
{
    storeSavedList(refreshSavedForms());
    const bool saved = saveSettings(m_user);
    if (const auto folded = std::exchange(m_foldToDiscard, std::nullopt))
        journal().discardWhenWritten (*folded)(saved);
}

void DownloadList::saveListInBackground()
{
    const auto folded = std::exchange(m_foldToDiscard, std::nullopt);
    if (m_user.flushInBackground(folded ? journal().discardWhenWritten(*folded)
                                        : BackgroundFileWriter::WhenWritten())) {
        if (m_user.errorString().isEmpty())
            m_saveFailureShown = false;
        return;
    }
    syslog(LOG_ERR, "%s", qPrintable(m_user.errorString()));
    // Once per run of failures: the store tries again at every tick.
    if (m_saveFailureShown)
        return;
    m_saveFailureShown = true;
    emit sheetRequested(tr("Downloads not saved"),
                        tr("The list of downloads could not be saved; it is tried again every "
                           "second. Until it succeeds, the list may be incomplete at the next "
                           "start.\n\n%1")
                            .arg(m_user.errorString()));
}

void DownloadList::reportJournalDamage(const SubmissionJournal& journal)
{
    quint64 lost = 0;
    QStringList keptAs;
    for (const SubmissionJournal::DamagedFile& file : journal.damagedFiles()) {
        lost += file.droppedRecords;
        keptAs.append(file.keptAs);
    }
    // Damage that cost no submission (bytes between whole records, records the saved list
    // holds) is for the system log only.
    if (lost == 0)
        return;
    emit sheetRequested(tr("Downloads lost"),
                        tr("The journal of the downloads handed over to the application was "
                           "damaged on disk. Downloads lost: %1. They are not in the list; hand "
                           "them over again if you still need them. Every other download was "
                           "kept.\n\nThe damaged journal is kept as:\n%2")
                            .arg(QString::number(lost), keptAs.join(u'\n')));
}
