#pragma once

#include "app/download/DMFile.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

// The downloads table: each row shows an item of the controller's list, each column the item's
// property named by the column's identifier. The model shows the list as it was at the last
// reload(), so a tick decides when the table catches up with the list; a row stays the same
// item until then, and reload() moves the rows with their items, so that a selection (or any
// persistent index) stays on its download through sorts, removals and additions.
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

    // Catches up with the list: the rows of items that left it are removed, those of new items
    // added, the rows put in the list's order, and every cell refreshed.
    void reload();

    // The item a row shows, none for a row past the end.
    std::shared_ptr<DMFile> itemAt(int row) const;
    // The row that shows an item, -1 while the table does not show it yet.
    int rowOf(const DMFile& item) const;

private:
    void removeRowsOfItemsNoLongerListed();
    void putRowsInListOrder();

    QVariant displayValue(const DMFile& item, const QString& identifier) const;
    QVariant textColour(const DMFile& item, int row, const QString& identifier) const;

    const QList<std::shared_ptr<DMFile>>& m_items;
    // The items as the rows show them: the list as it was at the last reload (sharing its data
    // until the list changes).
    QList<std::shared_ptr<DMFile>> m_shown;
    int m_highlighted = -1;
    ViewState m_view;
};
