/*
 * Paints a progress cell in two layers through the widget's style: first the item without its
 * text, for background and selection, then a progress bar that carries the text. A cell whose
 * ProgressRole holds no valid value goes to the base delegate instead.
 */
#include "app/controller/ProgressDelegate.h"

#include "app/controller/DownloadListModel.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    const QVariant progress = index.data(DownloadListModel::ProgressRole);
    if (!progress.isValid()) {
        ListItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
    // The cell's background and selection first, then the bar inside it.
    cell.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);

    QStyleOptionProgressBar bar;
    bar.initFrom(cell.widget);
    bar.state = option.state | QStyle::State_Horizontal;
    bar.rect = option.rect.adjusted(2, 2, -2, -2);
    bar.minimum = 0;
    bar.maximum = 1000;
    // The role's value is in percent and the bar counts tenths of a percent, so 42.37 becomes 424
    // of 1000.
    bar.progress = qRound(progress.toDouble() * 10.0);
    bar.text = index.data(Qt::DisplayRole).toString();
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, cell.widget);
}
