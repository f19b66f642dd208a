/*
 * Runs the periodic work of the application: each tick sums up the list, selects new rows, saves,
 * updates the status line and tray, then orders, starts and removes items and refreshes the table.
 * Ticks are skipped while a file name is being edited, and list changes made by a tick reach the
 * table in the reload at its end.
 */
#include "app/controller/AppController.h"
#include "app/controller/DownloadListModel.h"
#include "app/controller/ViewSysStat.h"
#include "app/controller/core/SettingsTable.h"
#include "platform/SettingsStore.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>

#include <syslog.h>

void AppController::timerUpdateTableView()
{
    // A reload under an open editor could disturb it, and m_execTimer keeps out a tick that a
    // nested event loop would start inside another.
    if (editMode || m_execTimer)
        return;
    m_execTimer = true;
    // Caught here so that the flag is cleared and later ticks still run; Qt does not support
    // exceptions passing through its event loop.
    try {
        tickBody();
    } catch (const std::exception& e) {
        syslog(LOG_ERR, "Tick failed: %s", e.what());
    }
    m_execTimer = false;
}

void AppController::tickBody()
{
    const DownloadList::Totals totals = m_list.totals();
    // Rows are looked up in the model as last reloaded, so a new submission is selected on a tick
    // after the one that first shows it.
    selectNewRows();
    m_list.saveList();

    const QString line = m_list.statusLine(totals.speed);
    const QString iconName = ibSysStat ? ibSysStat->iconName() : QString();
    if (m_list.quitsWhenIdle()) {
        // Due in 3 s, unless work arrives meanwhile; never while a prompt waits for the user.
        if (!promptOpen())
            m_list.requestAutomaticQuit();
    } else if (m_list.isIdle()) {
        if (m_services.checkInternet)
            m_services.checkInternet(m_internetAvailable, false);
        if (ibSysStat) {
            if (*m_internetAvailable && iconName != u"Icon Blue")
                ibSysStat->setIconName(QStringLiteral("Icon Blue"));
            else if (!*m_internetAvailable && iconName != u"Icon Gray")
                ibSysStat->setIconName(QStringLiteral("Icon Gray"));
        }
    }
    updateIndicator(iconName, totals.bytes, totals.size, totals.speed);
    if (ibBottomText)
        ibBottomText->setText(line);

    // Ordered before queued items are started; the reload stays last so that the table shows the
    // result of all three steps.
    m_list.orderList(sortColumn, sortType);
    m_list.startQueued();
    m_list.removeDownloaded();
    m_model->reload();
}

// Rows of new submissions are selected once the table shows them, when the user wants that.
void AppController::selectNewRows()
{
    const QList<qsizetype> selected =
        m_list.takeRowsToSelect([this](const DMFile& item) { return m_model->rowOf(item); });
    if (selected.isEmpty() || !ibTable || !settings().autoSelectFile.read(m_user))
        return;
    // Each pass clears the previous selection, so of several new rows the last stays selected and
    // in view.
    for (const qsizetype row : selected) {
        ibTable->selectionModel()->select(m_model->index(int(row), 0),
                                          QItemSelectionModel::ClearAndSelect |
                                              QItemSelectionModel::Rows);
        ibTable->scrollTo(m_model->index(int(row), 0));
    }
}

void AppController::updateIndicator(const QString& iconName, double totalBytes, double totalSize,
                                    double totalSpeed)
{
    if (!ibSysStat)
        return;
    if (fileAdded() == 0 && fileDownloading() == 0) {
        ibSysStat->setPercentText(QString());
        ibSysStat->setFilesText(tr("0 file"));
        ibSysStat->setSpeedText(tr("0 Kib/s"));
        // Green marks running transfers, so it gives way to blue when none is left; a gray icon
        // stays as it is.
        if (iconName == u"Icon Green")
            ibSysStat->setIconName(QStringLiteral("Icon Blue"));
        return;
    }
    const qint64 active = fileAdded() + fileDownloading();
    // One running and two queued items read "1/3 files"; a single item reads "1 file".
    const QString files =
        active < 2 ? tr("1 file") : tr("%1/%2 files").arg(fileDownloading()).arg(active);
    if (fileDownloading() != 0) {
        // A running transfer also serves as proof of a connection, so the shared flag is set
        // without a check.
        if (iconName == u"Icon Blue" || iconName == u"Icon Gray") {
            ibSysStat->setIconName(QStringLiteral("Icon Green"));
            *m_internetAvailable = true;
        }
        ibSysStat->setSpeedText(CBStat::formatSpeed(totalSpeed));
    }
    ibSysStat->setFilesText(files);
    // 50 of 200 bytes gives 25 percent; the size test also prevents a division by zero.
    if (totalSize > 0 && totalBytes != 0)
        ibSysStat->setPercentText(CBStat::formatPercent(totalBytes / totalSize * 100.0));
}
