// The saved list: the items' saved forms under the settings key "Files", in list order.
#include "app/controller/core/DownloadList.h"
#include "app/controller/core/SettingsTable.h"
#include "platform/SettingsStore.h"

#include <syslog.h>

void DownloadList::saveList()
{
    storeSavedList(refreshSavedForms());
    saveListInBackground();
}

// The saved list is rewritten only when an item's saved form or the list's order changed: with
// thousands of items, building every form each second would dominate the tick.
bool DownloadList::refreshSavedForms()
{
    bool changed = m_savedOrder.size() != m_items.size();
    m_savedOrder.resize(m_items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        DMFile& item = *m_items[i];
        const QVariant& tag = item.tag();
        if (tag.typeId() != QMetaType::QVariantMap || !item.matchesSavedForm(tag.toMap())) {
            item.setTag(item.dictionaryValue());
            changed = true;
        }
        if (m_savedOrder[i] != &item) {
            m_savedOrder[i] = &item;
            changed = true;
        }
    }
    return changed;
}

void DownloadList::storeSavedList(bool listChanged)
{
    if (!listChanged && m_user.contains(savedListKey()))
        return;
    QVariantList saved;
    saved.reserve(m_items.size());
    for (const auto& item : std::as_const(m_items))
        saved.append(item->tag());
    m_user.setValue(savedListKey(), saved);
}

void DownloadList::saveListNow()
{
    storeSavedList(refreshSavedForms());
    saveSettings(m_user);
}

void DownloadList::saveListInBackground()
{
    if (m_user.flushInBackground()) {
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
