/*
 * Drives a real controller and its download window through toolbar actions, key presses, the login
 * sheet, a drop and a paste, then checks item states, table flags, notices and message sheets.
 * Each test builds its own ControllerFixture from preset settings and calls start() before acting,
 * so the HTTP server is the one object the tests share. The downloads go to that server, and some
 * tests search its request log to see what was really sent. Results that must follow at once from
 * an action are compared directly, while results that depend on the network or the disk are polled
 * with the QTRY macros.
 */
#include "ListTestSupport.h"
#include "app/controller/DownloadsWindow.h"
#include "app/controller/core/SettingsTable.h"
#include "tests/fixtures/FileContent.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QAction>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

using namespace ListTest;

namespace {
// All values are strings, even the on/off one. The tests below expect items submitted with
// autoStart NO to get under way without a Start click.
QMap<QString, QString> record(const QString& url, const QString& folder, const QString& file)
{
    return {{QStringLiteral("url"), url},
            {QStringLiteral("folder"), folder},
            {QStringLiteral("file"), file},
            {QStringLiteral("cookie"), QStringLiteral("None")},
            {QStringLiteral("autoStart"), QStringLiteral("NO")}};
}

QVariantMap withoutReleaseNotes(const QVariantMap& more = {})
{
    QVariantMap all{{settings().releaseNotes.key(), QStringLiteral("1.0.0")}};
    // Inserting a whole map overwrites equal keys, so a caller's value wins over the preset one.
    all.insert(more);
    return all;
}

// Submits one download and selects its row.
std::shared_ptr<DMFile> submitAndSelect(ControllerFixture& f, const QString& url,
                                        const QString& folder, const QString& name)
{
    // QVERIFY cannot be used here: on failure it returns without a value, which does not compile
    // in a function that returns a pointer.
    if (!f.submitAndWait(record(url, folder, name)))
        qWarning("The submission was not taken");
    auto& c = *f.controller;
    const WindowElements& w = f.windows();
    // The table is refreshed by hand so that the new item has a row before it is clicked.
    c.timerUpdateTableView();
    // The newest item is taken to be the last one, so with three items in the list row 2 is
    // clicked.
    clickRow(w, int(c.listOfDMFile().size()) - 1);
    return c.listOfDMFile().last();
}
} // namespace

// QtTest finds the private slots through the meta-object and runs each as a test, except for
// initTestCase and the _data slot, which have special roles.
class ToolbarCommandsTest : public QObject {
    Q_OBJECT

private:
    // Since all tests use this one server, searches of its requests filter on a seed that belongs
    // to one test.
    TestHttpServer m_server;

private slots:
    // QtTest runs this first and skips the test functions if it fails, so none runs without a
    // server.
    void initTestCase() { QVERIFY(m_server.start()); }

    // Pausing must leave a partial file whose length becomes the offset of the next request.
    void pauseKeepsThePartAndStartResumesIt()
    {
        ControllerFixture f(withoutReleaseNotes());
        f.start();
        QTemporaryDir target;
        // Must equal the size in the address below. The expected bytes are rebuilt from this
        // number and seed 9.
        const qint64 size = 3000000;
        const auto item = submitAndSelect(
            f,
            m_server.url(QStringLiteral("/file?size=3000000&seed=9&drip=65536&interval=40"))
                .toString(),
            target.path(), QStringLiteral("paused.bin"));
        auto& c = *f.controller;
        const WindowElements& w = f.windows();
        // Past the first 1 MiB piece, which is what reaches the disk.
        QTRY_VERIFY_WITH_TIMEOUT(item->state() == DMFileStateDownloading &&
                                     item->stat().recv().bytes() > 1200000,
                                 20000);
        QCOMPARE(toolbarFlags(w), QStringLiteral("01110"));

        w.ibPause->trigger();
        // Pause puts the item in the waiting state, not the stopped one, and does so before
        // trigger() returns.
        QCOMPARE(item->state(), DMFileStateWaiting);
        QCOMPARE(c.fileWaiting(), 1);
        QCOMPARE(c.fileStopped(), 0);
        // The first two flags have swapped since the download was running (01110), and the other
        // three are unchanged.
        QCOMPARE(toolbarFlags(w), QStringLiteral("10110"));
        QVERIFY(f.notices.isEmpty());
        QTRY_VERIFY(QFileInfo(item->localFile()).size() > 0);
        QTest::qWait(300); // nothing more arrives while paused
        // Read after the wait, so that late writes are included. The resume check below relies on
        // this exact number.
        const qint64 part = QFileInfo(item->localFile()).size();
        QVERIFY(part < size);
        QCOMPARE(QFileInfo(item->localFile()).size(), part);

        // Space starts it again, from where the file ends.
        c.setInternetAvailable(true);
        // A widget gets key focus only in an active window, so activation has to come before
        // setFocus().
        w.ibWinDownload->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.ibWinDownload));
        w.ibTable->setFocus();
        QTest::keyClick(w.ibTable, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(item->state(), DMFileStateDownloaded, 20000);
        // Comparing the whole content catches a resume at the wrong offset, which would repeat or
        // lose bytes.
        QTRY_COMPARE(contentOf(item->localFile()), TestHttpServer::fileContent(size, 9));
        const auto requests = m_server.requests();
        // With 1048576 bytes on disk, the header must start with "bytes=1048576-". The closing
        // dash keeps a longer number such as 10485760 from matching, and a request without a Range
        // header counts as empty text.
        QVERIFY(std::any_of(requests.cbegin(), requests.cend(), [part](const auto& r) {
            return r.path.contains("seed=9") &&
                   r.header("Range")
                       .value_or(QByteArray())
                       .startsWith(QByteArray("bytes=") + QByteArray::number(part) + '-');
        }));
    }

    void startNeedsTheInternet()
    {
        QTemporaryDir target;
        const QVariantList saved{savedItem(m_server.url(QStringLiteral("/file?size=10")).toString(),
                                           target.filePath(QStringLiteral("later.bin")),
                                           DMFileStateStopped)};
        // The saved list is in the settings before start(), so the item comes from there and not
        // from a submission.
        ControllerFixture f(withoutReleaseNotes({{DownloadList::savedListKey(), saved}}));
        f.start();
        auto& c = *f.controller;
        const WindowElements& w = f.windows();
        c.timerUpdateTableView();
        QVERIFY(!f.events.contains(QStringLiteral("probe"))); // a stopped item keeps the tick busy
        clickRow(w, 0);
        const auto item = c.listOfDMFile().first();
        QVERIFY(!c.internetAvailable());
        QCOMPARE(toolbarFlags(w), QStringLiteral("10011"));
        // Set before the click, because the check made by Start reads this answer.
        f.probeVerdict = false;
        w.ibStart->trigger();
        QCOMPARE(item->state(), DMFileStateStopped);
        // The Start asked for a check before it refused.
        QVERIFY(f.events.contains(QStringLiteral("probe")));
        QMessageBox* sheet = openSheet(w);
        QVERIFY(sheet);
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Start request"));
        QCOMPARE(sheet->text(),
                 QStringLiteral("Error: Internet connection is required\n\nTry again later\n"));
        QCOMPARE(sheet->icon(), QMessageBox::Critical);
        QCOMPARE(sheet->textFormat(), Qt::PlainText);
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        sheet->close();

        // Once the network is back, the next Start's check lets it through.
        f.events.clear();
        f.probeVerdict = true;
        w.ibStart->trigger();
        // This proves a second check only because the events were cleared; the entry from the
        // first Start would satisfy it otherwise.
        QVERIFY(f.events.contains(QStringLiteral("probe")));
        QVERIFY(c.internetAvailable());
        QTRY_COMPARE(item->state(), DMFileStateDownloaded);
    }

    // Supplies the rows: the test of the same name runs once with the setting on and once with it
    // off.
    void stopTellsTheUserWhenAsked_data()
    {
        QTest::addColumn<bool>("notice");
        QTest::newRow("notice") << true;
        QTest::newRow("quiet") << false;
    }

    void stopTellsTheUserWhenAsked()
    {
        QFETCH(bool, notice);
        ControllerFixture f(withoutReleaseNotes({{settings().notificationStop.key(), notice}}));
        f.start();
        QTemporaryDir target;
        const auto item = submitAndSelect(f, m_server.url(QStringLiteral("/hang")).toString(),
                                          target.path(), QStringLiteral("stuck.bin"));
        const WindowElements& w = f.windows();
        // The address never gets the item past opening, so Stop acts on a connection still waiting
        // for its answer.
        QCOMPARE(item->state(), DMFileStateOpening);
        w.ibStop->trigger();
        QCOMPARE(item->state(), DMFileStateStopped);
        QCOMPARE(toolbarFlags(w), QStringLiteral("10011"));
        QCOMPARE(f.notices.size(), notice ? 1 : 0);
        // In the quiet row the list is empty, and first() must not be called on an empty list.
        if (notice) {
            QCOMPARE(f.notices.first().title, QStringLiteral("Download stopped"));
            QCOMPARE(f.notices.first().subtitle, QStringLiteral("stuck.bin"));
        }
    }

    void loginIsAskedAgainUntilItIsRight()
    {
        ControllerFixture f(withoutReleaseNotes());
        f.start();
        QTemporaryDir target;
        // The server wants the user and password named in the query, so the first request, sent
        // without them, is refused.
        const QUrl url =
            m_server.url(QStringLiteral("/file?size=70000&seed=4&user=anne&password=s3cret"));
        const auto item =
            submitAndSelect(f, url.toString(), target.path(), QStringLiteral("private.bin"));
        auto& c = *f.controller;
        const WindowElements& w = f.windows();
        auto* login = static_cast<QWidget*>(w.ibWinLogin);
        QTRY_VERIFY(login->isVisible());
        QCOMPARE(c.loginDMFile(), item);
        // The sheet shows the host, not the file name.
        QCOMPARE(w.ibLoginFile->text(), QStringLiteral("127.0.0.1"));
        auto* ok = login->findChild<QPushButton*>(QStringLiteral("loginOk"));
        QVERIFY(ok);

        QTest::keyClicks(w.ibLoginUser, QStringLiteral("anne"));
        QTest::keyClicks(w.ibLoginPass, QStringLiteral("wrong"));
        QTest::mouseClick(ok, Qt::LeftButton);
        // The sheet closes on OK, before the server has judged the password.
        QVERIFY(!login->isVisible());
        QCOMPARE(item->authenUser(), QStringLiteral("anne"));
        QCOMPARE(item->authenPass(), QStringLiteral("wrong"));
        // Refused again: the sheet comes back with what was typed.
        QTRY_VERIFY(login->isVisible());
        QCOMPARE(w.ibLoginUser->text(), QStringLiteral("anne"));

        // Typed keys are added to existing text, so a kept "wrong" would turn into "wrongs3cret".
        w.ibLoginPass->clear();
        QTest::keyClicks(w.ibLoginPass, QStringLiteral("s3cret"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(item->state(), DMFileStateDownloaded, 20000);
        QTRY_COMPARE(contentOf(item->localFile()), TestHttpServer::fileContent(70000, 4));
        const auto requests = m_server.requests();
        // Basic authentication sends user:password in Base64. The earlier attempt encoded
        // "anne:wrong" and cannot match.
        QVERIFY(std::any_of(requests.cbegin(), requests.cend(), [](const auto& r) {
            return r.path.contains("seed=4") &&
                   r.header("Authorization") ==
                       QByteArray("Basic ") + QByteArray("anne:s3cret").toBase64();
        }));
    }

    // Cancelling must end in the stopped state, with the same flags as the Stop button gives.
    void loginCancelStopsTheItem()
    {
        ControllerFixture f(withoutReleaseNotes());
        f.start();
        QTemporaryDir target;
        const QUrl url = m_server.url(QStringLiteral("/file?size=100&user=u&password=p"));
        const auto item =
            submitAndSelect(f, url.toString(), target.path(), QStringLiteral("no.bin"));
        const WindowElements& w = f.windows();
        QTRY_VERIFY(w.ibWinLogin->isVisible());
        auto* buttons = w.ibWinLogin->findChild<QDialogButtonBox*>();
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        QVERIFY(!w.ibWinLogin->isVisible());
        QCOMPARE(item->state(), DMFileStateStopped);
        QCOMPARE(toolbarFlags(w), QStringLiteral("10011"));
    }

    void addressesFromTheUserGoThroughTheIntake()
    {
        QTemporaryDir home;
        // These addresses arrive without a folder, so the default one decides where the files go.
        // It lies in a temporary directory.
        ControllerFixture f(
            withoutReleaseNotes({{settings().defaultTargetFolder.key(), home.filePath("Downloads")},
                                 {settings().autoStart.key(), false}}));
        f.start();
        auto& c = *f.controller;
        const WindowElements& w = f.windows();
        const QUrl url = m_server.url(QStringLiteral("/pub/Annual_Report.pdf"));
        w.ibWinDownload->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.ibWinDownload));
        w.ibTable->setFocus();

        QTest::keySequence(w.ibWinDownload, QKeySequence::New);
        auto* dialog =
            w.ibWinDownload->findChild<QInputDialog*>(QStringLiteral("newDownloadDialog"));
        QVERIFY(dialog);
        dialog->setTextValue(url.toString());
        dialog->accept();
        // The item is in the list as soon as accept() returns, so no polling is needed.
        QCOMPARE(c.listOfDMFile().size(), 1);
        // The underscore in Annual_Report.pdf becomes a space in the local name.
        QCOMPARE(c.listOfDMFile().first()->localFile(),
                 home.filePath("Downloads/Annual Report.pdf"));
        QCOMPARE(c.listOfDMFile().first()->url(), url.toString());

        // A dropped link; a local file among the links is not taken.
        QMimeData dropped;
        dropped.setUrls({url, QUrl(QStringLiteral("file:///etc/passwd"))});
        // The events are sent by hand, so the enter event that normally precedes a drop has to be
        // sent too.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &dropped, Qt::LeftButton, {});
        QCoreApplication::sendEvent(w.ibWinDownload, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &dropped, Qt::LeftButton, {});
        QCoreApplication::sendEvent(w.ibWinDownload, &drop);
        // Two addresses were dropped but the list grows by just one, from 1 to 2.
        QCOMPARE(c.listOfDMFile().size(), 2);
        // The same address is accepted twice. The second file gets "-1" before its extension, so
        // the names do not clash.
        QCOMPARE(c.listOfDMFile().last()->localFile(),
                 home.filePath("Downloads/Annual Report-1.pdf"));

        // A pasted address.
        QGuiApplication::clipboard()->setText(url.toString() + QStringLiteral("?copy=1"));
        QTest::keySequence(w.ibTable, QKeySequence::Paste);
        QCOMPARE(c.listOfDMFile().size(), 3);
        // The query stays part of the stored address.
        QCOMPARE(c.listOfDMFile().last()->url(), url.toString() + QStringLiteral("?copy=1"));

        // An ftp address is refused: the list stays at three and a sheet gives the reason.
        c.submitAddresses({QUrl(QStringLiteral("ftp://127.0.0.1/x"))});
        QCOMPARE(c.listOfDMFile().size(), 3);
        QTRY_VERIFY(openSheet(w));
        QCOMPARE(openSheet(w)->windowTitle(), QStringLiteral("Request rejected"));
        QCOMPARE(openSheet(w)->text(), QStringLiteral("URL invalid\n"));
    }
};

// Creates the QApplication that widgets need. The moc output is included below because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(ToolbarCommandsTest)
#include "ToolbarCommandsTest.moc"
