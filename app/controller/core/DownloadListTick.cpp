// The steps of the once-a-second tick: totals, status line, the queue and the removal of
// downloaded items.
#include "app/controller/core/DownloadList.h"
#include "app/controller/core/SettingsTable.h"
#include "platform/NamedException.h"
#include "platform/SettingsStore.h"

#include <QDateTime>

#include <algorithm>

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

QVariant createdOf(const DMFile& item)
{
    return item.created() ? QVariant(*item.created()) : QVariant();
}

bool isTransferring(const DMFile& item)
{
    return item.state() == DMFileStateOpening || item.state() == DMFileStateDownloading;
}

// The value a column sorts by. The columns that show a size, a speed, a time or a share show
// them as text; they sort by the number, which the text would misplace ("200MiB" before
// "20MiB"). A row that is not transferring has no speed and no time left.
QVariant sortValue(const DMFile& item, const QString& column)
{
    const CBTransfert& recv = item.stat().recv();
    if (column == u"state")
        return QVariant::fromValue(item.state());
    if (column == u"size")
        return QVariant::fromValue(recv.size());
    if (column == u"current")
        return QVariant::fromValue(recv.bytes());
    if (column == u"percent")
        return item.state() == DMFileStateDownloaded ? 100.0 : recv.percent();
    if (column == u"speed")
        return isTransferring(item) ? QVariant(recv.speed()) : QVariant();
    if (column == u"eta")
        return isTransferring(item) ? QVariant(recv.eta()) : QVariant();
    try {
        return item.valueForKey(column);
    } catch (const UndefinedKeyException&) {
        return QVariant();
    }
}
} // namespace

DownloadList::Totals DownloadList::totals() const
{
    Totals totals;
    for (const DMFile* item : m_active) {
        if (item->state() != DMFileStateDownloading)
            continue;
        const CBTransfert& meter = item->stat().recv();
        totals.bytes += double(meter.bytes());
        totals.size += double(meter.size());
        totals.speed += meter.speed();
    }
    return totals;
}

QString DownloadList::statusLine(double totalSpeed) const
{
    QString text;
    if (totalSpeed > 0)
        text = tr("Speed: %1").arg(CBStat::formatSpeed(totalSpeed));
    const std::pair<DMFileState, const char*> parts[] = {
        {DMFileStateAdded, QT_TR_NOOP("Added: %1")},
        {DMFileStateOpening, QT_TR_NOOP("Opening: %1")},
        {DMFileStateDownloading, QT_TR_NOOP("Downloading: %1")},
        {DMFileStateDownloaded, QT_TR_NOOP("Downloaded: %1")},
        {DMFileStateWaiting, QT_TR_NOOP("Waiting: %1")},
        {DMFileStateAborted, QT_TR_NOOP("Aborted: %1")},
    };
    for (const auto& [state, format] : parts) {
        if (count(state) <= 0)
            continue;
        if (!text.isEmpty())
            text += QStringLiteral(" | ");
        text += tr(format).arg(count(state));
    }
    return text.isEmpty() ? tr("No file") : text;
}

QList<qsizetype>
DownloadList::takeRowsToSelect(const std::function<qsizetype(const DMFile&)>& shownRow)
{
    QList<qsizetype> rows;
    for (qsizetype pending = 0; pending < m_toSelect.size();) {
        DMFile* item = m_toSelect[pending];
        const qsizetype row = shownRow(*item);
        if (row < 0) {
            ++pending;
            continue;
        }
        rows.append(row);
        item->setSelect(false);
        m_toSelect.removeAt(pending);
    }
    return rows;
}

bool DownloadList::isIdle() const
{
    return count(DMFileStateDownloading) == 0 && count(DMFileStateAdded) == 0 &&
           count(DMFileStateAborted) == 0 && count(DMFileStateStopped) == 0;
}

bool DownloadList::quitsWhenIdle() const
{
    // A paused download is the user's, to be resumed: it keeps the application running.
    // Nor does a file whose last pieces are still being written (looked for last: the list is
    // walked only when everything else says quit).
    // Nor does one connecting: it may be waiting to try again, or for the user's login.
    return isIdle() && count(DMFileStateWaiting) == 0 && count(DMFileStateOpening) == 0 &&
           settings().exitApplicationIfNoFile.read(m_user) && count(DMFileStateDownloaded) != 0 &&
           std::none_of(m_items.cbegin(), m_items.cend(),
                        [](const std::shared_ptr<DMFile>& item) { return item->isFinishing(); });
}

void DownloadList::requestAutomaticQuit()
{
    if (!m_automaticQuit.isActive())
        m_automaticQuit.start();
}

void DownloadList::orderList(const std::optional<QString>& column, qint32 type)
{
    if (!column)
        return;
    auto valueOf = [&column](const DMFile& item) { return sortValue(item, *column); };
    const QList<std::shared_ptr<DMFile>> before = m_items;
    std::stable_sort(m_items.begin(), m_items.end(),
                     [&](const std::shared_ptr<DMFile>& a, const std::shared_ptr<DMFile>& b) {
                         if (type == 0)
                             return compareValues(createdOf(*a), createdOf(*b)) < 0;
                         const int order = compareValues(valueOf(*a), valueOf(*b));
                         return type == 2 ? order > 0 : order < 0;
                     });
    if (m_items != before)
        m_orderChanged = true;
}

void DownloadList::startQueued()
{
    m_startQueuedPending = false;
    qint64 limit = settings().maxDownloads.read(m_user);
    if (settings().queueFiles.read(m_user))
        limit = limit == 0 ? 1 : std::min<qint64>(limit, 1);
    // By index: starting an item posts its state changes, and nothing here changes the list.
    for (qsizetype i = 0; i < m_items.size() && count(DMFileStateAdded) > 0; ++i) {
        if (limit != 0 && activeCount() >= limit)
            return;
        if (m_items[i]->state() == DMFileStateAdded && !m_awaitingDisk.contains(m_items[i].get()))
            startItem(*m_items[i]);
    }
}

void DownloadList::startQueuedSoon()
{
    if (m_startQueuedPending)
        return;
    m_startQueuedPending = true;
    QMetaObject::invokeMethod(this, &DownloadList::startQueued, Qt::QueuedConnection);
}

void DownloadList::removeDownloaded()
{
    if (count(DMFileStateDownloaded) == 0 || !settings().removeDownloadedFiles.read(m_user))
        return;
    bool removed = false;
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        const auto item = m_items[i];
        // One still being written goes at a later tick, once it has finished.
        if (item->state() != DMFileStateDownloaded || item->isFinishing())
            continue;
        item->setState(DMFileStateUnknown);
        m_items.removeAt(i);
        forget(item.get());
        removed = true;
    }
    // Saved at once, so that a restart does not bring them back.
    if (removed)
        saveList();
}
