/*
 * Selects a page and resizes the window around it, measuring first what the window needs besides
 * this widget.
 */
#include "app/controller/TabResize.h"

#include <QLayout>

void TabResize::selectTabViewItemAtIndex(int index)
{
    setCurrentIndex(index);
    const QWidget* page = widget(index);
    QWidget* win = window();
    if (!page || win == this)
        return;
    // Applies any pending layout, so that the sizes measured next are current.
    if (win->layout())
        win->layout()->activate();
    // Whatever the window holds around this widget (toolbars, margins) keeps its size.
    const QSize around = win->size() - size();
    const QSize content = controlsBox(page) + QSize(pageMargin, pageMargin);
    // A 600 × 400 window with a 580 × 340 tab widget has 20 × 60 around it; controls of 300 × 200
    // then give 356 × 296.
    win->resize(content + around);
}

QSize TabResize::controlsBox(const QWidget* page)
{
    QRect box;
    for (const QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || child->width() == 0 || child->height() == 0)
            continue;
        box = box.united(child->geometry());
    }
    return box.size();
}
