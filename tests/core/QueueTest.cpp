// The queue: the pending start, the limits, and when the application counts as idle.
#include "CoreFixture.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <cstdio>
#include <syslog.h>
#include <unistd.h>

class QueueTest : public QObject {
    Q_OBJECT

private:
    TestHttpServer m_server;

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    // An item holds its slot while it connects or downloads; once it finishes, pauses, stops
    // or fails, the next queued item starts right then, without waiting for the tick. Were a
    // paused or stopped item still counted, the queue would stall for good.
    void aSettledItemGivesItsSlotToTheNext_data()
    {
        QTest::addColumn<quint32>("reached");
        QTest::addColumn<bool>("nextStarts");
        QTest::newRow("Opening") << quint32(DMFileStateOpening) << false;
        QTest::newRow("Downloading") << quint32(DMFileStateDownloading) << false;
        QTest::newRow("Downloaded") << quint32(DMFileStateDownloaded) << true;
        QTest::newRow("Waiting (paused)") << quint32(DMFileStateWaiting) << true;
        QTest::newRow("Stopped") << quint32(DMFileStateStopped) << true;
        QTest::newRow("Aborted") << quint32(DMFileStateAborted) << true;
    }

    void aSettledItemGivesItsSlotToTheNext()
    {
        QFETCH(quint32, reached);
        QFETCH(bool, nextStarts);
        // The server never answers: a started item stays Opening until the test moves it on.
        const QString hang = m_server.url(QStringLiteral("/hang")).toString();
        QTemporaryDir files;
        CoreFixture f({{DownloadList::savedListKey(),
                        QVariantList{savedItem(hang, files.filePath("a"), DMFileStateAdded),
                                     savedItem(hang, files.filePath("b"), DMFileStateAdded)}},
                       {settings().maxDownloads.key(), 1}});
        f.start();
        const auto& items = f.list->items();

        f.list->startQueued();
        QCOMPARE(items[0]->state(), DMFileStateOpening);
        QCOMPARE(items[1]->state(), DMFileStateAdded);
        if (reached != DMFileStateOpening)
            items[0]->setState(DMFileState(reached));
        QTest::qWait(20); // the event loop runs, no tick does
        QCOMPARE(items[1]->state() == DMFileStateOpening, nextStarts);
    }

    void anAddressTheItemRefusesDoesNotHoldTheQueue()
    {
        QTemporaryDir files;
        const QString hang = m_server.url(QStringLiteral("/hang")).toString();
        CoreFixture f({{DownloadList::savedListKey(),
                        QVariantList{savedItem(QStringLiteral("ftp://127.0.0.1/a"),
                                               files.filePath("a"), DMFileStateAdded),
                                     savedItem(hang, files.filePath("b"), DMFileStateAdded)}},
                       {settings().maxDownloads.key(), 1}});
        f.start();
        const auto& items = f.list->items();
        f.list->startQueued();
        QCOMPARE(items[0]->state(), DMFileStateUnknown);
        QCOMPARE(items[1]->state(), DMFileStateOpening);
    }

    // The system log names a download that could not start by its address without what may
    // be secret in it: the query (tokens), the fragment and a login.
    void theLogNamesAnAddressWithoutItsSecrets()
    {
        QTemporaryDir files;
        const QString address =
            QStringLiteral("ftp://anne:pa55@127.0.0.1/pub/a.iso?token=s3cret&sig=x#frag");
        CoreFixture f({{DownloadList::savedListKey(),
                        QVariantList{savedItem(address, files.filePath("a"), DMFileStateAdded)}}});
        f.start();
        // The log's lines go to standard error too, which is read back here.
        QFile captured(files.filePath(QStringLiteral("stderr")));
        QVERIFY(captured.open(QIODevice::ReadWrite));
        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        ::dup2(captured.handle(), STDERR_FILENO);
        openlog("QueueTest", LOG_PERROR, LOG_USER);
        f.list->startQueued();
        closelog();
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        captured.seek(0);
        const QByteArray logged = captured.readAll();
        QVERIFY2(logged.contains("Download ftp://127.0.0.1/pub/a.iso not started"),
                 logged.constData());
        for (const char* secret : {"s3cret", "sig=", "frag", "anne", "pa55"})
            QVERIFY2(!logged.contains(secret), logged.constData());
    }

    // A burst fills every free slot at once and never more: items that are still connecting
    // count against the limit.
    void queuedItemsFillEveryFreeSlotAndNoMore()
    {
        QTemporaryDir files;
        const QString hang = m_server.url(QStringLiteral("/hang")).toString();
        QVariantList saved;
        for (int i = 0; i < 7; ++i)
            saved.append(savedItem(hang + QStringLiteral("?n=%1").arg(i),
                                   files.filePath(QString::number(i)), DMFileStateAdded));
        CoreFixture f({{DownloadList::savedListKey(), saved}, {settings().maxDownloads.key(), 3}});
        f.start();
        DownloadList& list = *f.list;
        const auto& items = list.items();
        list.startQueued();
        QCOMPARE(list.activeCount(), 3);
        QCOMPARE(list.count(DMFileStateAdded), 4);
        for (int i = 0; i < 7; ++i)
            QCOMPARE(items[i]->state() == DMFileStateOpening, i < 3);
        list.startQueued(); // the next tick: nothing is free
        QCOMPARE(list.activeCount(), 3);
        QVERIFY(list.statusLine(0).contains(QStringLiteral("Added: 4 | Opening: 3")));

        items[1]->stop();
        QTRY_COMPARE(items[3]->state(), DMFileStateOpening);
        QCOMPARE(list.activeCount(), 3);
        QCOMPARE(items[4]->state(), DMFileStateAdded);
    }

    void oneFileAtATimeWaitsForTheDownloadToEnd()
    {
        QTemporaryDir files;
        const QString slow =
            m_server.url(QStringLiteral("/file?size=2000000&drip=2000&interval=200")).toString();
        CoreFixture f({{DownloadList::savedListKey(),
                        QVariantList{savedItem(slow, files.filePath("a"), DMFileStateAdded),
                                     savedItem(slow, files.filePath("b"), DMFileStateAdded)}},
                       {settings().queueFiles.key(), true}});
        f.start();
        const auto& items = f.list->items();
        f.list->startQueued();
        QCOMPARE(items[0]->state(), DMFileStateOpening);
        QCOMPARE(items[1]->state(), DMFileStateAdded);
        QTRY_COMPARE(items[0]->state(), DMFileStateDownloading);
        f.list->startQueued();
        QCOMPARE(items[1]->state(), DMFileStateAdded);
        items[0]->stop();
        QTRY_COMPARE(items[1]->state(), DMFileStateOpening);
    }

    // Idle means nothing queued, downloading, stopped or failed; the automatic quit also needs
    // no paused download, a downloaded file and the user's wish.
    void idleAndAutomaticQuit_data()
    {
        QTest::addColumn<QList<quint32>>("states");
        QTest::addColumn<bool>("quitWhenDone");
        QTest::addColumn<bool>("idle");
        QTest::addColumn<bool>("quits");
        using S = QList<quint32>;
        QTest::newRow("empty") << S{} << true << true << false;
        QTest::newRow("downloaded") << S{DMFileStateDownloaded} << true << true << true;
        QTest::newRow("downloaded, not asked")
            << S{DMFileStateDownloaded} << false << true << false;
        QTest::newRow("queued") << S{DMFileStateDownloaded, DMFileStateAdded} << true << false
                                << false;
        QTest::newRow("stopped") << S{DMFileStateDownloaded, DMFileStateStopped} << true << false
                                 << false;
        QTest::newRow("failed") << S{DMFileStateDownloaded, DMFileStateAborted} << true << false
                                << false;
        // The connection is checked, but a paused download keeps the application running.
        QTest::newRow("paused") << S{DMFileStateDownloaded, DMFileStateWaiting} << true << true
                                << false;
        // So does one still connecting (restored as under way, it starts again at once).
        QTest::newRow("connecting")
            << S{DMFileStateDownloaded, DMFileStateOpening} << true << true << false;
    }

    void idleAndAutomaticQuit()
    {
        QFETCH(QList<quint32>, states);
        QFETCH(bool, quitWhenDone);
        QFETCH(bool, idle);
        QFETCH(bool, quits);
        QTemporaryDir files;
        QVariantList saved;
        for (const quint32 state : states)
            saved.append(savedItem(QStringLiteral("http://127.0.0.1:1/f"),
                                   files.filePath(QString::number(saved.size())), state));
        CoreFixture f({{DownloadList::savedListKey(), saved},
                       {settings().exitApplicationIfNoFile.key(), quitWhenDone}});
        f.start();
        QCOMPARE(f.list->isIdle(), idle);
        QCOMPARE(f.list->quitsWhenIdle(), quits);
    }

    // The automatic quit comes 3 s after it was asked for, unless work arrived meanwhile; the
    // downloaded items leaving the list, as the same tick may take them, is no work.
    void theAutomaticQuitIsWithdrawnWhenWorkArrives_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("quits");
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("downloaded ones removed") << "remove" << true;
        QTest::newRow("a download handed over") << "submit" << false;
        QTest::newRow("one queued again") << "queue" << false;
        QTest::newRow("one started") << "start" << false;
    }

    void theAutomaticQuitIsWithdrawnWhenWorkArrives()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, quits);
        QTemporaryDir files;
        CoreFixture f({{settings().exitApplicationIfNoFile.key(), true},
                       {settings().removeDownloadedFiles.key(), true},
                       {settings().autoStart.key(), false},
                       {DownloadList::savedListKey(),
                        QVariantList{savedItem(QStringLiteral("http://127.0.0.1:1/done"),
                                               files.filePath("done"), DMFileStateDownloaded)}}});
        f.start();
        int due = 0;
        QObject::connect(f.list.get(), &DownloadList::automaticQuitDue, f.list.get(),
                         [&due] { ++due; });
        QVERIFY(f.list->quitsWhenIdle());
        QElapsedTimer clock;
        clock.start();
        f.list->requestAutomaticQuit();
        QVERIFY(f.list->automaticQuitRequested());
        QTest::qWait(1000);
        f.list->requestAutomaticQuit(); // a later idle tick: the first request still counts
        const auto item = f.list->items().first();
        if (meanwhile == u"remove")
            f.list->removeDownloaded();
        else if (meanwhile == u"submit")
            QVERIFY(f.submit(m_server.url(QStringLiteral("/hang")).toString(), files.path(),
                             QStringLiteral("new.bin"))
                        .item);
        else if (meanwhile == u"queue")
            item->setState(DMFileStateAdded);
        else if (meanwhile == u"start")
            QVERIFY(f.list->startItem(*item));
        QTRY_COMPARE_WITH_TIMEOUT(due, quits ? 1 : 0, DownloadList::automaticQuitDelayMs + 2000);
        // A coarse timer may fire up to 5 % early.
        if (quits)
            QVERIFY(clock.elapsed() >= DownloadList::automaticQuitDelayMs * 9 / 10);
        else
            QTest::qWait(DownloadList::automaticQuitDelayMs);
        QCOMPARE(due, quits ? 1 : 0);
        QCOMPARE(f.list->automaticQuitRequested(), false);
    }

    // A download waiting to try again, or waiting in its login sheet, is Opening: it is work
    // the user expects to go on, so the application does not quit meanwhile.
    void aDownloadWaitingToRetryKeepsTheApplication()
    {
        QTemporaryDir files;
        // Nothing listens on the port: each attempt fails at once and waits for the next.
        CoreFixture f({{settings().exitApplicationIfNoFile.key(), true},
                       {settings().maxRetries.key(), 1000},
                       {DownloadList::savedListKey(),
                        QVariantList{savedItem(QStringLiteral("http://127.0.0.1:1/done"),
                                               files.filePath("done"), DMFileStateDownloaded),
                                     savedItem(QStringLiteral("http://127.0.0.1:1/again"),
                                               files.filePath("again"), DMFileStateAdded)}}});
        f.start();
        const auto item = f.list->items().last();
        QVERIFY(f.list->startItem(*item));
        QTRY_VERIFY(item->isWaitingToRetry());
        QCOMPARE(item->state(), DMFileStateOpening);
        QVERIFY(f.list->isIdle());
        QVERIFY(!f.list->quitsWhenIdle());
        item->stop();
        f.list->remove(item);
        QVERIFY(f.list->quitsWhenIdle());
    }
};

QTEST_GUILESS_MAIN(QueueTest)
#include "QueueTest.moc"
