#pragma once

#include "ControllerFixture.h"
#include "app/controller/DownloadListModel.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QTableView>
#include <QTest>

// Clicks and reads on the downloads table of a fixture's controller.
namespace ListTest {

inline QVariantMap savedItem(const QString& url, const QString& localFile, quint32 state)
{
    return {{QStringLiteral("url"), url},
            {QStringLiteral("localFile"), localFile},
            {QStringLiteral("size"), QVariant::fromValue(quint64(0))},
            {QStringLiteral("state"), QVariant::fromValue(state)}};
}

inline QModelIndex cell(AppController& c, int row, const QString& identifier)
{
    return c.tableModel()->index(row, DownloadListModel::columnOf(identifier));
}

inline QPoint centreOf(AppController& c, int row, const QString& identifier)
{
    return c.ibTable->visualRect(cell(c, row, identifier)).center();
}

inline void clickRow(AppController& c, int row, const QString& identifier = QStringLiteral("url"))
{
    QTest::mouseClick(c.ibTable->viewport(), Qt::LeftButton, {}, centreOf(c, row, identifier));
}

inline void doubleClick(AppController& c, int row, const QString& identifier)
{
    clickRow(c, row, identifier);
    QTest::mouseDClick(c.ibTable->viewport(), Qt::LeftButton, {}, centreOf(c, row, identifier));
}

inline void clickHeader(AppController& c, const QString& identifier)
{
    QHeaderView* header = c.ibTable->horizontalHeader();
    const int section = DownloadListModel::columnOf(identifier);
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// The sheet shown on the downloads window, if one is open.
inline QMessageBox* openSheet(AppController& c)
{
    const auto boxes = c.ibWinDownload->findChildren<QMessageBox*>();
    for (QMessageBox* box : boxes) {
        if (box->isVisible())
            return box;
    }
    return nullptr;
}

// Start, Pause, Stop, Edit, Remove as "10011".
inline QString toolbarFlags(AppController& c)
{
    QString flags;
    for (QAction* action :
         {c.ibStart.data(), c.ibPause.data(), c.ibStop.data(), c.ibEdit.data(), c.ibRemove.data()})
        flags += action->isEnabled() ? u'1' : u'0';
    return flags;
}

} // namespace ListTest
