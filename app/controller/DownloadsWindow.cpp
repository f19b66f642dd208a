#include "app/controller/DownloadsWindow.h"

#include "common/Identity.h"

#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

DownloadsWindow::DownloadsWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_table(new QTableView(this))
    , m_bottomText(new QLabel(this)) {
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
