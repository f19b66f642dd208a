#include "app/controller/AppController.h"
#include "app/controller/DownloadListModel.h"
#include "app/controller/SettingsKeys.h"
#include "app/controller/ViewSysStat.h"
#include "platform/NamedException.h"
#include "platform/SettingsStore.h"

#include <QDateTime>
#include <QItemSelectionModel>

#include <algorithm>
#include <syslog.h>

namespace {
// Natural order of two property values: numbers numerically, dates chronologically, texts
// character by character. Returns <0, 0 or >0.
int compareValues(const QVariant& a, const QVariant& b)
{
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
        return a.toString().compare(b.toString(), Qt::CaseSensitive);
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) {
        const auto x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (a.canConvert<double>() && b.canConvert<double>()) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    return a.toString().compare(b.toString(), Qt::CaseSensitive);
}

// Whether the item's tag still holds its saved form as it is now.
bool tagIsSavedFormOf(const DMFile& item)
{
    if (item.tag().typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap tag = item.tag().toMap();
    return tag.size() == 4 && tag.value(QStringLiteral("state")).toUInt() == item.state() &&
           tag.value(QStringLiteral("size")).toULongLong() == item.stat().recv().size() &&
           tag.value(QStringLiteral("localFile")).toString() == item.localFile() &&
           tag.value(QStringLiteral("url")).toString() == item.url();
}

QVariant createdOf(const DMFile& item)
{
    return item.created() ? QVariant(*item.created()) : QVariant();
}
} // namespace

void AppController::timerUpdateTableView()
{
    if (editMode || m_execTimer)
        return;
    m_execTimer = true;
    try {
        tickBody();
    } catch (const std::exception& e) {
        syslog(LOG_ERR, "Tick failed: %s", e.what());
    }
    m_execTimer = false;
}

void AppController::tickBody()
{
    double totalBytes = 0, totalSize = 0, totalSpeed = 0;
    const int rows = ibTable && ibTable->model() ? ibTable->model()->rowCount() : 0;
    const bool autoSelect = m_user.boolean(SettingsKeys::autoSelectFile).value_or(true);
    for (qsizetype i = 0; i < m_listOfDMFile.size(); ++i) {
        DMFile& item = *m_listOfDMFile[i];
        if (item.state() == DMFileStateDownloading) {
            const CBTransfert& meter = item.stat().recv();
            totalBytes += double(meter.bytes());
            totalSize += double(meter.size());
            totalSpeed += meter.speed();
        }
        if (item.select() && i + 1 <= rows) {
            if (autoSelect && ibTable) {
                ibTable->selectionModel()->select(m_model->index(int(i), 0),
                                                  QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
                ibTable->scrollTo(m_model->index(int(i), 0));
            }
            item.setSelect(false);
        }
    }
    storeSavedList(refreshSavedForms());
    saveListInBackground();

    const QString line = statusLine(totalSpeed);
    const QString iconName = ibSysStat ? ibSysStat->iconName() : QString();

    const bool idle =
        fileDownloading() == 0 && fileAdded() == 0 && fileAborted() == 0 && fileStopped() == 0;
    if (idle) {
        if (m_user.boolean(SettingsKeys::exitApplicationIfNoFile).value_or(false) &&
            fileDownloaded() != 0) {
            QTimer::singleShot(3000, this, &AppController::terminateApplication);
        } else {
            if (m_services.checkInternet)
                m_services.checkInternet(m_internetAvailable);
            if (ibSysStat) {
                if (*m_internetAvailable && iconName != u"Icon Blue")
                    ibSysStat->setIconName(QStringLiteral("Icon Blue"));
                else if (!*m_internetAvailable && iconName != u"Icon Gray")
                    ibSysStat->setIconName(QStringLiteral("Icon Gray"));
            }
        }
    }
    updateIndicator(iconName, totalBytes, totalSize, totalSpeed);
    if (ibBottomText)
        ibBottomText->setText(line);

    orderList();
    startNextQueued();
    removeDownloaded();
    m_model->reload();
}

// The saved list is rewritten only when an item's saved form or the list's order changed: with
// thousands of items, building and comparing every form each second would dominate the tick.
bool AppController::refreshSavedForms()
{
    bool changed = m_savedOrder.size() != m_listOfDMFile.size();
    m_savedOrder.resize(m_listOfDMFile.size());
    for (qsizetype i = 0; i < m_listOfDMFile.size(); ++i) {
        DMFile& item = *m_listOfDMFile[i];
        if (!tagIsSavedFormOf(item)) {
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

void AppController::storeSavedList(bool listChanged)
{
    if (!listChanged && m_user.contains(SettingsKeys::files))
        return;
    QVariantList saved;
    saved.reserve(m_listOfDMFile.size());
    for (const auto& item : std::as_const(m_listOfDMFile))
        saved.append(item->tag());
    m_user.setValue(SettingsKeys::files, saved);
}

void AppController::saveListNow()
{
    storeSavedList(refreshSavedForms());
    if (!m_user.flush())
        syslog(LOG_ERR, "%s", qPrintable(m_user.errorString()));
}

void AppController::saveListInBackground()
{
    if (m_user.flushInBackground()) {
        if (m_user.errorString().isEmpty())
            m_listSaveFailureShown = false;
        return;
    }
    syslog(LOG_ERR, "%s", qPrintable(m_user.errorString()));
    // Once per run of failures: the store tries again at every tick.
    if (m_listSaveFailureShown)
        return;
    m_listSaveFailureShown = true;
    showCriticalSheet(tr("Downloads not saved"),
                      tr("The list of downloads could not be saved; it is tried again every "
                         "second. Until it succeeds, the list may be incomplete at the next "
                         "start.\n\n%1")
                          .arg(m_user.errorString()));
}

QString AppController::statusLine(double totalSpeed) const
{
    QString text;
    if (totalSpeed > 0)
        text = QStringLiteral("Speed: %1").arg(CBStat::formatSpeed(totalSpeed));
    const std::pair<qint64, const char*> parts[] = {
        {fileAdded(), "Added: %1"},
        {fileOpening(), "Opening: %1"},
        {fileDownloading(), "Downloading: %1"},
        {fileDownloaded(), "Downloaded: %1"},
        {fileWaiting(), "Waiting: %1"},
        {fileAborted(), "Aborted: %1"},
    };
    for (const auto& [count, format] : parts) {
        if (count <= 0)
            continue;
        if (!text.isEmpty())
            text += QStringLiteral(" | ");
        text += QString::fromLatin1(format).arg(count);
    }
    return text.isEmpty() ? QStringLiteral("No file") : text;
}

void AppController::updateIndicator(const QString& iconName, double totalBytes, double totalSize,
                                    double totalSpeed)
{
    if (!ibSysStat)
        return;
    if (fileAdded() == 0 && fileDownloading() == 0) {
        ibSysStat->setPercentText(QString());
        ibSysStat->setFilesText(QStringLiteral("0 file"));
        ibSysStat->setSpeedText(QStringLiteral("0 Kib/s"));
        if (iconName == u"Icon Green")
            ibSysStat->setIconName(QStringLiteral("Icon Blue"));
        return;
    }
    const qint64 active = fileAdded() + fileDownloading();
    const QString files = active < 2
                              ? QStringLiteral("1 file")
                              : QStringLiteral("%1/%2 files").arg(fileDownloading()).arg(active);
    if (fileDownloading() != 0) {
        if (iconName == u"Icon Blue" || iconName == u"Icon Gray") {
            ibSysStat->setIconName(QStringLiteral("Icon Green"));
            *m_internetAvailable = true;
        }
        ibSysStat->setSpeedText(CBStat::formatSpeed(totalSpeed));
    }
    ibSysStat->setFilesText(files);
    if (totalSize > 0 && totalBytes != 0)
        ibSysStat->setPercentText(CBStat::formatPercent(totalBytes / totalSize * 100.0));
}

void AppController::orderList()
{
    if (!sortColumn)
        return;
    const QString column = *sortColumn;
    const qint32 type = sortType;
    auto valueOf = [&column](const DMFile& item) {
        if (column == u"state")
            return QVariant::fromValue(item.state());
        try {
            return item.valueForKey(column);
        } catch (const UndefinedKeyException&) {
            return QVariant();
        }
    };
    std::stable_sort(m_listOfDMFile.begin(), m_listOfDMFile.end(),
                     [&](const std::shared_ptr<DMFile>& a, const std::shared_ptr<DMFile>& b) {
                         if (type == 0)
                             return compareValues(createdOf(*a), createdOf(*b)) < 0;
                         const int order = compareValues(valueOf(*a), valueOf(*b));
                         return type == 2 ? order > 0 : order < 0;
                     });
}

void AppController::startNextQueued()
{
    if (m_waitDMFile)
        return;
    const qint64 limit = m_user.integer(SettingsKeys::maxDownloads).value_or(0);
    const bool queueFiles = m_user.boolean(SettingsKeys::queueFiles).value_or(false);
    if (fileAdded() < 1 || (limit != 0 && fileDownloading() >= limit))
        return;
    if (queueFiles && fileDownloading() != 0)
        return;
    const auto next =
        std::find_if(m_listOfDMFile.cbegin(), m_listOfDMFile.cend(),
                     [](const auto& item) { return item->state() == DMFileStateAdded; });
    if (next == m_listOfDMFile.cend())
        return;
    m_waitDMFile = *next;
    try {
        (*next)->start();
    } catch (const NamedException& e) {
        syslog(LOG_WARNING, "Queued download %s not started: %s", qPrintable((*next)->url()),
               e.what());
        m_waitDMFile.reset();
    }
}

void AppController::removeDownloaded()
{
    if (fileDownloaded() == 0 ||
        !m_user.boolean(SettingsKeys::removeDownloadedFiles).value_or(false))
        return;
    bool storedChanged = false;
    for (qsizetype i = m_listOfDMFile.size() - 1; i >= 0; --i) {
        const auto item = m_listOfDMFile[i];
        if (item->state() != DMFileStateDownloaded)
            continue;
        if (item->tag().isValid()) {
            QVariantList stored = m_user.array(SettingsKeys::files).value_or(QVariantList());
            const QVariantMap tag = item->tag().toMap();
            stored.removeIf([&tag](const QVariant& entry) { return entry.toMap() == tag; });
            m_user.setValue(SettingsKeys::files, stored);
            storedChanged = true;
        }
        item->setState(DMFileStateUnknown);
        m_listOfDMFile.removeAt(i);
    }
    if (storedChanged)
        saveListInBackground();
}
