#pragma once

#include "app/download/DMFile.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

// The downloads table: row i shows item i of the controller's list, each column the item's
// property named by the column's identifier. The model shows the list as it was at the last
// reload(), so a tick decides when the table catches up with the list.
class DownloadListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The percentage received (0 to 100) for the progress bar; none while the size is unknown.
    static constexpr int ProgressRole = Qt::UserRole + 1;

    // What the colours depend on in the table: its selected row (-1 for none), and whether the
    // selected row's file name is being edited.
    struct ViewState {
        std::function<int()> selectedRow;
        std::function<bool()> editingFile;
    };

    DownloadListModel(const QList<std::shared_ptr<DMFile>>& items, QObject* parent = nullptr);
    void setViewState(ViewState state) { m_view = std::move(state); }

    // Column identifiers, in display order; each is the name of an item property.
    static const QStringList& columnIdentifiers();
    static QString stateText(DMFileState state);
    // The column of an identifier, -1 when the table has none.
    static int columnOf(const QString& identifier);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Only the file name can be edited in place; the edit itself renames the file, so the
    // model never takes the edited text.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The column that stands out from the others (the sort column), -1 for none.
    int highlightedColumn() const { return m_highlighted; }
    void setHighlightedColumn(int column);

    // Catches up with the list: rows are added or removed at the end and every cell is
    // refreshed. Row indices stay, so a selected row stays selected, as the table's own
    // reload would keep it.
    void reload();

private:
    QVariant displayValue(const DMFile& item, const QString& identifier) const;
    QVariant textColour(const DMFile& item, int row, const QString& identifier) const;

    const QList<std::shared_ptr<DMFile>>& m_items;
    int m_rows = 0;
    int m_highlighted = -1;
    ViewState m_view;
};
