// What an item does by itself after a failure: it tries again from the bytes on disk, says when
// it will, stops waiting when told to, never continues a file that changed on the server with
// the bytes of another version, and notices when its file is taken away from under it.
#include "app/download/DMFile.h"
#include "app/download/DMFileNotifications.h"
#include "tests/fixtures/TestCertificate.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/transfer/HostileCases.h"
#include "tests/transfer/TransferProbe.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
const HttpLimits shortLimits{2, 2, 2};

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray head200(qint64 length, const QByteArray& validatorField = {})
{
    QList<QByteArray> fields{"Content-Type: application/octet-stream",
                             "Content-Length: " + QByteArray::number(length)};
    if (!validatorField.isEmpty())
        fields.append(validatorField);
    return hostileHead("HTTP/1.1 200 OK", fields);
}

// The answer a correct server gives, its body cut off where the file reaches upTo.
QList<HostileStep> cutAt(const HostileRequest& request, const QByteArray& content, qint64 upTo)
{
    QByteArray answer = serveCorrectly(request, content).constFirst().bytes;
    const qsizetype body = answer.indexOf("\r\n\r\n") + 4;
    answer.truncate(body + std::max<qint64>(0, upTo - request.rangeStart().value_or(0)));
    return {HostileStep::write(answer), HostileStep::close()};
}

// The item's retry notifications, as the application would see them.
struct RetryLog {
    explicit RetryLog(DMFile& file)
    {
        m_id = NotificationCenter::defaultCenter().addObserver(
            NotificationDMFileRetry(), &file,
            [this](const Notification& notification) { retries.append(notification.userInfo); });
    }
    ~RetryLog() { NotificationCenter::defaultCenter().removeObserver(m_id); }
    RetryLog(const RetryLog&) = delete;
    RetryLog& operator=(const RetryLog&) = delete;

    QList<Details> retries;

private:
    NotificationCenter::ObserverId m_id = 0;
};
} // namespace

class RecoveryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("VORNAKEL_RETRY_DELAY_SCALE", "0.01"); }

    // A transfer cut three times in the middle of a file of several pieces completes by itself,
    // byte for byte, each try continuing from the bytes on disk.
    void cutThreeTimesCompletesByItself()
    {
        const QByteArray content = TestHttpServer::fileContent(5000000, 8);
        HostileHttpServer server([&content](const HostileRequest& request) {
            if (request.index >= 3)
                return serveCorrectly(request, content);
            // Each cut lands a little further on, in the middle of a piece.
            return cutAt(request, content, 1300000 * (request.index + 1));
        });
        QVERIFY(server.listen());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.data"));
        const auto file = makeItem(server.url().toString(), path);
        file->setLimits(shortLimits);
        TransferProbe probe(*file);
        const RetryLog log(*file);
        file->start();
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 30000);

        QCOMPARE(probe.events, QStringList({"Begin", "Finish"}));
        QCOMPARE(log.retries.size(), 3);
        QCOMPARE(server.requests.size(), 4);
        QVERIFY(!server.requests.at(0).rangeStart());
        for (int i = 1; i < 4; ++i) {
            // Every retry asks for the bytes after those on disk, which are at least the whole
            // pieces received before the cut.
            QVERIFY(server.requests.at(i).rangeStart().value_or(0) >= 1048576 * i);
            QCOMPARE(log.retries.at(i - 1).value(QStringLiteral("Attempt")).toInt(), i);
            QCOMPARE(log.retries.at(i - 1).value(QStringLiteral("Limit")).toInt(), 5);
        }
        QCOMPARE(sha256(contentOf(path)), sha256(content));
    }

    // Waits grow 1, 2, 4 … seconds (here scaled down a hundredfold); a Retry-After is honoured.
    void delaysGrowOrFollowTheServer_data()
    {
        QTest::addColumn<QByteArray>("retryAfter"); // field value, empty: none
        QTest::addColumn<QList<double>>("delays");
        QTest::newRow("doubling") << QByteArray() << QList<double>{0.01, 0.02, 0.04, 0.08};
        QTest::newRow("Retry-After in seconds")
            << QByteArray("3") << QList<double>{0.03, 0.03, 0.03, 0.03};
        QTest::newRow("Retry-After beyond ten minutes")
            << QByteArray("100000") << QList<double>{6, 6, 6, 6};
    }

    void delaysGrowOrFollowTheServer()
    {
        QFETCH(QByteArray, retryAfter);
        QFETCH(QList<double>, delays);
        QList<QByteArray> fields{"Content-Length: 0"};
        if (!retryAfter.isEmpty())
            fields.append("Retry-After: " + retryAfter);
        HostileHttpServer server([fields](const HostileRequest&) {
            return QList<HostileStep>{
                HostileStep::write(hostileHead("HTTP/1.1 503 Service Unavailable", fields))};
        });
        QVERIFY(server.listen());
        QTemporaryDir dir;
        const auto file = makeItem(server.url().toString(), dir.filePath(QStringLiteral("a.data")));
        file->setRetryLimit(int(delays.size()));
        TransferProbe probe(*file);
        const RetryLog log(*file);
        file->start();
        if (delays.first() > 1) {
            // Long waits are only looked at, not sat through.
            QTRY_COMPARE(log.retries.size(), 1);
            QCOMPARE(log.retries.first().value(QStringLiteral("Delay")).toDouble(), delays.first());
            QVERIFY(file->isWaitingToRetry());
            file->stop();
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 20000);
        QList<double> seen;
        for (const Details& retry : log.retries)
            seen.append(retry.value(QStringLiteral("Delay")).toDouble());
        QCOMPARE(seen, delays);
        QCOMPARE(log.retries.first().value(QStringLiteral("Reason")).toString(),
                 QStringLiteral("HTTP 503 Service Unavailable"));
        QCOMPARE(probe.events, QStringList({"Abort"}));
        QVERIFY(file->failureIsTransient());
    }

    // While it waits the item keeps its state and says so in its Remaining column; stop and
    // abort end the wait, and nothing more is asked of the server.
    void waitingItemShowsItsRetryAndCanBeStopped_data()
    {
        QTest::addColumn<bool>("byStop");
        QTest::newRow("stop") << true;
        QTest::newRow("abort") << false;
    }

    void waitingItemShowsItsRetryAndCanBeStopped()
    {
        QFETCH(bool, byStop);
        qputenv("VORNAKEL_RETRY_DELAY_SCALE", "8");
        HostileHttpServer server([](const HostileRequest&) {
            return QList<HostileStep>{HostileStep::write(head200(1000) + QByteArray(300, 'x')),
                                      HostileStep::close()};
        });
        QVERIFY(server.listen());
        QTemporaryDir dir;
        const auto file = makeItem(server.url().toString(), dir.filePath(QStringLiteral("a.data")));
        TransferProbe probe(*file);
        const RetryLog log(*file);
        file->start();
        QTRY_COMPARE(log.retries.size(), 1);
        qputenv("VORNAKEL_RETRY_DELAY_SCALE", "0.01");
        QVERIFY(file->isWaitingToRetry());
        QCOMPARE(file->state(), DMFileStateDownloading);
        QCOMPARE(file->eta(), QStringLiteral("retry 1/5 in 8s"));
        QCOMPARE(file->valueForKey(QStringLiteral("eta")).toString(), file->eta());
        QCOMPARE(file->error()->code, 18);
        byStop ? file->stop() : file->abort();
        QVERIFY(!file->isWaitingToRetry());
        QCOMPARE(file->state(), byStop ? DMFileStateStopped : DMFileStateAborted);
        QTest::qWait(300);
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(probe.events, QStringList({"Begin"}));
        QCOMPARE(file->cache().capacity(), 0);
    }

    // A file changed on the server between two runs comes out as the new file, whatever its
    // size, and never as a mix of both versions.
    void changedFileComesOutNew_data()
    {
        QTest::addColumn<qint64>("newSize");
        QTest::addColumn<QByteArray>("oldValidator"); // field of the first version
        QTest::addColumn<QByteArray>("newValidator");
        QTest::addColumn<bool>("ignoresIfRange"); // answers the range anyway, with its new tag
        const QByteArray tagA = "ETag: \"version-a\"";
        const QByteArray tagB = "ETag: \"version-b\"";
        const QByteArray dateA = "Last-Modified: Mon, 01 Jan 2024 10:00:00 GMT";
        const QByteArray dateB = "Last-Modified: Tue, 02 Jan 2024 10:00:00 GMT";
        QTest::newRow("same size") << qint64(3000000) << tagA << tagB << false;
        QTest::newRow("smaller") << qint64(2000000) << tagA << tagB << false;
        QTest::newRow("larger") << qint64(4500000) << tagA << tagB << false;
        QTest::newRow("dated versions") << qint64(3000000) << dateA << dateB << false;
        QTest::newRow("weak tag, dated versions") << qint64(3000000) << "ETag: W/\"a\"\r\n" + dateA
                                                  << "ETag: W/\"b\"\r\n" + dateB << false;
        QTest::newRow("If-Range ignored, same size") << qint64(3000000) << tagA << tagB << true;
        QTest::newRow("If-Range ignored, larger") << qint64(4500000) << tagA << tagB << true;
    }

    void changedFileComesOutNew()
    {
        QFETCH(qint64, newSize);
        QFETCH(QByteArray, oldValidator);
        QFETCH(QByteArray, newValidator);
        QFETCH(bool, ignoresIfRange);
        const QByteArray oldContent = TestHttpServer::fileContent(3000000, 11);
        const QByteArray newContent = TestHttpServer::fileContent(newSize, 12);

        // First run: the old version, cut after two pieces; the item gives up at once.
        HostileHttpServer server([&](const HostileRequest&) {
            return QList<HostileStep>{HostileStep::write(head200(oldContent.size(), oldValidator) +
                                                         oldContent.left(2500000)),
                                      HostileStep::close()};
        });
        QVERIFY(server.listen());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.data"));
        const auto file = makeItem(server.url().toString(), path);
        file->setRetryLimit(0);
        TransferProbe probe(*file);
        file->start();
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 20000);
        QVERIFY(file->failureIsTransient());
        QTRY_COMPARE(QFileInfo(path).size(), qint64(2500000));
        QCOMPARE(file->stat().recv().size(), quint64(oldContent.size()));
        QVERIFY(file->validator());

        // Second run, as after a restart of the application: the item comes back from what an
        // owner saves (address, file, size, validator).
        server.setScript([&](const HostileRequest& request) {
            if (ignoresIfRange && request.rangeStart()) {
                // The part of the new version, as if nothing had changed.
                const QByteArray plain =
                    serveCorrectly(HostileRequest{request.index,
                                                  "GET / HTTP/1.1\r\nRange: bytes=" +
                                                      QByteArray::number(*request.rangeStart()) +
                                                      "-"},
                                   newContent, newValidator)
                        .constFirst()
                        .bytes;
                return QList<HostileStep>{HostileStep::write(plain)};
            }
            return serveCorrectly(request, newContent, newValidator);
        });
        const auto restored = makeItem(server.url().toString(), path);
        restored->stat().recv().setSize(file->stat().recv().size());
        restored->setValidator(file->validator());
        TransferProbe again(*restored);
        const qsizetype before = server.requests.size();
        restored->start();
        QTRY_VERIFY_WITH_TIMEOUT(again.settled(), 20000);
        QCOMPARE(again.events, QStringList({"Begin", "Finish"}));
        QCOMPARE(sha256(contentOf(path)), sha256(newContent));
        QCOMPARE(server.requests.at(before).header("If-Range").value_or(QByteArray()),
                 file->validator()->toLatin1());
        QCOMPARE(server.requests.size() - before, ignoresIfRange ? 2 : 1);
        QCOMPARE(restored->stat().recv().size(), quint64(newSize));
    }

    // Without any validator a changed size is still seen, at the answer's head: the part is
    // refused and the partial stays as it was.
    void changedSizeWithoutValidatorIsRefused()
    {
        const QByteArray oldContent = TestHttpServer::fileContent(3000000, 11);
        const QByteArray newContent = TestHttpServer::fileContent(3500000, 12);
        HostileHttpServer server(
            [&](const HostileRequest& request) { return serveCorrectly(request, newContent); });
        QVERIFY(server.listen());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.data"));
        writeContent(path, oldContent.left(2097152));
        const auto file = makeItem(server.url().toString(), path);
        file->stat().recv().setSize(quint64(oldContent.size()));
        TransferProbe probe(*file);
        file->start();
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 20000);
        QCOMPARE(probe.events, QStringList({"Abort"}));
        QCOMPARE(file->error()->code, 406);
        QVERIFY(!file->failureIsTransient());
        QCOMPARE(sha256(contentOf(path)), sha256(oldContent.left(2097152)));
    }

    // The file, or its folder, taken away during the download: no finish without a file.
    void removedFileIsAWriteFailure_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("file removed") << "file";
        QTest::newRow("folder removed") << "folder";
        QTest::newRow("file replaced") << "replaced";
    }

    void removedFileIsAWriteFailure()
    {
        QFETCH(QString, what);
        const QByteArray content = TestHttpServer::fileContent(2500000, 13);
        HostileHttpServer server([&content](const HostileRequest&) {
            return QList<HostileStep>{
                HostileStep::write(head200(content.size()) + content.left(1200000)),
                HostileStep::wait(1500), HostileStep::write(content.mid(1200000))};
        });
        QVERIFY(server.listen());
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/a.data");
        const auto file = makeItem(server.url().toString(), path);
        TransferProbe probe(*file);
        file->start();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() >= 1048576, 20000);
        if (what == u"folder") {
            QVERIFY(QDir(folder).removeRecursively());
        } else {
            QVERIFY(QFile::remove(path));
            if (what == u"replaced")
                writeContent(path, "someone else's");
        }
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 20000);
        QCOMPARE(probe.events, QStringList({"Begin", "Abort"}));
        QCOMPARE(file->error()->code, 404);
        QCOMPARE(file->error()->details.value(QStringLiteral("Reason")).toString(),
                 QStringLiteral("The file or its folder was removed during the download"));
        QVERIFY(!file->failureIsTransient());
    }

    // Connecting has its limit too, with a message that names the phase.
    void everyPhaseEndsWithAClearMessage_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("message");
        QTest::newRow("connecting") << "connect"
                                    << "No connection to the server within 2 s";
        QTest::newRow("answer") << "answer"
                                << "The server did not answer within 2 s";
        QTest::newRow("body") << "body"
                              << "The download stalled: nothing arrived for 2 s";
        QTest::newRow("closed") << "closed"
                                << "The server closed the connection before it answered";
    }

    void everyPhaseEndsWithAClearMessage()
    {
        QFETCH(QString, phase);
        QFETCH(QString, message);
        HostileHttpServer server([phase](const HostileRequest&) {
            if (phase == u"body")
                return QList<HostileStep>{HostileStep::write(head200(1000) + "abc")};
            if (phase == u"closed")
                return QList<HostileStep>{HostileStep::write("HTTP/1.1 200 OK\r\n"),
                                          HostileStep::close()};
            return QList<HostileStep>{};
        });
        QVERIFY(server.listen());
        const UnansweredPort unanswered;
        QVERIFY(unanswered.port() != 0);
        const QString url = phase == u"connect"
                                ? QStringLiteral("http://127.0.0.1:%1/a").arg(unanswered.port())
                                : server.url().toString();
        QTemporaryDir dir;
        const auto file = makeItem(url, dir.filePath(QStringLiteral("a.data")));
        file->setLimits(shortLimits);
        file->setRetryLimit(0);
        TransferProbe probe(*file);
        QElapsedTimer clock;
        clock.start();
        file->start();
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 10000);
        QVERIFY(clock.elapsed() < 4000);
        QCOMPARE(file->error()->localizedDescription(), message);
        QVERIFY(file->failureIsTransient());
    }

    // A finished, stopped or aborted item keeps no buffer of its transfer.
    void settledItemGivesBackItsBuffers_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("finished") << "finished";
        QTest::newRow("stopped") << "stopped";
        QTest::newRow("aborted") << "aborted";
        QTest::newRow("failed") << "failed";
    }

    void settledItemGivesBackItsBuffers()
    {
        QFETCH(QString, end);
        TestHttpServer server;
        QVERIFY(server.start());
        QTemporaryDir dir;
        const QString query = end == u"finished" ? QStringLiteral("/file?size=2500000")
                              : end == u"failed"
                                  ? QStringLiteral("/file?size=2500000&cut=1500000")
                                  : QStringLiteral("/file?size=2500000&drip=300000&interval=50");
        const auto file =
            makeItem(server.url(query).toString(), dir.filePath(QStringLiteral("a.data")));
        file->setRetryLimit(0);
        TransferProbe probe(*file);
        file->start();
        if (end == u"stopped" || end == u"aborted") {
            QTRY_VERIFY_WITH_TIMEOUT(file->stat().recv().bytes() > 1200000, 20000);
            end == u"stopped" ? file->stop() : file->abort();
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 20000);
        }
        QCOMPARE(file->cache().capacity(), 0);
        QVERIFY(file->download()->isCancelled() || end == u"finished");
    }
};

QTEST_GUILESS_MAIN(RecoveryTest)
#include "RecoveryTest.moc"
