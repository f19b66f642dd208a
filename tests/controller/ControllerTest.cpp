#include "ControllerFixture.h"
#include "ListTestSupport.h"
#include "app/controller/DownloadListModel.h"
#include "app/controller/ViewSysStat.h"
#include "app/controller/core/SettingsTable.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

namespace {
QByteArray sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

QMap<QString, QString> record(const QString& url, const QString& folder, const QString& file,
                              const QString& autoStart = QStringLiteral("NO"))
{
    return {{QStringLiteral("url"), url},
            {QStringLiteral("folder"), folder},
            {QStringLiteral("file"), file},
            {QStringLiteral("cookie"), QStringLiteral("None")},
            {QStringLiteral("autoStart"), autoStart}};
}

} // namespace

using ListTest::openSheet;
using ListTest::savedItem;

class ControllerTest : public QObject {
    Q_OBJECT

private:
    TestHttpServer m_server;

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    void firstStartWritesEveryDefault()
    {
        ControllerFixture f;
        f.start();
        const SettingsStore disk = f.reread();
        const QStringList keys{
            "defaultTargetFolder", "defaultUserAgent",      "maxDownloads",
            "queueFiles",          "removeDownloadedFiles", "exitApplicationIfNoFile",
            "autoStart",           "autoDeleteFailed",      "autoOverwriteFile",
            "autoSelectFile",      "notificationStart",     "notificationDone",
            "notificationStop",    "notificationError",     "frame",
            "releaseNotes"};
        for (const QString& key : keys)
            QVERIFY2(disk.contains(key), qPrintable(key));
        QCOMPARE(disk.string(settings().defaultTargetFolder.key()), QStringLiteral("~/Downloads"));
        QCOMPARE(disk.boolean(settings().autoStart.key()), true);
        QCOMPARE(disk.integer(settings().maxDownloads.key()), qint64(0));
        QVERIFY(!disk.string(settings().frame.key())->isEmpty());
        QVERIFY(!disk.contains(DownloadList::savedListKey()));

        const WindowElements& w = f.windows();
        QVERIFY(w.ibWinReleaseNotes->isVisible());
        QVERIFY(!w.ibWinDownload->isVisible() && !w.ibWinAbout->isVisible() &&
                !w.ibWinPreferences->isVisible());
        for (QAction* action : {w.ibStart.data(), w.ibPause.data(), w.ibStop.data(),
                                w.ibEdit.data(), w.ibRemove.data()})
            QVERIFY(!action->isEnabled());
        QCOMPARE(w.ibSysStat->iconName(), QStringLiteral("Icon Gray"));
        QCOMPARE(w.menuInstall->text(), QStringLiteral("Install"));
        QVERIFY(w.ibUserAgentPreferences->count() >= 3);
        QCOMPARE(f.events, (QStringList{"observe", "ready"}));
    }

    void storedValuesAreNeverOverwritten()
    {
        ControllerFixture f({{settings().autoStart.key(), false},
                             {settings().maxDownloads.key(), 0},
                             {settings().defaultTargetFolder.key(), 12},
                             {settings().releaseNotes.key(), QStringLiteral("1.0.0")}});
        f.start();
        const SettingsStore disk = f.reread();
        QCOMPARE(disk.boolean(settings().autoStart.key()), false);
        QCOMPARE(disk.integer(settings().maxDownloads.key()), qint64(0));
        QCOMPARE(disk.value(settings().defaultTargetFolder.key()).toInt(), 12);
        // The release notes of this version were turned off: the layout's windows stay.
        QVERIFY(f.windows().ibWinDownload->isVisible());
        QVERIFY(!f.windows().ibWinReleaseNotes->isVisible());
    }

    void savedListIsRestoredAndTransfersResume()
    {
        QTemporaryDir files;
        const QString drip = m_server.url(QStringLiteral("/file?size=400000&drip=1000")).toString();
        const QVariantList saved{
            savedItem(drip, files.filePath("a"), 3),    savedItem(drip, files.filePath("b"), 2),
            savedItem(drip, files.filePath("c"), 1),    savedItem(drip, files.filePath("d"), 6),
            QVariantMap{{QStringLiteral("url"), drip}}, // refused by the item factory: skipped
        };
        ControllerFixture f({{DownloadList::savedListKey(), saved},
                             {settings().maxDownloads.key(), 1},
                             {settings().queueFiles.key(), true}});
        f.start();
        auto& c = *f.controller;
        QCOMPARE(c.listOfDMFile().size(), 4);
        QCOMPARE(c.fileOpening(), 2);
        QCOMPARE(c.fileAdded(), 1);
        QCOMPARE(c.fileStopped(), 1);
        QVERIFY(!c.waitDMFile());
        QTRY_COMPARE(c.fileDownloading(), 2);
        QCOMPARE(c.listOfDMFile()[2]->state(), DMFileStateAdded);
        QCOMPARE(f.events.last(), QStringLiteral("ready"));
    }

    void submissionIsSavedAtOnceAndDownloaded()
    {
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")}});
        f.start();
        QTemporaryDir target;
        const QUrl url = m_server.url(QStringLiteral("/file?size=3000000&seed=7"));
        f.submit(record(url.toString(), target.path(), QStringLiteral("my_file.bin")));

        auto& c = *f.controller;
        const WindowElements& w = f.windows();
        QCOMPARE(c.listOfDMFile().size(), 1);
        const auto item = c.listOfDMFile().first();
        QCOMPARE(item->localFile(), target.filePath(QStringLiteral("my file.bin")));
        QVERIFY(item->select());
        QVERIFY(item->userAgent());
        const auto stored = f.reread().array(DownloadList::savedListKey());
        QVERIFY(stored && stored->size() == 1);
        QCOMPARE(stored->first().toMap().value(QStringLiteral("localFile")).toString(),
                 item->localFile());

        QTRY_COMPARE_WITH_TIMEOUT(item->state(), DMFileStateDownloaded, 20000);
        QCOMPARE(sha256Of(item->localFile()),
                 QCryptographicHash::hash(TestHttpServer::fileContent(3000000, 7),
                                          QCryptographicHash::Sha256));
        // Downloaded comes first; the notice follows once the last piece is on disk.
        QTRY_VERIFY(!f.notices.isEmpty());
        QCOMPARE(f.notices.last().title, QStringLiteral("Download is complete"));
        QCOMPARE(f.notices.last().subtitle, QStringLiteral("my file.bin"));
        QVERIFY(w.ibWinDownload->isVisible());

        c.timerUpdateTableView();
        QCOMPARE(c.tableModel()->rowCount(), 1);
        c.timerUpdateTableView();
        QCOMPARE(c.selectedItem(), item);
        QVERIFY(!item->select());
    }

    void listThatCannotBeSavedIsReportedOnce()
    {
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")},
                             {settings().autoStart.key(), false}});
        f.start();
        auto& c = *f.controller;
        const WindowElements& w = f.windows();
        // A folder in the settings file's place: nothing can be renamed over it.
        const QString path = f.dir.filePath(QStringLiteral("settings.json"));
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path + QStringLiteral("/in-the-way")));
        QTemporaryDir target;
        f.submit(record(QStringLiteral("http://127.0.0.1:1/a.bin"), target.path(),
                        QStringLiteral("a.bin")));
        auto sheets = [&w] {
            int shown = 0;
            for (QMessageBox* box : w.ibWinDownload->findChildren<QMessageBox*>())
                shown += box->isVisible() && box->windowTitle() == u"Downloads not saved";
            return shown;
        };
        for (int tick = 0; tick < 3; ++tick) {
            f.store->waitForWrites();
            c.timerUpdateTableView();
        }
        QCOMPARE(sheets(), 1);

        // Once the way is clear the next ticks save the list.
        QVERIFY(QDir(path).removeRecursively());
        for (int tick = 0; tick < 2; ++tick) {
            f.store->waitForWrites();
            c.timerUpdateTableView();
        }
        const auto stored = f.reread().array(DownloadList::savedListKey());
        QVERIFY(stored);
        QCOMPARE(stored->size(), 1);
        QCOMPARE(sheets(), 1);
    }

    void incompleteSubmissionIsRejected_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("no url") << ""
                                << "/tmp"
                                << "a.zip"
                                << "URL invalid\n";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "URL invalid\nFolder invalid\nFile invalid\n";
        QTest::newRow("no file") << "http://127.0.0.1/a"
                                 << "/tmp"
                                 << ""
                                 << "File invalid\n";
    }

    void incompleteSubmissionIsRejected()
    {
        QFETCH(QString, url);
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(QString, message);
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")}});
        f.start();
        f.submit(record(url, folder, file));
        QVERIFY(f.controller->listOfDMFile().isEmpty());
        QMessageBox* sheet = openSheet(f.windows());
        QVERIFY(sheet);
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Request rejected"));
        QCOMPARE(sheet->text(), message);
        QCOMPARE(sheet->textFormat(), Qt::PlainText);
        QVERIFY(!f.reread().contains(DownloadList::savedListKey()));
    }

    void missingFolderAndNameAreFilledIn()
    {
        QTemporaryDir home;
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")},
                             {settings().defaultTargetFolder.key(), home.filePath("Downloads")},
                             {settings().autoStart.key(), false}});
        f.start();
        f.submit(record(QStringLiteral("http://127.0.0.1:1/pub/My%20Report_v2.pdf?x=1"),
                        QStringLiteral("None"), QStringLiteral("None")));
        f.submit(record(QStringLiteral("http://127.0.0.1:1/"), QStringLiteral("None"),
                        QStringLiteral("None")));
        const auto& items = f.controller->listOfDMFile();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->localFile(), home.filePath("Downloads/My Report v2.pdf"));
        QCOMPARE(items[1]->localFile(), home.filePath("Downloads/download"));
        QVERIFY(QFileInfo(home.filePath("Downloads")).isDir());
    }

    void standardizeFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("result");
        QTest::newRow("dots") << "my_file.final.tar.gz"
                              << "my file final tar.gz";
        QTest::newRow("colon") << "12:30_report.pdf"
                               << "12-30 report.pdf";
        QTest::newRow("first tail") << "a.gz.b.gz"
                                    << "a.gz";
        QTest::newRow("empty extension") << "archive."
                                         << "archive.";
        QTest::newRow("no dot") << "x_y:z"
                                << "x y-z";
        QTest::newRow("empty") << ""
                               << "";
    }

    void standardizeFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, result);
        QCOMPARE(AppController::standardizeFile(name), result);
    }

    void localPathsAreMadeUnique_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("result");
        QTest::newRow("free") << QStringList{} << QStringList{} << "report.pdf"
                              << "report.pdf";
        QTest::newRow("exists") << QStringList{"report.pdf"} << QStringList{} << "report.pdf"
                                << "report-1.pdf";
        QTest::newRow("counter taken")
            << QStringList{"report.pdf", "report-1.pdf"} << QStringList{} << "report.pdf"
            << "report-2.pdf";
        QTest::newRow("old counter dropped")
            << QStringList{"report-3.pdf"} << QStringList{} << "report-3.pdf"
            << "report-1.pdf";
        QTest::newRow("own dash") << QStringList{"my-file.zip"} << QStringList{} << "my-file.zip"
                                  << "my-1.zip";
        QTest::newRow("listed only") << QStringList{} << QStringList{"report.pdf"} << "report.pdf"
                                     << "report-1.pdf";
        QTest::newRow("listed and existing")
            << QStringList{"report-1.pdf"} << QStringList{"report.pdf", "report-2.pdf"}
            << "report.pdf"
            << "report-3.pdf";
        QTest::newRow("percent signs")
            << QStringList{"50%2off.zip"} << QStringList{} << "50%2off.zip"
            << "50%2off-1.zip";
        QTest::newRow("no extension") << QStringList{"README"} << QStringList{} << "README"
                                      << "README-1.";
    }

    void localPathsAreMadeUnique()
    {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, listed);
        QFETCH(QString, requested);
        QFETCH(QString, result);
        QTemporaryDir root;
        // A folder with a "-" of its own keeps its name.
        const QString folder = root.filePath(QStringLiteral("anne-marie"));
        QVERIFY(QDir().mkpath(folder));
        for (const QString& name : existing) {
            QFile file(folder + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QStringList taken;
        for (const QString& name : listed)
            taken.append(folder + u'/' + name);
        QCOMPARE(AppController::uniqueLocalPath(folder + u'/' + requested, taken),
                 folder + u'/' + result);
    }

    // Whether a submission starts at once: the record's "YES" or the setting, no queue, and a
    // limit one stricter than the tick's.
    void startDecision_data()
    {
        QTest::addColumn<QString>("recordAutoStart");
        QTest::addColumn<bool>("settingAutoStart");
        QTest::addColumn<bool>("queueFiles");
        QTest::addColumn<int>("maxDownloads");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("windowForward");
        QTest::newRow("defaults") << "NO" << true << false << 0 << true << true;
        QTest::newRow("record YES") << "YES" << false << false << 0 << true << true;
        QTest::newRow("only YES counts") << "yes" << false << false << 0 << false << false;
        QTest::newRow("queue") << "YES" << true << true << 0 << false << false;
        QTest::newRow("limit 1") << "YES" << true << false << 1 << false << true;
        QTest::newRow("limit 2") << "YES" << true << false << 2 << true << true;
    }

    void startDecision()
    {
        QFETCH(QString, recordAutoStart);
        QFETCH(bool, settingAutoStart);
        QFETCH(bool, queueFiles);
        QFETCH(int, maxDownloads);
        QFETCH(bool, started);
        QFETCH(bool, windowForward);
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("0.9")},
                             {settings().autoStart.key(), settingAutoStart},
                             {settings().queueFiles.key(), queueFiles},
                             {settings().maxDownloads.key(), maxDownloads}});
        f.start(); // the release notes hide the downloads window
        QTemporaryDir target;
        f.submit(record(m_server.url(QStringLiteral("/hang")).toString(), target.path(),
                        QStringLiteral("f.bin"), recordAutoStart));
        const auto item = f.controller->listOfDMFile().first();
        QCOMPARE(item->state() != DMFileStateAdded, started);
        QCOMPARE(f.windows().ibWinDownload->isVisible(), windowForward);
    }

    void emptyListTick()
    {
        ControllerFixture f;
        f.start();
        f.controller->timerUpdateTableView();
        const SettingsStore disk = f.reread();
        QCOMPARE(disk.array(DownloadList::savedListKey()), QVariantList());
        auto& c = *f.controller;
        const WindowElements& w = f.windows();
        QCOMPARE(w.ibBottomText->text(), QStringLiteral("No file"));
        QCOMPARE(w.ibSysStat->percentText(), QString());
        QCOMPARE(w.ibSysStat->filesText(), QStringLiteral("0 file"));
        QCOMPARE(w.ibSysStat->speedText(), QStringLiteral("0 Kib/s"));
        QVERIFY(f.events.contains(QStringLiteral("probe")));
        QCOMPARE(w.ibSysStat->iconName(), QStringLiteral("Icon Blue"));

        f.probeVerdict = false;
        c.timerUpdateTableView();
        QCOMPARE(w.ibSysStat->iconName(), QStringLiteral("Icon Gray"));
    }

    void noTickWhileEditing()
    {
        ControllerFixture f;
        f.start();
        f.controller->editMode = true;
        f.controller->timerUpdateTableView();
        QVERIFY(!f.reread().contains(DownloadList::savedListKey()));
        QVERIFY(f.windows().ibBottomText->text().isEmpty());
        QVERIFY(!f.events.contains(QStringLiteral("probe")));
    }

    void stoppedItemsKeepTheTickBusy()
    {
        QTemporaryDir files;
        ControllerFixture f(
            {{DownloadList::savedListKey(),
              QVariantList{savedItem("http://127.0.0.1:1/x", files.filePath("x"), 6)}}});
        f.start();
        f.controller->timerUpdateTableView();
        QCOMPARE(f.windows().ibBottomText->text(), QStringLiteral("No file"));
        QVERIFY(!f.events.contains(QStringLiteral("probe")));
    }

    void queueStartsOnePerTickWithinTheLimit()
    {
        QTemporaryDir files;
        const QString slow =
            m_server.url(QStringLiteral("/file?size=2000000&drip=2000&interval=200")).toString();
        QVariantList saved;
        for (const char* name : {"1", "2", "3", "4"})
            saved.append(savedItem(slow + QStringLiteral("&n=") + name, files.filePath(name), 1));
        ControllerFixture f(
            {{DownloadList::savedListKey(), saved}, {settings().maxDownloads.key(), 2}});
        f.start();
        auto& c = *f.controller;
        const WindowElements& w = f.windows();
        const auto& items = c.listOfDMFile();

        c.timerUpdateTableView();
        QCOMPARE(c.waitDMFile(), items[0]);
        c.timerUpdateTableView(); // the first is not downloading yet: nothing more starts
        QCOMPARE(items[1]->state(), DMFileStateAdded);
        QTRY_COMPARE(items[0]->state(), DMFileStateDownloading);
        QVERIFY(!c.waitDMFile());

        c.timerUpdateTableView();
        QCOMPARE(c.waitDMFile(), items[1]);
        QTRY_COMPARE(c.fileDownloading(), 2);
        c.timerUpdateTableView(); // two are downloading: the limit holds
        QCOMPARE(items[2]->state(), DMFileStateAdded);
        QCOMPARE(c.fileAdded(), 2);
        QVERIFY(w.ibBottomText->text().contains(QStringLiteral("Added: 2 | Downloading: 2")));
        QCOMPARE(w.ibSysStat->filesText(), QStringLiteral("2/4 files"));
        QCOMPARE(w.ibSysStat->iconName(), QStringLiteral("Icon Green"));
    }

    void downloadedItemsLeaveTheList()
    {
        QTemporaryDir target;
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")},
                             {settings().removeDownloadedFiles.key(), true}});
        f.start();
        f.submit(record(m_server.url(QStringLiteral("/file?size=1000")).toString(), target.path(),
                        QStringLiteral("small.bin")));
        const auto item = f.controller->listOfDMFile().first();
        QTRY_COMPARE(item->state(), DMFileStateDownloaded);
        f.controller->timerUpdateTableView();
        QVERIFY(f.controller->listOfDMFile().isEmpty());
        QCOMPARE(f.controller->fileDownloaded(), 0);
        QCOMPARE(f.reread().array(DownloadList::savedListKey()), QVariantList());
        QVERIFY(QFileInfo::exists(target.filePath(QStringLiteral("small.bin"))));
    }

    void idleAfterDownloadsQuitsWhenAsked()
    {
        QTemporaryDir target;
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")},
                             {settings().exitApplicationIfNoFile.key(), true}});
        f.start();
        f.submit(record(m_server.url(QStringLiteral("/file?size=1000")).toString(), target.path(),
                        QStringLiteral("small.bin")));
        QTRY_COMPARE(f.controller->fileDownloaded(), 1);
        f.controller->timerUpdateTableView();
        QVERIFY(!f.events.contains(QStringLiteral("terminate")));
        QTRY_VERIFY_WITH_TIMEOUT(f.events.contains(QStringLiteral("terminate")), 5000);
    }

    void quitSavesWhatChangedSinceTheLastTick()
    {
        QTemporaryDir files;
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")},
                             {DownloadList::savedListKey(),
                              QVariantList{savedItem(QStringLiteral("http://127.0.0.1:1/a"),
                                                     files.filePath("a"), DMFileStateAdded)}}});
        f.start();
        auto& c = *f.controller;
        c.timerUpdateTableView();
        c.listOfDMFile().first()->setState(DMFileStateStopped);
        c.menuQuit();
        QCOMPARE(f.events.last(), QStringLiteral("terminate"));
        const auto saved = f.reread().array(DownloadList::savedListKey()).value_or(QVariantList());
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().toMap().value(QStringLiteral("state")).toUInt(),
                 quint32(DMFileStateStopped));
    }

    void failureNoticeListsTheDetails()
    {
        QTemporaryDir target;
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")}});
        f.start();
        f.submit(record(m_server.url(QStringLiteral("/file?size=10&status=404")).toString(),
                        target.path(), QStringLiteral("gone.bin")));
        const auto item = f.controller->listOfDMFile().first();
        QTRY_COMPARE(item->state(), DMFileStateAborted);
        QCOMPARE(f.controller->fileAborted(), 1);
        QVERIFY(!f.notices.isEmpty());
        QCOMPARE(f.notices.last().title, QStringLiteral("Download aborted"));
        QCOMPARE(f.notices.last().subtitle, QStringLiteral("gone.bin"));
        const QString text = f.notices.last().text.value_or(QString());
        QVERIFY2(text.startsWith(QStringLiteral("Domain: lorvane.quintel.VornakelDownloader\n"
                                                "Code: 401\nMessage: ")),
                 qPrintable(text));
        QVERIFY(text.endsWith(
            QStringLiteral("Type: HTTP Error\nHTTP Code: 404\nHTTP Message: Not Found\n")));
        QVERIFY(!QFileInfo::exists(item->localFile()));
    }

    void failureSheetShowsTextAsItIs()
    {
        QTemporaryDir target;
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("0.9")},
                             {settings().notificationError.key(), false},
                             {settings().autoDeleteFailed.key(), false}});
        f.start();
        f.submit(record(m_server.url(QStringLiteral("/file?size=10&status=599&reason=50%25%20%251"))
                            .toString(QUrl::FullyEncoded),
                        target.path(), QStringLiteral("odd.bin")));
        const auto item = f.controller->listOfDMFile().first();
        QTRY_COMPARE(item->state(), DMFileStateAborted);
        QVERIFY(f.notices.isEmpty());
        QVERIFY(f.windows().ibWinDownload->isVisible());
        QMessageBox* sheet = openSheet(f.windows());
        QVERIFY(sheet);
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Download aborted"));
        QCOMPARE(sheet->textFormat(), Qt::PlainText);
        QVERIFY2(sheet->text().endsWith(QStringLiteral("HTTP Message: 50% %1\n")),
                 qPrintable(sheet->text()));
        QVERIFY(QFileInfo::exists(item->localFile()));
    }

    void completionPlaysTheBellWhenNoticesAreOff()
    {
        QTemporaryDir target;
        ControllerFixture f({{settings().releaseNotes.key(), QStringLiteral("1.0.0")},
                             {settings().notificationDone.key(), false}});
        f.start();
        f.submit(record(m_server.url(QStringLiteral("/file?size=100")).toString(), target.path(),
                        QStringLiteral("tiny.bin")));
        QTRY_COMPARE(f.sounds.size(), 1);
        QVERIFY(f.notices.isEmpty());
        QVERIFY(f.sounds.first().endsWith(QStringLiteral("/Bell Transition.mp3")));
    }
};

QTEST_MAIN(ControllerTest)
#include "ControllerTest.moc"
