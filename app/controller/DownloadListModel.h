#pragma once

#include "app/download/DMFile.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include <memory>

// The downloads table: row i shows item i of the controller's list, each column the item's
// property named by the column's identifier. The model shows the list as it was at the last
// reload(), so a tick decides when the table catches up with the list.
class DownloadListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    DownloadListModel(const QList<std::shared_ptr<DMFile>>& items, QObject* parent = nullptr);

    // Column identifiers, in display order; each is the name of an item property.
    static const QStringList& columnIdentifiers();
    static QString stateText(DMFileState state);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Catches up with the list: rows are added or removed at the end and every cell is
    // refreshed. Row indices stay, so a selected row stays selected, as the table's own
    // reload would keep it.
    void reload();

private:
    const QList<std::shared_ptr<DMFile>>& m_items;
    int m_rows = 0;
};
