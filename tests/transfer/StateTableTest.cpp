// Every row of a transfer's state table against a real server on 127.0.0.1: the states an item
// goes through, the notifications it posts, the error it stores and what is left on disk.
#include "app/download/DMFile.h"
#include "app/download/DownloadFileException.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/transfer/CannedHttpServer.h"
#include "tests/transfer/TransferProbe.h"

#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

namespace {
using States = QList<quint32>;
// Expected values of the probe's state record. It begins with 0, the state of an item not yet
// started; start() moves it to 2, and 3 goes together with the Begin event. A transfer that fails
// records 7 twice, whereas a direct call of abort() records it once, so the doubled 7 in the next
// two lists is intended.
const States finished{0, 2, 3, 4};
const States abortedOpening{0, 2, 7, 7};
const States abortedDownloading{0, 2, 3, 7, 7};
// Domain of the failures the downloader names itself. Failures of the connection carry "CURLcode"
// instead, with libcurl's own number as the code.
const QString engine = QStringLiteral("lorvane.quintel.VornakelDownloader");

// What the local file holds once the item has settled.
enum class OnDisk { Served, Empty, Missing, Unchecked };

// Details stored for a refused HTTP answer. The status stands here and not in the error's code,
// which is 401 for any such answer: a 404 gives code 401 with "HTTP Code" 404.
QVariantMap httpError(int code, const QString& message)
{
    return {{"Type", "HTTP Error"}, {"HTTP Code", code}, {"HTTP Message", message}};
}

QVariantMap exception(const QString& name, const QString& reason)
{
    return {{"Type", "Exception"}, {"Name", name}, {"Reason", reason}};
}

// Turns the details into a sorted map, so that two sets compare equal whatever the order of their
// entries. If a key came twice, its last value would count.
QVariantMap mapOf(const Details& details)
{
    QVariantMap map;
    for (const auto& [key, value] : details)
        map.insert(key, value);
    return map;
}

// A port on which nothing listens.
quint16 closedPort()
{
    // Listening without a port number lets the system choose a free one. The server is destroyed
    // on return, which closes the port again, so a connection to the returned number is refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}
} // namespace

// Lets OnDisk be a column type for addColumn and QFETCH. The macro specialises a Qt template and
// so has to stand outside the unnamed namespace. States needs no such line, because Qt handles a
// QList of a known type by itself.
Q_DECLARE_METATYPE(OnDisk)

class StateTableTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other tests and skips them all if it fails, so they can
    // rely on a running server.
    void initTestCase() { QVERIFY(m_server.start()); }

    // Each row gives its values in the order of the columns below, and Qt Test ends the run if a
    // value's type differs from its column's. That is why numbers are wrapped as qint64(0); plain
    // string literals are accepted for QString columns.
    void transferSettlesAsTheTableSays_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("localName");
        QTest::addColumn<quint64>("savedSize");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<States>("states");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("domain");
        // 0 means that no error may be stored. The domain and details of such a row are then not
        // looked at.
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QVariantMap>("details");
        QTest::addColumn<OnDisk>("onDisk");
        QTest::addColumn<qint64>("servedSize"); // Served: the bytes of the served file on disk
        QTest::addColumn<bool>("transient");    // a failure that retries would have tried again

        const QStringList done{"Begin", "Finish"};
        // No Begin comes first: the answer was refused, or never arrived, before the item took any
        // of the body.
        const QStringList abortAtAnswer{"Abort"};
        const QStringList abortInBody{"Begin", "Abort"};
        // Typed as quint64 to match the savedSize column, where a bare 0 would be an int. With no
        // saved size there is no earlier length to hold the body against.
        const quint64 none = 0;

        QTest::newRow("200 with its length")
            << "/file?size=3000000&seed=2"
            << "a.data" << none << ""
            << "" << finished << done << "" << qint64(0) << QVariantMap() << OnDisk::Served
            << qint64(3000000) << false;
        QTest::newRow("chunked body") << "/file?size=2500000&seed=2&chunked=1"
                                      << "a.data" << none << ""
                                      << "" << finished << done << "" << qint64(0) << QVariantMap()
                                      << OnDisk::Served << qint64(2500000) << false;
        // With no length and no chunks, the closing of the connection marks the end of the body
        // and counts as success. The same closing before an announced length is reached is the
        // failure with code 18 further down.
        QTest::newRow("no length announced")
            << "/file?size=2200000&seed=2&length=none"
            << "a.data" << none << ""
            << "" << finished << done << "" << qint64(0) << QVariantMap() << OnDisk::Served
            << qint64(2200000) << false;
        QTest::newRow("slow drip") << "/file?size=300000&seed=2&drip=60000&interval=30"
                                   << "a.data" << none << ""
                                   << "" << finished << done << "" << qint64(0) << QVariantMap()
                                   << OnDisk::Served << qint64(300000) << false;
        // The upper edge of the size check: 3000 bytes against a saved size of 3000 still finish,
        // while the chunked row with 3001 fails.
        QTest::newRow("exactly the saved size")
            << "/file?size=3000&seed=2"
            << "a.data" << quint64(3000) << ""
            << "" << finished << done << "" << qint64(0) << QVariantMap() << OnDisk::Served
            << qint64(3000) << false;
        // The target is percent-encoded so that its own ? and & stay inside the "to" value;
        // decoded it is /file?size=4000&seed=2. The two hops leave no trace in the states or
        // events: Begin comes once, for the final answer.
        QTest::newRow("followed redirect")
            << "/redirect?hops=2&to=/file%3Fsize%3D4000%26seed%3D2"
            << "a.data" << none << ""
            << "" << finished << done << "" << qint64(0) << QVariantMap() << OnDisk::Served
            << qint64(4000) << false;
        QTest::newRow("login answered") << "/file?size=5000&seed=2&user=u&password=p"
                                        << "a.data" << none << "u"
                                        << "p" << finished << done << "" << qint64(0)
                                        << QVariantMap() << OnDisk::Served << qint64(5000) << false;
        // The name promises HTML, so the page is the file. The same query saved as report.pdf ends
        // with the Web event in the last row.
        QTest::newRow("html page named as such")
            << "/file?content=html"
            << "page.html" << none << ""
            << "" << finished << done << "" << qint64(0) << QVariantMap() << OnDisk::Unchecked
            << qint64(0) << false;

        // Empty and not Missing: the local file is created before the answer is judged, and the
        // 5000 bytes of the error answer are kept out of it.
        QTest::newRow("404, body not written")
            << "/file?size=5000&status=404"
            << "a.data" << none << ""
            << "" << abortedOpening << abortAtAnswer << engine << qint64(401)
            << httpError(404, "Not Found") << OnDisk::Empty << qint64(0) << false;
        // The server's own phrase is stored as the message. Unlike 404, status 429 counts as
        // transient.
        QTest::newRow("status outside the table, server's phrase")
            << "/file?size=10&status=429&reason=Slow%20Down"
            << "a.data" << none << ""
            << "" << abortedOpening << abortAtAnswer << engine << qint64(401)
            << httpError(429, "Slow Down") << OnDisk::Empty << qint64(0) << true;
        // An empty phrase is replaced by "Unknown status", so the stored message is not blank.
        QTest::newRow("status outside the table, no phrase")
            << "/file?size=10&status=429&reason="
            << "a.data" << none << ""
            << "" << abortedOpening << abortAtAnswer << engine << qint64(401)
            << httpError(429, "Unknown status") << OnDisk::Empty << qint64(0) << true;
        // Without a challenge there is nothing to log in to, so the item aborts instead of posting
        // Login as in the credentials rows. The code 401 equals the status here by coincidence.
        QTest::newRow("401 without a challenge")
            << "/file?size=10&user=u&password=p&challenge=0"
            << "a.data" << none << ""
            << "" << abortedOpening << abortAtAnswer << engine << qint64(401)
            << httpError(401, "Unauthorized") << OnDisk::Empty << qint64(0) << false;
        // An announced length of 0 is a failure in its own right, with code 402, and is found
        // before Begin.
        QTest::newRow("length 0") << "/file?size=0"
                                  << "a.data" << none << ""
                                  << "" << abortedOpening << abortAtAnswer << engine << qint64(402)
                                  << exception("DownloadFileSizeIsZero", "Size of file is 0")
                                  << OnDisk::Empty << qint64(0) << false;
        // A whole file of another length than the saved size is a new version of it...
        QTest::newRow("more than the saved size")
            << "/file?size=3001&seed=2"
            << "a.data" << quint64(3000) << ""
            << "" << finished << done << "" << qint64(0) << QVariantMap() << OnDisk::Served
            << qint64(3001) << false;
        // ... but a body without a length fails once it goes beyond that size.
        QTest::newRow("more than the saved size, chunked")
            << "/file?size=3001&seed=2&chunked=1"
            << "a.data" << quint64(3000) << ""
            << "" << abortedDownloading << abortInBody << engine << qint64(400)
            << exception("DownloadFileOverSize", "Receive more data that expected") << OnDisk::Empty
            << qint64(0) << false;
        // Nothing is on disk, so no range was asked for. A 206 still has to say where its bytes
        // belong; the missing header shows as the empty quotes in the reason.
        QTest::newRow("206 without a range")
            << "/file?size=3000&status=206"
            << "a.data" << none << ""
            << "" << abortedOpening << abortAtAnswer << engine << qint64(405)
            << exception("DownloadFileRangeMismatch",
                         "Received range '' does not continue the 0 bytes on disk")
            << OnDisk::Empty << qint64(0) << false;
        // What arrived before the cut is kept, for the next start to continue after it.
        QTest::newRow("connection cut in the body")
            << "/file?size=3000000&seed=2&cut=500000"
            << "a.data" << none << ""
            << "" << abortedDownloading << abortInBody << "CURLcode" << qint64(18) << QVariantMap()
            << OnDisk::Served << qint64(500000) << true;
        // "refused" is no path but a mark for the test body, which puts the address of a closed
        // port in its place. libcurl reports 7 when it cannot connect.
        QTest::newRow("connection refused")
            << "refused"
            << "a.data" << none << ""
            << "" << abortedOpening << abortAtAnswer << "CURLcode" << qint64(7) << QVariantMap()
            << OnDisk::Empty << qint64(0) << true;
        // 25 hops exceed the limit and give libcurl's 47, while the two hops of the redirect row
        // above are followed. Trying again would meet the same chain, and the failure is not
        // transient.
        QTest::newRow("too many redirects")
            << "/redirect?hops=25"
            << "a.data" << none << ""
            << "" << abortedOpening << abortAtAnswer << "CURLcode" << qint64(47) << QVariantMap()
            << OnDisk::Empty << qint64(0) << false;

        // The item neither finishes nor aborts: it stays in state 2 with no error stored, waiting
        // for other credentials.
        QTest::newRow("credentials refused")
            << "/file?size=10&user=u&password=p"
            << "a.data" << none << "u"
            << "wrong" << States{0, 2} << QStringList{"Login"} << "" << qint64(0) << QVariantMap()
            << OnDisk::Empty << qint64(0) << false;
        QTest::newRow("credentials wanted, none given")
            << "/file?size=10&user=u&password=p"
            << "a.data" << none << ""
            << "" << States{0, 2} << QStringList{"Login"} << "" << qint64(0) << QVariantMap()
            << OnDisk::Empty << qint64(0) << false;
        // The page is received to its end, state 4, before it is told from a PDF. The item then
        // ends stopped, state 6, with no error, and the page it downloaded is removed.
        QTest::newRow("web page instead of the file")
            << "/file?content=html"
            << "report.pdf" << none << ""
            << "" << States{0, 2, 3, 4, 6} << QStringList{"Begin", "Web"} << "" << qint64(0)
            << QVariantMap() << OnDisk::Missing << qint64(0) << false;
    }

    // Runs one row: prepares the item, starts it, waits until the probe calls it settled, then
    // compares events, states, error and finally the disk.
    void transferSettlesAsTheTableSays()
    {
        QFETCH(QString, query);
        QFETCH(QString, localName);
        QFETCH(quint64, savedSize);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(States, states);
        QFETCH(QStringList, events);
        QFETCH(QString, domain);
        QFETCH(qint64, code);
        QFETCH(QVariantMap, details);
        QFETCH(OnDisk, onDisk);
        QFETCH(qint64, servedSize);
        QFETCH(bool, transient);

        QTemporaryDir dir;
        // FullyEncoded keeps the escapes of the query, such as Slow%20Down, in the address handed
        // to the item.
        const QString url = query == "refused"
                                ? QStringLiteral("http://127.0.0.1:%1/file").arg(closedPort())
                                : m_server.url(query).toString(QUrl::FullyEncoded);
        const QString path = dir.filePath(localName);
        const auto file = makeItem(url, path);
        // Has to be set before start(), which works out from it whether and from where to
        // continue.
        file->stat().recv().setSize(savedSize);
        // The table is what one attempt does; what retries make of it is tested elsewhere.
        file->setRetryLimit(0);
        if (!user.isEmpty()) {
            file->setAuthenUser(user);
            file->setAuthenPass(password);
        }
        // Created before start(), because start() changes the state before it returns and a later
        // probe would miss that step.
        TransferProbe probe(*file);
        file->start();
        probe.watchClosing();
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 30000);

        QCOMPARE(probe.events, events);
        QCOMPARE(probe.states, states);
        QCOMPARE(file->state(), states.last());
        if (code == 0) {
            // Covers the Login and Web rows as well as the finished ones: neither outcome is
            // stored as an error.
            QVERIFY(!file->error());
        } else {
            // QVERIFY leaves the function when it fails, so the lines below do not reach through
            // an empty error.
            QVERIFY(file->error());
            QCOMPARE(file->error()->domain, domain);
            QCOMPARE(file->error()->code, code);
            QCOMPARE(mapOf(file->error()->details), details);
            // The oversize abort is posted without its details.
            QCOMPARE(mapOf(probe.abortDetails), code == 400 ? QVariantMap() : details);
            // libcurl failures have empty details and explain themselves in the message. Its
            // wording belongs to the library, so the test asks just for some text.
            if (domain == "CURLcode")
                QVERIFY(!file->error()->message.isEmpty());
            // The failure is classified even with a retry limit of 0, so the flag can be tested
            // without any retry taking place.
            QCOMPARE(file->failureIsTransient(), transient);
        }
        // Settled, the item keeps no file open: what was in flight is written. An item waiting
        // for new credentials keeps its file.
        QTRY_COMPARE(probe.closes, states.last() == 2 ? 0 : 1);
        // The disk is read after the wait for the close, since an item can settle while its last
        // pieces are still being written.
        switch (onDisk) {
        case OnDisk::Served:
            // Seed 2 is the one in the query of each Served row. For the cut download, 500000
            // generated bytes are compared with the start of a 3000000-byte file, so the generator
            // must give the same beginning whatever the length.
            QCOMPARE(contentOf(path), TestHttpServer::fileContent(servedSize, 2));
            break;
        case OnDisk::Empty:
            // Checked apart from the size, because QFileInfo also reports size 0 for a file that
            // does not exist.
            QVERIFY(QFile::exists(path));
            QCOMPARE(QFileInfo(path).size(), 0);
            break;
        case OnDisk::Missing:
            QVERIFY(!QFile::exists(path));
            break;
        case OnDisk::Unchecked:
            break;
        }
    }

    // Contents that the scriptable server cannot give, checked against the file's name.
    void contentIsCheckedAgainstTheName_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("localName");
        QTest::addColumn<QString>("reason"); // empty: finished

        const QByteArray png = QByteArray::fromBase64(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJ"
            "RU5ErkJggg==");
        // An empty zip archive: the end-of-directory record alone.
        const QByteArray zip = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
        // The expected type follows from the local name's extension, here pdf. The reason names
        // both types, so it has to match to the letter, line break included.
        QTest::newRow("image stored as a document")
            << QByteArray("image/png") << png << "report.pdf"
            << "Invalid mime type.\nMust received 'application/pdf' but received 'image/png'";
        // An xlsx file is a zip package, so a zip body has to pass under that name.
        QTest::newRow("spreadsheet is a zip")
            << QByteArray("application/octet-stream") << zip << "sheet.xlsx"
            << "";
        QTest::newRow("table of values is text")
            << QByteArray("text/csv") << QByteArray("a,b\n1,2\n") << "table.csv"
            << "";
        // The extension leads to no expected type, so there is nothing to compare the content
        // with.
        QTest::newRow("unknown extension takes anything")
            << QByteArray("image/png") << png << "picture.unknownext"
            << "";
        QTest::newRow("text named as a zip")
            << QByteArray("text/plain") << QByteArray("Plain words, nothing more.\n")
            << "archive.zip"
            << "Invalid mime type.\nMust received 'application/zip' but received 'text/plain'";
        // HTML is text: a file named as text may hold it.
        QTest::newRow("HTML named as text")
            << QByteArray("text/html")
            << QByteArray("<!DOCTYPE html>\n<html><head><title>Notes</title></head></html>\n")
            << "notes.txt"
            << "";
    }

    void contentIsCheckedAgainstTheName()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, localName);
        QFETCH(QString, reason);

        CannedHttpServer server(cannedAnswer("HTTP/1.1 200 OK", contentType, body));
        QVERIFY(server.listen());
        QTemporaryDir dir;
        const auto file = makeItem(server.url("/x").toString(), dir.filePath(localName));
        TransferProbe probe(*file);
        file->start();
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 30000);
        // Accepted content stores no error, so the function returns before the checks that read
        // one.
        if (reason.isEmpty()) {
            QCOMPARE(probe.events, QStringList({"Begin", "Finish"}));
            QCOMPARE(contentOf(dir.filePath(localName)), body);
            return;
        }
        QCOMPARE(probe.events, QStringList({"Begin", "Abort"}));
        // The 4 before the two 7s shows that the content is judged after the whole body has
        // arrived. An error in the body itself goes from 3 straight to 7.
        QCOMPARE(probe.states, States({0, 2, 3, 4, 7, 7}));
        QCOMPARE(file->error()->code, 403);
        QCOMPARE(mapOf(file->error()->details), exception("DownloadFileMimeInvalid", reason));
        // The file is complete: it keeps its name and stays, whatever it holds.
        QVERIFY(file->hasUsefulBytes());
        QCOMPARE(contentOf(dir.filePath(localName)), body);
    }

    // A part of the file that does not begin at the bytes on disk is never appended.
    void misplacedPartIsRefused()
    {
        // The served part covers bytes 0 to 999, while the local file already holds the first 500
        // of them. Appending it would give 1500 bytes with the beginning repeated.
        const QByteArray part = TestHttpServer::fileContent(1000, 2);
        CannedHttpServer server(cannedAnswer("HTTP/1.1 206 Partial Content",
                                             "application/octet-stream", part,
                                             "Content-Range: bytes 0-999/1000\r\n"));
        QVERIFY(server.listen());
        QTemporaryDir dir;
        const QString path = dir.filePath("a.data");
        writeContent(path, part.left(500));
        const auto file = makeItem(server.url("/x").toString(), path);
        // Makes the item continue the file: with 500 of 1000 bytes present it asks for
        // bytes=500-1000. A saved size of 0 would start the file over and ask for no range.
        file->stat().recv().setSize(1000);
        TransferProbe probe(*file);
        file->start();
        probe.watchClosing();
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 30000);

        QCOMPARE(probe.states, abortedOpening);
        QCOMPARE(file->error()->code, 405);
        QCOMPARE(mapOf(file->error()->details),
                 exception("DownloadFileRangeMismatch",
                           "Received range 'bytes 0-999/1000' does not continue the 500 bytes "
                           "on disk"));
        // Without this wait, a late write could still change the file after the comparison below.
        QTRY_COMPARE(probe.closes, 1);
        QCOMPARE(contentOf(path), part.left(500));
    }

    void stopAndAbortEndAnyState_data()
    {
        QTest::addColumn<bool>("byStop");
        QTest::newRow("stop") << true;
        QTest::newRow("abort") << false;
    }

    // The body is dripped so that the transfer is still in state 3 when it is interrupted.
    void stopAndAbortEndAnyState()
    {
        QFETCH(bool, byStop);
        QTemporaryDir dir;
        const auto file =
            makeItem(m_server.url("/file?size=400000&drip=20000&interval=50").toString(),
                     dir.filePath("a.data"));
        TransferProbe probe(*file);
        file->start();
        QTRY_COMPARE_WITH_TIMEOUT(file->state(), 3u, 30000);
        const quint32 end = byStop ? 6 : 7;
        byStop ? file->stop() : file->abort();
        // The new state is in place as soon as the call returns; no event loop runs in between.
        QCOMPARE(file->state(), end);
        // Both ways of ending raise this flag and cancel the download, so abort() is held to the
        // same checks as stop().
        QVERIFY(file->stat().recv().stop());
        QVERIFY(file->download()->isCancelled());
        // Nothing more arrives from the cancelled connection.
        QTest::qWait(300);
        // The final state is recorded once, and the events below hold no Abort: that notification
        // goes with failures, not with a call of abort().
        QCOMPARE(probe.states, States({0, 2, 3, end}));
        QCOMPARE(probe.events, QStringList({"Begin"}));
    }

    void startRefusesAddressesOtherThanTheWeb_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("local file") << "file:///etc/passwd";
        QTest::newRow("ftp") << "ftp://127.0.0.1/a";
        QTest::newRow("data") << "data:text/plain,hello";
        QTest::newRow("no address") << "not a url at all";
        // The scheme is a permitted one, so this row shows that an address also needs a host.
        QTest::newRow("no host") << "http:///a";
    }

    void startRefusesAddressesOtherThanTheWeb()
    {
        QFETCH(QString, url);
        QTemporaryDir dir;
        const auto file = makeItem(url, dir.filePath("a.data"));
        TransferProbe probe(*file);
        // The refusal comes as an exception out of start() itself, so no waiting is needed.
        try {
            file->start();
            // Reached when start() did not throw; QFAIL records the failure and leaves the
            // function.
            QFAIL("no exception");
        } catch (const DownloadFileException& e) {
            QCOMPARE(e.name(), "DownloadFileInvalidUrl");
            QCOMPARE(e.reason(), QStringLiteral("Invalid url [%1]").arg(url));
        }
        // A refused start leaves the item as it was: state 0, no download object and no local file
        // created.
        QCOMPARE(file->state(), 0u);
        QCOMPARE(file->download(), nullptr);
        QVERIFY(!QFile::exists(dir.filePath("a.data")));
    }

private:
    // Shared by the tests that use the scriptable server; the content and misplaced part tests
    // each set up a canned one of their own.
    TestHttpServer m_server;
};

// Provides a main with a QCoreApplication, whose event loop the QTRY macros and qWait need,
// without requiring a display.
QTEST_GUILESS_MAIN(StateTableTest)
#include "StateTableTest.moc"
