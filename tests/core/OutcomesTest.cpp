// What the user is told when downloads begin, complete and fail, and the files of failures.
#include "CoreFixture.h"
#include "tests/fixtures/TestHttpServer.h"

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
        QTest::qWait(2 * DownloadList::failureGatheringMs);
        QCOMPARE(f.sheets.size(), 1);
        QCOMPARE(f.sheets.first().title, QStringLiteral("Downloads aborted"));
        const QString text = f.sheets.first().text;
        for (const char* name : {"a.bin", "b.bin", "c.bin"})
            QVERIFY2(text.contains(QStringLiteral("%1: the server answered 404 Not Found\n")
                                       .arg(QString::fromLatin1(name))),
                     qPrintable(text));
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

QTEST_GUILESS_MAIN(OutcomesTest)
#include "OutcomesTest.moc"
