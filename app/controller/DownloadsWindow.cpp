#include "app/controller/DownloadsWindow.h"

#include "common/Identity.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QToolBar>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

DownloadsWindow::DownloadsWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_table(new QTableView(this))
    , m_bottomText(new QLabel(this)) {
    auto* toolbar = addToolBar(tr("Downloads"));
    toolbar->setObjectName(QStringLiteral("downloadsToolbar"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto addTool = [toolbar](const QString& text, const char* themeIcon, const char* name) {
        QAction* action = toolbar->addAction(QIcon::fromTheme(QString::fromLatin1(themeIcon)), text);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    m_start = addTool(tr("Start"), "media-playback-start", "startAction");
    m_pause = addTool(tr("Pause"), "media-playback-pause", "pauseAction");
    m_stop = addTool(tr("Stop"), "media-playback-stop", "stopAction");
    m_edit = addTool(tr("Edit"), "document-edit", "editAction");
    m_remove = addTool(tr("Remove"), "edit-delete", "removeAction");

    setWindowTitle(Identity::displayName());
    setObjectName(QStringLiteral("downloadsWindow"));
    resize(860, 420);

    m_table->setObjectName(QStringLiteral("downloadsTable"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    setCentralWidget(m_table);

    m_bottomText->setObjectName(QStringLiteral("bottomText"));
    m_bottomText->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(m_bottomText, 1);
}
