// What the user is told when downloads begin, complete and fail, and the files of failures.
#include "CoreFixture.h"
#include "app/controller/core/SettingsTable.h"
#include "app/download/DMFileNotifications.h"
#include "platform/NotificationCenter.h"
#include "tests/fixtures/FileContent.h"
#include "tests/fixtures/HostileHttpServer.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

class OutcomesTest : public QObject {
    Q_OBJECT

private:
    TestHttpServer m_server;

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    void failureNoticeListsTheDetails()
    {
        QTemporaryDir target;
        CoreFixture f;
        f.start();
        f.submit(m_server.url(QStringLiteral("/file?size=10&status=404")).toString(), target.path(),
                 QStringLiteral("gone.bin"));
        const auto item = f.list->items().first();
        QTRY_COMPARE(item->state(), DMFileStateAborted);
        QCOMPARE(f.list->count(DMFileStateAborted), 1);
        QVERIFY(!f.notices.isEmpty());
        QCOMPARE(f.notices.last().title, QStringLiteral("Download aborted"));
        QCOMPARE(f.notices.last().subtitle, QStringLiteral("gone.bin"));
        const QString text = f.notices.last().text.value_or(QString());
        // One plain sentence first, then the details as they always were.
        QVERIFY2(text.startsWith(QStringLiteral("gone.bin: the server answered 404 Not Found\n\n"
                                                "Domain: lorvane.quintel.VornakelDownloader\n"
                                                "Code: 401\nMessage: ")),
                 qPrintable(text));
        QVERIFY(text.endsWith(
            QStringLiteral("Type: HTTP Error\nHTTP Code: 404\nHTTP Message: Not Found\n")));
        QVERIFY(!QFileInfo::exists(item->localFile()));
        QVERIFY(f.sheets.isEmpty());
    }

    void withNoticesOffAFailureShowsTheDownloadsAndASheet()
    {
        QTemporaryDir target;
        CoreFixture f({{settings().notificationError.key(), false},
                       {settings().autoDeleteFailed.key(), false}});
        f.start();
        f.submit(m_server.url(QStringLiteral("/file?size=10&status=599&reason=50%25%20%251"))
                     .toString(QUrl::FullyEncoded),
                 target.path(), QStringLiteral("odd.bin"));
        const auto item = f.list->items().first();
        QTRY_COMPARE(item->state(), DMFileStateAborted);
        QVERIFY(f.notices.isEmpty());
        QTRY_COMPARE(f.sheets.size(), 1);
        QCOMPARE(f.sheets.first().title, QStringLiteral("Download aborted"));
        QVERIFY2(f.sheets.first().text.startsWith(QStringLiteral("odd.bin: the server answered "
                                                                 "599 50% %1\n\n")),
                 qPrintable(f.sheets.first().text));
        QVERIFY2(f.sheets.first().text.endsWith(QStringLiteral("HTTP Message: 50% %1\n")),
                 qPrintable(f.sheets.first().text));
        // Once as it started, once for the failure.
        QCOMPARE(f.downloadsRequests, 2);
        QVERIFY(QFileInfo::exists(item->localFile()));
    }

    // With notices off, a burst of failures is told in one sheet that lists each file and what
    // happened, instead of one sheet each.
    void failuresInABurstShareOneSheet()
    {
        QTemporaryDir target;
        CoreFixture f({{settings().notificationError.key(), false}});
        f.start();
        for (const char* name : {"a.bin", "b.bin", "c.bin"})
            f.submit(m_server
                         .url(QStringLiteral("/file?size=10&status=404&n=%1")
                                  .arg(QString::fromLatin1(name)))
                         .toString(),
                     target.path(), QString::fromLatin1(name));
        QTRY_COMPARE(f.list->count(DMFileStateAborted), 3);
        QTRY_COMPARE(f.sheets.size(), 1);
        QTest::qWait(2 * GatheredSheet::gatheringMs);
        QCOMPARE(f.sheets.size(), 1);
        QCOMPARE(f.sheets.first().title, QStringLiteral("Downloads aborted"));
        const QString text = f.sheets.first().text;
        for (const char* name : {"a.bin", "b.bin", "c.bin"})
            QVERIFY2(text.contains(QStringLiteral("%1: the server answered 404 Not Found\n")
                                       .arg(QString::fromLatin1(name))),
                     qPrintable(text));
    }

    // However long the burst, its sheet names the first few failures and counts the rest, so
    // that it stays readable and small.
    void aLongBurstNamesTheFirstFailuresAndCountsTheRest_data()
    {
        QTest::addColumn<int>("failures");
        QTest::newRow("one") << 1;
        QTest::newRow("as many as are named") << GatheredSheet::namedLines;
        QTest::newRow("one more") << GatheredSheet::namedLines + 1;
        QTest::newRow("thousands") << 3000;
    }

    void aLongBurstNamesTheFirstFailuresAndCountsTheRest()
    {
        QFETCH(int, failures);
        QTemporaryDir target;
        QVariantList saved;
        for (int i = 0; i < failures; ++i)
            saved.append(savedItem(QStringLiteral("http://127.0.0.1:1/f%1").arg(i),
                                   target.filePath(QStringLiteral("f%1.bin").arg(i)),
                                   DMFileStateStopped));
        CoreFixture f(
            {{settings().notificationError.key(), false}, {DownloadList::savedListKey(), saved}});
        f.start();
        // All at once, as when a server refuses a whole burst.
        for (const auto& item : f.list->items()) {
            item->setError(
                DownloadError{QStringLiteral("lorvane.quintel.VornakelDownloader"),
                              401,
                              {{QStringLiteral("Type"), QStringLiteral("HTTP Error")},
                               {QStringLiteral("HTTP Code"), 403},
                               {QStringLiteral("HTTP Message"), QStringLiteral("Forbidden")}},
                              QString()});
            NotificationCenter::defaultCenter().post(NotificationDMFileAbort(), item.get(),
                                                     item->error()->details);
        }
        QTRY_COMPARE(f.sheets.size(), 1);
        QTest::qWait(2 * GatheredSheet::gatheringMs);
        QCOMPARE(f.sheets.size(), 1);
        const QString text = f.sheets.first().text;
        const QString sentence = QStringLiteral("f%1.bin: the server answered 403 Forbidden");
        if (failures == 1) {
            QCOMPARE(f.sheets.first().title, QStringLiteral("Download aborted"));
            QVERIFY2(text.startsWith(sentence.arg(0) + QStringLiteral("\n\nDomain: ")),
                     qPrintable(text));
            return;
        }
        QCOMPARE(f.sheets.first().title, QStringLiteral("Downloads aborted"));
        QVERIFY2(text.startsWith(QStringLiteral("%1 downloads failed:\n\n").arg(failures)),
                 qPrintable(text));
        const int named = std::min(failures, int(GatheredSheet::namedLines));
        for (int i = 0; i < failures; ++i)
            QCOMPARE(text.contains(sentence.arg(i) + u'\n'), i < named);
        const QString more = QStringLiteral("\u2026and %1 more\n").arg(failures - named);
        QVERIFY2(text.contains(more) == (failures > named), qPrintable(text));
        QVERIFY2(text.size() < 2000, qPrintable(text));
    }

    // A failed network never costs the bytes downloaded: the partial stays even though failed
    // files are deleted, and the message says that Start resumes it. A permanent failure still
    // deletes its file. The setting says how often the item tries again first.
    void aLostConnectionKeepsItsBytesAfterTheRetries_data()
    {
        QTest::addColumn<int>("retries");
        QTest::newRow("no retries") << 0;
        QTest::newRow("two retries") << 2;
    }

    void aLostConnectionKeepsItsBytesAfterTheRetries()
    {
        QFETCH(int, retries);
        const QByteArray content = TestHttpServer::fileContent(3000000, 12);
        // 1.5 MB of 3 MB, then the connection is cut: every time.
        HostileHttpServer server([&content](const HostileRequest& request) {
            const qint64 from = request.rangeStart().value_or(0);
            if (from > 0)
                return QList<HostileStep>{
                    HostileStep::write(hostileHead(
                        "HTTP/1.1 206 Partial Content",
                        {"Content-Length: " + QByteArray::number(3000000 - from),
                         "Content-Range: bytes " + QByteArray::number(from) + "-2999999/3000000"})),
                    HostileStep::close()};
            return QList<HostileStep>{
                HostileStep::write(hostileHead("HTTP/1.1 200 OK", {"Content-Length: 3000000"})),
                HostileStep::write(content.left(1500000)), HostileStep::close()};
        });
        QVERIFY(server.listen());
        QTemporaryDir target;
        CoreFixture f({{settings().maxRetries.key(), retries}});
        f.start();
        int retried = 0;
        const quint64 observer = NotificationCenter::defaultCenter().addObserver(
            NotificationDMFileRetry(), nullptr, [&retried](const Notification&) { ++retried; });
        f.submit(server.url().toString(), target.path(), QStringLiteral("report.pdf"));
        const auto item = f.list->items().first();
        QTRY_COMPARE_WITH_TIMEOUT(item->state(), DMFileStateAborted, 20000);
        NotificationCenter::defaultCenter().removeObserver(observer);
        QCOMPARE(retried, retries);
        QVERIFY(item->failureIsTransient());
        QFile partial(item->localFile());
        QVERIFY(partial.open(QIODevice::ReadOnly));
        const QByteArray kept = partial.readAll();
        QVERIFY(kept.size() >= 1048576);
        QCOMPARE(kept, content.left(kept.size()));
        QVERIFY(!f.notices.isEmpty());
        const QString text = f.notices.last().text.value_or(QString());
        QVERIFY2(text.startsWith(QStringLiteral("report.pdf: ")) &&
                     text.contains(QStringLiteral("; Start resumes it\n\n")),
                 qPrintable(text));
    }

    // A download is Downloaded as soon as its body has arrived, and its slot goes to the next;
    // until its last piece is on disk and its file checked it is not done: the saved list does
    // not call it Downloaded (a crash then leaves an item the next start checks, not a short
    // "finished" file), the list keeps it when finished files are removed, and the
    // application does not quit for it.
    void aFileStillBeingWrittenIsNotYetDone()
    {
        QTemporaryDir target;
        CoreFixture f({{settings().removeDownloadedFiles.key(), true},
                       {settings().exitApplicationIfNoFile.key(), true}});
        f.start();
        f.submit(m_server.url(QStringLiteral("/file?size=3000000&seed=15")).toString(),
                 target.path(), QStringLiteral("big.bin"));
        const auto item = f.list->items().first();
        struct WhileWritten {
            quint32 savedState = 0;
            bool quits = true;
            qsizetype listed = 0;
        };
        std::optional<WhileWritten> seen;
        QObject::connect(
            f.list.get(), &DownloadList::stateChanging, f.list.get(),
            [&](const QObject* changed, DMFileState state) {
                if (changed != item.get() || state != DMFileStateDownloaded)
                    return;
                // Right after the change, before the writer can report back.
                QMetaObject::invokeMethod(
                    f.list.get(),
                    [&] {
                        WhileWritten now;
                        now.savedState =
                            item->dictionaryValue().value(QStringLiteral("state")).toUInt();
                        now.quits = f.list->quitsWhenIdle();
                        f.list->removeDownloaded();
                        now.listed = f.list->items().size();
                        seen = now;
                    },
                    Qt::QueuedConnection);
            });
        QTRY_VERIFY_WITH_TIMEOUT(seen.has_value(), 20000);
        QCOMPARE(seen->savedState, quint32(DMFileStateDownloading));
        QVERIFY(!seen->quits);
        QCOMPARE(seen->listed, 1);

        QTRY_VERIFY(!f.notices.isEmpty());
        QCOMPARE(f.notices.last().title, QStringLiteral("Download is complete"));
        QCOMPARE(item->dictionaryValue().value(QStringLiteral("state")).toUInt(),
                 quint32(DMFileStateDownloaded));
        QVERIFY(f.list->quitsWhenIdle());
        f.list->removeDownloaded();
        QVERIFY(f.list->items().isEmpty());
        QVERIFY(f.savedOnDisk().isEmpty());
        QCOMPARE(contentOf(item->localFile()), TestHttpServer::fileContent(3000000, 15));
    }

    // A server that answered with a web page first and the file afterwards: Start (or a
    // restart) fetches the file, the page's length no longer stands as the file's size.
    void startAfterAWebPageFetchesTheFile()
    {
        const QByteArray page = "<html><body>Please sign in</body></html>";
        const QByteArray content = TestHttpServer::fileContent(200000, 14);
        HostileHttpServer server([&](const HostileRequest& request) {
            if (request.index == 0)
                return QList<HostileStep>{
                    HostileStep::write(hostileHead(
                        "HTTP/1.1 200 OK", {"Content-Type: text/html",
                                            "Content-Length: " + QByteArray::number(page.size())})),
                    HostileStep::write(page), HostileStep::close()};
            return serveCorrectly(request, content);
        });
        QVERIFY(server.listen());
        QTemporaryDir target;
        CoreFixture f;
        f.start();
        f.submit(server.url().toString(), target.path(), QStringLiteral("report.pdf"));
        const auto item = f.list->items().first();
        QTRY_COMPARE_WITH_TIMEOUT(item->state(), DMFileStateStopped, 20000);
        QCOMPARE(item->stat().recv().size(), 0u);
        QVERIFY(f.list->startItem(*item));
        QTRY_COMPARE_WITH_TIMEOUT(item->state(), DMFileStateDownloaded, 20000);
        QTRY_COMPARE(contentOf(item->localFile()), content);
    }

    void noticesFollowTheSettings_data()
    {
        QTest::addColumn<bool>("startNotice");
        QTest::addColumn<bool>("doneNotice");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("bells");
        QTest::newRow("defaults") << false << true << QStringList{"Download is complete"} << 0;
        QTest::newRow("start and bell") << true << false << QStringList{"Download starts"} << 1;
    }

    void noticesFollowTheSettings()
    {
        QFETCH(bool, startNotice);
        QFETCH(bool, doneNotice);
        QFETCH(QStringList, titles);
        QFETCH(int, bells);
        QTemporaryDir target;
        CoreFixture f({{settings().notificationStart.key(), startNotice},
                       {settings().notificationDone.key(), doneNotice}});
        f.start();
        f.submit(m_server.url(QStringLiteral("/file?size=100")).toString(), target.path(),
                 QStringLiteral("tiny.bin"));
        QTRY_COMPARE(f.notices.size() + f.bells, titles.size() + bells);
        QStringList shown;
        for (const auto& notice : std::as_const(f.notices))
            shown.append(notice.title);
        QCOMPARE(shown, titles);
        QCOMPARE(f.bells, bells);
    }
};

// Retries wait a hundredth of their real time here.
int main(int argc, char* argv[])
{
    qputenv("VORNAKEL_RETRY_DELAY_SCALE", "0.01");
    QCoreApplication app(argc, argv);
    OutcomesTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "OutcomesTest.moc"
