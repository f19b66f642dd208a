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

#include <csignal>
#include <sys/resource.h>

namespace {
// The file of the resumes below, as its old version ("old") had it.
QByteArray oldVersion()
{
    return TestHttpServer::fileContent(1000, 16);
}

void writeContent(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}
} // namespace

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

    // With "autoDeleteFailed" on (as it is at first), a failed download's file goes only when
    // none of it can be used: nothing was written, or the server's validator says that the file
    // changed. A partial that a resume builds on and a complete file stay, whatever went wrong;
    // a web page in place of a resume leaves the partial as it was.
    void aFailureDeletesOnlyAFileWithNothingOfUse_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("onDisk"); // bytes of the old version there; -1: a new download
        QTest::addColumn<QByteArray>("answer"); // to the first request, then the connection ends
        QTest::addColumn<DMFileState>("state");
        QTest::addColumn<QByteArray>("left"); // what the file holds afterwards
        QTest::addColumn<bool>("deleted");

        const QByteArray page = "<!DOCTYPE html>\n<html><head><title>Sign in</title></head>"
                                "<body><form method=\"post\"></form></body></html>\n";
        const QByteArray words = "Plain words, nothing more.\n";
        const QByteArray kept = oldVersion().left(500);
        const auto answer = [](const QByteArray& statusLine, QList<QByteArray> fields,
                               const QByteArray& body) {
            fields.append("Content-Length: " + QByteArray::number(body.size()));
            return hostileHead(statusLine, fields) + body;
        };
        const QByteArray ok = "HTTP/1.1 200 OK";
        const QByteArray part = "HTTP/1.1 206 Partial Content";
        QTest::newRow("404 to a new download")
            << "gone.bin" << qint64(-1) << answer("HTTP/1.1 404 Not Found", {}, {})
            << DMFileStateAborted << QByteArray() << true;
        QTest::newRow("404 to a resume")
            << "gone.bin" << qint64(500) << answer("HTTP/1.1 404 Not Found", {}, {})
            << DMFileStateAborted << kept << false;
        QTest::newRow("sign-in page in place of a resume")
            << "report.pdf" << qint64(500) << answer(ok, {"Content-Type: text/html"}, page)
            << DMFileStateStopped << kept << false;
        QTest::newRow("part of another total")
            << "report.pdf" << qint64(500)
            << answer(part, {"Content-Range: bytes 500-999/1200"}, QByteArray(500, 'x'))
            << DMFileStateAborted << kept << false;
        QTest::newRow("part from elsewhere")
            << "report.pdf" << qint64(500)
            << answer(part, {"Content-Range: bytes 0-999/1000"}, oldVersion()) << DMFileStateAborted
            << kept << false;
        QTest::newRow("same version, cut before its body")
            << "report.pdf" << qint64(500)
            << hostileHead(ok, {"ETag: \"old\"", "Content-Length: 1000"}) << DMFileStateAborted
            << kept << false;
        QTest::newRow("changed version, cut before its body")
            << "report.pdf" << qint64(500)
            << hostileHead(ok, {"ETag: \"new\"", "Content-Length: 1000"}) << DMFileStateAborted
            << QByteArray() << true;
        QTest::newRow("text named as a zip")
            << "archive.zip" << qint64(-1) << answer(ok, {"Content-Type: text/plain"}, words)
            << DMFileStateAborted << words << false;
        QTest::newRow("HTML page named as text")
            << "notes.txt" << qint64(-1) << answer(ok, {"Content-Type: text/html"}, page)
            << DMFileStateDownloaded << page << false;
    }

    void aFailureDeletesOnlyAFileWithNothingOfUse()
    {
        QFETCH(QString, name);
        QFETCH(qint64, onDisk);
        QFETCH(QByteArray, answer);
        QFETCH(DMFileState, state);
        QFETCH(QByteArray, left);
        QFETCH(bool, deleted);

        HostileHttpServer server([answer](const HostileRequest&) {
            return QList<HostileStep>{HostileStep::write(answer), HostileStep::close()};
        });
        QVERIFY(server.listen());
        QTemporaryDir target;
        const QString path = target.filePath(name);
        QVariantMap stored{{settings().maxRetries.key(), 0}};
        if (onDisk >= 0) {
            // A download stopped earlier, as the saved list gives it back.
            writeContent(path, oldVersion().left(onDisk));
            QVariantMap saved = savedItem(server.url().toString(), path, DMFileStateStopped);
            saved.insert(QStringLiteral("size"), QVariant::fromValue(quint64(1000)));
            saved.insert(QStringLiteral("validator"), QStringLiteral("\"old\""));
            stored.insert(DownloadList::savedListKey(), QVariantList{saved});
        }
        CoreFixture f(stored);
        f.start();
        if (onDisk >= 0)
            QVERIFY(f.list->startItem(*f.list->items().first()));
        else
            f.submit(server.url().toString(), target.path(), name);
        const auto item = f.list->items().first();
        QTRY_COMPARE_WITH_TIMEOUT(item->state(), state, 20000);
        if (state == DMFileStateAborted)
            QVERIFY(!f.notices.isEmpty());
        QTRY_VERIFY(!item->isFinishing());
        QCOMPARE(QFileInfo::exists(path), !deleted);
        if (!deleted)
            QCOMPARE(contentOf(path), left);
    }

    // A disk that fills up in the middle of a resume is a failure that keeps what was written.
    void aFullDiskKeepsThePartial()
    {
        const QByteArray content = TestHttpServer::fileContent(3000000, 17);
        HostileHttpServer server(
            [&content](const HostileRequest& request) { return serveCorrectly(request, content); });
        QVERIFY(server.listen());
        QTemporaryDir target;
        const QString path = target.filePath(QStringLiteral("big.bin"));
        writeContent(path, content.left(1000));
        QVariantMap saved = savedItem(server.url().toString(), path, DMFileStateStopped);
        saved.insert(QStringLiteral("size"), QVariant::fromValue(quint64(content.size())));
        CoreFixture f({{DownloadList::savedListKey(), QVariantList{saved}}});
        f.start();
        const auto item = f.list->items().first();
        // Files of this process end at 1.5 MB, as on a disk that is full there.
        struct rlimit before {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
        struct rlimit limited = before;
        limited.rlim_cur = 1500000;
        std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        QVERIFY(f.list->startItem(*item));
        QTRY_COMPARE_WITH_TIMEOUT(item->state(), DMFileStateAborted, 20000);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &before), 0);
        QCOMPARE(item->error()->code, 404);
        const QByteArray left = contentOf(path);
        QVERIFY(left.size() >= 1048576);
        QCOMPARE(left, content.left(left.size()));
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
