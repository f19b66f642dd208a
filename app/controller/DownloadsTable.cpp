/*
 * Paints the table as usual, then centres a hint over it when there is no model or the model has
 * no rows.
 */
#include "app/controller/DownloadsTable.h"

#include <QPainter>

DownloadsTable::DownloadsTable(QWidget* parent)
    : QTableView(parent)
{}

QString DownloadsTable::emptyHint()
{
    return tr("No downloads yet.\n\nDrop or paste a link here, choose New Download (%1),\nor "
              "download in Firefox or Chromium with the browser extension.")
        .arg(QKeySequence(QKeySequence::New).toString(QKeySequence::NativeText));
}

void DownloadsTable::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (model() && model()->rowCount() > 0)
        return;
    // A scroll area's paint events belong to its viewport, so the painter must open on that and
    // not on this widget.
    QPainter painter(viewport());
    QColor colour = palette().color(QPalette::Text);
    colour.setAlphaF(0.6);
    painter.setPen(colour);
    painter.drawText(viewport()->rect().adjusted(24, 24, -24, -24),
                     Qt::AlignCenter | Qt::TextWordWrap, emptyHint());
}
