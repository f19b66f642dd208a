#pragma once

#include <QTabWidget>

// A tab widget whose selection by index also fits the window that holds it to the chosen page.
class TabResize : public QTabWidget {
    Q_OBJECT

public:
    using QTabWidget::QTabWidget;

    // Margin added to each side of a page's controls, in width and in height.
    static constexpr int pageMargin = 36;

    // Selects the page at index and resizes the window so that this widget's area becomes the
    // size of the box around the page's own controls plus pageMargin in width and height. The
    // window's top-left corner stays in place.
    void selectTabViewItemAtIndex(int index);

    // The size of the box around the frames of the page's direct child widgets; children
    // without width or height add nothing.
    static QSize controlsBox(const QWidget* page);
};
