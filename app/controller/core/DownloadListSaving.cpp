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
    bool changed = std::exchange(m_orderChanged, false);
    auto refresh = [this, &changed](DMFile* listed) {
        DMFile& item = *listed;
        const QVariant tag = item.tag();
        const QVariantMap form = tag.toMap();
        // A kept entry stays as it was until the user does something with its row.
        if (m_keptItems.contains(listed)) {
            if (item.state() == DMFileStateAborted &&
                form.value(QStringLiteral("localFile")).toString() == item.localFile())
                return;
            m_keptItems.remove(listed);
        }
        if (tag.typeId() != QMetaType::QVariantMap || !item.matchesSavedForm(form)) {
            item.setTag(item.dictionaryValue());
            changed = true;
        }
    };
    for (DMFile* item : std::as_const(m_unsaved))
        refresh(item);
    for (DMFile* item : std::as_const(m_active)) {
        if (!m_unsaved.contains(item))
            refresh(item);
    }
    m_unsaved.clear();
    return changed;
}

void DownloadList::storeSavedList(bool listChanged)
{
    if (!listChanged && m_user.contains(savedListKey()))
        return;
    QVariantList saved;
    saved.reserve(m_items.size() + m_keptEntries.size());
    for (const auto& item : std::as_const(m_items))
        saved.append(item->tag());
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
