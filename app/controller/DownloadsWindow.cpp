/*
 * Builds the main window around the downloads table and turns pasted or dropped data into the
 * addressesGiven signal. Paste, drag-enter and drop share addressesIn(), so a drag is accepted by
 * the same test that later picks the dropped addresses. The window starts no download itself: it
 * emits the signal and hands out its toolbar actions through accessors.
 */
#include "app/controller/DownloadsWindow.h"

#include "app/controller/DownloadsTable.h"
#include "app/controller/ToolbarIcons.h"
#include "app/download/DMFile.h"
#include "common/Identity.h"

#include <QAction>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

DownloadsWindow::DownloadsWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_table(new DownloadsTable(this))
    , m_bottomText(new QLabel(this))
{
    auto* toolbar = addToolBar(tr("Downloads"));
    toolbar->setObjectName(QStringLiteral("downloadsToolbar"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto addTool = [toolbar](const QString& text, ToolbarGlyph glyph, const char* name) {
        QAction* action = toolbar->addAction(toolbarIcon(glyph), text);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    m_newDownload = addTool(tr("New Download…"), ToolbarGlyph::NewDownload, "newDownloadAction");
    m_newDownload->setShortcut(QKeySequence::New);
    // The text reads the shortcut back from the action, so this has to come after setShortcut().
    m_newDownload->setToolTip(
        tr("Download the file at an address (%1)")
            .arg(m_newDownload->shortcut().toString(QKeySequence::NativeText)));
    toolbar->addSeparator();
    m_start = addTool(tr("Start"), ToolbarGlyph::Start, "startAction");
    m_pause = addTool(tr("Pause"), ToolbarGlyph::Pause, "pauseAction");
    m_stop = addTool(tr("Stop"), ToolbarGlyph::Stop, "stopAction");
    m_edit = addTool(tr("Edit"), ToolbarGlyph::Edit, "editAction");
    m_remove = addTool(tr("Remove"), ToolbarGlyph::Remove, "removeAction");

    setWindowTitle(Identity::displayName());
    setObjectName(QStringLiteral("downloadsWindow"));
    resize(980, 460);

    m_table->setObjectName(QStringLiteral("downloadsTable"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    setCentralWidget(m_table);

    m_bottomText->setObjectName(QStringLiteral("bottomText"));
    // Without this the label would guess the format, and text that looks like markup would be
    // rendered instead of shown as it is.
    m_bottomText->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(m_bottomText, 1);

    // Pasting an address into the window downloads it; in a text field, Paste pastes.
    auto* paste = new QAction(this);
    paste->setShortcut(QKeySequence::Paste);
    connect(paste, &QAction::triggered, this, [this] {
        const QList<QUrl> addresses = addressesIn(QGuiApplication::clipboard()->mimeData());
        if (!addresses.isEmpty())
            emit addressesGiven(addresses);
    });
    // A shortcut works once its action belongs to a widget; this attaches it to the window without
    // a button or menu entry.
    addAction(paste);
    setAcceptDrops(true);
}

QList<QUrl> DownloadsWindow::addressesIn(const QMimeData* data)
{
    QList<QUrl> addresses;
    if (!data)
        return addresses;
    const QList<QUrl> links = data->hasUrls() ? data->urls() : QList<QUrl>();
    for (const QUrl& link : links) {
        if (DMFile::isDownloadableAddress(link))
            addresses.append(link);
    }
    // Text counts only when no link passed, so data that offers one address both as a link and as
    // text yields it once.
    if (addresses.isEmpty() && data->hasText()) {
        for (const QString& line : data->text().split(u'\n', Qt::SkipEmptyParts)) {
            // Splitting at the newline leaves the carriage return of Windows line ends, which
            // trimmed() removes. Strict mode leaves a malformed line invalid instead of mending it
            // into an address.
            const QUrl url(line.trimmed(), QUrl::StrictMode);
            if (DMFile::isDownloadableAddress(url))
                addresses.append(url);
        }
    }
    return addresses;
}

void DownloadsWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends no drop to a widget that refused the drag, so the cursor already shows that data
    // without a usable address is not taken.
    if (!addressesIn(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void DownloadsWindow::dropEvent(QDropEvent* event)
{
    const QList<QUrl> addresses = addressesIn(event->mimeData());
    if (addresses.isEmpty())
        return;
    event->acceptProposedAction();
    emit addressesGiven(addresses);
}
