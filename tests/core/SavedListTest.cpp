// The saved list: restored at start-up, saved when it changes, kept when the disk refuses.
#include "CoreFixture.h"
#include "common/SubmissionLimits.h"
#include "platform/SubmissionJournal.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <limits>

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

    // The version of a partial file travels with its saved form, so that a resume after a
    // restart cannot mix two versions; a form without one restores as before.
    void theValidatorIsSavedWhenThereIsOne()
    {
        QVariantMap form =
            savedItem(QStringLiteral("http://127.0.0.1/a"), QStringLiteral("/tmp/a"), 6);
        const auto without = DMFile::fileWithDictionary(form);
        QVERIFY(!without->validator());
        QCOMPARE(without->dictionaryValue(), form);

        form.insert(QStringLiteral("validator"), QStringLiteral("\"v2\""));
        const auto with = DMFile::fileWithDictionary(form);
        QCOMPARE(with->validator(), QStringLiteral("\"v2\""));
        QCOMPARE(with->dictionaryValue(), form);
        QVERIFY(with->matchesSavedForm(form));
        QVERIFY(!without->matchesSavedForm(form));
        with->setValidator(QStringLiteral("\"v3\""));
        QVERIFY(!with->matchesSavedForm(form));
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

    // An entry that cannot be restored is never dropped: it is written back as it was, and one
    // with an address and a file is listed as a failed download that says why.
    void entriesThatCannotBeRestoredAreKept()
    {
        QTemporaryDir files;
        const QVariantMap noState{{QStringLiteral("url"), QStringLiteral("http://127.0.0.1:1/a")},
                                  {QStringLiteral("localFile"), files.filePath("a")},
                                  {QStringLiteral("size"), QVariant::fromValue(quint64(7))},
                                  {QStringLiteral("cookie"), QStringLiteral("session=secret")}};
        const QVariantMap noAddress{{QStringLiteral("localFile"), files.filePath("b")},
                                    {QStringLiteral("state"), 6}};
        const QVariant notAnEntry = 42;
        const QVariantMap fine =
            savedItem(QStringLiteral("http://127.0.0.1:1/c"), files.filePath("c"), 6);
        CoreFixture f(
            {{DownloadList::savedListKey(), QVariantList{noState, noAddress, notAnEntry, fine}}});
        f.start();
        const auto& items = f.list->items();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->state(), DMFileStateAborted);
        QCOMPARE(items[0]->url(), QStringLiteral("http://127.0.0.1:1/a"));
        QVERIFY(items[0]->error());
        QVERIFY2(
            items[0]->error()->localizedDescription().contains(QStringLiteral("State is missing")),
            qPrintable(items[0]->error()->localizedDescription()));
        QCOMPARE(f.list->count(DMFileStateAborted), 1);

        f.list->saveList();
        const QVariantList saved = f.savedOnDisk();
        QCOMPARE(saved.size(), 4);
        QCOMPARE(saved[0].toMap(), noState);
        QCOMPARE(saved[1].toMap(), fine);
        QCOMPARE(saved.mid(2), (QVariantList{noAddress, notAnEntry}));

        // Once the user acts on the row, it is saved as the download it has become.
        items[0]->setState(DMFileStateAdded);
        f.list->saveList();
        QCOMPARE(f.savedOnDisk().first().toMap(), items[0]->dictionaryValue());
    }

    // A long list is made into items on several threads: it keeps its order, its broken
    // entries stay where they were, also in the list saved again.
    void aLongListIsRestoredInItsOrder()
    {
        QTemporaryDir files;
        QVariantList entries;
        for (int i = 0; i < 20000; ++i) {
            QVariantMap entry = savedItem(QStringLiteral("http://127.0.0.1:1/%1").arg(i),
                                          files.filePath(QString::number(i)), DMFileStateStopped);
            if (i % 997 == 500)
                entry.remove(QStringLiteral("state"));
            entries.append(entry);
        }
        CoreFixture f({{DownloadList::savedListKey(), entries}});
        f.start();
        const auto& items = f.list->items();
        QCOMPARE(items.size(), entries.size());
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(items[i]->url(), QStringLiteral("http://127.0.0.1:1/%1").arg(i));
            QCOMPARE(items[i]->state(), i % 997 == 500 ? DMFileStateAborted : DMFileStateStopped);
            QCOMPARE(items[i]->thread(), f.list->thread());
        }
        QCOMPARE(f.list->count(DMFileStateAborted), 20);
        f.list->saveList();
        QCOMPARE(f.savedOnDisk(), entries);
    }

    // A user name and password in an address serve the login, and are never saved: after a
    // restart the server asks again.
    void credentialsInAnAddressAreNotSaved()
    {
        QTemporaryDir target;
        CoreFixture f;
        f.start();
        QUrl url = m_server.url(QStringLiteral("/file?size=5000&seed=5&user=anne&password=s3cret"));
        url.setUserName(QStringLiteral("anne"));
        url.setPassword(QStringLiteral("s3cret"));
        const auto item =
            f.submit(url.toString(QUrl::FullyEncoded), target.path(), QStringLiteral("p.bin")).item;
        QVERIFY(QUrl(item->url()).userInfo().isEmpty());
        QVERIFY(!item->url().contains(QStringLiteral("anne:s3cret@")));
        QCOMPARE(item->authenUser(), QStringLiteral("anne"));
        QCOMPARE(item->authenPass(), QStringLiteral("s3cret"));
        QTRY_COMPARE_WITH_TIMEOUT(item->state(), DMFileStateDownloaded, 20000);
        f.list->saveList();
        const QVariantList saved = f.savedOnDisk();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().toMap().value(QStringLiteral("url")).toString(), item->url());

        // A list saved by an older version still holds them: they go at once.
        CoreFixture older(
            {{DownloadList::savedListKey(),
              QVariantList{savedItem(url.toString(QUrl::FullyEncoded), target.filePath("q.bin"),
                                     DMFileStateStopped)}}});
        older.start();
        QCOMPARE(older.list->items().first()->url(), item->url());
        older.list->saveList();
        QCOMPARE(older.savedOnDisk().first().toMap().value(QStringLiteral("url")).toString(),
                 item->url());
    }

    // The size a server announces while the item downloads reaches the saved list.
    void theAnnouncedSizeIsSaved()
    {
        QTemporaryDir target;
        CoreFixture f;
        f.start();
        const auto item =
            f.submit(m_server.url(QStringLiteral("/file?size=300000&drip=3000")).toString(),
                     target.path(), QStringLiteral("s.bin"))
                .item;
        QTRY_COMPARE(item->state(), DMFileStateDownloading);
        f.list->saveList();
        QCOMPARE(f.savedOnDisk().first().toMap().value(QStringLiteral("size")).toULongLong(),
                 300000u);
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
        // Finished: on disk and checked (a file still being written stays listed).
        QTRY_VERIFY(!f.notices.isEmpty());
        f.list->removeDownloaded();
        QVERIFY(f.list->items().isEmpty());
        QCOMPARE(f.list->count(DMFileStateDownloaded), 0);
        QCOMPARE(f.savedOnDisk(), QVariantList());
        QVERIFY(QFileInfo::exists(target.filePath(QStringLiteral("small.bin"))));
    }

    // Submissions journalled by the last run but not yet in its saved list come back after it;
    // a damaged journal costs only its damaged records, and the user learns how many, once.
    void aDamagedJournalLosesOnlyItsDamagedRecords_data()
    {
        QTest::addColumn<QByteArray>("damage"); // written over record 4 from its 30th byte
        QTest::addColumn<qsizetype>("cut");     // bytes cut off the end of the file
        QTest::addColumn<int>("listed");
        QTest::addColumn<bool>("reported");
        QTest::newRow("whole") << QByteArray() << qsizetype(0) << 10 << false;
        QTest::newRow("record 4 damaged") << QByteArray("#") << qsizetype(0) << 9 << true;
        // The last record of a crashed run was never confirmed: no news for the user.
        QTest::newRow("the last record cut short") << QByteArray() << qsizetype(5) << 9 << false;
    }

    void aDamagedJournalLosesOnlyItsDamagedRecords()
    {
        QFETCH(QByteArray, damage);
        QFETCH(qsizetype, cut);
        QFETCH(int, listed);
        QFETCH(bool, reported);
        QTemporaryDir files;
        CoreFixture f;
        QString journalPath;
        {
            SubmissionJournal journal(f.dir.path(), 0, HandOffProtocol::largestSubmissionBytes());
            for (int n = 1; n <= 10; ++n)
                journal.append(savedItem(QStringLiteral("http://127.0.0.1:1/%1").arg(n),
                                         files.filePath(QString::number(n)), DMFileStateStopped),
                               {});
        }
        const QStringList journals =
            QDir(f.dir.path()).entryList({QStringLiteral("submissions-*.journal")}, QDir::Files);
        QCOMPARE(journals.size(), 1);
        journalPath = f.dir.filePath(journals.first());
        {
            QFile file(journalPath);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            qsizetype fourth = -1;
            for (int n = 0; n < 4; ++n)
                fourth = bytes.indexOf("VKJ1", fourth + 1);
            bytes.replace(fourth + 30, damage.size(), damage);
            bytes.chop(cut);
            QVERIFY(file.resize(0) && file.write(bytes) == bytes.size());
        }

        f.start();
        QCOMPARE(f.list->items().size(), listed);
        QCOMPARE(f.list->items().first()->url(), QStringLiteral("http://127.0.0.1:1/1"));
        QCOMPARE(f.list->items().last()->url(),
                 QStringLiteral("http://127.0.0.1:1/%1").arg(cut > 0 ? 9 : 10));
        QCOMPARE(f.sheets.size(), reported ? 1 : 0);
        if (!reported)
            return;
        QCOMPARE(f.sheets.first().title, QStringLiteral("Downloads lost"));
        QVERIFY2(f.sheets.first().text.contains(QStringLiteral("Downloads lost: 1.")),
                 qPrintable(f.sheets.first().text));
        QVERIFY2(f.sheets.first().text.contains(journalPath + QStringLiteral(".damaged-")),
                 qPrintable(f.sheets.first().text));

        // Once the list holds them, the damaged journal goes aside, and a restart neither lists
        // them twice nor reports again.
        f.list->saveList();
        f.store->waitForWrites();
        QTRY_VERIFY(!QFileInfo::exists(journalPath));
        QCOMPARE(QDir(f.dir.path())
                     .entryList({journals.first() + QStringLiteral(".damaged-*")}, QDir::Files)
                     .size(),
                 1);
        CoreFixture::Restarted after(f);
        QCOMPARE(after.list.items().size(), listed);
        QCOMPARE(f.sheets.size(), 1);
    }

    // A submission whose record could not be forced to disk is refused to its sender and
    // comes back neither now nor at the next start.
    void aSubmissionThatCannotBeForcedIsRefused()
    {
        QTemporaryDir target;
        CoreFixture f({{settings().autoStart.key(), false}});
        f.start();
        SubmissionJournal::setForceCall([](int) {
            errno = EIO;
            return -1;
        });
        f.submit(QStringLiteral("http://127.0.0.1:1/a.bin"), target.path(),
                 QStringLiteral("a.bin"));
        const bool answered = f.allAnswered();
        SubmissionJournal::setForceCall(nullptr);
        QVERIFY(answered);
        QCOMPARE(f.answers.size(), 1);
        QVERIFY(!f.answers.first().first);
        QVERIFY2(f.answers.first().second.contains(QStringLiteral("Cannot force")),
                 qPrintable(f.answers.first().second));
        QVERIFY(f.list->items().isEmpty());
        CoreFixture::Restarted after(f);
        QVERIFY(after.list.items().isEmpty());
    }

    // Ids of the journal never wrap: a saved list folded through the last id refuses further
    // submissions with the reason, and lists nothing.
    void noSubmissionIsTakenAfterTheLastJournalId()
    {
        QTemporaryDir target;
        CoreFixture f({{settings().autoStart.key(), false},
                       {DownloadList::journalFoldedKey(),
                        QVariant::fromValue(std::numeric_limits<quint64>::max())}});
        f.start();
        f.submit(QStringLiteral("http://127.0.0.1:1/a.bin"), target.path(),
                 QStringLiteral("a.bin"));
        QVERIFY(f.allAnswered());
        QVERIFY(!f.answers.first().first);
        QVERIFY2(f.answers.first().second.contains(QStringLiteral("no id left")),
                 qPrintable(f.answers.first().second));
        QVERIFY(f.list->items().isEmpty());
        // Refusals that come together share one sheet, shown once the burst is over.
        QTRY_COMPARE(f.sheets.size(), 1);
        QCOMPARE(f.sheets.first().title, QStringLiteral("Request rejected"));
    }
};

QTEST_GUILESS_MAIN(SavedListTest)
#include "SavedListTest.moc"
