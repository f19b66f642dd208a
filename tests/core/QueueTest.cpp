// The queue: the pending start, the limits, and when the application counts as idle.
#include "CoreFixture.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QTest>

class QueueTest : public QObject {
    Q_OBJECT

private:
    TestHttpServer m_server;

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    // The item the tick started holds the queue until it settles: only then does the next tick
    // start the next item. Without the release the queue would stall for good.
    void pendingStartIsReleasedWhenTheItemSettles_data()
    {
        QTest::addColumn<quint32>("reached");
        QTest::addColumn<bool>("nextStarts");
        QTest::newRow("Opening") << quint32(DMFileStateOpening) << false;
        QTest::newRow("Downloading") << quint32(DMFileStateDownloading) << true;
        QTest::newRow("Waiting (paused)") << quint32(DMFileStateWaiting) << true;
        QTest::newRow("Stopped") << quint32(DMFileStateStopped) << true;
        QTest::newRow("Aborted") << quint32(DMFileStateAborted) << true;
    }

    void pendingStartIsReleasedWhenTheItemSettles()
    {
        QFETCH(quint32, reached);
        QFETCH(bool, nextStarts);
        // The server never answers: a started item stays Opening until the test moves it on.
        const QString hang = m_server.url(QStringLiteral("/hang")).toString();
        QTemporaryDir files;
        CoreFixture f({{DownloadList::savedListKey(),
                        QVariantList{savedItem(hang, files.filePath("a"), DMFileStateAdded),
                                     savedItem(hang, files.filePath("b"), DMFileStateAdded)}}});
        f.start();
        const auto& items = f.list->items();

        f.list->startNextQueued();
        QCOMPARE(f.list->waitDMFile(), items[0]);
        QCOMPARE(items[0]->state(), DMFileStateOpening);
        if (reached != DMFileStateOpening)
            items[0]->setState(DMFileState(reached));
        QCOMPARE(bool(f.list->waitDMFile()), !nextStarts);

        f.list->startNextQueued();
        QCOMPARE(items[1]->state() == DMFileStateOpening, nextStarts);
        QCOMPARE(f.list->waitDMFile(), nextStarts ? items[1] : items[0]);
    }

    void anAddressTheItemRefusesDoesNotHoldTheQueue()
    {
        QTemporaryDir files;
        const QString hang = m_server.url(QStringLiteral("/hang")).toString();
        CoreFixture f({{DownloadList::savedListKey(),
                        QVariantList{savedItem(QStringLiteral("ftp://127.0.0.1/a"),
                                               files.filePath("a"), DMFileStateAdded),
                                     savedItem(hang, files.filePath("b"), DMFileStateAdded)}}});
        f.start();
        const auto& items = f.list->items();
        f.list->startNextQueued();
        QVERIFY(!f.list->waitDMFile());
        f.list->startNextQueued();
        QCOMPARE(f.list->waitDMFile(), items[1]);
        QCOMPARE(items[1]->state(), DMFileStateOpening);
    }

    void queueStartsOnePerTickWithinTheLimit()
    {
        QTemporaryDir files;
        const QString slow =
            m_server.url(QStringLiteral("/file?size=2000000&drip=2000&interval=200")).toString();
        QVariantList saved;
        for (const char* name : {"1", "2", "3", "4"})
            saved.append(savedItem(slow + QStringLiteral("&n=") + QString::fromLatin1(name),
                                   files.filePath(QString::fromLatin1(name)), DMFileStateAdded));
        CoreFixture f({{DownloadList::savedListKey(), saved}, {settings().maxDownloads.key(), 2}});
        f.start();
        DownloadList& list = *f.list;
        const auto& items = list.items();

        list.startNextQueued();
        QCOMPARE(list.waitDMFile(), items[0]);
        list.startNextQueued(); // the first is not downloading yet: nothing more starts
        QCOMPARE(items[1]->state(), DMFileStateAdded);
        QTRY_COMPARE(items[0]->state(), DMFileStateDownloading);
        QVERIFY(!list.waitDMFile());

        list.startNextQueued();
        QCOMPARE(list.waitDMFile(), items[1]);
        QTRY_COMPARE(list.count(DMFileStateDownloading), 2);
        list.startNextQueued(); // two are downloading: the limit holds
        QCOMPARE(items[2]->state(), DMFileStateAdded);
        QCOMPARE(list.count(DMFileStateAdded), 2);
        QVERIFY(list.statusLine(0).contains(QStringLiteral("Added: 2 | Downloading: 2")));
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
        f.list->startNextQueued();
        QTRY_COMPARE(items[0]->state(), DMFileStateDownloading);
        f.list->startNextQueued();
        QCOMPARE(items[1]->state(), DMFileStateAdded);
        items[0]->stop();
        f.list->startNextQueued();
        QCOMPARE(items[1]->state(), DMFileStateOpening);
    }

    // Idle means nothing queued, downloading, stopped or failed; the automatic quit also needs
    // a downloaded file and the user's wish.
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
};

QTEST_GUILESS_MAIN(QueueTest)
#include "QueueTest.moc"
