/*
 * Shows an icon and three texts in a row and mirrors them to a tray item, when there is one, as
 * its picture and tooltip. The text setters change a label and then rebuild the tooltip from the
 * labels, which are the only store of the texts. setStatusItem brings the tooltip up to date but
 * not the picture, so setIconName has to follow it. menuWillOpen and menuDidClose switch the
 * highlight and the text colours together.
 */
#include "app/controller/ViewSysStat.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

ViewSysStat::ViewSysStat(QWidget* parent)
    : QWidget(parent)
    , ibIcon(new QLabel(this))
    , ibPercent(new QLabel(this))
    , ibFiles(new QLabel(this))
    , ibSpeed(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    for (QLabel* label : {ibIcon, ibPercent, ibFiles, ibSpeed}) {
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }
    setCountColor(Qt::black);
}

void ViewSysStat::setStatusItem(QSystemTrayIcon* statusItem)
{
    m_statusItem = statusItem;
    if (m_statusItem) {
        // Trays show the context menu for the right button; the left one opens it too.
        connect(m_statusItem, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // Trigger is the plain click; other reasons, such as the context menu, are
                    // left to the tray. popup returns at once, so the handler does not wait for
                    // the menu.
                    if (reason == QSystemTrayIcon::Trigger && ibMenu)
                        ibMenu->popup(QCursor::pos());
                });
    }
    updateStatusItem();
}

void ViewSysStat::setIconName(const QString& name)
{
    m_iconName = name;
    QPixmap pixmap;
    // Without a resources path, or when the file cannot be loaded, the pixmap stays null and the
    // previous picture is cleared.
    if (!m_resourcesPath.isEmpty())
        pixmap.load(m_resourcesPath + u'/' + name + QStringLiteral(".png"));
    // The label gets a copy that fits 18 × 18, so 36 × 24 becomes 18 × 12; the tray item gets the
    // full size.
    ibIcon->setPixmap(pixmap.scaled(18, 18, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    if (m_statusItem)
        m_statusItem->setIcon(QIcon(pixmap));
}

void ViewSysStat::setPercentText(const QString& text)
{
    ibPercent->setText(text);
    updateStatusItem();
}

void ViewSysStat::setFilesText(const QString& text)
{
    ibFiles->setText(text);
    updateStatusItem();
}

void ViewSysStat::setSpeedText(const QString& text)
{
    ibSpeed->setText(text);
    updateStatusItem();
}

QString ViewSysStat::percentText() const
{
    return ibPercent->text();
}

QString ViewSysStat::filesText() const
{
    return ibFiles->text();
}

QString ViewSysStat::speedText() const
{
    return ibSpeed->text();
}

void ViewSysStat::updateStatusItem()
{
    if (!m_statusItem)
        return;
    QStringList parts;
    for (const QLabel* label : {ibPercent, ibFiles, ibSpeed}) {
        // Blank texts are left out so that no separator stands alone: "42%", "" and "3 files" give
        // "42% · 3 files".
        if (!label->text().trimmed().isEmpty())
            parts.append(label->text().trimmed());
    }
    m_statusItem->setToolTip(parts.join(QStringLiteral(" · ")));
}

void ViewSysStat::menuWillOpen()
{
    m_isMenuVisible = true;
    setCountColor(Qt::white);
    update();
}

void ViewSysStat::menuDidClose()
{
    m_isMenuVisible = false;
    setCountColor(Qt::black);
    update();
}

void ViewSysStat::setCountColor(const QColor& color)
{
    // The percent label is not included and keeps its colour while the menu is open.
    for (QLabel* label : {ibFiles, ibSpeed}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
}

void ViewSysStat::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (!ibMenu || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton))
        return;
    // exec returns only when the menu has closed, so the repaint after it shows the widget in its
    // state without the menu.
    ibMenu->exec(mapToGlobal(rect().bottomLeft()));
    update();
}

void ViewSysStat::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_isMenuVisible)
        return;
    QPainter painter(this);
    // Child widgets are painted after their parent, so the labels appear on top of this highlight.
    painter.fillRect(rect(), palette().brush(QPalette::Highlight));
}
