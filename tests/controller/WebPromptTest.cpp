/*
 * Checks what happens when a server answers a download with a web page instead of the file. A
 * submission with an outdated cookie makes the web window open, the page sets a new cookie there,
 * and Retry sends the download again with the item's own cookies and the page's merged. Cancelling
 * or closing the window has to leave the item stopped. The web engine works asynchronously, so the
 * tests wait for the window, and for the cookie where it matters, before they click. The program
 * has its own main because the engine needs settings made before the application object exists.
 */
#include "ControllerFixture.h"
#include "app/controller/WebCookieJar.h"
#include "app/controller/core/SettingsTable.h"
#include "tests/fixtures/FileContent.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

class WebPromptTest : public QObject {
    Q_OBJECT

private:
    TestHttpServer m_server;

    // Submits a download that the server holds back until the cookie pass=ok is sent. The item
    // starts with pass=old, so its first request gets the page. Each caller passes a different
    // seed, which marks its requests and the file's content.
    std::shared_ptr<DMFile> submitGated(ControllerFixture& f, const QString& folder, quint64 seed)
    {
        const QString url =
            m_server.url(QStringLiteral("/file?size=50000&seed=%1&cookie=pass=ok").arg(seed))
                .toString();
        // The second cookie, own=1, has nothing to do with the gate; it is there to show that a
        // merge keeps what the page did not set.
        f.submit({{QStringLiteral("url"), url},
                  {QStringLiteral("folder"), folder},
                  {QStringLiteral("file"), QStringLiteral("gated.pdf")},
                  {QStringLiteral("cookie"), QStringLiteral("own=1; pass=old")},
                  {QStringLiteral("autoStart"), QStringLiteral("YES")}});
        return f.controller->listOfDMFile().last();
    }

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    void cookiesAreMerged_data()
    {
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("web");
        QTest::addColumn<QString>("result");
        QTest::newRow("both") << "a=1; b=2"
                              << "c=3"
                              << "a=1; b=2; c=3";
        // A cookie that both sides have keeps its place and takes the page's value: b=2 becomes
        // b=9 and is not listed twice.
        QTest::newRow("web is newer") << "a=1; b=2"
                                      << "b=9"
                                      << "a=1; b=9";
        // "None" is the stored word for having no cookies, so it must not end up in the header in
        // front of c=3.
        QTest::newRow("no own") << "None"
                                << "c=3"
                                << "c=3";
        QTest::newRow("no web") << "a=1"
                                << ""
                                << "a=1";
        // With nothing on either side the result is "None" again and not an empty string.
        QTest::newRow("none at all") << "None"
                                     << ""
                                     << "None";
    }

    void cookiesAreMerged()
    {
        QFETCH(QString, own);
        QFETCH(QString, web);
        QFETCH(QString, result);
        QCOMPARE(WebCookieJar::merged(own, web), result);
    }

    void retrySendsThePagesCookies()
    {
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")}});
        f.start();
        QTemporaryDir target;
        const auto item = submitGated(f, target.path(), 3);
        auto& c = *f.controller;
        const WindowElements& w = f.windows();
        // The server answered with its page: the web window shows it and keeps its cookie.
        QTRY_VERIFY_WITH_TIMEOUT(w.ibWinWeb->isVisible(), 20000);
        QCOMPARE(c.webDMFile(), item);
        const QUrl url(item->url());
        // The window can be visible before the engine has handed over the cookie. Retrying too
        // early would send pass=old again, so the cookie is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(w.ibWinWeb->cookieHeader(url), QStringLiteral("pass=ok"), 30000);
        QTRY_COMPARE(w.ibWinWeb->findChild<QLineEdit*>(QStringLiteral("webLocalFile"))->text(),
                     url.toDisplayString());

        // Retry closes the window at once and restarts the same item; the states and the notice
        // below belong to that second attempt.
        QTest::mouseClick(w.ibWinWeb->findChild<QPushButton*>(QStringLiteral("webRetry")),
                          Qt::LeftButton);
        QVERIFY(!w.ibWinWeb->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(item->state(), DMFileStateDownloaded, 20000);
        QTRY_VERIFY(!f.notices.isEmpty());
        QCOMPARE(f.notices.last().title, QStringLiteral("Download is complete"));
        QTRY_COMPARE(contentOf(item->localFile()), TestHttpServer::fileContent(50000, 3));
        const auto requests = m_server.requests();
        // Merging "own=1; pass=old" with the page's "pass=ok" gives "own=1; pass=ok". The exact
        // comparison also fixes the order of the two.
        QVERIFY(std::any_of(requests.cbegin(), requests.cend(), [](const auto& r) {
            return r.path.contains("seed=3") && r.header("Cookie") == QByteArray("own=1; pass=ok");
        }));
    }

    void aPageLeavesTheItemListedAndStopped()
    {
        // Even where finished downloads leave the list, the item waits there for the user.
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")},
                             {settings().removeDownloadedFiles.key(), true}});
        f.start();
        QTemporaryDir target;
        const auto item = submitGated(f, target.path(), 4);
        auto& c = *f.controller;
        const WindowElements& w = f.windows();
        QTRY_VERIFY_WITH_TIMEOUT(w.ibWinWeb->isVisible(), 20000);
        // The item is stopped while the web window is still open, not only once the user has
        // answered it.
        QCOMPARE(item->state(), DMFileStateStopped);
        // The page must not be stored under the name of the file that was asked for.
        QVERIFY(!QFile::exists(item->localFile()));
        // The refresh is run by hand before the count, so an item taken for finished would have
        // its chance to leave the list.
        c.timerUpdateTableView();
        QCOMPARE(c.listOfDMFile().size(), 1);
        // The settings are read anew, so this checks what was stored and not what the running list
        // holds in memory.
        const QVariantList saved =
            f.reread().array(DownloadList::savedListKey()).value_or(QVariantList());
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().toMap().value(QStringLiteral("state")).toUInt(),
                 quint32(DMFileStateStopped));
    }

    // The Cancel button and closing the window are two ways to give the same answer, so both rows
    // share one expectation.
    void cancelStopsTheItem_data()
    {
        QTest::addColumn<bool>("byClosing");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("window closed") << true;
    }

    void cancelStopsTheItem()
    {
        QFETCH(bool, byClosing);
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")}});
        f.start();
        QTemporaryDir target;
        const auto item = submitGated(f, target.path(), 5);
        const WindowElements& w = f.windows();
        QTRY_VERIFY_WITH_TIMEOUT(w.ibWinWeb->isVisible(), 20000);
        if (byClosing)
            w.ibWinWeb->close();
        else
            QTest::mouseClick(w.ibWinWeb->findChild<QPushButton*>(QStringLiteral("webCancel")),
                              Qt::LeftButton);
        QVERIFY(!w.ibWinWeb->isVisible());
        QCOMPARE(item->state(), DMFileStateStopped);
    }
};

#if defined(__SANITIZE_ADDRESS__)
// The web engine's own code frees one of its objects through a base of another size when a
// page goes (inside libQt6WebEngineCore, which we do not build); that check is off here.
extern "C" const char* __asan_default_options()
{
    // The sanitizer's runtime looks this function up by its plain name, hence the C linkage, and
    // reads the options from the returned string.
    return "new_delete_type_mismatch=0";
}

// What the web engine's threads keep until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore\nleak:libudev\n";
}
#endif

// Written out instead of QTEST_MAIN because the environment variable and the attribute have to be
// in place before QApplication is constructed.
int main(int argc, char** argv)
{
    // The web engine's sandbox refuses to run as root, as in the application.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt WebEngine needs shared OpenGL contexts, and the attribute has no effect once the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    WebPromptTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WebPromptTest.moc"
