/*
 * Turns a table row and a column identifier into real mouse events on the downloads table, and
 * reads back what the windows show. The position helpers build on each other: an identifier
 * becomes a model index, the index a point, and the point a click. Nothing is stored here; the
 * state lives in the WindowElements passed in. The row must already be in the table's model, so a
 * test refreshes the table before it clicks.
 */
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
    // The explicit quint64 and quint32 variants keep the unsigned types of size and state instead
    // of letting them become int.
    return {{QStringLiteral("url"), url},
            {QStringLiteral("localFile"), localFile},
            {QStringLiteral("size"), QVariant::fromValue(quint64(0))},
            {QStringLiteral("state"), QVariant::fromValue(state)}};
}

inline QModelIndex cell(const WindowElements& w, int row, const QString& identifier)
{
    return w.ibTable->model()->index(row, DownloadListModel::columnOf(identifier));
}

inline QPoint centreOf(const WindowElements& w, int row, const QString& identifier)
{
    // visualRect answers in viewport coordinates, which is why the clicks are sent to the viewport
    // and not to the table itself.
    return w.ibTable->visualRect(cell(w, row, identifier)).center();
}

inline void clickRow(const WindowElements& w, int row,
                     const QString& identifier = QStringLiteral("url"))
{
    QTest::mouseClick(w.ibTable->viewport(), Qt::LeftButton, {}, centreOf(w, row, identifier));
}

inline void doubleClick(const WindowElements& w, int row, const QString& identifier)
{
    // QAbstractItemView takes a double-click as one only on the index that was pressed before it,
    // and the plain click sets that index.
    clickRow(w, row, identifier);
    QTest::mouseDClick(w.ibTable->viewport(), Qt::LeftButton, {}, centreOf(w, row, identifier));
}

inline void clickHeader(const WindowElements& w, const QString& identifier)
{
    QHeaderView* header = w.ibTable->horizontalHeader();
    const int section = DownloadListModel::columnOf(identifier);
    // The middle of the section stays clear of the edges, where a press would start a resize. A
    // section at 100 that is 80 wide is clicked at x = 140.
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// The sheet shown on the downloads window, if one is open.
inline QMessageBox* openSheet(const WindowElements& w)
{
    // A closed box can still be a child of the window, so being found is not enough and visibility
    // decides.
    const auto boxes = w.ibWinDownload->findChildren<QMessageBox*>();
    for (QMessageBox* box : boxes) {
        if (box->isVisible())
            return box;
    }
    return nullptr;
}

// Start, Pause, Stop, Edit, Remove as "10011".
inline QString toolbarFlags(const WindowElements& w)
{
    QString flags;
    // The order of this list fixes the meaning of each digit: "01110" is Pause, Stop and Edit
    // enabled, with Start and Remove disabled.
    for (QAction* action :
         {w.ibStart.data(), w.ibPause.data(), w.ibStop.data(), w.ibEdit.data(), w.ibRemove.data()})
        flags += action->isEnabled() ? u'1' : u'0';
    return flags;
}

} // namespace ListTest
