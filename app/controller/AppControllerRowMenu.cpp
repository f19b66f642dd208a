// The menu of a row of the downloads table: the toolbar's commands for its item, and the ways to
// reach its file and its address.
#include "app/controller/AppController.h"
#include "app/controller/DownloadsWindow.h"
#include "app/controller/core/FailureText.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>

// Builds the menu once. The toolbar's own actions are put in it, so their enabled state is the
// same in both places; the actions created here are set by updateRowMenu() each time the menu is
// about to show. The table has to exist before this runs.
void AppController::configureRowMenu()
{
    m_rowMenu = new QMenu(ibTable);
    m_rowMenu->setObjectName(QStringLiteral("rowMenu"));
    for (QAction* command : {ibStart, ibPause, ibStop, ibEdit, ibRemove}) {
        if (command)
            m_rowMenu->addAction(command);
    }
    m_rowMenu->addSeparator();
    // Ties a new action to a method of the controller and names it, so that it can be found by
    // object name.
    auto add = [this](const QString& text, const char* name, void (AppController::*command)()) {
        QAction* action = m_rowMenu->addAction(text, this, command);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    m_openFile = add(tr("Open File"), "openFileAction", &AppController::actionOpenFile);
    m_showInFolder =
        add(tr("Show in Folder"), "showInFolderAction", &AppController::actionShowInFolder);
    m_copyAddress = add(tr("Copy Address"), "copyAddressAction", &AppController::actionCopyAddress);
    m_rowMenu->addSeparator();
    m_whyFailed = add(tr("Why Did This Fail?"), "whyFailedAction", &AppController::actionWhyFailed);
    connect(m_rowMenu, &QMenu::aboutToShow, this, &AppController::updateRowMenu);

    ibTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ibTable, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = ibTable->indexAt(at);
        // A click below the last row, or one made during editing, opens no menu.
        if (!index.isValid() || editMode)
            return;
        // The commands act on selectedItem(), not on the clicked index, so the row must be
        // selected before the menu opens.
        ibTable->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
        // For a scroll area such as the table, the position is relative to the viewport, not to
        // the widget with its headers.
        m_rowMenu->popup(ibTable->viewport()->mapToGlobal(at));
    });
}

void AppController::updateRowMenu()
{
    const auto item = selectedItem();
    // Without an item the path is empty, and the item tests below then turn the commands off.
    const QFileInfo file(item ? item->localFile() : QString());
    m_openFile->setEnabled(item && item->state() == DMFileStateDownloaded && file.isFile());
    // The folder is enough here: an item whose file is missing can still have its folder shown.
    m_showInFolder->setEnabled(item && file.absoluteDir().exists());
    m_copyAddress->setEnabled(bool(item));
    // Hidden rather than greyed out, since the question makes no sense for an item that has not
    // failed.
    m_whyFailed->setVisible(item && item->state() == DMFileStateAborted && item->error());
}

void AppController::actionOpenFile()
{
    const auto item = selectedItem();
    if (!item)
        return;
    // A service that is not set counts as a failure, so the user gets the same message as when the
    // desktop refuses.
    if (!m_services.openFile || !m_services.openFile(item->localFile()))
        showCriticalSheet(
            tr("Open File"),
            tr("No application could open \"%1\".").arg(QFileInfo(item->localFile()).fileName()));
}

void AppController::actionShowInFolder()
{
    const auto item = selectedItem();
    if (!item)
        return;
    if (!m_services.revealFile || !m_services.revealFile(item->localFile()))
        showCriticalSheet(tr("Show in Folder"),
                          tr("No application could show the folder \"%1\".")
                              .arg(QFileInfo(item->localFile()).absolutePath()));
}

void AppController::actionWhyFailed()
{
    const auto item = selectedItem();
    if (!item || !item->error())
        return;
    const QString message =
        FailureText::message(*item, item->error()->details, FailureText::resumable(*item));
    auto* box = new QMessageBox(QMessageBox::Information, tr("Why did this fail?"), message,
                                QMessageBox::Ok, ibWinDownload);
    // By default the box guesses whether its text is markup; this shows the message exactly as it
    // is.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("whyFailedSheet"));
    // Returns at once, and the box deletes itself when closed, so nothing here may rely on it
    // afterwards.
    box->open();
}

void AppController::actionCopyAddress()
{
    // With no item selected the clipboard keeps its content.
    if (const auto item = selectedItem())
        QGuiApplication::clipboard()->setText(item->url());
}
