// The saved list: restored at start-up, saved when it changes, kept when the disk refuses.
#include "CoreFixture.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

class SavedListTest : public QObject {
    Q_OBJECT

private:
    TestHttpServer m_server;

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    void savedListIsRestoredAndTransfersResume()
    {
        QTemporaryDir files;
        const QString drip = m_server.url(QStringLiteral("/file?size=400000&drip=1000")).toString();
        const QVariantList saved{
            savedItem(drip, files.filePath("a"), DMFileStateDownloading),
            savedItem(drip, files.filePath("b"), DMFileStateOpening),
            savedItem(drip, files.filePath("c"), DMFileStateAdded),
            savedItem(drip, files.filePath("d"), DMFileStateStopped),
            QVariantMap{{QStringLiteral("url"), drip}}, // refused by the item factory: skipped
        };
        CoreFixture f({{DownloadList::savedListKey(), saved},
                       {settings().maxDownloads.key(), 1},
                       {settings().queueFiles.key(), true}});
        f.start();
        DownloadList& list = *f.list;
        QCOMPARE(list.items().size(), 4);
        QCOMPARE(list.count(DMFileStateOpening), 2);
        QCOMPARE(list.count(DMFileStateAdded), 1);
        QCOMPARE(list.count(DMFileStateStopped), 1);
        QTRY_COMPARE(list.count(DMFileStateDownloading), 2);
        QCOMPARE(list.items()[2]->state(), DMFileStateAdded);
    }

    // The saved form is rebuilt only when the item changed, so an unchanged list is not written
    // again; a form with a member more or less is not the item's.
    void savedFormMatchesOnlyTheItemAsItIs()
    {
        const auto item = DMFile::fileWithDictionary(
            savedItem(QStringLiteral("http://127.0.0.1/a"), QStringLiteral("/tmp/a"), 6));
        const QVariantMap form = item->dictionaryValue();
        QVERIFY(item->matchesSavedForm(form));
        QVERIFY(item->matchesSavedForm(DMFile::fileWithDictionary(form)->dictionaryValue()));

        QVariantMap extra = form;
        extra.insert(QStringLiteral("cookie"), QStringLiteral("a=1"));
        QVERIFY(!item->matchesSavedForm(extra));
        QVariantMap missing = form;
        missing.remove(QStringLiteral("size"));
        QVERIFY(!item->matchesSavedForm(missing));

        item->setState(DMFileStateAdded);
        QVERIFY(!item->matchesSavedForm(form));
        item->setState(DMFileStateStopped);
        item->stat().recv().setSize(10);
        QVERIFY(!item->matchesSavedForm(form));
        item->stat().recv().setSize(0);
        item->setLocalFile(QStringLiteral("/tmp/b"));
        QVERIFY(!item->matchesSavedForm(form));
    }

    void changesAreSavedAndAnUnchangedListIsNotWrittenAgain()
    {
        QTemporaryDir files;
        CoreFixture f({{DownloadList::savedListKey(),
                        QVariantList{savedItem(QStringLiteral("http://127.0.0.1:1/a"),
                                               files.filePath("a"), DMFileStateStopped)}}});
        f.start();
        f.list->saveList();
        f.store->waitForWrites();
        // Backdated: a rewrite would show as a new modification time.
        const QString path = f.dir.filePath(QStringLiteral("settings.json"));
        const QDateTime past = QDateTime::fromSecsSinceEpoch(1000000000);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite) &&
                    file.setFileTime(past, QFileDevice::FileModificationTime));
        }
        f.list->saveList();
        f.store->waitForWrites();
        QCOMPARE(QFileInfo(path).lastModified(), past);

        f.list->items().first()->setState(DMFileStateAdded);
        f.list->saveList();
        const QVariantList saved = f.savedOnDisk();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().toMap().value(QStringLiteral("state")).toUInt(),
                 quint32(DMFileStateAdded));
    }

    void listThatCannotBeSavedIsReportedOnce()
    {
        CoreFixture f({{settings().autoStart.key(), false}});
        f.start();
        // A folder in the settings file's place: nothing can be renamed over it.
        const QString path = f.dir.filePath(QStringLiteral("settings.json"));
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path + QStringLiteral("/in-the-way")));
        QTemporaryDir target;
        f.submit(QStringLiteral("http://127.0.0.1:1/a.bin"), target.path(),
                 QStringLiteral("a.bin"));
        for (int tick = 0; tick < 3; ++tick) {
            f.store->waitForWrites();
            f.list->saveList();
        }
        QCOMPARE(f.sheets.size(), 1);
        QCOMPARE(f.sheets.first().title, QStringLiteral("Downloads not saved"));

        // Once the way is clear the next ticks save the list.
        QVERIFY(QDir(path).removeRecursively());
        for (int tick = 0; tick < 2; ++tick) {
            f.store->waitForWrites();
            f.list->saveList();
        }
        QCOMPARE(f.savedOnDisk().size(), 1);
        QCOMPARE(f.sheets.size(), 1);
    }

    void downloadedItemsLeaveTheList()
    {
        QTemporaryDir target;
        CoreFixture f({{settings().removeDownloadedFiles.key(), true}});
        f.start();
        f.submit(m_server.url(QStringLiteral("/file?size=1000")).toString(), target.path(),
                 QStringLiteral("small.bin"));
        const auto item = f.list->items().first();
        QTRY_COMPARE(item->state(), DMFileStateDownloaded);
        f.list->removeDownloaded();
        QVERIFY(f.list->items().isEmpty());
        QCOMPARE(f.list->count(DMFileStateDownloaded), 0);
        QCOMPARE(f.savedOnDisk(), QVariantList());
        QVERIFY(QFileInfo::exists(target.filePath(QStringLiteral("small.bin"))));
    }
};

QTEST_GUILESS_MAIN(SavedListTest)
#include "SavedListTest.moc"
