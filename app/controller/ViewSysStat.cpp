#include "app/controller/ViewSysStat.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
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
}

void ViewSysStat::setStatusItem(QSystemTrayIcon* statusItem)
{
    m_statusItem = statusItem;
    updateStatusItem();
}

void ViewSysStat::setIconName(const QString& name)
{
    m_iconName = name;
    QPixmap pixmap;
    if (!m_resourcesPath.isEmpty())
        pixmap.load(m_resourcesPath + u'/' + name + QStringLiteral(".png"));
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

QString ViewSysStat::percentText() const { return ibPercent->text(); }

QString ViewSysStat::filesText() const { return ibFiles->text(); }

QString ViewSysStat::speedText() const { return ibSpeed->text(); }

void ViewSysStat::updateStatusItem()
{
    if (!m_statusItem)
        return;
    QStringList parts;
    for (const QLabel* label : {ibPercent, ibFiles, ibSpeed}) {
        if (!label->text().trimmed().isEmpty())
            parts.append(label->text().trimmed());
    }
    m_statusItem->setToolTip(parts.join(QStringLiteral(" · ")));
}
