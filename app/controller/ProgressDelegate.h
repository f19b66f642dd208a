#pragma once

#include "app/controller/ListItemDelegate.h"

// Draws the progress column as a bar with the percentage on it; a cell whose item has no
// known size yet shows its text like the other cells.
class ProgressDelegate : public ListItemDelegate {
    Q_OBJECT

public:
    using ListItemDelegate::ListItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
