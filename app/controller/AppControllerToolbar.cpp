#include "app/controller/AppController.h"
#include "app/controller/DownloadListModel.h"
#include "app/controller/core/SettingsTable.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTableView>

namespace {
struct Offered {
    bool start, pause, stop, edit, remove;
};

// What the toolbar offers for the selected item's state.
Offered offeredFor(DMFileState state)
{
    switch (state) {
    case DMFileStateAdded:
        return {true, false, false, true, true};
    case DMFileStateOpening:
    case DMFileStateDownloading:
        return {false, true, true, true, false};
    case DMFileStateDownloaded:
        return {false, false, false, true, true};
    case DMFileStateWaiting:
        return {true, false, true, true, false};
    case DMFileStateStopped:
    case DMFileStateAborted:
        return {true, false, false, true, true};
    case DMFileStateUnknown:
        // One that can never start (an address from an older list that is not http or https)
        // can at least go.
        return {false, false, false, false, true};
    default:
        return {false, false, false, false, false};
    }
}
} // namespace

void AppController::connectToolbar()
{
    const std::pair<QAction*, void (AppController::*)()> commands[] = {
        {ibStart, &AppController::actionStart},   {ibPause, &AppController::actionPause},
        {ibStop, &AppController::actionStop},     {ibEdit, &AppController::actionEdit},
        {ibRemove, &AppController::actionRemove},
    };
    for (const auto& [action, command] : commands) {
        if (action)
            connect(action, &QAction::triggered, this, command);
    }
    if (!ibTable)
        return;
    // Keys of the table itself, so that they never act while the file name is being edited.
    const std::pair<QKeySequence, void (AppController::*)()> keys[] = {
        {QKeySequence(Qt::Key_Delete), &AppController::actionRemove},
        {QKeySequence(Qt::Key_Space), &AppController::actionStartOrPause},
        {QKeySequence(Qt::Key_Return), &AppController::actionEdit},
        {QKeySequence(Qt::Key_Enter), &AppController::actionEdit},
    };
    for (const auto& [key, command] : keys) {
        auto* action = new QAction(ibTable);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, command);
        ibTable->addAction(action);
    }
}

void AppController::notificationTableViewSelectionDidChange()
{
    QAction* const actions[] = {ibStart, ibPause, ibStop, ibEdit, ibRemove};
    for (QAction* action : actions) {
        if (action)
            action->setEnabled(false);
    }
    const auto item = selectedItem();
    if (!item)
        return;
    const Offered offered =
        offeredFor(m_changingState.first == item.get() ? m_changingState.second : item->state());
    const bool enabled[] = {offered.start, offered.pause, offered.stop, offered.edit,
                            offered.remove};
    for (int i = 0; i < 5; ++i) {
        if (actions[i])
            actions[i]->setEnabled(enabled[i]);
    }
}

void AppController::actionStart()
{
    // Asked before refusing: where the system tells, the first Start after the network came
    // back succeeds; where a probe must ask, its answer serves the next try. The tick does not
    // check while items are queued, stopped or failed, so the verdict would not change else.
    if (!internetAvailable() && m_services.checkInternet)
        m_services.checkInternet(m_internetAvailable, true);
    if (!internetAvailable()) {
        showCriticalSheet(tr("Start request"),
                          tr("Error: Internet connection is required\n\nTry again later\n"));
        return;
    }
    if (const auto item = selectedItem())
        m_list.startItem(*item);
    notificationTableViewSelectionDidChange();
}

void AppController::actionPause()
{
    // Paused is Waiting: the transfer ends as a stop ends it, the partial file stays, and Start
    // resumes from it.
    if (const auto item = selectedItem();
        item && (item->state() == DMFileStateOpening || item->state() == DMFileStateDownloading)) {
        item->stop();
        item->setState(DMFileStateWaiting);
    }
    notificationTableViewSelectionDidChange();
}

void AppController::actionStop()
{
    if (const auto item = selectedItem()) {
        item->stop();
        if (settings().notificationStop.read(m_user))
            userNotificationTitle(tr("Download stopped"), QFileInfo(item->localFile()).fileName());
    }
    notificationTableViewSelectionDidChange();
}

void AppController::actionRemove()
{
    // Only what the toolbar offers: the key reaches here whatever the item's state.
    if (!ibRemove || !ibRemove->isEnabled())
        return;
    if (const auto item = selectedItem()) {
        const int row = selectedRow();
        m_list.remove(item);
        // The row goes at once; the download below it (if any) takes its place in the
        // selection, as the row would have shown it.
        m_model->reload();
        if (ibTable) {
            if (row < m_model->rowCount())
                ibTable->selectionModel()->select(m_model->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
            else
                ibTable->selectionModel()->clearSelection();
        }
    }
    notificationTableViewSelectionDidChange();
}

void AppController::actionEdit()
{
    const int row = selectedRow();
    if (!ibTable || !ibEdit || !ibEdit->isEnabled() || row < 0)
        return;
    ibTable->edit(m_model->index(row, DownloadListModel::columnOf(QStringLiteral("localFile"))));
}

void AppController::actionStartOrPause()
{
    if (ibStart && ibStart->isEnabled())
        actionStart();
    else if (ibPause && ibPause->isEnabled())
        actionPause();
}
