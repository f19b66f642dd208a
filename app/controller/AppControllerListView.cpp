#include "app/controller/AppController.h"
#include "app/controller/DownloadListModel.h"
#include "app/controller/ListItemDelegate.h"
#include "app/controller/ProgressDelegate.h"
#include "app/controller/core/LocalFileNames.h"

#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>

namespace {
// The widest of the state names, which differ in length from one language to another.
QString widestStateText(const QFontMetrics& metrics)
{
    QString widest;
    for (const DMFileState state :
         {DMFileStateAdded, DMFileStateOpening, DMFileStateDownloading, DMFileStateDownloaded,
          DMFileStateWaiting, DMFileStateStopped, DMFileStateAborted}) {
        const QString text = DownloadListModel::stateText(state);
        if (metrics.horizontalAdvance(text) > metrics.horizontalAdvance(widest))
            widest = text;
    }
    return widest;
}

// Columns as wide as their usual contents or their titles; the address takes the rest of the
// window, and the user may resize any of them. Rows hold one line, elided in the middle so that
// both ends of a long name or address stay visible.
void fitColumns(QTableView& table)
{
    const QFontMetrics metrics = table.fontMetrics();
    const QList<std::pair<QString, QString>> samples{
        {QStringLiteral("state"), widestStateText(metrics)},
        {QStringLiteral("localFile"), QStringLiteral("debian-live-12-amd64.iso")},
        {QStringLiteral("size"), QStringLiteral("999MiB")},
        {QStringLiteral("current"), QStringLiteral("999MiB")},
        {QStringLiteral("percent"), QStringLiteral("100% ——————")},
        {QStringLiteral("speed"), QStringLiteral("999KiB/s")},
        {QStringLiteral("eta"), QStringLiteral("00h00m00s")},
    };
    QHeaderView* header = table.horizontalHeader();
    const QFontMetrics headerMetrics = header->fontMetrics();
    const int padding = 2 * metrics.averageCharWidth() + 8;
    for (const auto& [identifier, sample] : samples) {
        const int column = DownloadListModel::columnOf(identifier);
        const QString title = table.model()->headerData(column, Qt::Horizontal).toString();
        // Room for the sort indicator beside the title.
        const int titleWidth = headerMetrics.horizontalAdvance(title) + padding + 16;
        // The wider of sample and title wins. With an average character of 7 pixels the padding is
        // 22, so a 50-pixel sample needs 72 and a 40-pixel title 78, and the column gets 78.
        header->resizeSection(column,
                              std::max(metrics.horizontalAdvance(sample) + padding, titleWidth));
    }
    table.setWordWrap(false);
    table.setTextElideMode(Qt::ElideMiddle);
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table.verticalHeader()->setDefaultSectionSize(metrics.height() + 10);
}
} // namespace

// Needs the table with its model already set, since fitColumns() reads the header titles from it,
// and m_model created.
void AppController::configureListView()
{
    fitColumns(*ibTable);
    // Passed as functions, so the model can ask for the current row and edit mode instead of
    // holding copies that go stale.
    m_model->setViewState({[this] { return selectedRow(); }, [this] { return editMode; }});

    // The delegate's three hooks, in the order of an edit: may it begin, the editor is shown, the
    // edit ended. A cancelled edit passes no text, which differs from an emptied one.
    const ListItemDelegate::Editing editing{
        [this] { return tableViewShouldEditTableColumn(QStringLiteral("localFile")); },
        [this](QLineEdit* editor) { preselectBaseName(editor); },
        [this](QLineEdit* editor, bool cancelled) {
            notificationTextDidEndEditing(ibTable,
                                          cancelled ? std::nullopt : std::optional(editor->text()));
        },
    };
    ibTable->setItemDelegate(new ListItemDelegate(editing, ibTable));
    // A delegate set for a column takes precedence over the table's own, so the progress column
    // does not use ListItemDelegate.
    ibTable->setItemDelegateForColumn(DownloadListModel::columnOf(QStringLiteral("percent")),
                                      new ProgressDelegate({}, ibTable));
    ibTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Double-clicks on the other columns; the file name's opens its editor through the delegate.
    connect(ibTable, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const QString identifier = DownloadListModel::columnIdentifiers().value(index.column());
        if (identifier != u"localFile")
            tableViewShouldEditTableColumn(identifier);
    });

    // The header only shows the choice; the tick orders the list.
    QHeaderView* header = ibTable->horizontalHeader();
    ibTable->setSortingEnabled(false);
    header->setSectionsClickable(true);
    // Must follow setSortingEnabled(false), which also hides the sort indicator.
    header->setSortIndicatorShown(true);
    applySortIndicator();
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        tableViewDidClickTableColumn(DownloadListModel::columnIdentifiers().value(section));
    });

    connect(this, &AppController::selectionChanged, this,
            &AppController::notificationTableViewSelectionDidChange);
    connectToolbar();
    configureRowMenu();
}

// Gives the first selected row, or -1 when there is no table, no selection model or no selection.
int AppController::selectedRow() const
{
    if (!ibTable || !ibTable->selectionModel())
        return -1;
    const QModelIndexList rows = ibTable->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// More than a query: for the file name it also switches editMode on, which stays on until
// notificationTextDidEndEditing(). The state column acts on the item at once and still answers
// false, so no editor is called for.
bool AppController::tableViewShouldEditTableColumn(const QString& identifier)
{
    if (identifier == u"localFile") {
        if (selectedRow() < 0)
            return false;
        editMode = true;
        return true;
    }
    if (identifier == u"state") {
        const auto item = selectedItem();
        if (item && (item->state() == DMFileStateStopped || item->state() == DMFileStateAborted))
            item->setState(DMFileStateAdded);
    }
    return false;
}

// Clicks on one column step sortType through 1 (ascending), 2 (descending) and 0 (unsorted). The
// column stays stored at 0, so a fourth click gives 1 again. Before the first click sortColumn is
// absent, which compares unequal to any identifier and takes the first branch.
void AppController::tableViewDidClickTableColumn(const QString& identifier)
{
    if (identifier != sortColumn) {
        sortColumn = identifier;
        sortType = 1;
        m_model->setHighlightedColumn(DownloadListModel::columnOf(identifier));
    } else if (sortType == 0 || sortType == 1) {
        ++sortType;
    } else if (sortType == 2) {
        sortType = 0;
        m_model->setHighlightedColumn(-1);
    }
    applySortIndicator();
}

void AppController::applySortIndicator()
{
    QHeaderView* header = ibTable->horizontalHeader();
    const int column = sortColumn ? DownloadListModel::columnOf(*sortColumn) : -1;
    // Section -1 shows no arrow; it is used when no column was chosen or the cycle is back at 0.
    if (column < 0 || (sortType != 1 && sortType != 2))
        header->setSortIndicator(-1, Qt::AscendingOrder);
    else
        header->setSortIndicator(column, sortType == 1 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void AppController::preselectBaseName(QLineEdit* editor)
{
    if (!editMode || editSelect || !editor)
        return;
    editSelect = true;
    const QString name = editor->text();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A name that only begins with a dot (".profile") has no extension.
    editor->setSelection(0, int(dot > 0 ? dot : name.size()));
}

void AppController::notificationTextDidEndEditing(const QObject* control,
                                                  const std::optional<QString>& editorText)
{
    if (!control || !qobject_cast<const QTableView*>(control))
        return;
    const auto item = selectedItem();
    if (item && editorText) {
        // The editor holds the name alone: the file stays in its folder, whose name is kept as
        // it is. A "/" typed into the name is a character of it, as the intake takes it.
        const QString name = standardizeFile(LocalFileNames::withoutSlashes(*editorText));
        const QString& current = item->localFile();
        const QString path = current.left(current.lastIndexOf(u'/') + 1) + name;
        if (name.isEmpty()) {
            showCriticalSheet(tr("Abort rename"), tr("New file name is empty"));
        } else if (path != current && m_list.isListedPath(path)) {
            // Two downloads never write one file.
            showCriticalSheet(tr("Abort rename"),
                              tr("Another download in the list uses that name"));
        } else if (path != current) {
            // Dots alone would name the folder itself.
            if (LocalFileNames::isFileName(name) &&
                (!QFile::exists(current) || QFile::rename(current, path))) {
                item->setLocalFile(path);
                m_list.noteChanged(*item);
            } else {
                showCriticalSheet(tr("Abort rename"), tr("Not able to rename the file"));
            }
        }
    }
    editMode = false;
    editSelect = false;
}
