#include "app/controller/DownloadsWindow.h"

#include "common/Identity.h"

#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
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
    auto* columns = new QStandardItemModel(0, 0, m_table);
    columns->setHorizontalHeaderLabels({tr("State"), tr("File"), tr("Size"), tr("Received"),
                                        tr("Progress"), tr("Speed"), tr("Remaining"),
                                        tr("Address")});
    m_table->setModel(columns);
    setCentralWidget(m_table);

    m_bottomText->setObjectName(QStringLiteral("bottomText"));
    m_bottomText->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(m_bottomText, 1);
}
