// The intake of submissions: refusals, the local file's name and path, the start decision.
#include "CoreFixture.h"
#include "app/controller/core/LocalFileNames.h"
#include "app/controller/core/SubmissionRepeats.h"
#include "common/HandOffProtocol.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {
// A file that cannot be opened gives an empty array, which equals no SHA-256 digest, so a caller
// that polls simply tries again. The file is read through the device and not loaded whole.
QByteArray sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}
} // namespace

class IntakeTest : public QObject {
    Q_OBJECT

private:
    // Shared by the tests of the class, so a test that looks through the requests finds its own by
    // the seed in the path.
    TestHttpServer m_server;

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    // The message has one line for each invalid field, in the order URL, folder, file, and each
    // line ends with a newline.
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
        // All faults are reported together; the check does not end at the first one.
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
        CoreFixture f;
        f.start();
        const DownloadList::Intake intake = f.submit(url, folder, file);
        QVERIFY(!intake.item);
        QCOMPARE(intake.refusal, message);
        QCOMPARE(f.answers, (QList<std::pair<bool, QString>>{{false, message.trimmed()}}));
        QVERIFY(f.list->items().isEmpty());
        QVERIFY(!f.store->contains(DownloadList::savedListKey()));
        // The user sees it too.
        QTRY_COMPARE(f.sheets.size(), 1);
        QCOMPARE(f.sheets.first().title, QStringLiteral("Request rejected"));
        QCOMPARE(f.sheets.first().text, message);
    }

    // Values far too large to be a download: the sender is told, the user is not bothered.
    void anOversizedSubmissionIsRefusedQuietly()
    {
        CoreFixture f;
        f.start();
        const DownloadList::Intake intake =
            f.submit(QStringLiteral("http://127.0.0.1:1/") + QString(33 * 1024, u'a'),
                     QDir::tempPath(), QStringLiteral("a.bin"));
        QVERIFY(!intake.item);
        QVERIFY(intake.quietRefusal);
        QCOMPARE(f.answers.size(), 1);
        QCOMPARE(f.answers.first().first, false);
        QTest::qWait(2 * GatheredSheet::gatheringMs);
        QVERIFY(f.sheets.isEmpty());
    }

    // Refusals that come in a burst share one sheet, which names the first few, each with its
    // address (without what may be secret in it), and counts the others.
    void refusalsInABurstShareOneSheet()
    {
        CoreFixture f;
        f.start();
        f.submit(QStringLiteral("ftp://anne:pa55@127.0.0.1/f0?token=s3cret"), QDir::tempPath(),
                 QStringLiteral("f.bin"));
        for (int i = 1; i < 3000; ++i)
            f.submit(QStringLiteral("ftp://127.0.0.1/f%1").arg(i), QDir::tempPath(),
                     QStringLiteral("f.bin"));
        f.submit(QString(), QDir::tempPath(), QString());
        QTRY_COMPARE(f.sheets.size(), 1);
        QTest::qWait(2 * GatheredSheet::gatheringMs);
        QCOMPARE(f.sheets.size(), 1);
        QCOMPARE(f.sheets.first().title, QStringLiteral("Requests rejected"));
        QString expected = QStringLiteral("3001 requests were rejected:\n\n");
        for (int i = 0; i < GatheredSheet::namedLines; ++i)
            expected += QStringLiteral("ftp://127.0.0.1/f%1: URL invalid\n").arg(i);
        expected += QStringLiteral("\u2026and 2991 more\n");
        QCOMPARE(f.sheets.first().text, expected);
        QCOMPARE(f.answers.size(), 3001);
    }

    // Only the web's own addresses make an item: anything else would be answered "accepted"
    // and then never start. The address is refused like a missing one, with the other fields'
    // reasons beside it.
    void addressesThatAreNotWebAddressesAreRefused_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        const QString folder = QDir::tempPath();
        QTest::newRow("file") << "file:///etc/passwd" << folder << "URL invalid\n";
        QTest::newRow("ftp") << "ftp://127.0.0.1/pub/a.iso" << folder << "URL invalid\n";
        QTest::newRow("no host") << "http:///a.iso" << folder << "URL invalid\n";
        QTest::newRow("javascript") << "javascript:alert(1)" << folder << "URL invalid\n";
        QTest::newRow("data") << "data:text/plain,hello" << folder << "URL invalid\n";
        QTest::newRow("not an address") << "a.iso" << folder << "URL invalid\n";
        QTest::newRow("and a relative folder") << "ftp://127.0.0.1/a.iso"
                                               << "Downloads"
                                               << "URL invalid\nFolder invalid\n";
    }

    void addressesThatAreNotWebAddressesAreRefused()
    {
        QFETCH(QString, url);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        CoreFixture f;
        f.start();
        const DownloadList::Intake intake = f.submit(url, folder, QStringLiteral("a.bin"));
        QVERIFY(!intake.item);
        QCOMPARE(intake.refusal, message);
        QCOMPARE(f.answers, (QList<std::pair<bool, QString>>{{false, message.trimmed()}}));
        QVERIFY(f.list->items().isEmpty());
        QVERIFY(!f.store->contains(DownloadList::savedListKey()));
    }

    // A folder is where the sender means it only when it is absolute: the application's own
    // working folder is nobody's choice.
    void relativeFoldersAreRefused_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("name") << "Downloads";
        QTest::newRow("dot") << "./Downloads";
        QTest::newRow("up") << "../Downloads";
        QTest::newRow("tilde") << "~/Downloads";
    }

    void relativeFoldersAreRefused()
    {
        QFETCH(QString, folder);
        QTemporaryDir working;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(working.path()));
        CoreFixture f;
        f.start();
        const DownloadList::Intake intake =
            f.submit(QStringLiteral("http://127.0.0.1:1/a.bin"), folder, QStringLiteral("a.bin"));
        QDir::setCurrent(before);
        QVERIFY(!intake.item);
        QCOMPARE(intake.refusal, QStringLiteral("Folder invalid\n"));
        QCOMPARE(f.answers, (QList<std::pair<bool, QString>>{{false, "Folder invalid"}}));
        QVERIFY(f.list->items().isEmpty());
        QVERIFY(QDir(working.path()).isEmpty());
    }

    // A "/" in a requested name is a character of the name, never a folder of the path.
    void aSlashInTheNameMakesNoFolder_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::newRow("escape") << "../../escape.bin"
                                << "  -  -escape.bin";
        QTest::newRow("sub-folders") << "sub/dir/file.txt"
                                     << "sub-dir-file.txt";
        QTest::newRow("absolute") << "/etc/x.conf"
                                  << "-etc-x.conf";
        QTest::newRow("trailing") << "dir/"
                                  << "dir-";
        QTest::newRow("dots and a slash") << "../"
                                          << " .-";
    }

    void aSlashInTheNameMakesNoFolder()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("in/here"));
        CoreFixture f({{settings().autoStart.key(), false}});
        f.start();
        const DownloadList::Intake intake =
            f.submit(QStringLiteral("http://127.0.0.1:1/a.bin"), folder, file);
        QVERIFY(intake.item);
        QCOMPARE(intake.item->localFile(), folder + u'/' + name);
        // Nothing was made but the folder asked for.
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"in"});
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // Dots alone name the folder or its parent: a requested name of them is refused, and an
    // address whose last segment is one gives the name "download".
    void aNameOfDotsNamesNoFile_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name"); // empty: refused
        QTest::newRow("requested ..") << "http://127.0.0.1:1/a.bin"
                                      << ".." << QString();
        QTest::newRow("requested .") << "http://127.0.0.1:1/a.bin"
                                     << "." << QString();
        QTest::newRow("requested ...") << "http://127.0.0.1:1/a.bin"
                                       << "..." << QString();
        QTest::newRow("address ..") << "http://127.0.0.1:1/a/.."
                                    << "None"
                                    << "download";
        QTest::newRow("address %2E%2E") << "http://127.0.0.1:1/a/%2E%2E"
                                        << "None"
                                        << "download";
        QTest::newRow("address .") << "http://127.0.0.1:1/a/."
                                   << "None"
                                   << "download";
    }

    void aNameOfDotsNamesNoFile()
    {
        QFETCH(QString, url);
        QFETCH(QString, file);
        QFETCH(QString, name);
        QTemporaryDir root;
        CoreFixture f({{settings().autoStart.key(), false}});
        f.start();
        const DownloadList::Intake intake = f.submit(url, root.path(), file);
        if (name.isEmpty()) {
            QVERIFY(!intake.item);
            QCOMPARE(intake.refusal, QStringLiteral("File invalid\n"));
        } else {
            QVERIFY(intake.item);
            QCOMPARE(intake.item->localFile(), root.filePath(name));
        }
    }

    // The address routes (New Download, a pasted or dropped link, the command line) give no
    // name: the address's own last segment, which an encoded "/" cannot turn into folders.
    void aNameTakenFromTheAddressMakesNoFolder()
    {
        QTemporaryDir home;
        CoreFixture f({{settings().defaultTargetFolder.key(), home.filePath("Downloads")},
                       {settings().autoStart.key(), false}});
        f.start();
        QVERIFY(f.list
                    ->submit(HandOffProtocol::addressRecord(
                        QStringLiteral("http://127.0.0.1:1/a%2F..%2F..%2Fescape.bin")))
                    .item);
        QCOMPARE(f.list->items().first()->localFile(), home.filePath("Downloads/escape.bin"));
    }

    // Follows one submission from intake to the finished file. The point in the middle is the
    // promise behind an accepted answer: the item is already on disk, so a crash right after it
    // loses nothing.
    void submissionIsSavedAtOnceAndDownloaded()
    {
        CoreFixture f;
        f.start();
        QTemporaryDir target;
        const QUrl url = m_server.url(QStringLiteral("/file?size=3000000&seed=7"));
        const DownloadList::Intake intake =
            f.submit(url.toString(), target.path(), QStringLiteral("my_file.bin"));

        QCOMPARE(f.list->items().size(), 1);
        const auto item = f.list->items().first();
        // The intake returns the listed item itself and not a copy, so its state can be followed
        // from here on.
        QCOMPARE(intake.item, item);
        QVERIFY(intake.refusal.isEmpty());
        // The underscore of the requested name has become a space.
        QCOMPARE(item->localFile(), target.filePath(QStringLiteral("my file.bin")));
        QVERIFY(item->select());
        QCOMPARE(item->userAgent(), settings().defaultUserAgent.defaultValue());
        // Taken once it is on disk: a list started now, as after a crash, holds it.
        QVERIFY(f.allAnswered());
        QCOMPARE(f.answers.first(), std::make_pair(true, QString()));
        // Made while the first list is still running, so nothing written at shutdown can help it
        // find the item.
        CoreFixture::Restarted after(f);
        QCOMPARE(after.list.items().size(), 1);
        QCOMPARE(after.list.items().first()->localFile(), item->localFile());

        QTRY_COMPARE_WITH_TIMEOUT(item->state(), DMFileStateDownloaded, 20000);
        // Polled because the state changes before the last piece is written. Until then the digest
        // differs.
        QTRY_COMPARE(sha256Of(item->localFile()),
                     QCryptographicHash::hash(TestHttpServer::fileContent(3000000, 7),
                                              QCryptographicHash::Sha256));
        // Downloaded comes first; the notice follows once the last piece is on disk.
        QTRY_VERIFY(!f.notices.isEmpty());
        QCOMPARE(f.notices.last().title, QStringLiteral("Download is complete"));
        QCOMPARE(f.notices.last().subtitle, QStringLiteral("my file.bin"));
    }

    // The page a browser download started from travels with it, for servers that check it.
    void theReferrerIsSentAsReferer()
    {
        CoreFixture f;
        f.start();
        QTemporaryDir target;
        // The record starts from the bare address, and the fields a browser's hand-off adds are
        // filled in below.
        QMap<QString, QString> record = HandOffProtocol::addressRecord(
            m_server.url(QStringLiteral("/file?size=100&seed=31")).toString());
        record.insert(HandOffProtocol::folderKey(), target.path());
        record.insert(HandOffProtocol::referrerKey(), QStringLiteral("http://127.0.0.1/page"));
        record.insert(HandOffProtocol::autoStartKey(), HandOffProtocol::yesValue());
        // The fixture's own submit has no place for a referrer, so the list is called directly and
        // the submission is neither counted nor recorded in answers.
        const auto item = f.list->submit(record).item;
        QTRY_COMPARE_WITH_TIMEOUT(item->state(), DMFileStateDownloaded, 20000);
        const auto requests = m_server.requests();
        QVERIFY(std::any_of(requests.cbegin(), requests.cend(), [](const auto& r) {
            return r.path.contains("seed=31") &&
                   r.header("Referer") == QByteArray("http://127.0.0.1/page");
        }));
        // The referrer is used for the request but is not part of the item's dictionary.
        QVERIFY(!item->dictionaryValue().contains(QStringLiteral("referrer")));
    }

    // The browser's own user agent goes with its download; without one, the application's.
    void theRecordsUserAgentIsSent_data()
    {
        QTest::addColumn<std::optional<QString>>("given");
        QTest::addColumn<QByteArray>("sent");
        const QByteArray fallback = settings().defaultUserAgent.defaultValue().toUtf8();
        QTest::newRow("the browser's")
            << std::optional<QString>(QStringLiteral("Mozilla/5.0 (X11; Linux) Test/128.0"))
            << QByteArray("Mozilla/5.0 (X11; Linux) Test/128.0");
        QTest::newRow("none") << std::optional<QString>() << fallback;
        QTest::newRow("empty") << std::optional<QString>(QString()) << fallback;
        // A line break would make a header field of its own: the engine sends one line.
        QTest::newRow("with line breaks")
            << std::optional<QString>(QStringLiteral("A/1\r\nX-Injected: 1\n"))
            << QByteArray("A/1  X-Injected: 1 ");
        QTest::newRow("at the limit")
            << std::optional<QString>(QString(1024, u'a')) << QByteArray(1024, 'a');
    }

    void theRecordsUserAgentIsSent()
    {
        QFETCH(std::optional<QString>, given);
        QFETCH(QByteArray, sent);
        CoreFixture f;
        f.start();
        QTemporaryDir target;
        static int seed = 40;
        const QString path = QStringLiteral("/file?size=100&seed=%1").arg(++seed);
        QMap<QString, QString> record =
            HandOffProtocol::addressRecord(m_server.url(path).toString());
        record.insert(HandOffProtocol::folderKey(), target.path());
        record.insert(HandOffProtocol::autoStartKey(), HandOffProtocol::yesValue());
        if (given)
            record.insert(HandOffProtocol::userAgentKey(), *given);
        const auto item = f.list->submit(record).item;
        QVERIFY(item);
        QTRY_COMPARE_WITH_TIMEOUT(item->state(), DMFileStateDownloaded, 20000);
        const auto requests = m_server.requests();
        const auto request =
            std::find_if(requests.cbegin(), requests.cend(),
                         [&path](const auto& r) { return r.path == path.toUtf8(); });
        QVERIFY(request != requests.cend());
        QCOMPARE(request->header("User-Agent"), std::optional<QByteArray>(sent));
        QVERIFY(!request->header("X-Injected"));
    }

    void anOversizedUserAgentIsRefused()
    {
        QList<std::pair<bool, QString>> answers;
        CoreFixture f;
        f.start();
        QTemporaryDir target;
        QMap<QString, QString> record =
            HandOffProtocol::addressRecord(QStringLiteral("http://127.0.0.1:1/a"));
        record.insert(HandOffProtocol::folderKey(), target.path());
        record.insert(HandOffProtocol::userAgentKey(), QString(1025, u'a'));
        const DownloadList::Intake intake =
            f.list->submit(record, [&answers](bool accepted, const QString& reason) {
                answers.append({accepted, reason});
            });
        QVERIFY(!intake.item);
        QVERIFY(intake.quietRefusal);
        QCOMPARE(answers, (QList<std::pair<bool, QString>>{
                              {false, QStringLiteral("The user agent is longer than 1 KiB.")}}));
        QVERIFY(f.list->items().isEmpty());
    }

    // A sender that hands the same download over again (its port dropped before the answer)
    // gets the first answer, and the download is listed once.
    void aRepeatedSubmissionIdIsListedOnce_data()
    {
        QTest::addColumn<bool>("whileTheFirstWaitsForTheDisk");
        QTest::newRow("while the first waits for the disk") << true;
        QTest::newRow("after the first was answered") << false;
    }

    void aRepeatedSubmissionIdIsListedOnce()
    {
        QFETCH(bool, whileTheFirstWaitsForTheDisk);
        QTemporaryDir target;
        // Before the list, which answers what is still on its way when it goes.
        QList<std::pair<int, bool>> answers; // (which submission, accepted)
        CoreFixture f({{settings().autoStart.key(), false}});
        f.start();
        QMap<QString, QString> record =
            HandOffProtocol::addressRecord(QStringLiteral("http://127.0.0.1:1/r.pdf"));
        record.insert(HandOffProtocol::folderKey(), target.path());
        record.insert(HandOffProtocol::submissionIdKey(), QStringLiteral("5b0e-41.x_Z"));
        const auto submit = [&](int which) {
            return f.list->submit(record, [&answers, which](bool accepted, const QString&) {
                answers.append({which, accepted});
            });
        };
        const DownloadList::Intake first = submit(1);
        QVERIFY(first.item);
        if (!whileTheFirstWaitsForTheDisk)
            QTRY_COMPARE(answers.size(), 1);
        const DownloadList::Intake repeat = submit(2);
        QVERIFY(!repeat.item);
        QVERIFY(repeat.repeated);
        QVERIFY(repeat.refusal.isEmpty());
        if (whileTheFirstWaitsForTheDisk) {
            // The repeat is not answered before the first is on disk.
            QVERIFY(answers.isEmpty());
        }
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(answers, (QList<std::pair<int, bool>>{{1, true}, {2, true}}));
        QCOMPARE(f.list->items().size(), 1);
        QCOMPARE(f.list->items().first(), first.item);
        QCOMPARE(f.list->count(DMFileStateAdded), 1);

        // Another id is another download, even for the same address.
        record.insert(HandOffProtocol::submissionIdKey(), QStringLiteral("other"));
        QVERIFY(submit(3).item);
        QCOMPARE(f.list->items().size(), 2);
        QTRY_COMPARE(answers.size(), 3);
        CoreFixture::Restarted after(f);
        QCOMPARE(after.list.items().size(), 2);
    }

    // A refusal is not remembered: the same download handed over again is judged anew.
    void aRepeatOfARefusedSubmissionIsJudgedAgain()
    {
        QList<std::pair<bool, QString>> answers;
        CoreFixture f;
        f.start();
        QMap<QString, QString> record =
            HandOffProtocol::addressRecord(QStringLiteral("http://127.0.0.1:1/r.pdf"));
        record.insert(HandOffProtocol::fileKey(), QString());
        record.insert(HandOffProtocol::submissionIdKey(), QStringLiteral("again"));
        const auto answer = [&answers](bool accepted, const QString& reason) {
            answers.append({accepted, reason});
        };
        QVERIFY(!f.list->submit(record, answer).item);
        QTemporaryDir target;
        record.insert(HandOffProtocol::fileKey(), QStringLiteral("r.pdf"));
        record.insert(HandOffProtocol::folderKey(), target.path());
        const DownloadList::Intake second = f.list->submit(record, answer);
        QVERIFY(second.item);
        QVERIFY(!second.repeated);
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(answers, (QList<std::pair<bool, QString>>{{false, QStringLiteral("File invalid")},
                                                           {true, QString()}}));
    }

    // The ids are held for the run, the most recent ones only: a sender repeats a download
    // within moments, and the memory stays bounded however many come.
    void theMostRecentIdsAreRemembered()
    {
        QTemporaryDir target;
        int answered = 0;
        CoreFixture f({{settings().autoStart.key(), false}});
        f.start();
        const auto submit = [&](int id) {
            QMap<QString, QString> record =
                HandOffProtocol::addressRecord(QStringLiteral("http://127.0.0.1:1/f%1").arg(id));
            record.insert(HandOffProtocol::folderKey(), target.path());
            record.insert(HandOffProtocol::submissionIdKey(), QStringLiteral("id-%1").arg(id));
            return f.list->submit(record, [&answered](bool, const QString&) { ++answered; });
        };
        const int remembered = int(SubmissionRepeats::remembered);
        for (int id = 0; id <= remembered; ++id)
            QVERIFY(submit(id).item);
        // Each id counts as taken once its answer came.
        QTRY_COMPARE_WITH_TIMEOUT(answered, remembered + 1, 20000);
        QVERIFY(submit(remembered).repeated);
        QVERIFY(submit(1).repeated);
        QVERIFY(!submit(0).repeated);
        QCOMPARE(f.list->items().size(), remembered + 2);
    }

    // A repeat that waits for its first is told what the first is told, a refusal too (the
    // journal could not store it); a refused id is then forgotten.
    void aRepeatWaitingForARefusedFirstIsRefusedToo()
    {
        SubmissionRepeats repeats;
        QList<std::tuple<int, bool, QString>> answers;
        const auto answerOf = [&answers](int which) {
            return [&answers, which](bool accepted, const QString& reason) {
                answers.append({which, accepted, reason});
            };
        };
        QVERIFY(!repeats.answerRepeat(QStringLiteral("x"), answerOf(0)));
        const DownloadList::Answer first = repeats.track(QStringLiteral("x"), answerOf(1));
        QVERIFY(repeats.answerRepeat(QStringLiteral("x"), answerOf(2)));
        QVERIFY(repeats.answerRepeat(QStringLiteral("x"), answerOf(3)));
        QVERIFY(answers.isEmpty());
        const QString reason = QStringLiteral("The download could not be saved: No space left");
        first(false, reason);
        QCOMPARE(answers, (QList<std::tuple<int, bool, QString>>{
                              {1, false, reason}, {2, false, reason}, {3, false, reason}}));
        QVERIFY(!repeats.answerRepeat(QStringLiteral("x"), answerOf(4)));
        QCOMPARE(answers.size(), 3);
    }

    // The cookie, the user agent and the id of a download stay in memory: neither the journal
    // nor the saved list holds them.
    void cookiesUserAgentsAndIdsAreNeverWritten()
    {
        QTemporaryDir target;
        bool answered = false;
        CoreFixture f({{settings().autoStart.key(), false}});
        f.start();
        QMap<QString, QString> record =
            HandOffProtocol::addressRecord(QStringLiteral("http://127.0.0.1:1/s.bin"));
        record.insert(HandOffProtocol::folderKey(), target.path());
        record.insert(HandOffProtocol::cookieKey(), QStringLiteral("sid=Cookie4b7e19"));
        record.insert(HandOffProtocol::userAgentKey(), QStringLiteral("Agent8c2d55/1.0"));
        record.insert(HandOffProtocol::submissionIdKey(), QStringLiteral("Id3f9a07"));
        const auto item =
            f.list->submit(record, [&answered](bool, const QString&) { answered = true; }).item;
        QVERIFY(item);
        QTRY_VERIFY(answered);
        QCOMPARE(item->cookie(), QStringLiteral("sid=Cookie4b7e19"));
        QCOMPARE(item->userAgent(), QStringLiteral("Agent8c2d55/1.0"));
        // Once in the journal (the record is on disk), and once in the saved list.
        const auto nothingWritten = [&f] {
            QDir folder(f.dir.path());
            for (const QString& name : folder.entryList(QDir::Files)) {
                QFile file(folder.filePath(name));
                if (!file.open(QIODevice::ReadOnly))
                    return false;
                const QByteArray bytes = file.readAll();
                for (const char* secret : {"Cookie4b7e19", "Agent8c2d55", "Id3f9a07"}) {
                    if (bytes.contains(secret))
                        return false;
                }
            }
            return true;
        };
        QVERIFY(!QDir(f.dir.path()).entryList({QStringLiteral("*.journal")}).isEmpty());
        QVERIFY(nothingWritten());
        f.list->saveListNow();
        QCOMPARE(f.savedOnDisk().size(), 1);
        QVERIFY(nothingWritten());
    }

    // "None" in the folder and file fields means that the sender left them open. The folder then
    // comes from the settings and the name from the address.
    void missingFolderAndNameAreFilledIn()
    {
        QTemporaryDir home;
        CoreFixture f({{settings().defaultTargetFolder.key(), home.filePath("Downloads")},
                       {settings().autoStart.key(), false}});
        f.start();
        // The name is the last part of the path, decoded and cleaned: "My%20Report_v2.pdf?x=1"
        // loses its query, %20 and the underscore become spaces, and "My Report v2.pdf" remains.
        f.submit(QStringLiteral("http://127.0.0.1:1/pub/My%20Report_v2.pdf?x=1"),
                 QStringLiteral("None"), QStringLiteral("None"));
        // This path has no last part to take a name from, so the fixed name "download" is used.
        f.submit(QStringLiteral("http://127.0.0.1:1/"), QStringLiteral("None"),
                 QStringLiteral("None"));
        const auto& items = f.list->items();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->localFile(), home.filePath("Downloads/My Report v2.pdf"));
        QCOMPARE(items[1]->localFile(), home.filePath("Downloads/download"));
        // The test itself creates only the folder above, so the target folder was made along the
        // way.
        QVERIFY(QFileInfo(home.filePath("Downloads")).isDir());
    }

    void standardizeFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("result");
        // Only the dot before the extension survives; the earlier ones become spaces, as
        // underscores do. So "tar" ends up in the name and only "gz" counts as the extension.
        QTest::newRow("dots") << "my_file.final.tar.gz"
                              << "my file final tar.gz";
        // A colon becomes a dash, not a space, so 12:30 stays readable as 12-30.
        QTest::newRow("colon") << "12:30_report.pdf"
                               << "12-30 report.pdf";
        // The name ends where the extension's text first appears: ".gz" is found right after "a",
        // and "b.gz" is dropped.
        QTest::newRow("first tail") << "a.gz.b.gz"
                                    << "a.gz";
        // The dot at the end stays even though no extension follows it.
        QTest::newRow("empty extension") << "archive."
                                         << "archive.";
        // Without a dot there is no extension to set apart, and the whole name gets the same
        // replacements.
        QTest::newRow("no dot") << "x_y:z"
                                << "x y-z";
        QTest::newRow("empty") << ""
                               << "";
    }

    void standardizeFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, result);
        QCOMPARE(LocalFileNames::standardizeFile(name), result);
    }

    // The existing names are made as files on disk, while the listed ones are known only to the
    // predicate. A path is free when neither side has it.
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
        // Counting goes up from 1 until a name is free: report-1.pdf exists too, so the result is
        // report-2.pdf.
        QTest::newRow("counter taken")
            << QStringList{"report.pdf", "report-1.pdf"} << QStringList{} << "report.pdf"
            << "report-2.pdf";
        // A counter already in the requested name is removed before counting, so report-3.pdf
        // leads to report-1.pdf and not to report-3-1.pdf.
        QTest::newRow("old counter dropped")
            << QStringList{"report-3.pdf"} << QStringList{} << "report-3.pdf"
            << "report-1.pdf";
        // What follows the dash need not be a number: "-file" is dropped like a counter, which
        // leaves "my" and gives my-1.zip.
        QTest::newRow("own dash") << QStringList{"my-file.zip"} << QStringList{} << "my-file.zip"
                                  << "my-1.zip";
        QTest::newRow("listed only") << QStringList{} << QStringList{"report.pdf"} << "report.pdf"
                                     << "report-1.pdf";
        // The two sources take turns: report.pdf is listed, report-1.pdf exists and report-2.pdf
        // is listed, so 3 is the first free counter.
        QTest::newRow("listed and existing")
            << QStringList{"report-1.pdf"} << QStringList{"report.pdf", "report-2.pdf"}
            << "report.pdf"
            << "report-3.pdf";
        // "%2" looks like a placeholder of QString::arg, so a name put together by such a pattern
        // could lose it; here it has to survive unchanged.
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
        // The function gets whole paths, so a search for the dash that reached beyond the file
        // name would cut the folder instead.
        QTemporaryDir root;
        // A folder with a "-" of its own keeps its name.
        const QString folder = root.filePath(QStringLiteral("anne-marie"));
        QVERIFY(QDir().mkpath(folder));
        for (const QString& name : existing) {
            // Opening for writing is enough to create the file. It stays empty and is closed at
            // the end of each round.
            QFile file(folder + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QStringList taken;
        for (const QString& name : listed)
            taken.append(folder + u'/' + name);
        // The predicate is asked about full paths, which is why the listed names are given the
        // folder first.
        QCOMPARE(LocalFileNames::uniqueLocalPath(
                     folder + u'/' + requested,
                     [&taken](const QString& path) { return taken.contains(path); }),
                 folder + u'/' + result);
    }

    void theListsOwnPathsAreTakenToo()
    {
        QTemporaryDir target;
        CoreFixture f({{settings().autoStart.key(), false}});
        f.start();
        // With autoStart off no file is written, so the second and third path can only be refused
        // because of the items already listed.
        for (int i = 0; i < 3; ++i)
            f.submit(QStringLiteral("http://127.0.0.1:1/r.pdf"), target.path(),
                     QStringLiteral("r.pdf"));
        const auto& items = f.list->items();
        QCOMPARE(items[0]->localFile(), target.filePath(QStringLiteral("r.pdf")));
        QCOMPARE(items[1]->localFile(), target.filePath(QStringLiteral("r-1.pdf")));
        QCOMPARE(items[2]->localFile(), target.filePath(QStringLiteral("r-2.pdf")));
    }

    // With overwriting allowed, a file on disk that no listed download owns is written over;
    // a path that a listed download owns is never given to a second one, which would write
    // into the same file.
    void overwritingNeverSharesAListedFile()
    {
        QTemporaryDir target;
        const QString stray = target.filePath(QStringLiteral("stray.bin"));
        {
            QFile file(stray);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("left from before");
        }
        CoreFixture f({{settings().autoOverwriteFile.key(), true}});
        f.start();
        f.submit(m_server.url(QStringLiteral("/file?size=1000&seed=41")).toString(), target.path(),
                 QStringLiteral("stray.bin"), QStringLiteral("YES"));
        f.submit(m_server.url(QStringLiteral("/file?size=200000&seed=42")).toString(),
                 target.path(), QStringLiteral("same.bin"), QStringLiteral("YES"));
        f.submit(m_server.url(QStringLiteral("/file?size=300000&seed=43")).toString(),
                 target.path(), QStringLiteral("same.bin"), QStringLiteral("YES"));
        const auto& items = f.list->items();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0]->localFile(), stray);
        QCOMPARE(items[1]->localFile(), target.filePath(QStringLiteral("same.bin")));
        QCOMPARE(items[2]->localFile(), target.filePath(QStringLiteral("same-1.bin")));
        for (const auto& item : items)
            QTRY_COMPARE_WITH_TIMEOUT(item->state(), DMFileStateDownloaded, 20000);
        QTRY_COMPARE(f.notices.size(), 3);
        QCOMPARE(sha256Of(stray), QCryptographicHash::hash(TestHttpServer::fileContent(1000, 41),
                                                           QCryptographicHash::Sha256));
        QCOMPARE(sha256Of(items[1]->localFile()),
                 QCryptographicHash::hash(TestHttpServer::fileContent(200000, 42),
                                          QCryptographicHash::Sha256));
        QCOMPARE(sha256Of(items[2]->localFile()),
                 QCryptographicHash::hash(TestHttpServer::fileContent(300000, 43),
                                          QCryptographicHash::Sha256));
    }

    // Whether a submission starts at once: the record's "YES" or the setting, no queue, and a
    // free slot within the limit.
    void startDecision_data()
    {
        QTest::addColumn<QString>("recordAutoStart");
        QTest::addColumn<bool>("settingAutoStart");
        QTest::addColumn<bool>("queueFiles");
        QTest::addColumn<int>("maxDownloads");
        QTest::addColumn<bool>("busy"); // another download holds a slot
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("showsDownloads");
        // The record says NO but the setting is on, and one of them is enough. The limit of 0 does
        // not keep the download from starting.
        QTest::newRow("defaults") << "NO" << true << false << 0 << false << true << true;
        QTest::newRow("record YES") << "YES" << false << false << 0 << false << true << true;
        // The record's value is compared exactly: a lower-case "yes" counts as no, and with the
        // setting off nothing starts.
        QTest::newRow("only YES counts") << "yes" << false << false << 0 << false << false << false;
        // The queue outweighs both wishes to start, and the downloads window is not asked for
        // either.
        QTest::newRow("queue") << "YES" << true << true << 0 << false << false << false;
        QTest::newRow("limit 1, free") << "YES" << true << false << 1 << false << true << true;
        // A full limit holds the item back, yet the downloads window is still requested. That
        // request follows the wish to start, not the free slot.
        QTest::newRow("limit 1, busy") << "YES" << true << false << 1 << true << false << true;
        // One slot is in use and the limit is 2, so the new download still fits.
        QTest::newRow("limit 2, busy") << "YES" << true << false << 2 << true << true << true;
    }

    void startDecision()
    {
        QFETCH(QString, recordAutoStart);
        QFETCH(bool, settingAutoStart);
        QFETCH(bool, queueFiles);
        QFETCH(int, maxDownloads);
        QFETCH(bool, busy);
        QFETCH(bool, started);
        QFETCH(bool, showsDownloads);
        QTemporaryDir target;
        const QString hang = m_server.url(QStringLiteral("/hang")).toString();
        // The busy slot is a saved item in the opening state, so it is taken by restoring the list
        // and not by a second submission, which would add to the recorded answers and requests.
        CoreFixture f(
            {{DownloadList::savedListKey(),
              busy ? QVariantList{savedItem(hang, target.filePath("busy"), DMFileStateOpening)}
                   : QVariantList{}},
             {settings().autoStart.key(), settingAutoStart},
             {settings().queueFiles.key(), queueFiles},
             {settings().maxDownloads.key(), maxDownloads}});
        f.start();
        // Shows that the restored item really holds a slot before the decision under test is made.
        QCOMPARE(f.list->activeCount(), busy ? 1 : 0);
        const DownloadList::Intake intake =
            f.submit(hang, target.path(), QStringLiteral("f.bin"), recordAutoStart);
        // Nothing is requested before the submission is on disk.
        QCOMPARE(intake.item->state(), DMFileStateAdded);
        QVERIFY(f.allAnswered());
        QCOMPARE(f.answers.first(), std::make_pair(true, QString()));
        // Any state other than added counts as started, so the test does not depend on how far the
        // request has come.
        QCOMPARE(intake.item->state() != DMFileStateAdded, started);
        QCOMPARE(f.downloadsRequests, showsDownloads ? 1 : 0);
    }
};

// The list needs an event loop but no windows, so this macro creates a QCoreApplication and the
// tests run without a display.
QTEST_GUILESS_MAIN(IntakeTest)
#include "IntakeTest.moc"
