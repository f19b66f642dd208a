#pragma once

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>

class QLabel;

// The indicator of overall progress: an icon, the percentage, the file count and the total
// speed. It is shown through the system tray, whose icon and tooltip carry the same values,
// and it opens the application menu.
class ViewSysStat : public QWidget {
    Q_OBJECT

public:
    explicit ViewSysStat(QWidget* parent = nullptr);

    void setStatusItem(QSystemTrayIcon* statusItem);
    QSystemTrayIcon* statusItem() const { return m_statusItem; }

    // Where the icon images are found.
    void setResourcesPath(const QString& path) { m_resourcesPath = path; }
    // The icon by its image name ("Icon Gray", "Icon Blue", "Icon Green"), loaded from the
    // bundle's resources.
    void setIconName(const QString& name);
    QString iconName() const { return m_iconName; }

    void setPercentText(const QString& text);
    void setFilesText(const QString& text);
    void setSpeedText(const QString& text);
    QString percentText() const;
    QString filesText() const;
    QString speedText() const;

    bool isMenuVisible() const { return m_isMenuVisible; }
    // While the menu is open the background is highlighted and the file count and the speed
    // are drawn in white; otherwise in black. The percentage keeps its colour.
    void menuWillOpen();
    void menuDidClose();

    QLabel* ibIcon;
    QLabel* ibPercent;
    QLabel* ibFiles;
    QLabel* ibSpeed;
    QPointer<QMenu> ibMenu;

protected:
    // Either button opens the menu under the indicator.
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateStatusItem();
    void setCountColor(const QColor& color);

    QPointer<QSystemTrayIcon> m_statusItem;
    QString m_iconName;
    QString m_resourcesPath;
    bool m_isMenuVisible = false;
};
