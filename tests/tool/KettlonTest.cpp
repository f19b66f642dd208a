#include "EventLog.h"
#include "FakeApplicationRuns.h"
#include "TestBundle.h"
#include "tests/fixtures/PrivateBus.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Runs the tool from its place in the bundle, as the browser does.
class KettlonTest : public QObject {
    Q_OBJECT

private:
    PrivateBus m_bus;
    // The bundle and fake application of a test that started one, ended after it whatever
    // its outcome.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<EventLog> m_log;

    struct Run {
        int exitCode;
        QByteArray out;
    };

    static Run runKettlon(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral(VORNAKEL_BUNDLE_DIR "/Contents/Resources/Kettlon"), arguments);
        process.waitForFinished(10000);
        // A crash gives -1, which no comparison here expects, so it cannot pass for the tool's own
        // exit code 0.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput()};
    }

private slots:
    void initTestCase() { QVERIFY(m_bus.start({QString(), false, true})); }

    void cleanup()
    {
        if (m_log)
            FakeApplicationRuns::endAll(*m_log);
        m_log.reset();
        m_dir.reset();
    }

    void withoutOptionsPrintsTheUsage()
    {
        const QByteArray usage =
            "\n"
            "Vornakel Downloader, Kettlon tool\n"
            "\n"
            "Object: Communicate with 'Vornakel Downloader' to transmit informations to download a "
            "file\n"
            "\n"
            "Syntaxe:\n"
            "  Kettlon -url <url where we can download the file> -folder <folder where we save the "
            "file> -cooki <cookie used for transfert> -file <file name> [-autoStart <Y/y/T/t for "
            "YES otherwise it's NO, by default NO>]\n"
            "\n";
        // Neither -cookie by itself nor a stray word counts as a request, so both give the usage.
        for (const QStringList& arguments :
             {QStringList{}, QStringList{QStringLiteral("-cookie"), QStringLiteral("a=b")},
              QStringList{QStringLiteral("stray")}}) {
            const Run run = runKettlon(arguments);
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(run.out, usage);
        }
    }

    void missingUrlIsAnError_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // An empty address counts as a missing one.
        QTest::newRow("empty url") << QStringList{"-url", ""};
        QTest::newRow("folder alone") << QStringList{"-folder", "/tmp"};
        QTest::newRow("file alone") << QStringList{"-file", "a.zip", "-cookie", "x=1"};
    }

    void missingUrlIsAnError()
    {
        QFETCH(QStringList, arguments);
        const Run run = runKettlon(arguments);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("Error: url parameter is missing\n"));
    }

    // A folder given relative to where the tool was started means that folder: it reaches
    // the application absolute, since the application's own working folder is another one.
    void aRelativeFolderIsMadeAbsolute_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("sent"); // below the working folder, or as it is
        QTest::newRow("relative") << "sub/dir"
                                  << "sub/dir";
        QTest::newRow("dots") << "./x/../y"
                              << "y";
        QTest::newRow("up") << "../Downloads"
                            << "../Downloads";
        QTest::newRow("absolute") << "/srv/down loads"
                                  << "/srv/down loads";
        QTest::newRow("not given") << ""
                                   << "None";
    }

    void aRelativeFolderIsMadeAbsolute()
    {
        QFETCH(QString, folder);
        QFETCH(QString, sent);
        m_dir = std::make_unique<QTemporaryDir>();
        const QTemporaryDir& dir = *m_dir;
        const QString bundle = dir.filePath(QStringLiteral("Vornakel Downloader.app"));
        QVERIFY(TestBundle::install(bundle));
        m_log = std::make_unique<EventLog>(dir.filePath(QStringLiteral("events.jsonl")));
        const EventLog& log = *m_log;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VORNAKEL_HANDOFF_TEST_LOG"), log.path());
        QVERIFY(FakeApplicationRuns::startReady(
            bundle + QStringLiteral("/Contents/MacOS/VornakelDownloader"), environment, log));
        const QString working = dir.filePath(QStringLiteral("work/here"));
        QVERIFY(QDir().mkpath(working));

        QProcess kettlon;
        kettlon.setProcessEnvironment(environment);
        kettlon.setWorkingDirectory(working);
        kettlon.start(bundle + QStringLiteral("/Contents/Resources/Kettlon"),
                      {"-url", "http://127.0.0.1:8080/a.iso", "-folder", folder, "-file", "a.iso"});
        QVERIFY(kettlon.waitForFinished(60000));
        QCOMPARE(kettlon.exitCode(), 0);
        QTRY_COMPARE(log.submissions().size(), 1);
        const QString expected = sent.startsWith(u'/') || sent == u"None"
                                     ? sent
                                     : QDir::cleanPath(working + u'/' + sent);
        QCOMPARE(EventLog::record(log.submissions().first()).value(QStringLiteral("folder")),
                 expected);
    }
};

QTEST_GUILESS_MAIN(KettlonTest)
#include "KettlonTest.moc"
