/*
 * Feeds a table view from the controller's list of downloads through a snapshot, m_shown, which
 * changes only during reload(). Row counts, row lookups and cell values read the snapshot, so the
 * view's rows stay consistent while the list itself changes between reloads. reload() picks the
 * cheapest way to catch up: no row change, rows appended at the end, or removal followed by
 * insertion and reordering, with the signals Qt requires around each step. Cell values come from
 * the item's property named by the column, with special cases for state, speed, time left and
 * progress.
 */
#include "app/controller/DownloadListModel.h"

#include "app/controller/ListColours.h"
#include "app/controller/core/FailureText.h"
#include "platform/NamedException.h"

#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <syslog.h>

// Keeps a reference to the list, not a copy, so the list must outlive the model. The snapshot
// starts empty: the table has no rows until the first reload(), even when the list already holds
// items.
DownloadListModel::DownloadListModel(const QList<std::shared_ptr<DMFile>>& items, QObject* parent)
    : QAbstractTableModel(parent)
    , m_items(items)
{}

const QStringList& DownloadListModel::columnIdentifiers()
{
    // headerData() pairs its titles with these by position, so a column added or moved here needs
    // the same change there.
    static const QStringList identifiers{
        QStringLiteral("state"),   QStringLiteral("localFile"), QStringLiteral("size"),
        QStringLiteral("current"), QStringLiteral("percent"),   QStringLiteral("speed"),
        QStringLiteral("eta"),     QStringLiteral("url"),
    };
    return identifiers;
}

QString DownloadListModel::stateText(DMFileState state)
{
    switch (state) {
    case DMFileStateAdded:
        return tr("Added");
    case DMFileStateOpening:
        return tr("Connected");
    case DMFileStateDownloading:
        return tr("Downloading");
    case DMFileStateDownloaded:
        return tr("Downloaded");
    case DMFileStateWaiting:
        return tr("Waiting");
    case DMFileStateStopped:
        return tr("Stopped");
    case DMFileStateAborted:
        return tr("Aborted");
    default:
        return QStringLiteral("---");
    }
}

int DownloadListModel::rowCount(const QModelIndex& parent) const
{
    // Cells have no children, so a valid parent reports no rows, as Qt expects of a table model.
    return parent.isValid() ? 0 : int(m_shown.size());
}

int DownloadListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columnIdentifiers().size());
}

int DownloadListModel::columnOf(const QString& identifier)
{
    return int(columnIdentifiers().indexOf(identifier));
}

namespace {
// Tooltips guess whether their text is markup; outside text is escaped so it always shows as
// it is.
QString plainTextToolTip(const QString& text)
{
    // Preserving white space keeps the blank line that data() puts between a value and its failure
    // text; HTML would otherwise fold the newlines into a space.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}
} // namespace

QVariant DownloadListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    const DMFile& item = *m_shown.at(index.row());
    const QString& identifier = columnIdentifiers().at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // The file's name; its folder is in the tooltip and in the editor.
        if (identifier == u"localFile")
            return QFileInfo(item.localFile()).fileName();
        return displayValue(item, identifier);
    case Qt::EditRole:
        // A rename edits the name alone: the file stays in its folder.
        if (identifier == u"localFile")
            return QFileInfo(item.localFile()).fileName();
        return displayValue(item, identifier);
    case Qt::ToolTipRole: {
        // A failed row says why wherever the pointer rests.
        const QString failure = item.state() == DMFileStateAborted && item.error()
                                    ? FailureText::sentence(item, FailureText::resumable(item))
                                    : QString();
        if (identifier == u"localFile" || identifier == u"url") {
            const QString value = displayValue(item, identifier).toString();
            return plainTextToolTip(failure.isEmpty() ? value
                                                      : value + QStringLiteral("\n\n") + failure);
        }
        return failure.isEmpty() ? QVariant() : QVariant(plainTextToolTip(failure));
    }
    case Qt::TextAlignmentRole:
        // Where the bar's text stands, also in rows that draw no bar.
        if (identifier == u"percent")
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return {};
    case Qt::ForegroundRole:
        return textColour(item, index.row(), identifier);
    case Qt::BackgroundRole:
        if (index.column() == m_highlighted)
            return QColor(128, 128, 128, 28);
        return {};
    case ProgressRole:
        if (identifier != u"percent")
            return {};
        // A finished download counts as full whatever its meter says, so this test stands before
        // the one for an unknown size. A size of 0 then gives no value at all, which differs from
        // 0.0, a known size with nothing received yet.
        if (item.state() == DMFileStateDownloaded)
            return 100.0;
        if (item.stat().recv().size() == 0)
            return {};
        // Holds the value to the range ProgressRole promises: a meter reading of 104.0 comes out
        // as 100.0.
        return std::clamp(item.stat().recv().percent(), 0.0, 100.0);
    default:
        return {};
    }
}

// The special cases must come before the lookup by name, which would return the item's own value
// for the same identifier. The localFile value is the whole one here; data() cuts it to the file
// name for display and editing, while the tooltip keeps it.
QVariant DownloadListModel::displayValue(const DMFile& item, const QString& identifier) const
{
    if (identifier == u"state")
        return stateText(item.state());
    // A row that is not transferring has no speed and no time left: its last ones are gone.
    if ((identifier == u"speed" || identifier == u"eta") && item.state() != DMFileStateOpening &&
        item.state() != DMFileStateDownloading)
        return QString();
    // A file that completes within a second never reaches the meter's next recomputation.
    if (identifier == u"percent" && item.state() == DMFileStateDownloaded)
        return CBStat::formatPercent(100.0);
    try {
        // An item without a property of this name throws. Catching that here costs one blank cell
        // and a log entry, and keeps the exception from passing through the view that asked for
        // the cell.
        return item.valueForKey(identifier).toString();
    } catch (const UndefinedKeyException& e) {
        syslog(LOG_ERR, "objectValueForTableColumn\n%s", e.what());
        return QString();
    }
}

QVariant DownloadListModel::textColour(const DMFile& item, int row, const QString& identifier) const
{
    // Either callback may be unset, and calling an empty std::function throws, hence the test
    // before each call. A selected row of -1 equals no row, so no cell then takes the selected
    // variant.
    bool selected = m_view.selectedRow && m_view.selectedRow() == row;
    // The cell under the editor reads as an ordinary cell, so the edited text stands out.
    if (selected && identifier == u"localFile" && m_view.editingFile && m_view.editingFile())
        selected = false;
    const auto colour = stateTextColour(item.state(), selected);
    return colour ? QVariant(*colour) : QVariant();
}

QVariant DownloadListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::FontRole && section == m_highlighted) {
        QFont font;
        font.setBold(true);
        return font;
    }
    if (role != Qt::DisplayRole)
        return {};
    const QStringList titles{tr("State"),    tr("File"),  tr("Size"),      tr("Received"),
                             tr("Progress"), tr("Speed"), tr("Remaining"), tr("Address")};
    // value() gives an empty title for a section outside the list, where at() would assert.
    return titles.value(section);
}

Qt::ItemFlags DownloadListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == columnOf(QStringLiteral("localFile")))
        flags |= Qt::ItemIsEditable;
    return flags;
}

void DownloadListModel::setHighlightedColumn(int column)
{
    if (column == m_highlighted)
        return;
    // Both the old and the new column need repainting: a change from 2 to 5 refreshes 2 and 5,
    // while a change from -1 to 3 refreshes 3 alone. The member is set before the signals, because
    // views answer them by reading the new state.
    const int previous = std::exchange(m_highlighted, column);
    for (const int changed : {previous, column}) {
        if (changed < 0)
            continue;
        emit headerDataChanged(Qt::Horizontal, changed, changed);
        if (!m_shown.isEmpty())
            emit dataChanged(this->index(0, changed), this->index(rowCount() - 1, changed),
                             {Qt::BackgroundRole});
    }
}

void DownloadListModel::reload()
{
    // Most ticks change no row: the list is still the one shown. Of those that do, most only
    // add new items at the end.
    if (!m_shown.isSharedWith(m_items)) {
        // The size test must come first, since std::equal reads as many items from the list as the
        // snapshot has. With A, B shown and A, B, C listed, the beginning matches and row 2 alone
        // is inserted, which leaves existing rows and indexes untouched.
        if (m_items.size() >= m_shown.size() &&
            std::equal(m_shown.cbegin(), m_shown.cend(), m_items.cbegin())) {
            if (m_items.size() > m_shown.size()) {
                beginInsertRows({}, int(m_shown.size()), int(m_items.size()) - 1);
                m_shown = m_items;
                endInsertRows();
            }
        } else {
            // Removal goes first because the reordering relies on every item still shown being in
            // the list.
            removeRowsOfItemsNoLongerListed();
            putRowsInListOrder();
        }
        // Sharing the data again keeps the next reload() cheap: changing a shared list gives it
        // its own copy, so the test above notices without comparing items. When the list was
        // detached but holds the same items in the same order, this line alone restores the
        // sharing.
        m_shown = m_items;
    }
    // Sent even when no row moved, because the items' own values change between reloads without
    // telling the model.
    if (!m_shown.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void DownloadListModel::removeRowsOfItemsNoLongerListed()
{
    QSet<const DMFile*> listed;
    listed.reserve(m_items.size());
    for (const auto& item : m_items)
        listed.insert(item.get());
    // From the last row up, each run of rows at once.
    for (int last = int(m_shown.size()) - 1; last >= 0; --last) {
        if (listed.contains(m_shown[last].get()))
            continue;
        // Grows the run upwards over neighbouring rows that also go. With rows 1, 2 and 4 of five
        // gone, row 4 is removed first, then 1 to 2 in one step. Working from the bottom keeps the
        // numbers of the rows still to be checked valid.
        int first = last;
        while (first > 0 && !listed.contains(m_shown[first - 1].get()))
            --first;
        beginRemoveRows({}, first, last);
        m_shown.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }
}

// Expects that each shown item is still in the list, which also lets the size comparison tell
// whether there are new items.
void DownloadListModel::putRowsInListOrder()
{
    // New items come in as rows at the end, then every row moves to its item's place.
    if (m_items.size() > m_shown.size()) {
        QSet<const DMFile*> shown;
        shown.reserve(m_shown.size());
        for (const auto& item : std::as_const(m_shown))
            shown.insert(item.get());
        QList<std::shared_ptr<DMFile>> added;
        for (const auto& item : m_items) {
            if (!shown.contains(item.get()))
                added.append(item);
        }
        const int first = int(m_shown.size());
        beginInsertRows({}, first, first + int(added.size()) - 1);
        m_shown.append(added);
        endInsertRows();
    }
    // Enough when the list only lost items, or gained them at the end: the view is spared a layout
    // change.
    if (m_shown == m_items)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QHash<const DMFile*, int> rowInList;
    rowInList.reserve(m_items.size());
    for (int row = 0; row < m_items.size(); ++row)
        rowInList.insert(m_items[row].get(), row);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    // Each index is carried from its old row, through the item shown there, to that item's row in
    // the list. With A, B, C shown and C, A, B listed, an index on row 0 stands for A and moves to
    // row 1.
    for (const QModelIndex& index : from)
        to.append(this->index(rowInList.value(m_shown[index.row()].get()), index.column()));
    changePersistentIndexList(from, to);
    // The snapshot may be replaced only now, since the loop above still reads the old order from
    // it.
    m_shown = m_items;
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Answers from the snapshot, so an item that has left the list is still returned, and kept alive,
// until the next reload().
std::shared_ptr<DMFile> DownloadListModel::itemAt(int row) const
{
    return row >= 0 && row < m_shown.size() ? m_shown[row] : nullptr;
}

int DownloadListModel::rowOf(const DMFile& item) const
{
    // New items, the ones asked about, stand at the end unless the list was sorted since.
    for (int row = int(m_shown.size()) - 1; row >= 0; --row) {
        // Compares addresses, so another object for the same download does not match.
        if (m_shown[row].get() == &item)
            return row;
    }
    return -1;
}
