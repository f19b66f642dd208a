/*
 * Drives the downloads window through simulated clicks, keys and menu actions and checks what the
 * table, the toolbar, the item list, the saved settings and the disk hold afterwards. A test seeds
 * a saved list, starts a controller on it, and calls the controller's timer method by hand instead
 * of waiting for it, so changes to order and rows are read after such a tick. Rows match list
 * indexes until a sort or a removal moves them. A rename runs in a fixed order: open the cell
 * editor, wait until the name is preselected, type, commit, then wait for edit mode to end before
 * looking at item, sheet and files.
 */
#include "ListTestSupport.h"
#include "app/controller/DownloadsTable.h"
#include "app/controller/ListColours.h"
#include "app/controller/ListItemDelegate.h"
#include "app/controller/core/SettingsTable.h"
#include "tests/fixtures/FileContent.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QToolBar>

using namespace ListTest;

namespace {
// Seeded under the release-notes key whenever a test starts a controller; anEmptyTableShowsAHint
// spells the same text out itself.
const QString version = QStringLiteral("1.0.0");

// A fixture whose list holds one item per given path, restored in state Stopped, shown in the
// table.
std::unique_ptr<ControllerFixture> listOf(const QStringList& paths)
{
    // Saved order is list order, so paths[i] becomes listOfDMFile()[i] and row i. The tests index
    // both ways and depend on this until they sort or remove.
    QVariantList saved;
    // The items share one loopback address, so the file path is what tells them apart.
    for (const QString& path : paths)
        saved.append(savedItem(QStringLiteral("http://127.0.0.1:1/f"), path, DMFileStateStopped));
    auto f = std::make_unique<ControllerFixture>(QVariantMap{
        {settings().releaseNotes.key(), version}, {DownloadList::savedListKey(), saved}});
    // The list is restored by the start, then one tick runs so that the caller gets a table
    // already brought up to date. Stopped items stay Stopped through that tick; an Added one would
    // be started by it.
    f->start();
    f->controller->timerUpdateTableView();
    // Keys reach the table only in the active window.
    QWidget* window = f->windows().ibWinDownload;
    window->activateWindow();
    // A window that does not become active is tolerated: focus is skipped and the fixture still
    // returned, so tests that use only the mouse or the model can go on.
    if (QTest::qWaitForWindowActive(window))
        f->windows().ibTable->setFocus();
    // The caller owns the fixture, and the references tests take to its controller and windows are
    // good only while this pointer lives.
    return f;
}

// Looks for one pixel with exactly this colour, leaving alpha out of the comparison. Blended
// pixels at the edge of a glyph don't match, so text has to be large enough to have fully covered
// pixels.
bool imageHolds(const QImage& image, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
        }
    }
    return false;
}

// Replaces whatever the file held. QVERIFY returns from the function it stands in, so a failed
// open ends this helper, marks the test as failed and lets the caller continue. The content is
// flushed and the file closed when the local QFile goes out of scope.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}
} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name without the suffix, which then runs once per row.
class DownloadListTest : public QObject {
    Q_OBJECT

private slots:
    // One row per state. The flags are read by position: "10011" is Start, Edit and Remove on with
    // Pause and Stop off. Waiting is "10110", so it can be started, stopped and edited but not
    // removed, which deleteKeyRemovesOnlyWhatRemoveOffers relies on.
    void toolbarFollowsTheSelectedState_data()
    {
        QTest::addColumn<quint32>("state");
        QTest::addColumn<QString>("flags"); // Start, Pause, Stop, Edit, Remove
        QTest::newRow("Unknown") << DMFileStateUnknown << "00001";
        QTest::newRow("Added") << DMFileStateAdded << "10011";
        QTest::newRow("Opening") << DMFileStateOpening << "01110";
        QTest::newRow("Downloading") << DMFileStateDownloading << "01110";
        QTest::newRow("Downloaded") << DMFileStateDownloaded << "00011";
        QTest::newRow("Waiting") << DMFileStateWaiting << "10110";
        QTest::newRow("Stopped") << DMFileStateStopped << "10011";
        QTest::newRow("Aborted") << DMFileStateAborted << "10011";
    }

    // Row 1 takes the state under test while row 0 stays Stopped, so moving the selection between
    // them shows whether the toolbar follows the selected item or just the last change.
    void toolbarFollowsTheSelectedState()
    {
        QFETCH(quint32, state);
        QFETCH(QString, flags);
        // Declared before the fixture on purpose: locals are destroyed in reverse order, so the
        // folder outlives the controller that refers to files in it.
        QTemporaryDir files;
        auto f = listOf({files.filePath("a"), files.filePath("b")});
        auto& c = *f->controller;
        const WindowElements& w = f->windows();
        // With no row selected all five commands are off, even though the list has items.
        QCOMPARE(toolbarFlags(w), QStringLiteral("00000"));
        clickRow(w, 1);
        // The starting point for a Stopped item, checked first so that the next comparison shows
        // an effect of setState and not of the click. For the Added, Stopped and Aborted rows the
        // flags are the same before and after.
        QCOMPARE(toolbarFlags(w), QStringLiteral("10011"));
        // A state change of the selected item is followed at once.
        c.listOfDMFile()[1]->setState(state);
        QCOMPARE(toolbarFlags(w), flags);
        // So is a change of selection, and clicking where there is no row clears it all.
        clickRow(w, 0);
        QCOMPARE(toolbarFlags(w), QStringLiteral("10011"));
        clickRow(w, 1);
        QCOMPARE(toolbarFlags(w), flags);
        // The rectangle of the last row gives a point 40 pixels below its lower edge, which lies
        // in the empty part of the viewport and so hits no index.
        const QRect last = w.ibTable->visualRect(cell(w, 1, QStringLiteral("url")));
        QTest::mouseClick(w.ibTable->viewport(), Qt::LeftButton, {},
                          QPoint(last.center().x(), last.bottom() + 40));
        QCOMPARE(toolbarFlags(w), QStringLiteral("00000"));
    }

    // Each command must sit on the toolbar and have an icon that is visibly drawn, with a
    // different look when disabled.
    void toolbarCommandsShowPictures()
    {
        QTemporaryDir files;
        auto f = listOf({files.filePath("a")});
        const WindowElements& w = f->windows();
        auto* toolbar = w.ibWinDownload->findChild<QToolBar*>(QStringLiteral("downloadsToolbar"));
        QVERIFY(toolbar);
        const QList<QAction*> commands{w.ibStart, w.ibPause, w.ibStop, w.ibEdit, w.ibRemove};
        for (QAction* command : commands) {
            QVERIFY(toolbar->actions().contains(command));
            const QImage normal = command->icon().pixmap(24, QIcon::Normal).toImage();
            const QImage disabled = command->icon().pixmap(24, QIcon::Disabled).toImage();
            // Comparing the two renderings catches a disabled command that looks the same as an
            // enabled one. The command's text is printed on failure, since the loop would
            // otherwise not say which icon it was.
            QVERIFY2(!normal.isNull() && normal != disabled, qPrintable(command->text()));
            // A pixmap can be non-null and still fully transparent, so at least one fully opaque
            // pixel is required. Both loops test the flag and stop at the first hit.
            bool drawn = false;
            for (int y = 0; y < normal.height() && !drawn; ++y)
                for (int x = 0; x < normal.width() && !drawn; ++x)
                    drawn = qAlpha(normal.pixel(x, y)) == 255;
            QVERIFY2(drawn, qPrintable(command->text()));
        }
    }

    // Clicks on one header go through sort types 1 (ascending), 2 (descending) and 0 (unsorted),
    // then start over. The order of the rows, the header's arrow and the highlighted column are
    // checked separately because they don't always agree: see the fourth click.
    void threeClicksCycleTheSort()
    {
        // Auto start is off here and in the submitted requests, so the items are not set going
        // while their order is being compared.
        ControllerFixture f(
            {{settings().releaseNotes.key(), version}, {settings().autoStart.key(), false}});
        f.start();
        QTemporaryDir target;
        // Added as b, c, a so that the unsorted order "bca" differs from both "abc" and "cba"; any
        // mix-up of the three sort types then shows.
        for (const char* name : {"b.bin", "c.bin", "a.bin"}) {
            f.submit({{"url", "http://127.0.0.1:1/x"},
                      {"folder", target.path()},
                      {"file", QString::fromLatin1(name)},
                      {"cookie", "None"},
                      {"autoStart", "NO"}});
            QTest::qWait(2); // distinct creation times
        }
        auto& c = *f.controller;
        const WindowElements& w = f.windows();
        c.timerUpdateTableView();
        QHeaderView* header = w.ibTable->horizontalHeader();
        const int fileColumn = DownloadListModel::columnOf(QStringLiteral("localFile"));
        // Joins the first letters of the shown names in row order. It reads the cells and not the
        // item list, so it tells what the user would see. Index size - 5 works because the names
        // are one letter plus ".bin".
        auto names = [&c, &w] {
            QString order;
            for (int row = 0; row < c.tableModel()->rowCount(); ++row) {
                const QString path = cell(w, row, QStringLiteral("localFile")).data().toString();
                order += path.at(path.size() - 5); // "/b.bin" gives "b"
            }
            return order;
        };
        // A section of -1 means that the header shows no sort arrow on any column.
        QCOMPARE(header->sortIndicatorSection(), -1);
        QCOMPARE(names(), QStringLiteral("bca"));

        clickHeader(w, QStringLiteral("localFile"));
        QCOMPARE(c.sortColumn, QStringLiteral("localFile"));
        QCOMPARE(c.sortType, 1);
        QCOMPARE(header->sortIndicatorSection(), fileColumn);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(c.tableModel()->highlightedColumn(), fileColumn);
        QVERIFY(c.tableModel()
                    ->headerData(fileColumn, Qt::Horizontal, Qt::FontRole)
                    .value<QFont>()
                    .bold());
        // The header and the sort fields change with the click; the row order is compared after a
        // tick.
        c.timerUpdateTableView();
        QCOMPARE(names(), QStringLiteral("abc"));

        clickHeader(w, QStringLiteral("localFile"));
        QCOMPARE(c.sortType, 2);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        c.timerUpdateTableView();
        QCOMPARE(names(), QStringLiteral("cba"));

        // The third click takes the arrow and the highlight away, and after the next tick the rows
        // are back in the order they were added.
        clickHeader(w, QStringLiteral("localFile"));
        QCOMPARE(c.sortType, 0);
        QCOMPARE(header->sortIndicatorSection(), -1);
        QCOMPARE(c.tableModel()->highlightedColumn(), -1);
        c.timerUpdateTableView();
        QCOMPARE(names(), QStringLiteral("bca"));

        // Ascending again, the column staying plain; another column restarts at ascending.
        clickHeader(w, QStringLiteral("localFile"));
        // The fourth click sorts ascending again and brings the arrow back, but the highlighted
        // column stays -1, unlike after the first click.
        QCOMPARE(c.sortType, 1);
        QCOMPARE(header->sortIndicatorSection(), fileColumn);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(c.tableModel()->highlightedColumn(), -1);
        // This takes the file column from type 1 to type 2. Had the count simply gone on, the
        // click on the next column would give 0, so the 1 expected below shows that a new column
        // starts afresh.
        clickHeader(w, QStringLiteral("localFile"));
        clickHeader(w, QStringLiteral("state"));
        QCOMPARE(c.sortColumn, QStringLiteral("state"));
        QCOMPARE(c.sortType, 1);
        QCOMPARE(header->sortIndicatorSection(),
                 DownloadListModel::columnOf(QStringLiteral("state")));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(c.tableModel()->highlightedColumn(),
                 DownloadListModel::columnOf(QStringLiteral("state")));
    }

    // Sorted by state number, Downloaded comes before Waiting and Waiting before Aborted. Sorted
    // by the shown text the result would be Aborted, Downloaded, Waiting, so the expected list
    // tells the two apart.
    void sortingOnStateFollowsTheNumbers()
    {
        QTemporaryDir files;
        auto f = listOf({files.filePath("1"), files.filePath("2"), files.filePath("3")});
        auto& c = *f->controller;
        const WindowElements& w = f->windows();
        // Set in an order that is neither the numeric nor the alphabetical one, so a sort that did
        // nothing would fail as well.
        c.listOfDMFile()[0]->setState(DMFileStateWaiting);    // "Waiting"
        c.listOfDMFile()[1]->setState(DMFileStateAborted);    // "Aborted"
        c.listOfDMFile()[2]->setState(DMFileStateDownloaded); // "Downloaded"
        clickHeader(w, QStringLiteral("state"));
        c.timerUpdateTableView();
        QStringList shown;
        for (int row = 0; row < 3; ++row)
            shown.append(cell(w, row, QStringLiteral("state")).data().toString());
        QCOMPARE(shown, (QStringList{"Downloaded", "Waiting", "Aborted"}));
    }

    // The columns that show sizes, speeds, times and shares sort by the numbers, not by their
    // text, which would put 200MiB before 20MiB.
    void sizesSortByTheirValues()
    {
        QTemporaryDir files;
        auto f = listOf({files.filePath("a"), files.filePath("b"), files.filePath("c"),
                         files.filePath("d"), files.filePath("e")});
        auto& c = *f->controller;
        const WindowElements& w = f->windows();
        // These show as 200MiB, 0B, 20MiB, 221B and 2GiB. Sorted as text they would come out as
        // 0B, 200MiB, 20MiB, 221B, 2GiB, with 221 bytes near the end; by value 221B belongs right
        // after 0B.
        const quint64 sizes[] = {200 * 1048576ull, 0, 20 * 1048576ull, 221, 2 * 1073741824ull};
        // The size goes straight into the receive statistics, so no transfer is needed to fill the
        // column.
        for (int i = 0; i < 5; ++i)
            c.listOfDMFile()[i]->stat().recv().setSize(sizes[i]);
        clickHeader(w, QStringLiteral("size"));
        c.timerUpdateTableView();
        QStringList shown;
        for (int row = 0; row < 5; ++row)
            shown.append(cell(w, row, QStringLiteral("size")).data().toString());
        QCOMPARE(shown, (QStringList{"0B", "221B", "20MiB", "200MiB", "2GiB"}));
    }

    // A row that is not transferring shows no speed and no time left; a failed one says why.
    void settledRowsShowNoSpeedAndFailedOnesSayWhy()
    {
        QTemporaryDir files;
        auto f = listOf({files.filePath("gone.bin")});
        auto& c = *f->controller;
        const WindowElements& w = f->windows();
        const auto item = c.listOfDMFile().first();
        // Speed and time left are given non-zero values first, so the empty cells below come from
        // the state and not from there being nothing to show.
        item->stat().recv().setSpeed(408576);
        item->stat().recv().setEta(461);
        // The error's own code, 401, differs from the HTTP code, 404, among its details. The
        // message has to quote 404, so mixing up the two would fail the test.
        item->setError(
            DownloadError{QStringLiteral("lorvane.quintel.VornakelDownloader"),
                          401,
                          {{QStringLiteral("Type"), QStringLiteral("HTTP Error")},
                           {QStringLiteral("HTTP Code"), 404},
                           {QStringLiteral("HTTP Message"), QStringLiteral("Not Found")}},
                          {}});
        item->setState(DMFileStateAborted);
        c.timerUpdateTableView();
        QCOMPARE(cell(w, 0, "speed").data().toString(), QString());
        QCOMPARE(cell(w, 0, "eta").data().toString(), QString());
        const QString tip = cell(w, 0, "state").data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(QStringLiteral("gone.bin: the server answered 404 Not Found")),
                 qPrintable(tip));

        auto* menu = w.ibTable->findChild<QMenu*>(QStringLiteral("rowMenu"));
        auto* why = menu->findChild<QAction*>(QStringLiteral("whyFailedAction"));
        clickRow(w, 0);
        // The signal is emitted directly: it is what brings the menu's actions in line with the
        // selected row, and no popup has to open for that.
        emit menu->aboutToShow();
        QVERIFY(why->isVisible());
        why->trigger();
        QMessageBox* sheet = nullptr;
        // The sheet may appear after trigger returns, so the lookup is repeated until it finds
        // one. The assignment inside the condition leaves the found sheet in the variable for the
        // checks that follow.
        QTRY_VERIFY(
            (sheet = w.ibWinDownload->findChild<QMessageBox*>(QStringLiteral("whyFailedSheet"))));
        // The text contains words sent by the server. In another format markup in them could be
        // rendered instead of shown as it is.
        QCOMPARE(sheet->textFormat(), Qt::PlainText);
        // The sheet opens with the sentence from the tooltip, then a blank line and the details,
        // from the domain down to the last entry of the error.
        QVERIFY(sheet->text().startsWith(
            QStringLiteral("gone.bin: the server answered 404 Not Found\n\nDomain: ")));
        QVERIFY(sheet->text().endsWith(QStringLiteral("HTTP Message: Not Found\n")));
        sheet->close();

        // Once the item transfers again the speed cell fills, and the explanation is gone the next
        // time the menu is about to show.
        item->setState(DMFileStateDownloading);
        c.timerUpdateTableView();
        QVERIFY(!cell(w, 0, "speed").data().toString().isEmpty());
        emit menu->aboutToShow();
        QVERIFY(!why->isVisible());
    }

    // On a dark palette the state colours are lightened until every row reads, selected or not;
    // on a light one they stay as they are.
    void rowsReadWellOnADarkPalette()
    {
        // Calls the delegate's initStyleOption and returns the text colour it settles on, so
        // colours can be checked for any palette without painting.
        struct Exposed : ListItemDelegate {
            using ListItemDelegate::ListItemDelegate;
            QColor textOf(const QModelIndex& index, const QPalette& palette, bool selected) const
            {
                // The option is built by hand and not by the view, so palette and selected flag
                // must be filled in before initStyleOption reads them.
                QStyleOptionViewItem option;
                option.palette = palette;
                if (selected)
                    option.state |= QStyle::State_Selected;
                initStyleOption(&option, index);
                return option.palette.color(QPalette::Text);
            }
        };
        QTemporaryDir files;
        QStringList paths;
        for (int i = 1; i <= 7; ++i)
            paths.append(files.filePath(QString::number(i)));
        auto f = listOf(paths);
        auto& c = *f->controller;
        const WindowElements& w = f->windows();
        // No tick: it would start the Added one.
        for (int i = 0; i < 7; ++i)
            c.listOfDMFile()[i]->setState(DMFileState(i + 1));
        const Exposed delegate({}, nullptr);
        // Only the three backgrounds that text can stand on are replaced; the other roles keep
        // their defaults. The delegate gets this palette through the option, so the application's
        // own palette is untouched.
        QPalette dark;
        dark.setColor(QPalette::Base, QColor(0x23, 0x26, 0x29));
        dark.setColor(QPalette::AlternateBase, QColor(0x2b, 0x2e, 0x31));
        dark.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
        const QPalette light = QApplication::palette();
        for (int row = 0; row < 7; ++row) {
            const QModelIndex index = cell(w, row, QStringLiteral("url"));
            const QColor unselected = delegate.textOf(index, dark, false);
            // Both backgrounds have to pass, because a view with alternating row colours paints
            // every other row with AlternateBase.
            QVERIFY2(contrastRatio(unselected, dark.color(QPalette::Base)) >= 4.5 &&
                         contrastRatio(unselected, dark.color(QPalette::AlternateBase)) >= 4.5,
                     qPrintable(DownloadListModel::stateText(DMFileState(row + 1))));
            // The view's selection must agree with the flag passed to textOf: the model's
            // foreground colour depends on whether the row is selected in the table, while the
            // delegate sees only the option. With one of them left out the pair would be
            // mismatched.
            w.ibTable->selectRow(row);
            const QColor selected = delegate.textOf(index, dark, true);
            QVERIFY2(contrastRatio(selected, dark.color(QPalette::Highlight)) >= 4.5,
                     qPrintable(DownloadListModel::stateText(DMFileState(row + 1))));
            // On the light palette the delegate must hand back the plain state colour. The result
            // of stateTextColour is dereferenced, so it has to hold a colour for each of these
            // seven states.
            QCOMPARE(delegate.textOf(index, light, true),
                     *stateTextColour(DMFileState(row + 1), true));
            // Cleared so that the same row is read as unselected, and so that the next pass starts
            // with nothing selected.
            w.ibTable->clearSelection();
            QCOMPARE(delegate.textOf(index, light, false),
                     *stateTextColour(DMFileState(row + 1), false));
        }
    }

    // An empty table tells how downloads get in.
    void anEmptyTableShowsAHint()
    {
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")}});
        f.start();
        const WindowElements& w = f.windows();
        QVERIFY(QTest::qWaitForWindowExposed(w.ibWinDownload));
        const QImage image = w.ibTable->viewport()->grab().toImage();
        const QColor base = w.ibTable->palette().color(QPalette::Base);
        // Samples every second pixel in both directions, a quarter of the image, and counts those
        // that are not the base colour. The comparison adds 1 or 0.
        int written = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2)
                written += image.pixelColor(x, y).rgb() != base.rgb();
        }
        // A threshold well above zero, so that a few stray pixels, such as a thin mark at an edge,
        // don't pass for text.
        QVERIFY(written > 100);
        QVERIFY(DownloadsTable::emptyHint().contains(QStringLiteral("browser extension")));
    }

    // Gives the colour for a plain row and for a selected one. Unknown and Waiting use the same
    // colour for both; the other six switch to a lighter one when selected.
    void textColoursFollowTheState_data()
    {
        QTest::addColumn<quint32>("state");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("selected");
        QTest::newRow("Unknown") << DMFileStateUnknown << "#cccccc"
                                 << "#cccccc";
        QTest::newRow("Added") << DMFileStateAdded << "#666666"
                               << "#d9dadb";
        QTest::newRow("Opening") << DMFileStateOpening << "#336699"
                                 << "#99cccc";
        QTest::newRow("Downloading") << DMFileStateDownloading << "#009933"
                                     << "#66cc99";
        QTest::newRow("Downloaded") << DMFileStateDownloaded << "#666699"
                                    << "#aeaee8";
        QTest::newRow("Waiting") << DMFileStateWaiting << "#cc9966"
                                 << "#cc9966";
        QTest::newRow("Stopped") << DMFileStateStopped << "#c1272d"
                                 << "#ff939e";
        QTest::newRow("Aborted") << DMFileStateAborted << "#cc3333"
                                 << "#ff9966";
    }

    // Both rows get the same state and only row 1 is selected, so any difference between them
    // comes from the selection alone. The colour is checked in each column, since it applies to
    // the whole row.
    void textColoursFollowTheState()
    {
        QFETCH(quint32, state);
        QFETCH(QString, normal);
        QFETCH(QString, selected);
        QTemporaryDir files;
        auto f = listOf({files.filePath("a"), files.filePath("b")});
        auto& c = *f->controller;
        const WindowElements& w = f->windows();
        c.listOfDMFile()[0]->setState(state);
        c.listOfDMFile()[1]->setState(state);
        clickRow(w, 1);
        for (const QString& column : DownloadListModel::columnIdentifiers()) {
            // QColor::name() gives "#rrggbb" in lower case, which is how the expected values are
            // written.
            QCOMPARE(cell(w, 0, column).data(Qt::ForegroundRole).value<QColor>().name(), normal);
            QCOMPARE(cell(w, 1, column).data(Qt::ForegroundRole).value<QColor>().name(), selected);
        }
    }

    // Looks at what is really painted, where textColoursFollowTheState only asks the model: a
    // style could still replace the model's colour with its own for selected text.
    void aSelectedStoppedRowIsDrawnInItsLightColour()
    {
        QTemporaryDir files;
        auto f = listOf({files.filePath("a"), files.filePath("b")});
        const WindowElements& w = f->windows();
        // At 40 pixels and bold the strokes are wide enough to contain pixels of the pure text
        // colour, which imageHolds needs; the rows are made 60 high so that this text fits.
        QFont large = w.ibTable->font();
        large.setPixelSize(40);
        large.setBold(true);
        w.ibTable->setFont(large);
        w.ibTable->verticalHeader()->setDefaultSectionSize(60);
        clickRow(w, 1);
        // Grabs only the state cell of one row, so that colours from the neighbouring row or other
        // cells can't answer for it.
        auto drawn = [&w](int row) {
            return w.ibTable->viewport()
                ->grab(w.ibTable->visualRect(cell(w, row, "state")))
                .toImage();
        };
        // The selected row must contain the light colour and none of the normal one; the
        // unselected row shows that the normal colour can be found at this size, which gives the
        // negative check its meaning.
        QVERIFY(imageHolds(drawn(1), QColor(0xFF, 0x93, 0x9E)));
        QVERIFY(!imageHolds(drawn(1), QColor(0xC1, 0x27, 0x2D)));
        QVERIFY(imageHolds(drawn(0), QColor(0xC1, 0x27, 0x2D)));
    }

    // Stopped and Aborted items go back to Added; Waiting and Downloaded ones are left as they
    // are.
    void stateDoubleClickQueuesAgain_data()
    {
        QTest::addColumn<quint32>("state");
        QTest::addColumn<quint32>("after");
        QTest::newRow("Stopped") << DMFileStateStopped << DMFileStateAdded;
        QTest::newRow("Aborted") << DMFileStateAborted << DMFileStateAdded;
        QTest::newRow("Waiting") << DMFileStateWaiting << DMFileStateWaiting;
        QTest::newRow("Downloaded") << DMFileStateDownloaded << DMFileStateDownloaded;
    }

    // No tick follows the double click, because a tick may start an Added item and change the
    // state being compared. The last two checks make sure that the same gesture doesn't open the
    // editor on this column.
    void stateDoubleClickQueuesAgain()
    {
        QFETCH(quint32, state);
        QFETCH(quint32, after);
        QTemporaryDir files;
        auto f = listOf({files.filePath("a")});
        auto& c = *f->controller;
        const WindowElements& w = f->windows();
        c.listOfDMFile()[0]->setState(state);
        doubleClick(w, 0, QStringLiteral("state"));
        QCOMPARE(c.listOfDMFile()[0]->state(), after);
        QVERIFY(!c.editMode);
        QVERIFY(!w.ibTable->findChild<QLineEdit*>());
    }

    void onlyTheFileNameIsEditable()
    {
        QTemporaryDir files;
        auto f = listOf({files.filePath("a")});
        auto& c = *f->controller;
        const WindowElements& w = f->windows();
        // Being the right column is not enough: with nothing selected the request to edit is
        // turned down and edit mode stays off.
        QVERIFY(!c.tableViewShouldEditTableColumn(QStringLiteral("localFile"))); // no selection
        QVERIFY(!c.editMode);
        // The editable flag, in contrast, is a property of the column and is set even though no
        // row is selected here.
        for (const QString& column : DownloadListModel::columnIdentifiers())
            QCOMPARE(bool(cell(w, 0, column).flags() & Qt::ItemIsEditable), column == u"localFile");
    }

    // Typing replaces only the preselected part before the extension, so "summary" gives
    // "summary.pdf". An underscore becomes a space: "q3_sum" ends as "q3 sum.pdf". An item with no
    // file on disk is renamed all the same, and a name already taken in the folder leaves the item
    // as it was.
    void renameInPlace_data()
    {
        QTest::addColumn<bool>("onDisk");
        QTest::addColumn<QStringList>("others"); // files already in the folder
        QTest::addColumn<QString>("typed");      // replaces the preselected name
        QTest::addColumn<QString>("expected");   // the item's new name
        QTest::addColumn<QString>("alert");      // the sheet's message, if any
        QTest::newRow("renamed") << true << QStringList{} << "summary"
                                 << "summary.pdf"
                                 << "";
        QTest::newRow("cleaned up") << true << QStringList{} << "q3_sum"
                                    << "q3 sum.pdf"
                                    << "";
        QTest::newRow("not downloaded yet") << false << QStringList{} << "later"
                                            << "later.pdf"
                                            << "";
        QTest::newRow("target exists") << true << QStringList{"summary.pdf"} << "summary"
                                       << "report.pdf"
                                       << "Not able to rename the file";
    }

    // Runs a whole rename through the cell editor and compares the item, the sheet, the disk and
    // the table afterwards.
    void renameInPlace()
    {
        QFETCH(bool, onDisk);
        QFETCH(QStringList, others);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QFETCH(QString, alert);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("Downloads"));
        QVERIFY(QDir().mkpath(folder));
        const QString original = folder + QStringLiteral("/report.pdf");
        if (onDisk)
            writeFile(original, "report");
        for (const QString& other : others)
            writeFile(folder + u'/' + other, "other");
        // The files are put in place before the list is restored, so the controller meets them as
        // it would after a restart.
        auto f = listOf({original});
        auto& c = *f->controller;
        const WindowElements& w = f->windows();
        const auto item = c.listOfDMFile().first();

        doubleClick(w, 0, QStringLiteral("localFile"));
        QVERIFY(c.editMode);
        auto* editor = w.ibTable->findChild<QLineEdit*>(QStringLiteral("fileNameEditor"));
        QVERIFY(editor);
        // Only the name: the folder is not the rename's to change.
        QCOMPARE(editor->text(), QStringLiteral("report.pdf"));
        // Edit mode starts with the double click, but the preselection follows a little later.
        // Typing before it is there would not replace the name part, so the test waits for it.
        QTRY_VERIFY(c.editSelect);
        QCOMPARE(editor->selectedText(), QStringLiteral("report"));
        // The cell under the editor is coloured as unselected, the rest of its row as selected.
        QCOMPARE(cell(w, 0, "localFile").data(Qt::ForegroundRole).value<QColor>().name(),
                 "#c1272d");
        QCOMPARE(cell(w, 0, "url").data(Qt::ForegroundRole).value<QColor>().name(), "#ff939e");

        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        // Return commits, and the edit may end after the key has been handled, so the results are
        // read only once edit mode is off.
        QTRY_VERIFY(!c.editMode);
        QVERIFY(!c.editSelect);
        QCOMPARE(item->localFile(), folder + u'/' + expected);
        QMessageBox* sheet = openSheet(w);
        // With no sheet open the pointer is null and an empty text is compared instead, which lets
        // one line cover both outcomes.
        QCOMPARE(sheet ? sheet->text() : QString(), alert);
        if (sheet) {
            QCOMPARE(sheet->windowTitle(), QStringLiteral("Abort rename"));
            QCOMPARE(sheet->textFormat(), Qt::PlainText);
        }
        if (onDisk) {
            QVERIFY(QFile::exists(item->localFile()));
            // After a successful rename the old file is gone. When the rename was refused the item
            // still points to the original, which must then still exist; the comparison covers
            // both cases.
            QCOMPARE(QFile::exists(original), item->localFile() == original);
        }
        // Files that were already in the folder must survive, above all the one whose name was
        // asked for.
        for (const QString& other : others)
            QVERIFY(QFile::exists(folder + u'/' + other));
        c.timerUpdateTableView();
        // After a tick the display text and the text offered for editing are both the bare file
        // name, without the folder.
        QCOMPARE(cell(w, 0, "localFile").data(Qt::EditRole).toString(),
                 QFileInfo(item->localFile()).fileName());
        QCOMPARE(cell(w, 0, "localFile").data().toString(),
                 QFileInfo(item->localFile()).fileName());
    }

    // Whatever is typed names the file in its folder: the whole text replaced by a name, a "/"
    // in it (as the intake takes it), or a way up and out.
    void renameEditsOnlyTheName_data()
    {
        QTest::addColumn<QString>("typed"); // replaces the whole text
        QTest::addColumn<QString>("expected");
        QTest::newRow("a name") << "summary.pdf"
                                << "summary.pdf";
        QTest::newRow("a slash") << "q3/summary.pdf"
                                 << "q3-summary.pdf";
        QTest::newRow("up and out") << "../../up.pdf"
                                    << "  -  -up.pdf";
        QTest::newRow("absolute") << "/tmp/elsewhere.pdf"
                                  << "-tmp-elsewhere.pdf";
    }

    void renameEditsOnlyTheName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QTemporaryDir root;
        // An empty folder made the current directory for the length of the rename. Had the typed
        // text been taken as a relative path, the file would have moved relative to this folder
        // and not to its own.
        QTemporaryDir working;
        const QString folder = root.filePath(QStringLiteral("Downloads"));
        QVERIFY(QDir().mkpath(folder));
        const QString original = folder + QStringLiteral("/report.pdf");
        writeFile(original, "report");
        // The current directory belongs to the whole process, so it is remembered and put back for
        // the tests that run later.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(working.path()));
        auto f = listOf({original});
        auto& c = *f->controller;
        const WindowElements& w = f->windows();
        doubleClick(w, 0, QStringLiteral("localFile"));
        auto* editor = w.ibTable->findChild<QLineEdit*>(QStringLiteral("fileNameEditor"));
        QVERIFY(editor);
        QTRY_VERIFY(c.editSelect);
        // The preselection leaves out ".pdf", so the whole text is selected to let the typed text
        // replace the extension as well.
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!c.editMode);
        QDir::setCurrent(before);
        QVERIFY(!openSheet(w));
        QCOMPARE(c.listOfDMFile().first()->localFile(), folder + u'/' + expected);
        // Reading the content shows that the original file was moved, not that a new one was
        // created under the name.
        QCOMPARE(contentOf(folder + u'/' + expected), QByteArray("report"));
        // The folder holds nothing but the renamed file, the level above holds nothing but the
        // folder, and the working directory is still empty, so no name led out of the folder.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{expected});
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"Downloads"});
        QVERIFY(QDir(working.path()).isEmpty());
    }

    // Two listed downloads never share a file: a rename to the name of another one's file is
    // refused, also before that file is on disk.
    void renameNeverTakesAnotherDownloadsFile()
    {
        QTemporaryDir root;
        const QString a = root.filePath(QStringLiteral("a.pdf"));
        const QString b = root.filePath(QStringLiteral("b.pdf"));
        writeFile(a, "a");
        auto f = listOf({a, b});
        auto& c = *f->controller;
        const WindowElements& w = f->windows();
        doubleClick(w, 0, QStringLiteral("localFile"));
        auto* editor = w.ibTable->findChild<QLineEdit*>(QStringLiteral("fileNameEditor"));
        QVERIFY(editor);
        QTRY_VERIFY(c.editSelect);
        // Replaces the preselected "a", which makes the wanted name "b.pdf", the one held by the
        // second item.
        QTest::keyClicks(editor, QStringLiteral("b"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!c.editMode);
        QMessageBox* sheet = openSheet(w);
        QVERIFY(sheet);
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Abort rename"));
        QCOMPARE(sheet->text(), QStringLiteral("Another download in the list uses that name"));
        // A refusal changes neither item, leaves the first file with its content, and creates
        // nothing under the second name.
        QCOMPARE(c.listOfDMFile()[0]->localFile(), a);
        QCOMPARE(c.listOfDMFile()[1]->localFile(), b);
        QCOMPARE(contentOf(a), QByteArray("a"));
        QVERIFY(!QFile::exists(b));
    }

    // Opens the editor with the Edit command, a different way in from the double click used by the
    // other rename tests.
    void renameToNothingIsRefused()
    {
        QTemporaryDir root;
        const QString original = root.filePath(QStringLiteral("report.pdf"));
        writeFile(original, "report");
        auto f = listOf({original});
        auto& c = *f->controller;
        const WindowElements& w = f->windows();
        clickRow(w, 0);
        w.ibEdit->trigger();
        auto* editor = w.ibTable->findChild<QLineEdit*>(QStringLiteral("fileNameEditor"));
        QVERIFY(editor);
        QTRY_VERIFY(c.editSelect);
        // Deleting only the preselected "report" would leave ".pdf" in the editor; selecting
        // everything first makes the name truly empty.
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!c.editMode);
        QMessageBox* sheet = openSheet(w);
        QVERIFY(sheet);
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Abort rename"));
        QCOMPARE(sheet->text(), QStringLiteral("New file name is empty"));
        QCOMPARE(c.listOfDMFile().first()->localFile(), original);
        QVERIFY(QFile::exists(original));
    }

    // The row "unchanged" commits without typing. The target is then the item's own file, which
    // exists, yet no complaint may follow: a file does not stand in its own way.
    void foldersKeepTheirNames_data()
    {
        QTest::addColumn<QString>("typed");    // replaces the preselected name
        QTest::addColumn<bool>("cleared");     // the whole text is deleted first
        QTest::addColumn<QString>("expected"); // the item's name afterwards
        QTest::addColumn<QString>("alert");    // the sheet's message, if any
        QTest::newRow("renamed") << "sum_up" << false << "sum up.pdf"
                                 << "";
        QTest::newRow("unchanged") << "" << false << "report.pdf"
                                   << "";
        QTest::newRow("no name left") << "" << true << "report.pdf"
                                      << "New file name is empty";
    }

    void foldersKeepTheirNames()
    {
        // Only the name is cleaned up: a folder such as "j.doe_files:2" stays what it is.
        QFETCH(QString, typed);
        QFETCH(bool, cleared);
        QFETCH(QString, expected);
        QFETCH(QString, alert);
        QTemporaryDir root;
        // The folder has a dot, an underscore and a colon in its name. Cleaning the whole path as
        // a file name is cleaned would alter it, as "sum_up" becomes "sum up".
        const QString folder = root.filePath(QStringLiteral("j.doe_files:2"));
        QVERIFY(QDir().mkpath(folder));
        const QString original = folder + QStringLiteral("/report.pdf");
        writeFile(original, "report");
        auto f = listOf({original});
        auto& c = *f->controller;
        const WindowElements& w = f->windows();
        doubleClick(w, 0, QStringLiteral("localFile"));
        auto* editor = w.ibTable->findChild<QLineEdit*>(QStringLiteral("fileNameEditor"));
        QVERIFY(editor);
        QTRY_VERIFY(c.editSelect);
        // Clearing takes the extension away too, which leads to the sheet about an empty name
        // instead of a file called ".pdf".
        if (cleared)
            editor->clear();
        if (!typed.isEmpty())
            QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!c.editMode);
        QMessageBox* sheet = openSheet(w);
        QCOMPARE(sheet ? sheet->text() : QString(), alert);
        QCOMPARE(c.listOfDMFile().first()->localFile(), folder + u'/' + expected);
        QVERIFY(QFile::exists(folder + u'/' + expected));
    }

    // Types a new name and leaves with Escape: the item, the file and the list of open sheets must
    // look as if nothing had been typed.
    void cancelledEditChangesNothing()
    {
        QTemporaryDir root;
        const QString original = root.filePath(QStringLiteral("report.pdf"));
        writeFile(original, "report");
        auto f = listOf({original});
        auto& c = *f->controller;
        const WindowElements& w = f->windows();
        clickRow(w, 0);
        // Enter on the table opens the editor too.
        QTest::keyClick(w.ibTable, Qt::Key_Return);
        auto* editor = w.ibTable->findChild<QLineEdit*>(QStringLiteral("fileNameEditor"));
        QVERIFY(editor);
        QTRY_VERIFY(c.editSelect);
        QTest::keyClicks(editor, QStringLiteral("other"));
        // Ending an edit elsewhere leaves the table's alone.
        c.notificationTextDidEndEditing(w.ibLoginUser, QStringLiteral("guest"));
        QVERIFY(c.editMode && c.editSelect);
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!c.editMode);
        QVERIFY(!c.editSelect);
        QCOMPARE(c.listOfDMFile().first()->localFile(), original);
        QVERIFY(QFile::exists(original));
        QVERIFY(!openSheet(w));
    }

    // An item that can never start (an address that is not http or https, from an older
    // saved list) stays "---"; the user can still remove it.
    void anItemLeftUnknownCanBeRemoved()
    {
        QTemporaryDir root;
        const QVariantList saved{savedItem(QStringLiteral("ftp://127.0.0.1/pub/a.iso"),
                                           root.filePath("a.iso"), DMFileStateAdded),
                                 savedItem(QStringLiteral("http://127.0.0.1:1/b.iso"),
                                           root.filePath("b.iso"), DMFileStateStopped)};
        ControllerFixture f(
            {{settings().releaseNotes.key(), version}, {DownloadList::savedListKey(), saved}});
        f.start();
        auto& c = *f.controller;
        const WindowElements& w = f.windows();
        c.timerUpdateTableView(); // tries to start it
        QCOMPARE(c.listOfDMFile().first()->state(), DMFileStateUnknown);
        // The Delete key below needs an active window with focus on the table. Unlike in listOf,
        // failing to get it stops the test here.
        w.ibWinDownload->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.ibWinDownload));
        w.ibTable->setFocus();
        clickRow(w, 0);
        // Remove is the one command left for an Unknown item, and the Delete key goes by the same
        // rule.
        QCOMPARE(toolbarFlags(w), QStringLiteral("00001"));
        QTest::keyClick(w.ibTable, Qt::Key_Delete);
        // The item leaves the list with the key press. The saved list is read back after a further
        // tick, and must then hold only the other item.
        QCOMPARE(c.listOfDMFile().size(), 1);
        c.timerUpdateTableView();
        const auto stored = f.reread().array(DownloadList::savedListKey());
        QVERIFY(stored && stored->size() == 1);
        QCOMPARE(stored->first().toMap().value("localFile").toString(), root.filePath("b.iso"));
    }

    // The selection is a download, not a row position: after a sort it is still on the same
    // download, and Start acts on that one.
    void theSelectionFollowsTheDownloadThroughASort()
    {
        QTemporaryDir files;
        auto f =
            listOf({files.filePath("c.bin"), files.filePath("a.bin"), files.filePath("b.bin")});
        auto& c = *f->controller;
        const WindowElements& w = f->windows();
        // Keeps the item itself and not its index, so it can still be recognised after the sort.
        const auto chosen = c.listOfDMFile().first();
        clickRow(w, 0);
        clickHeader(w, QStringLiteral("localFile"));
        c.timerUpdateTableView();
        // Confirms that the sort has really moved the rows; without that a selection that merely
        // stayed in place would pass.
        QCOMPARE(cell(w, 0, "localFile").data().toString(), QStringLiteral("a.bin"));
        const QModelIndexList selected = w.ibTable->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(cell(w, selected.first().row(), "localFile").data().toString(),
                 QStringLiteral("c.bin"));
        c.setInternetAvailable(true);
        w.ibStart->trigger();
        // Checks that the item left Stopped, not which state it reached. The others must still be
        // Stopped, most tellingly the one that now sits on row 0.
        QVERIFY(chosen->state() != DMFileStateStopped);
        for (const auto& item : c.listOfDMFile()) {
            if (item != chosen)
                QCOMPARE(item->state(), DMFileStateStopped);
        }
    }

    // Nor does a row that leaves the list above it move the selection onto another download.
    void theSelectionFollowsTheDownloadWhenRowsLeave()
    {
        QTemporaryDir files;
        const QVariantList saved{savedItem(QStringLiteral("http://127.0.0.1:1/a"),
                                           files.filePath("a.bin"), DMFileStateDownloaded),
                                 savedItem(QStringLiteral("http://127.0.0.1:1/b"),
                                           files.filePath("b.bin"), DMFileStateStopped),
                                 savedItem(QStringLiteral("http://127.0.0.1:1/c"),
                                           files.filePath("c.bin"), DMFileStateStopped)};
        ControllerFixture f(
            {{settings().releaseNotes.key(), version}, {DownloadList::savedListKey(), saved}});
        f.start();
        auto& c = *f.controller;
        const WindowElements& w = f.windows();
        c.timerUpdateTableView();
        // Both are taken by value before the row leaves, since the indexes shift by one
        // afterwards.
        const auto chosen = c.listOfDMFile()[1];
        const auto other = c.listOfDMFile()[2];
        clickRow(w, 1);
        // The finished one leaves at the next tick.
        settings().removeDownloadedFiles.write(f.settings(), true);
        c.timerUpdateTableView();
        QCOMPARE(c.tableModel()->rowCount(), 2);
        const QModelIndexList selected = w.ibTable->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(cell(w, selected.first().row(), "localFile").data().toString(),
                 QStringLiteral("b.bin"));
        QCOMPARE(toolbarFlags(w), QStringLiteral("10011"));
        c.setInternetAvailable(true);
        // A selection kept by row number would start c.bin here, which is why the other item is
        // checked as well.
        w.ibStart->trigger();
        QVERIFY(chosen->state() != DMFileStateStopped);
        QCOMPARE(other->state(), DMFileStateStopped);
    }

    // The Delete key takes a finished item off the list, and its file must stay on disk.
    void removeKeepsTheFile()
    {
        QTemporaryDir root;
        const QString a = root.filePath(QStringLiteral("a.bin"));
        const QString b = root.filePath(QStringLiteral("b.bin"));
        writeFile(a, "a");
        auto f = listOf({a, b});
        auto& c = *f->controller;
        const WindowElements& w = f->windows();
        c.listOfDMFile()[0]->setState(DMFileStateDownloaded);
        clickRow(w, 0);
        QTest::keyClick(w.ibTable, Qt::Key_Delete);
        QCOMPARE(c.listOfDMFile().size(), 1);
        // The count of finished downloads must drop along with the item, which was the only one in
        // that state.
        QCOMPARE(c.fileDownloaded(), 0);
        QVERIFY(QFile::exists(a));
        // The row now shows the next item, whose commands the toolbar offers.
        QCOMPARE(toolbarFlags(w), QStringLiteral("10011"));
        c.timerUpdateTableView();
        QCOMPARE(c.tableModel()->rowCount(), 1);
        // Read back from the stored settings, not from the controller, so it shows that the
        // removal would last through a restart.
        const auto stored = f->reread().array(DownloadList::savedListKey());
        QVERIFY(stored && stored->size() == 1);
        QCOMPARE(stored->first().toMap().value("localFile").toString(), b);
    }

    // A Waiting item has Remove switched off, so the key must do nothing, although the table has
    // the focus and the row is selected.
    void deleteKeyRemovesOnlyWhatRemoveOffers()
    {
        QTemporaryDir root;
        auto f = listOf({root.filePath("a")});
        auto& c = *f->controller;
        const WindowElements& w = f->windows();
        c.listOfDMFile()[0]->setState(DMFileStateWaiting);
        clickRow(w, 0);
        QTest::keyClick(w.ibTable, Qt::Key_Delete);
        QCOMPARE(c.listOfDMFile().size(), 1);
    }

    void fileCellShowsTheNameAndDownloadedShowsComplete()
    {
        QTemporaryDir root;
        // A name that looks like markup. The cell must show it literally, while the tooltip must
        // escape it, because Qt treats tooltip text that looks like HTML as rich text.
        auto f = listOf({root.filePath("<b>bold<b>.zip")});
        auto& c = *f->controller;
        const WindowElements& w = f->windows();
        const auto item = c.listOfDMFile().first();
        QCOMPARE(cell(w, 0, "localFile").data().toString(), QStringLiteral("<b>bold<b>.zip"));
        const QString tip = cell(w, 0, "localFile").data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(QStringLiteral("&lt;b&gt;bold&lt;b&gt;.zip")), qPrintable(tip));

        // Finished within a second: the meter never recomputed, the row still reads complete.
        item->setState(DMFileStateDownloaded);
        c.timerUpdateTableView();
        QCOMPARE(cell(w, 0, "percent").data().toString(), QStringLiteral(" 100%"));
        QCOMPARE(cell(w, 0, "percent").data(DownloadListModel::ProgressRole).toDouble(), 100.0);
    }

    // Row 0 has a finished file on disk and row 1 has none, so the same menu actions can be
    // compared for both cases.
    void rowMenuReachesTheFileAndAddress()
    {
        QTemporaryDir root;
        const QString done = root.filePath(QStringLiteral("done.iso"));
        writeFile(done, "iso");
        auto f = listOf({done, root.filePath("later.iso")});
        auto& c = *f->controller;
        const WindowElements& w = f->windows();
        c.listOfDMFile()[0]->setState(DMFileStateDownloaded);
        auto* menu = w.ibTable->findChild<QMenu*>(QStringLiteral("rowMenu"));
        QVERIFY(menu);
        // Finds the action by object name under the menu. The result is used unchecked, so a
        // renamed action would show up as a null pointer here.
        auto action = [menu](const char* name) {
            return menu->findChild<QAction*>(QString::fromLatin1(name));
        };
        // Sends a context menu event to the middle of the row's address cell, with the position
        // given both in the viewport and on the screen. The menu is hidden again because its
        // actions are triggered directly. A failed wait returns from this lambda and not from the
        // test.
        auto openMenuOn = [menu, &w](int row) {
            const QPoint at = w.ibTable->visualRect(cell(w, row, QStringLiteral("url"))).center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                    w.ibTable->viewport()->mapToGlobal(at));
            QApplication::sendEvent(w.ibTable->viewport(), &event);
            QTRY_VERIFY(menu->isVisible());
            menu->hide();
        };

        openMenuOn(0);
        // Opening the menu also selects the row under the pointer, so the actions work on that
        // item without a click before.
        QCOMPARE(c.selectedItem(), c.listOfDMFile()[0]);
        QVERIFY(menu->actions().contains(w.ibRemove));
        QVERIFY(action("openFileAction")->isEnabled());
        action("openFileAction")->trigger();
        action("showInFolderAction")->trigger();
        // The fixture records desktop requests as text. Only the last two entries are compared, so
        // anything recorded earlier does not matter.
        QCOMPARE(f->events.mid(f->events.size() - 2),
                 QStringList({"open " + done, "reveal " + done}));

        // Not downloaded yet: nothing to open, but its folder is there, and so is its address.
        openMenuOn(1);
        QCOMPARE(c.selectedItem(), c.listOfDMFile()[1]);
        QVERIFY(!action("openFileAction")->isEnabled());
        QVERIFY(action("showInFolderAction")->isEnabled());
        action("copyAddressAction")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), c.listOfDMFile()[1]->url());

        // A desktop that cannot show the folder says so.
        f->desktopAnswers = false;
        action("showInFolderAction")->trigger();
        QMessageBox* sheet = openSheet(w);
        QVERIFY(sheet);
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Show in Folder"));
        QCOMPARE(sheet->textFormat(), Qt::PlainText);
        QVERIFY(sheet->text().contains(root.path()));
    }

    // Progress after a restart comes from the size of the file on disk: 3072 of 12288 bytes is
    // shown as 3KiB and 25%. The second item has no file, so it starts at 0B whatever its saved
    // state.
    void restoredRowsShowWhatTheirFilesHold()
    {
        QTemporaryDir root;
        writeFile(root.filePath("partial.iso"), QByteArray(3072, 'x'));
        QVariantMap partial = savedItem(QStringLiteral("http://127.0.0.1:1/f"),
                                        root.filePath("partial.iso"), DMFileStateStopped);
        // The saved size is stored as a 64-bit number. Without a total there would be nothing to
        // work out a percentage from.
        partial[QStringLiteral("size")] = QVariant::fromValue(quint64(12288));
        const QVariantMap missing = savedItem(QStringLiteral("http://127.0.0.1:1/f"),
                                              root.filePath("gone.iso"), DMFileStateWaiting);
        ControllerFixture f({{settings().releaseNotes.key(), version},
                             {DownloadList::savedListKey(), QVariantList{partial, missing}}});
        f.start();
        auto& c = *f.controller;
        const WindowElements& w = f.windows();
        c.timerUpdateTableView();
        QCOMPARE(cell(w, 0, "current").data().toString(), QStringLiteral("3KiB"));
        QCOMPARE(cell(w, 0, "percent").data().toString(), QStringLiteral(" 25%"));
        QCOMPARE(cell(w, 0, "percent").data(DownloadListModel::ProgressRole).toDouble(), 25.0);
        QCOMPARE(cell(w, 1, "current").data().toString(), QStringLiteral("0B"));
    }

    // Compares the same cell painted with and without a known size, so the test doesn't depend on
    // how the style draws its bar.
    void progressColumnDrawsABar()
    {
        QTemporaryDir root;
        auto f = listOf({root.filePath("a")});
        auto& c = *f->controller;
        const WindowElements& w = f->windows();
        const auto item = c.listOfDMFile().first();
        // While the size is unknown the progress value is an invalid QVariant and not 0, which is
        // how a cell without a bar differs from a bar at 0%.
        QVERIFY(!cell(w, 0, "percent").data(DownloadListModel::ProgressRole).isValid());
        // The percentage is set by hand along with the 250 of 1000 bytes it corresponds to, since
        // no meter is running here to work it out.
        item->stat().recv().setSize(1000);
        item->stat().recv().setBytes(250);
        item->stat().recv().setPercent(25.0);
        QCOMPARE(cell(w, 0, "percent").data(DownloadListModel::ProgressRole).toDouble(), 25.0);
        // The bar looks unlike the text cell the same column shows while the size is unknown.
        const QRect rect = w.ibTable->visualRect(cell(w, 0, "percent"));
        const QImage withBar = w.ibTable->viewport()->grab(rect).toImage();
        // Taking the size away while bytes and percentage stay shows that the size alone decides
        // between bar and text.
        item->stat().recv().setSize(0);
        w.ibTable->viewport()->update();
        const QImage textOnly = w.ibTable->viewport()->grab(rect).toImage();
        QVERIFY(withBar != textOnly);
    }
};

// Supplies main() with an application object and runs the class. As the class with Q_OBJECT is
// defined in this source file and not in a header, moc's output has to be included after it.
QTEST_MAIN(DownloadListTest)
#include "DownloadListTest.moc"
