// Resuming a partial local file: the range asked for, what each answer does to the file, and a
// download cut several times that still ends byte for byte equal to the served file.
#include "app/download/DMFile.h"
#include "tests/fixtures/HostileHttpServer.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/transfer/TransferProbe.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

namespace {
constexpr quint64 seed = 5;

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

std::optional<QByteArray> rangeOf(const TestHttpRequestRecord& request)
{
    return request.header("Range");
}
} // namespace

class ResumeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    void resumeAsksForWhatIsMissing_data()
    {
        QTest::addColumn<qint64>("served"); // the server's file length
        QTest::addColumn<QString>("extra"); // more of the query
        QTest::addColumn<quint64>("savedSize");
        QTest::addColumn<qint64>("onDisk");    // bytes of the file already there, -1: no file
        QTest::addColumn<QByteArray>("range"); // empty: none asked for
        QTest::addColumn<bool>("asked");       // a request went to the server
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<quint64>("startBytes"); // once the answer is taken

        const QStringList done{"Begin", "Finish"};
        QTest::newRow("fresh file, size known")
            << qint64(3000000) << "" << quint64(3000000) << qint64(-1) << QByteArray() << true
            << done << quint64(0);
        QTest::newRow("known size")
            << qint64(5242880) << "" << quint64(5242880) << qint64(1048576)
            << QByteArray("bytes=1048576-5242880") << true << done << quint64(1048576);
        QTest::newRow("size 0 starts over") << qint64(3000000) << "" << quint64(0) << qint64(1000)
                                            << QByteArray() << true << done << quint64(0);
        QTest::newRow("unknown size asks for the rest")
            << qint64(3000000) << "" << unknownSize << qint64(1000) << QByteArray("bytes=1000-")
            << true << done << quint64(1000);
        QTest::newRow("whole answer to a range starts over")
            << qint64(3000000) << "&status=200" << quint64(3000000) << qint64(2000000)
            << QByteArray("bytes=2000000-3000000") << true << done << quint64(0);
        // Nothing is missing: the file is checked and finished without asking the server.
        QTest::newRow("complete on disk, known size")
            << qint64(5000) << "" << quint64(5000) << qint64(5000) << QByteArray() << false << done
            << quint64(5000);
        QTest::newRow("complete on disk, unknown size")
            << qint64(5000) << "" << unknownSize << qint64(5000) << QByteArray("bytes=5000-")
            << true << done << quint64(5000);
        QTest::newRow("more on disk than served")
            << qint64(5000) << "" << quint64(5000) << qint64(6000) << QByteArray("bytes=6000-5000")
            << true << QStringList{"Abort"} << quint64(6000);
    }

    void resumeAsksForWhatIsMissing()
    {
        QFETCH(qint64, served);
        QFETCH(QString, extra);
        QFETCH(quint64, savedSize);
        QFETCH(qint64, onDisk);
        QFETCH(QByteArray, range);
        QFETCH(bool, asked);
        QFETCH(QStringList, events);
        QFETCH(quint64, startBytes);

        QTemporaryDir dir;
        const QString path = dir.filePath("a.data");
        if (onDisk >= 0)
            writeContent(path,
                         TestHttpServer::fileContent(qMax(onDisk, served), seed).left(onDisk));
        const qsizetype before = m_server.requests().size();
        const auto file = makeItem(
            m_server.url(QStringLiteral("/file?size=%1&seed=%2%3").arg(served).arg(seed).arg(extra))
                .toString(QUrl::FullyEncoded),
            path);
        file->stat().recv().setSize(savedSize);
        TransferProbe probe(*file);
        file->start();
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 30000);

        QCOMPARE(probe.events, events);
        const QList<TestHttpRequestRecord> requests = m_server.requests().mid(before);
        QCOMPARE(requests.size(), asked ? 1 : 0);
        if (asked)
            QCOMPARE(rangeOf(requests.first()).value_or(QByteArray()), range);
        QCOMPARE(file->stat().recv().startBytes(), startBytes);
        if (events.last() == "Abort") {
            QCOMPARE(file->error()->code, 401);
            QCOMPARE(file->error()->details.value("HTTP Message").toString(),
                     "Requested range not satisfiable");
            return;
        }
        QCOMPARE(probe.states, QList<quint32>({0, 2, 3, 4}));
        QCOMPARE(sha256(contentOf(path)), sha256(TestHttpServer::fileContent(served, seed)));
        QCOMPARE(file->stat().recv().bytes(), quint64(served));
    }

    // A web page in place of the rest of the file: the item stops at the web prompt with the
    // partial, its size and its version exactly as they were, and once the server serves the
    // file again the next start continues from those bytes. A page is told by its Content-Type
    // or by its first bytes, however they arrive. An HTML file whose name promises text or HTML
    // is the file itself: it starts the file over.
    void aPageInPlaceOfAResumeLeavesThePartial_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<qint64>("pageLength"); // the page padded to it; 0: as it is
        QTest::addColumn<int>("pieceLength");   // bytes the server writes at a time; 0: all
        QTest::addColumn<bool>("web");

        QTest::newRow("sign-in page")
            << "report.pdf" << QByteArray("text/html; charset=UTF-8") << qint64(0) << 0 << true;
        QTest::newRow("page by its first bytes")
            << "report.pdf" << QByteArray("application/octet-stream") << qint64(0) << 0 << true;
        QTest::newRow("page of the known size")
            << "report.pdf" << QByteArray("text/html") << qint64(200000) << 0 << true;
        QTest::newRow("page by its first bytes, a few at a time")
            << "report.pdf" << QByteArray("application/octet-stream") << qint64(0) << 7 << true;
        QTest::newRow("name without a type")
            << "a.data" << QByteArray("text/html") << qint64(0) << 0 << true;
        QTest::newRow("HTML file named as text")
            << "notes.txt" << QByteArray("text/html") << qint64(0) << 0 << false;
        QTest::newRow("HTML file named as such")
            << "page.html" << QByteArray("text/html") << qint64(0) << 0 << false;
    }

    void aPageInPlaceOfAResumeLeavesThePartial()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contentType);
        QFETCH(qint64, pageLength);
        QFETCH(int, pieceLength);
        QFETCH(bool, web);

        const QByteArray content = TestHttpServer::fileContent(200000, seed);
        QByteArray page = "<!DOCTYPE html>\n<html><head><title>Sign in</title></head><body>"
                          "<p>Please sign in to download this file.</p></body></html>\n";
        if (pageLength > page.size())
            page.insert(page.indexOf("</body>"), QByteArray(pageLength - page.size(), ' '));
        const QByteArray validator = "ETag: \"v1\"";
        HostileHttpServer server([&](const HostileRequest& request) {
            if (request.index > 0)
                return serveCorrectly(request, content, validator);
            QList<HostileStep> steps{HostileStep::write(hostileHead(
                "HTTP/1.1 200 OK", {"Content-Type: " + contentType,
                                    "Content-Length: " + QByteArray::number(page.size())}))};
            const qsizetype step = pieceLength > 0 ? pieceLength : page.size();
            for (qsizetype at = 0; at < page.size(); at += step) {
                steps.append(HostileStep::write(page.mid(at, step)));
                if (pieceLength > 0 && at < 200)
                    steps.append(HostileStep::wait(10));
            }
            return steps;
        });
        QVERIFY(server.listen());
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const QByteArray partial = content.left(100000);
        writeContent(path, partial);
        const auto file = makeItem(server.url().toString(), path);
        file->stat().recv().setSize(quint64(content.size()));
        file->setValidator(QStringLiteral("\"v1\""));
        TransferProbe probe(*file);
        file->start();
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 30000);
        if (!web) {
            QCOMPARE(probe.events, QStringList({"Begin", "Finish"}));
            QTRY_COMPARE(contentOf(path), page);
            return;
        }
        QCOMPARE(probe.events, QStringList({"Begin", "Web"}));
        QCOMPARE(file->state(), DMFileStateStopped);
        QCOMPARE(file->stat().recv().size(), quint64(content.size()));
        QCOMPARE(file->validator().value_or(QString()), QStringLiteral("\"v1\""));
        QTest::qWait(200);
        QCOMPARE(contentOf(path), partial);

        probe.events.clear();
        file->start();
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 30000);
        QCOMPARE(probe.events, QStringList({"Begin", "Finish"}));
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(server.requests.last().rangeStart(), qint64(partial.size()));
        QCOMPARE(server.requests.last().header("If-Range").value_or(""), "\"v1\"");
        QCOMPARE(sha256(contentOf(path)), sha256(content));
    }

    // A web page that the user already had, whole or in part, is never removed for being one:
    // only a page that this start downloaded from its first byte goes.
    void aPageTheUserHadStays_data()
    {
        QTest::addColumn<qint64>("onDisk");
        QTest::addColumn<bool>("stays");
        QTest::newRow("whole on disk") << qint64(-2) << true;
        QTest::newRow("its rest resumed") << qint64(60) << true;
        QTest::newRow("downloaded from its first byte") << qint64(-1) << false;
    }

    void aPageTheUserHadStays()
    {
        QFETCH(qint64, onDisk);
        QFETCH(bool, stays);
        const QByteArray page = "<!DOCTYPE html>\n<html><head><title>Sign in</title></head>"
                                "<body><p>Please sign in.</p></body></html>\n";
        HostileHttpServer server(
            [&page](const HostileRequest& request) { return serveCorrectly(request, page); });
        QVERIFY(server.listen());
        QTemporaryDir dir;
        const QString path = dir.filePath("report.pdf");
        if (onDisk != -1)
            writeContent(path, onDisk == -2 ? page : page.left(onDisk));
        const auto file = makeItem(server.url().toString(), path);
        if (onDisk != -1)
            file->stat().recv().setSize(quint64(page.size()));
        TransferProbe probe(*file);
        file->start();
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 30000);
        QCOMPARE(probe.events.last(), QStringLiteral("Web"));
        QCOMPARE(file->state(), DMFileStateStopped);
        QCOMPARE(QFileInfo::exists(path), stays);
        if (stays)
            QCOMPARE(contentOf(path), page);
    }

    // The server cuts every answer after the same number of bytes; each start goes on from
    // the pieces that reached the disk, until the file is whole.
    void cutDownloadResumesByteExact_data()
    {
        QTest::addColumn<qint64>("cut");
        QTest::newRow("1.5 MB") << qint64(1500000);
        QTest::newRow("2.2 MB") << qint64(2200000);
        QTest::newRow("3 MiB and a byte") << qint64(3145729);
    }

    void cutDownloadResumesByteExact()
    {
        QFETCH(qint64, cut);
        const qint64 served = 7000000;
        QTemporaryDir dir;
        const QString path = dir.filePath("a.data");
        const auto file = makeItem(
            m_server
                .url(QStringLiteral("/file?size=%1&seed=%2&cut=%3").arg(served).arg(seed).arg(cut))
                .toString(QUrl::FullyEncoded),
            path);
        // Each start is one attempt here; the item's own retries are tested elsewhere.
        file->setRetryLimit(0);
        TransferProbe probe(*file);
        quint64 resumedFrom = 0;
        for (int attempt = 0; attempt < 20 && !probe.events.contains("Finish"); ++attempt) {
            probe.events.clear();
            const qsizetype before = m_server.requests().size();
            // Started again at once: pieces of the attempt before may still be on their way
            // to the disk.
            file->start();
            QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 30000);
            const quint64 from = file->stat().recv().startBytes();
            QVERIFY(attempt == 0 || from > resumedFrom);
            const QByteArray range = rangeOf(m_server.requests().at(before)).value_or("");
            QCOMPARE(range, attempt == 0
                                ? QByteArray()
                                : QStringLiteral("bytes=%1-%2").arg(from).arg(served).toLatin1());
            resumedFrom = from;
        }
        QCOMPARE(probe.events, QStringList({"Begin", "Finish"}));
        QVERIFY(resumedFrom > 0);
        QCOMPARE(sha256(contentOf(path)), sha256(TestHttpServer::fileContent(served, seed)));
    }

    // Bytes still collecting for a piece are dropped by stop; the next start fetches them.
    void stopDropsWhatIsStillCollecting()
    {
        const qint64 served = 3000000;
        QTemporaryDir dir;
        const QString path = dir.filePath("a.data");
        const auto file =
            makeItem(m_server
                         .url(QStringLiteral("/file?size=%1&seed=%2&drip=100000&interval=20")
                                  .arg(served)
                                  .arg(seed))
                         .toString(QUrl::FullyEncoded),
                     path);
        TransferProbe probe(*file);
        file->start();
        probe.watchClosing();
        QTRY_VERIFY_WITH_TIMEOUT(file->stat().recv().bytes() >= 1300000, 30000);
        const quint64 counted = file->stat().recv().bytes();
        file->stop();
        QCOMPARE(file->state(), 6u);
        QTRY_COMPARE(probe.closes, 1);
        const qint64 length = QFileInfo(path).size();
        QVERIFY(length >= 1048576);
        QVERIFY(quint64(length) < counted);
        QCOMPARE(contentOf(path), TestHttpServer::fileContent(served, seed).left(length));

        const qsizetype before = m_server.requests().size();
        file->start();
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 30000);
        QCOMPARE(probe.events, QStringList({"Begin", "Begin", "Finish"}));
        QCOMPARE(rangeOf(m_server.requests().at(before)).value_or(""),
                 QStringLiteral("bytes=%1-%2").arg(length).arg(served).toLatin1());
        QCOMPARE(sha256(contentOf(path)), sha256(TestHttpServer::fileContent(served, seed)));
    }

    // Stopped before its file is even open, the item never asks the server for anything; the
    // next start downloads as usual.
    void stopBeforeTheFileIsOpen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.data");
        const auto file = makeItem(
            m_server.url(QStringLiteral("/file?size=2000000&seed=%1").arg(seed)).toString(), path);
        TransferProbe probe(*file);
        const qsizetype before = m_server.requests().size();
        file->start();
        file->stop();
        QCOMPARE(probe.states, QList<quint32>({0, 2, 6}));
        QTest::qWait(300);
        QCOMPARE(file->download(), nullptr);
        QCOMPARE(m_server.requests().size(), before);
        QCOMPARE(file->state(), 6u);

        file->start();
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 30000);
        QCOMPARE(probe.events, QStringList({"Begin", "Finish"}));
        QCOMPARE(contentOf(path), TestHttpServer::fileContent(2000000, seed));
    }

    // An item released in the middle of its transfer still gets the pieces it had handed over
    // onto the disk.
    void releasedItemLeavesItsPiecesOnDisk()
    {
        const qint64 served = 3000000;
        QTemporaryDir dir;
        const QString path = dir.filePath("a.data");
        auto file =
            makeItem(m_server
                         .url(QStringLiteral("/file?size=%1&seed=%2&drip=100000&interval=20")
                                  .arg(served)
                                  .arg(seed))
                         .toString(),
                     path);
        file->start();
        QTRY_VERIFY_WITH_TIMEOUT(file->stat().recv().bytes() >= 1300000, 30000);
        file.reset();
        QTRY_VERIFY(QFileInfo(path).size() >= 1048576);
        const qint64 length = QFileInfo(path).size();
        QCOMPARE(contentOf(path), TestHttpServer::fileContent(served, seed).left(length));
    }

private:
    TestHttpServer m_server;
};

QTEST_GUILESS_MAIN(ResumeTest)
#include "ResumeTest.moc"
