#include "app/controller/DownloadListModel.h"

#include "platform/NamedException.h"


#include <syslog.h>

DownloadListModel::DownloadListModel(const QList<std::shared_ptr<DMFile>>& items, QObject* parent)
    : QAbstractTableModel(parent)
    , m_items(items)
{
}

const QStringList& DownloadListModel::columnIdentifiers()
{
    static const QStringList identifiers{
        QStringLiteral("state"), QStringLiteral("localFile"), QStringLiteral("size"),
        QStringLiteral("current"), QStringLiteral("percent"), QStringLiteral("speed"),
        QStringLiteral("eta"), QStringLiteral("url"),
    };
    return identifiers;
}

QString DownloadListModel::stateText(DMFileState state)
{
    switch (state) {
    case DMFileStateAdded:
        return QStringLiteral("Added");
    case DMFileStateOpening:
        return QStringLiteral("Connected");
    case DMFileStateDownloading:
        return QStringLiteral("Downloading");
    case DMFileStateDownloaded:
        return QStringLiteral("Downloaded");
    case DMFileStateWaiting:
        return QStringLiteral("Waiting");
    case DMFileStateStopped:
        return QStringLiteral("Stopped");
    case DMFileStateAborted:
        return QStringLiteral("Aborted");
    default:
        return QStringLiteral("---");
    }
}

int DownloadListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DownloadListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columnIdentifiers().size());
}

QVariant DownloadListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_items.size())
        return {};
    const DMFile& item = *m_items.at(index.row());
    const QString& identifier = columnIdentifiers().at(index.column());
    if (identifier == u"state")
        return stateText(item.state());
    try {
        return item.valueForKey(identifier).toString();
    } catch (const UndefinedKeyException& e) {
        syslog(LOG_ERR, "%s", e.what());
        return {};
    }
}

QVariant DownloadListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    static const QStringList titles{tr("State"),    tr("File"),  tr("Size"),      tr("Received"),
                                    tr("Progress"), tr("Speed"), tr("Remaining"), tr("Address")};
    return titles.value(section);
}

void DownloadListModel::reload()
{
    const int rows = int(m_items.size());
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1), {Qt::DisplayRole});
}
