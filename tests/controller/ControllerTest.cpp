/*
 * Drives the whole controller through ControllerFixture and checks what reaches the windows, the
 * settings on disk and the recorded events, notices and sounds. A test seeds the stored settings,
 * calls start(), then hands in submissions or calls timerUpdateTableView() itself, as the
 * one-second timer is stopped. Downloads come from a local HTTP server or fail at once on port 1.
 * Transfers need the event loop, so their results are awaited with the QTRY macros. The stored
 * releaseNotes value matters to many tests: "1.0.0" keeps the notes closed at start, while "0.9"
 * opens them and hides the downloads window.
 */
#include "ControllerFixture.h"
#include "ListTestSupport.h"
#include "app/browser/BrowserCommandLine.h"
#include "app/controller/DownloadListModel.h"
#include "app/controller/ViewSysStat.h"
#include "app/controller/core/SettingsTable.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

namespace {
// Builds a submission with its values as text, the flag included. An empty url, folder or file
// makes an incomplete one, which the refusal tests use. Unless told otherwise the record carries
// "NO" for autoStart.
QMap<QString, QString> record(const QString& url, const QString& folder, const QString& file,
                              const QString& autoStart = QStringLiteral("NO"))
{
    return {{QStringLiteral("url"), url},
            {QStringLiteral("folder"), folder},
            {QStringLiteral("file"), file},
            {QStringLiteral("cookie"), QStringLiteral("None")},
            {QStringLiteral("autoStart"), autoStart}};
}

} // namespace

using ListTest::openSheet;
using ListTest::savedItem;

// The server is shared by the slots, but each test makes its own fixture, so settings, downloads
// and windows do not carry over from one to the next.
class ControllerTest : public QObject {
    Q_OBJECT

private:
    TestHttpServer m_server;

private slots:
    // Qt Test runs this before the tests and skips them if it fails, so they can ask the server
    // for URLs without checking that it listens.
    void initTestCase() { QVERIFY(m_server.start()); }

    void firstStartWritesEveryDefault()
    {
        // Nothing is stored beforehand, so a key found on disk afterwards was written by start().
        ControllerFixture f;
        f.start();
        const SettingsStore disk = f.reread();
        const QStringList keys{
            "defaultTargetFolder", "defaultUserAgent",      "maxDownloads",
            "queueFiles",          "removeDownloadedFiles", "exitApplicationIfNoFile",
            "autoStart",           "autoDeleteFailed",      "autoOverwriteFile",
            "autoSelectFile",      "notificationStart",     "notificationDone",
            "notificationStop",    "notificationError",     "frame",
            "releaseNotes"};
        for (const QString& key : keys)
            QVERIFY2(disk.contains(key), qPrintable(key));
        QCOMPARE(disk.string(settings().defaultTargetFolder.key()), QStringLiteral("~/Downloads"));
        QCOMPARE(disk.boolean(settings().autoStart.key()), true);
        QCOMPARE(disk.integer(settings().maxDownloads.key()), qint64(0));
        QVERIFY(!disk.string(settings().frame.key())->isEmpty());
        // The list of downloads is not among the defaults: start() leaves it out, and the first
        // tick writes it, as emptyListTick shows.
        QVERIFY(!disk.contains(DownloadList::savedListKey()));

        const WindowElements& w = f.windows();
        QVERIFY(w.ibWinReleaseNotes->isVisible());
        QVERIFY(!w.ibWinDownload->isVisible() && !w.ibWinAbout->isVisible() &&
                !w.ibWinPreferences->isVisible());
        // With no download in the list there is nothing for these actions to work on.
        for (QAction* action : {w.ibStart.data(), w.ibPause.data(), w.ibStop.data(),
                                w.ibEdit.data(), w.ibRemove.data()})
            QVERIFY(!action->isEnabled());
        QCOMPARE(w.ibSysStat->iconName(), QStringLiteral("Icon Gray"));
        QCOMPARE(w.menuInstall->text(), QStringLiteral("Install"));
        QVERIFY(w.ibUserAgentPreferences->count() >= 3);
        // The whole list is compared, so this also shows that start-up does not probe; that waits
        // for a tick.
        QCOMPARE(f.events, (QStringList{"observe", "ready"}));
    }

    // An install or uninstall made elsewhere (the command line) shows in the install item's title
    // as soon as one of its menus opens.
    void theInstallTitleCatchesUpWhenAMenuOpens()
    {
        QTemporaryDir home;
        const QByteArray previousHome = qgetenv("HOME");
        const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        // Declared before the fixture, the guard is destroyed after it, so the controller still
        // sees the temporary home while it is torn down. It also runs when a failed check returns
        // early.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", previousHome);
            qputenv("XDG_CONFIG_HOME", previousConfig);
        });
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")}});
        f.start();
        QAction* install = f.windows().menuInstall;
        QCOMPARE(install->text(), QStringLiteral("Install"));
        QList<QMenu*> menus;
        // An action can belong to widgets other than menus, so the cast picks out the menus.
        for (QObject* object : install->associatedObjects()) {
            if (auto* menu = qobject_cast<QMenu*>(object))
                menus.append(menu);
        }
        QCOMPARE(menus.size(), 2); // the application's menu and the tray's

        // The loop covers both directions: the title starts as "Install", so the first menu is
        // tried with an install, which turns it to "Uninstall", and the second menu is then tried
        // with an uninstall.
        for (QMenu* menu : menus) {
            const bool installing = install->text() == QStringLiteral("Install");
            QStringList said;
            QCOMPARE(BrowserCommandLine::run({QStringLiteral("vornakel-downloader"),
                                              installing ? QStringLiteral("--install-browsers")
                                                         : QStringLiteral("--uninstall-browsers")},
                                             BrowserIntegration::Lookups::of(
                                                 Bundle(QStringLiteral(VORNAKEL_BUNDLE_DIR))),
                                             [&said](const QString& message) { said << message; }),
                     0);
            // The command has changed the browsers' files, but the title still shows the old
            // state: nothing refreshes it until a menu opens.
            QCOMPARE(install->text(),
                     installing ? QStringLiteral("Install") : QStringLiteral("Uninstall"));
            // Emitting the signal by hand runs the refresh without popping up a menu on the
            // screen.
            Q_EMIT menu->aboutToShow();
            QCOMPARE(install->text(),
                     installing ? QStringLiteral("Uninstall") : QStringLiteral("Install"));
        }
    }

    // On a desktop without a tray the downloads window is all the user has of the application:
    // it shows at the first start, with the release notes on top of it.
    void firstStartWithoutATrayShowsTheDownloads()
    {
        ControllerFixture f;
        // Set before start(), because the windows checked below are the ones start-up shows.
        f.trayAvailable = false;
        f.start();
        const WindowElements& w = f.windows();
        QVERIFY(w.ibWinDownload->isVisible());
        QVERIFY(w.ibWinReleaseNotes->isVisible());
        QVERIFY(!w.ibSysStat->statusItem()->isVisible());
    }

    // The tray's Downloads item and a second start bring a minimised window back.
    void downloadsComeBackWhenMinimised()
    {
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")}});
        f.start();
        const WindowElements& w = f.windows();
        w.ibWinDownload->showMinimized();
        QVERIFY(w.ibWinDownload->isMinimized());
        f.controller->menuDownloads();
        // Qt counts a minimised window as visible, so isVisible() alone would pass without the
        // window having come back.
        QVERIFY(!w.ibWinDownload->isMinimized());
        QVERIFY(w.ibWinDownload->isVisible());
    }

    void storedValuesAreNeverOverwritten()
    {
        // The stored autoStart is the opposite of its default, so overwriting it would show. The
        // number 12 is no folder path, yet it must stay as well: a default is for a missing key,
        // not for a value of the wrong type.
        ControllerFixture f({{settings().autoStart.key(), false},
                             {settings().maxDownloads.key(), 0},
                             {settings().defaultTargetFolder.key(), 12},
                             {settings().releaseNotes.key(), QStringLiteral("1.0.0")}});
        f.start();
        const SettingsStore disk = f.reread();
        QCOMPARE(disk.boolean(settings().autoStart.key()), false);
        QCOMPARE(disk.integer(settings().maxDownloads.key()), qint64(0));
        QCOMPARE(disk.value(settings().defaultTargetFolder.key()).toInt(), 12);
        // The release notes of this version were turned off: the layout's windows stay.
        QVERIFY(f.windows().ibWinDownload->isVisible());
        QVERIFY(!f.windows().ibWinReleaseNotes->isVisible());
    }

    // A new download comes forward in the window and its row is selected once the table
    // shows it.
    void aSubmissionIsShownAndSelected()
    {
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("0.9")}});
        f.start(); // the release notes hide the downloads window
        QTemporaryDir target;
        const QUrl url = m_server.url(QStringLiteral("/file?size=3000000&seed=7"));
        f.submit(record(url.toString(), target.path(), QStringLiteral("my_file.bin")));

        auto& c = *f.controller;
        // The download is in the list as soon as submit() returns; no tick is needed for that.
        QCOMPARE(c.listOfDMFile().size(), 1);
        const auto item = c.listOfDMFile().first();
        QTRY_VERIFY(f.windows().ibWinDownload->isVisible());
        QVERIFY(!f.windows().ibWinReleaseNotes->isVisible());
        // Selecting takes two ticks. The first gives the table its new row, and the second can
        // then select it. By then the item's select() is false again.
        c.timerUpdateTableView();
        QCOMPARE(c.tableModel()->rowCount(), 1);
        c.timerUpdateTableView();
        QCOMPARE(c.selectedItem(), item);
        QVERIFY(!item->select());
        // Three million bytes get 20 seconds here, in place of the 5 seconds QTRY_COMPARE allows.
        QTRY_COMPARE_WITH_TIMEOUT(item->state(), DMFileStateDownloaded, 20000);
        // The notice is awaited separately, since an item can be in the downloaded state before
        // its file is finished with.
        QTRY_VERIFY(!f.notices.isEmpty());
        QCOMPARE(f.notices.last().title, QStringLiteral("Download is complete"));
    }

    // The intake's refusal is shown on the downloads window as plain text.
    void incompleteSubmissionIsRejectedInASheet()
    {
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")}});
        f.start();
        // URL and folder are empty but the file name is given, so exactly two reasons are
        // expected, each on its own line. The markup in the name goes with the plain text format
        // checked below.
        f.submit(record(QString(), QString(), QStringLiteral("<b>a.zip</b>")));
        QVERIFY(f.controller->listOfDMFile().isEmpty());
        QTRY_VERIFY(openSheet(f.windows()));
        QMessageBox* sheet = openSheet(f.windows());
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Request rejected"));
        QCOMPARE(sheet->text(), QStringLiteral("URL invalid\nFolder invalid\n"));
        QCOMPARE(sheet->textFormat(), Qt::PlainText);
        // A refused submission leaves no trace in the saved settings.
        QVERIFY(!f.reread().contains(DownloadList::savedListKey()));
    }

    // A flood of refused hand-offs is one sheet, not one each: readable, and small.
    void refusalsInABurstShareOneSheet()
    {
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")}});
        f.start();
        QTemporaryDir target;
        // URL and folder are good and the file name is empty, so the 25 refusals share one reason
        // and differ by URL.
        for (int i = 0; i < 25; ++i)
            f.submit(
                record(QStringLiteral("http://127.0.0.1:1/f%1").arg(i), target.path(), QString()));
        QTRY_VERIFY(openSheet(f.windows()));
        // Two gathering periods leave time for a second sheet to turn up, which the count below
        // would then catch.
        QTest::qWait(2 * GatheredSheet::gatheringMs);
        const auto boxes = f.windows().ibWinDownload->findChildren<QMessageBox*>();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first()->windowTitle(), QStringLiteral("Requests rejected"));
        QVERIFY2(boxes.first()->text().startsWith(QStringLiteral(
                     "25 requests were rejected:\n\nhttp://127.0.0.1:1/f0: File invalid\n")),
                 qPrintable(boxes.first()->text()));
        // The sheet names the first ten, f0 to f9, and sums up the rest: 25 - 10 = 15.
        QVERIFY2(boxes.first()->text().endsWith(
                     QStringLiteral("http://127.0.0.1:1/f9: File invalid\n\u2026and 15 more\n")),
                 qPrintable(boxes.first()->text()));
        QVERIFY(f.controller->listOfDMFile().isEmpty());
    }

    // A submission that may start at once brings the downloads window forward; a queued one
    // leaves the windows as they are.
    void startableSubmissionsShowTheDownloads_data()
    {
        // With queueFiles off the download may start at once, so the window is expected in front;
        // with it on, the download waits its turn and the window stays hidden.
        QTest::addColumn<bool>("queueFiles");
        QTest::addColumn<bool>("windowForward");
        QTest::newRow("starts") << false << true;
        QTest::newRow("queued") << true << false;
    }

    void startableSubmissionsShowTheDownloads()
    {
        QFETCH(bool, queueFiles);
        QFETCH(bool, windowForward);
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("0.9")},
                             {settings().queueFiles.key(), queueFiles}});
        f.start(); // the release notes hide the downloads window
        QTemporaryDir target;
        // Waiting for the answer matters most for the queued row: its window is expected to stay
        // hidden, and a check made too early would pass whatever happened later.
        QVERIFY(f.submitAndWait(record(m_server.url(QStringLiteral("/hang")).toString(),
                                       target.path(), QStringLiteral("f.bin"))));
        QCOMPARE(f.controller->listOfDMFile().size(), 1);
        QCOMPARE(f.windows().ibWinDownload->isVisible(), windowForward);
    }

    void emptyListTick()
    {
        ControllerFixture f;
        f.start();
        f.controller->timerUpdateTableView();
        const SettingsStore disk = f.reread();
        // The tick saves even an empty list, as an empty array. Before it the key was missing
        // altogether.
        QCOMPARE(disk.array(DownloadList::savedListKey()), QVariantList());
        auto& c = *f.controller;
        const WindowElements& w = f.windows();
        QCOMPARE(w.ibBottomText->text(), QStringLiteral("No file"));
        QCOMPARE(w.ibSysStat->percentText(), QString());
        QCOMPARE(w.ibSysStat->filesText(), QStringLiteral("0 file"));
        QCOMPARE(w.ibSysStat->speedText(), QStringLiteral("0 Kib/s"));
        // With nothing to download the tick probes, and the verdict picks the icon: blue for true,
        // the fixture's default, and gray for false.
        QVERIFY(f.events.contains(QStringLiteral("probe")));
        QCOMPARE(w.ibSysStat->iconName(), QStringLiteral("Icon Blue"));

        f.probeVerdict = false;
        // The verdict is asked for again by this tick, so the icon follows a change without a
        // restart.
        c.timerUpdateTableView();
        QCOMPARE(w.ibSysStat->iconName(), QStringLiteral("Icon Gray"));
    }

    void noTickWhileEditing()
    {
        ControllerFixture f;
        f.start();
        // While editMode is set a tick leaves things alone. The three checks below stand for its
        // visible work: saving the list, filling the status line and probing.
        f.controller->editMode = true;
        f.controller->timerUpdateTableView();
        QVERIFY(!f.reread().contains(DownloadList::savedListKey()));
        QVERIFY(f.windows().ibBottomText->text().isEmpty());
        QVERIFY(!f.events.contains(QStringLiteral("probe")));
    }

    void stoppedItemsKeepTheTickBusy()
    {
        QTemporaryDir files;
        ControllerFixture f(
            {{DownloadList::savedListKey(),
              QVariantList{savedItem("http://127.0.0.1:1/x", files.filePath("x"), 6)}}});
        f.start();
        // The status line reads "No file", just as for an empty list, yet there is no probe. So
        // the text is no sign that the tick found the list idle.
        f.controller->timerUpdateTableView();
        QCOMPARE(f.windows().ibBottomText->text(), QStringLiteral("No file"));
        QVERIFY(!f.events.contains(QStringLiteral("probe")));
    }

    // The tick starts the queue within the limit and shows it in the status line and the
    // indicator.
    void theTickStartsTheQueueAndShowsIt()
    {
        QTemporaryDir files;
        // The server sends 2000 bytes each 200 ms, so 2,000,000 bytes take 1000 steps or about 200
        // seconds. The downloads are thus still running when the counts are compared.
        const QString slow =
            m_server.url(QStringLiteral("/file?size=2000000&drip=2000&interval=200")).toString();
        QVariantList saved;
        // The added parameter gives the four items different URLs, and each also gets a file of
        // its own.
        for (const char* name : {"1", "2", "3", "4"})
            saved.append(savedItem(slow + QStringLiteral("&n=") + name, files.filePath(name), 1));
        ControllerFixture f(
            {{DownloadList::savedListKey(), saved}, {settings().maxDownloads.key(), 2}});
        f.start();
        auto& c = *f.controller;
        const WindowElements& w = f.windows();
        const auto& items = c.listOfDMFile();

        c.timerUpdateTableView();
        // Both downloads are opening as soon as the tick returns. They count as downloading only
        // once the server has answered, so that is awaited.
        QCOMPARE(c.fileOpening(), 2);
        QTRY_COMPARE(c.fileDownloading(), 2);
        c.timerUpdateTableView(); // two are downloading: the limit holds
        // Items start in list order, so with a limit of two, items[2] is the first that has to
        // wait.
        QCOMPARE(items[2]->state(), DMFileStateAdded);
        QCOMPARE(c.fileAdded(), 2);
        QVERIFY(w.ibBottomText->text().contains(QStringLiteral("Added: 2 | Downloading: 2")));
        // Running downloads over the whole list: two of four.
        QCOMPARE(w.ibSysStat->filesText(), QStringLiteral("2/4 files"));
        QCOMPARE(w.ibSysStat->iconName(), QStringLiteral("Icon Green"));
    }

    void idleAfterDownloadsQuitsWhenAsked()
    {
        QTemporaryDir target;
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")},
                             {settings().exitApplicationIfNoFile.key(), true}});
        f.start();
        f.submit(record(m_server.url(QStringLiteral("/file?size=1000")).toString(), target.path(),
                        QStringLiteral("small.bin")));
        QTRY_COMPARE(f.controller->fileDownloaded(), 1);
        // Finished: on disk and checked (the application does not quit for a file still being
        // written).
        QTRY_VERIFY(!f.notices.isEmpty());
        f.controller->timerUpdateTableView();
        // The idle tick merely asks for the quit, so right after it nothing may have ended yet.
        QVERIFY(!f.events.contains(QStringLiteral("terminate")));
        // The quit is due 3 seconds after the tick; 5 seconds leave room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(f.events.contains(QStringLiteral("terminate")), 5000);
    }

    // The automatic quit is due 3 s after the idle tick that asked for it; work that arrives
    // meanwhile withdraws it: a download handed over then is downloaded, not cut off.
    void aQuitIsWithdrawnWhenWorkArrives()
    {
        QTemporaryDir target;
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")},
                             {settings().exitApplicationIfNoFile.key(), true}});
        f.start();
        auto& c = *f.controller;
        f.submit(record(m_server.url(QStringLiteral("/file?size=1000")).toString(), target.path(),
                        QStringLiteral("first.bin")));
        QTRY_COMPARE(c.fileDownloaded(), 1);
        QTRY_VERIFY(!f.notices.isEmpty());
        c.timerUpdateTableView(); // idle: the quit is asked for
        // One of the quit's three seconds passes, so the next submission still arrives about two
        // seconds before it is due.
        QTest::qWait(1000);
        // About 3 s of transfer, arriving within the quit's 3 s.
        QVERIFY(f.submitAndWait(record(
            m_server.url(QStringLiteral("/file?size=60000&drip=2000&interval=100")).toString(),
            target.path(), QStringLiteral("second.bin"), QStringLiteral("YES"))));
        const auto second = c.listOfDMFile().last();
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), DMFileStateDownloaded, 20000);
        QVERIFY2(!f.events.contains(QStringLiteral("terminate")),
                 "the application quit during a download handed over after the quit was asked for");
        // Once the new work is done, an idle tick asks again, and the quit comes.
        QTRY_COMPARE(f.notices.size(), 2);
        c.timerUpdateTableView();
        QTRY_VERIFY_WITH_TIMEOUT(f.events.contains(QStringLiteral("terminate")), 5000);
    }

    // A download waiting for its next try, or for the user in its login sheet, is work too.
    void theQuitWaitsForRetriesAndPrompts_data()
    {
        // An empty path stands for the address where nothing listens. The other row's URL names a
        // user and password, so the server makes the controller ask for a login.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("prompt");
        QTest::newRow("waiting to retry") << "" << false;
        QTest::newRow("login sheet open") << "/file?size=100&user=u&password=p" << true;
    }

    void theQuitWaitsForRetriesAndPrompts()
    {
        QFETCH(QString, path);
        QFETCH(bool, prompt);
        QTemporaryDir target;
        // Nothing listens on port 1: the download fails at once and waits to try again.
        const QString url = path.isEmpty() ? QStringLiteral("http://127.0.0.1:1/again.bin")
                                           : m_server.url(path).toString();
        // A thousand retries keep the failing download from being given up during the test. The
        // saved item is already downloaded, which leaves the submitted one as the sole unfinished
        // work that can hold back the quit.
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")},
                             {settings().exitApplicationIfNoFile.key(), true},
                             {settings().maxRetries.key(), 1000},
                             {DownloadList::savedListKey(),
                              QVariantList{savedItem(QStringLiteral("http://127.0.0.1:1/done"),
                                                     target.filePath(QStringLiteral("done")),
                                                     DMFileStateDownloaded)}}});
        f.start();
        auto& c = *f.controller;
        f.submit(record(url, target.path(), QStringLiteral("again.bin"), QStringLiteral("YES")));
        QTRY_COMPARE(c.listOfDMFile().size(), 2);
        const auto item = c.listOfDMFile().last();
        if (prompt)
            QTRY_VERIFY(f.windows().ibWinLogin->isVisible());
        else
            QTRY_VERIFY(item->isWaitingToRetry());
        // Waiting for a retry and waiting for the user both leave the item in the opening state.
        QCOMPARE(item->state(), DMFileStateOpening);
        // Four ticks a second apart last longer than the quit's 3 seconds, so a quit asked for by
        // the first tick would have come before the loop ends.
        for (int tick = 0; tick < 4; ++tick) {
            c.timerUpdateTableView();
            QTest::qWait(1000);
        }
        QVERIFY(!f.events.contains(QStringLiteral("terminate")));
    }

    void quitSavesWhatChangedSinceTheLastTick()
    {
        QTemporaryDir files;
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")},
                             {DownloadList::savedListKey(),
                              QVariantList{savedItem(QStringLiteral("http://127.0.0.1:1/a"),
                                                     files.filePath("a"), DMFileStateAdded)}}});
        f.start();
        auto& c = *f.controller;
        c.timerUpdateTableView();
        // The tick above saved the item as added. This change comes after it, so the stopped state
        // can reach the disk only if quitting saves the list itself.
        c.listOfDMFile().first()->setState(DMFileStateStopped);
        c.menuQuit();
        // A quit chosen by the user is carried out at once, without the 3 seconds of the automatic
        // one.
        QCOMPARE(f.events.last(), QStringLiteral("terminate"));
        const auto saved = f.reread().array(DownloadList::savedListKey()).value_or(QVariantList());
        // Checked before first() is called, which must not be used on an empty list. A missing
        // array counts as empty here and so fails too.
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().toMap().value(QStringLiteral("state")).toUInt(),
                 quint32(DMFileStateStopped));
    }

    void failureSheetShowsTextAsItIs()
    {
        QTemporaryDir target;
        // With error notices off the failure is shown in a sheet, and with autoDeleteFailed off
        // the file stays on disk; both are checked below.
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("0.9")},
                             {settings().notificationError.key(), false},
                             {settings().autoDeleteFailed.key(), false}});
        f.start();
        // The reason decodes to "50% %1": %25 is a percent sign and %20 a space. Full encoding
        // keeps those escapes in the URL. A "%1" is what QString::arg replaces, so the text shows
        // whether a server's message passes through the formatting unchanged.
        f.submit(record(m_server.url(QStringLiteral("/file?size=10&status=599&reason=50%25%20%251"))
                            .toString(QUrl::FullyEncoded),
                        target.path(), QStringLiteral("odd.bin")));
        const auto item = f.controller->listOfDMFile().first();
        QTRY_COMPARE(item->state(), DMFileStateAborted);
        QVERIFY(f.notices.isEmpty());
        QTRY_VERIFY(openSheet(f.windows()));
        QVERIFY(f.windows().ibWinDownload->isVisible());
        QMessageBox* sheet = openSheet(f.windows());
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Download aborted"));
        QCOMPARE(sheet->textFormat(), Qt::PlainText);
        QVERIFY2(sheet->text().endsWith(QStringLiteral("HTTP Message: 50% %1\n")),
                 qPrintable(sheet->text()));
        QVERIFY(QFileInfo::exists(item->localFile()));
    }

    // A sheet lives while it is shown: closed, it is gone with its text.
    void aClosedSheetIsReleased()
    {
        QTemporaryDir target;
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")},
                             {settings().notificationError.key(), false}});
        f.start();
        f.submit(record(m_server.url(QStringLiteral("/file?size=10&status=403")).toString(),
                        target.path(), QStringLiteral("refused.bin")));
        QTRY_VERIFY(openSheet(f.windows()));
        // A QPointer turns null when its object is deleted. A sheet that was merely hidden would
        // leave it set, so this tells closing from releasing.
        const QPointer<QMessageBox> sheet = openSheet(f.windows());
        QVERIFY(sheet->text().startsWith(QStringLiteral("refused.bin: ")));
        QPushButton* ok = sheet->findChild<QPushButton*>();
        QVERIFY(ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        // Deletion may wait for the event loop, so it is not expected right after the click.
        QTRY_VERIFY(sheet.isNull());
        QVERIFY(f.windows().ibWinDownload->findChildren<QMessageBox*>().isEmpty());
    }

    void completionPlaysTheBellWhenNoticesAreOff()
    {
        QTemporaryDir target;
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")},
                             {settings().notificationDone.key(), false}});
        f.start();
        f.submit(record(m_server.url(QStringLiteral("/file?size=100")).toString(), target.path(),
                        QStringLiteral("tiny.bin")));
        // The sound marks the completion, so the check for notices after it is not simply made too
        // early.
        QTRY_COMPARE(f.sounds.size(), 1);
        QVERIFY(f.notices.isEmpty());
        // The sound is given as a full path, so just the end of it is compared.
        QVERIFY(f.sounds.first().endsWith(QStringLiteral("/Bell Transition.mp3")));
    }
};

// Widgets need a full QApplication, and with it a display or a platform plugin that stands in for
// one.
QTEST_MAIN(ControllerTest)
#include "ControllerTest.moc"
