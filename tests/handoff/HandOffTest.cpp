/*
 * Checks the hand-off from Kettlon's command line to the application by running both as real
 * processes and comparing what each leaves behind. Kettlon is judged by its exit code and output,
 * the fake application by the JSON events it appends to a log. The two get their delays, timeouts
 * and kind of answer through environment variables built here. init() lays out a new folder,
 * bundle and log for each data row, and cleanup() ends whatever was started, so no state but the
 * session bus passes from one row to the next. Failures are expected on standard error only: the
 * exit code stays 0 even when a download was refused.
 */
#include "EventLog.h"
#include "FakeApplicationRuns.h"
#include "TestBundle.h"
#include "common/Identity.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/RunningApplications.h"
#include "tests/fixtures/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Values = QMap<QString, QString>;

// The real Kettlon against a fake application, in bundles made for each test, on a session
// bus of the test's own.
class HandOffTest : public QObject {
    Q_OBJECT

private:
    // What one finished Kettlon left behind. An exitCode of -1 stands for a crash, so it can't be
    // mistaken for a code that the program returned.
    struct Run {
        int exitCode;
        QByteArray out;
        QByteArray err;
    };

    // Started once and shared by all tests, unlike the folder and the log below, which init()
    // replaces for each row. Declared first, it is also destroyed last.
    PrivateBus m_bus;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<EventLog> m_log;

    // These paths are valid only after init() has made m_dir. The bundle's name matters:
    // launchesNothingFromOutsideTheBundle() expects a Kettlon in a bundle of another name to
    // launch nothing.
    QString bundlePath() const
    {
        return m_dir->filePath(QStringLiteral("Vornakel Downloader.app"));
    }
    QString bundleKettlon() const
    {
        return bundlePath() + QStringLiteral("/Contents/Resources/Kettlon");
    }
    QString bundleApplication() const
    {
        return bundlePath() + QStringLiteral("/Contents/MacOS/VornakelDownloader");
    }

    // One environment serves both programs, because an application launched by Kettlon has to get
    // its settings from the environment too. The delay is in milliseconds and is read by the fake
    // application, which also takes "never". The timeout is in seconds and is read by Kettlon.
    QProcessEnvironment environment(const QString& readyDelay = QStringLiteral("0"),
                                    const QString& readyTimeout = QStringLiteral("20")) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VORNAKEL_HANDOFF_TEST_LOG"), m_log->path());
        environment.insert(QStringLiteral("VORNAKEL_HANDOFF_TEST_READY_DELAY_MS"), readyDelay);
        environment.insert(QStringLiteral("VORNAKEL_KETTLON_READY_TIMEOUT"), readyTimeout);
        return environment;
    }

    // How the fake application answers Submit, and how long Kettlon waits for it.
    QProcessEnvironment answering(const QString& answer, int answerDelayMs = 0,
                                  const QString& submitTimeout = QStringLiteral("20")) const
    {
        // Builds on environment(), so the log and an immediate "Ready" are set as well. The reply
        // settings count only in the environment the fake application is started with; giving them
        // to a Kettlon that finds it running changes nothing but the submit timeout.
        QProcessEnvironment answering = environment();
        answering.insert(QStringLiteral("VORNAKEL_HANDOFF_TEST_SUBMIT"), answer);
        answering.insert(QStringLiteral("VORNAKEL_HANDOFF_TEST_ANSWER_DELAY_MS"),
                         QString::number(answerDelayMs));
        // The reason ends in a newline on purpose. The message expected for the "refused" row has
        // just one newline at its end, so Kettlon must not add a second.
        answering.insert(QStringLiteral("VORNAKEL_HANDOFF_TEST_REFUSAL"),
                         QStringLiteral("URL invalid\n"));
        answering.insert(QStringLiteral("VORNAKEL_KETTLON_SUBMIT_TIMEOUT"), submitTimeout);
        return answering;
    }

    // Blocks until Kettlon has ended and collects both output channels separately, since the tests
    // compare each of them exactly.
    static Run runKettlon(const QString& program, const QStringList& arguments,
                          const QProcessEnvironment& environment)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        process.waitForFinished(60000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput(), process.readAllStandardError()};
    }

    // Asks by the application's identifier, not by process or log, so it also notices an instance
    // left over from another test.
    static bool applicationRunning()
    {
        return RunningApplications::isRunning(Identity::applicationIdentifier());
    }

    // The fake application, started the way a user would, running and ready.
    bool startApplication() { return startApplication(environment()); }
    // The environment should come from environment() or answering(): they name the log of m_log,
    // which is where startReady() looks for the events. A ready delay of "never" does not fit
    // here, because this waits for "Ready".
    bool startApplication(const QProcessEnvironment& environment)
    {
        return FakeApplicationRuns::startReady(bundleApplication(), environment, *m_log);
    }

    // Turns logged JSON back into a map of strings, so that a whole submission is compared at once
    // and an extra or missing key fails the test too.
    static Values valuesOf(const QJsonObject& object) { return EventLog::record(object); }

private slots:
    // Runs once before the first init(), so the bus is up before any Kettlon or fake application
    // is started.
    void initTestCase() { QVERIFY(m_bus.start({QString(), false, true})); }

    // Runs before each data row. The folder comes first, because the log and the bundle both lie
    // in it. The last check stops a row from starting while an application still runs, which would
    // receive its submissions.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_log = std::make_unique<EventLog>(m_dir->filePath(QStringLiteral("events.jsonl")));
        QVERIFY(TestBundle::install(bundlePath()));
        QVERIFY(!applicationRunning());
    }

    // Runs after a failed test as well, so a detached application doesn't live on into the next
    // row. It needs the log to know which processes to end, hence it must come before init()
    // replaces m_log. The wait is there because a process takes a moment to disappear.
    void cleanup()
    {
        FakeApplicationRuns::endAll(*m_log);
        QTRY_VERIFY_WITH_TIMEOUT(!applicationRunning(), 10000);
    }

    void postsAtOnceToTheRunningApplication_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The alias Values is needed for the macros: the comma in QMap<QString, QString> would
        // split it into two arguments of QFETCH.
        QTest::addColumn<Values>("expected");
        const QString url = QStringLiteral("http://127.0.0.1:8080/file.zip");
        // Every record has all five keys. An option that is absent or empty is expected as the
        // word "None", and autoStart as "YES" or "NO".
        const auto record = [&url](const QString& folder, const QString& file,
                                   const QString& cookie, const QString& autoStart) {
            return Values{{"url", url},
                          {"folder", folder},
                          {"file", file},
                          {"cookie", cookie},
                          {"autoStart", autoStart}};
        };
        QTest::newRow("url alone")
            << QStringList{"-url", url} << record("None", "None", "None", "NO");
        // An empty option must give the same record as one left out.
        QTest::newRow("empty options")
            << QStringList{"-url", url, "-folder", "", "-file", "", "-cookie", ""}
            << record("None", "None", "None", "NO");
        // The options come in another order than the record's keys, and the values hold spaces,
        // quotes and a semicolon, which must all arrive as typed.
        QTest::newRow("every option")
            << QStringList{"-cookie",    "sid=1; t=\"x y\"",
                           "-file",      "file.zip",
                           "-folder",    "/tmp/down loads",
                           "-url",       url,
                           "-autoStart", "Y"}
            << record("/tmp/down loads", "file.zip", "sid=1; t=\"x y\"", "YES");
        // An absolute folder (a relative one is made absolute against the working folder).
        QTest::newRow("values unchanged")
            << QStringList{"-url", url, "-folder", "/tmp/x  ", "-file", "\u00e9t\u00e9.zip "}
            << record("/tmp/x  ", "\u00e9t\u00e9.zip ", "None", "NO");
        // Together with "Y" above, these are the spellings that must turn into "YES".
        for (const char* yes : {"yes", "T", "1"})
            QTest::addRow("autoStart %s", yes) << QStringList{"-url", url, "-autoStart", yes}
                                               << record("None", "None", "None", "YES");
        // Anything not recognized counts as "NO", "maybe" and the empty value included. The quotes
        // in the row name keep the empty one readable.
        for (const char* no : {"no", "0", "maybe", ""})
            QTest::addRow("autoStart '%s'", no) << QStringList{"-url", url, "-autoStart", no}
                                                << record("None", "None", "None", "NO");
    }

    void postsAtOnceToTheRunningApplication()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Values, expected);
        QVERIFY(startApplication());

        // A Kettlon that waited for "Ready" here would give up after a second and post nothing.
        const Run run = runKettlon(bundleKettlon(), arguments,
                                   environment(QStringLiteral("0"), QStringLiteral("1")));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, QByteArray());
        QTRY_COMPARE(m_log->submissions().size(), 1);
        QCOMPARE(valuesOf(m_log->submissions().first()), expected);
        // The method is the preferred way; the broadcast is for applications that don't export it.
        QCOMPARE(m_log->events(QStringLiteral("submission")).first().value("via").toString(),
                 QStringLiteral("method"));
        // A second "started" would mean that Kettlon launched the application although it was
        // running.
        QCOMPARE(m_log->events(QStringLiteral("started")).size(), 1);
    }

    void launchesTheApplicationAndPostsAfterReady_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("started from the bundle") << false;
        // As from an installed bin/kettlon: the bundle is found from the resolved program.
        QTest::newRow("started through a symbolic link") << true;
    }

    void launchesTheApplicationAndPostsAfterReady()
    {
        QFETCH(bool, throughLink);
        QString kettlon = bundleKettlon();
        if (throughLink) {
            kettlon = m_dir->filePath(QStringLiteral("bin/kettlon"));
            // QFile::link() doesn't create missing folders, so bin must exist first. The link has
            // another name and folder than the program, so a Kettlon that looked at the path it
            // was called by would find no bundle around it.
            QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("bin"))));
            QVERIFY(QFile::link(bundleKettlon(), kettlon));
        }
        // The fake application owns its name well before its "Ready"; a Kettlon that posted on
        // seeing the name would be heard before "Ready".
        const Run run =
            runKettlon(kettlon, {"-url", "http://127.0.0.1:8080/a.iso", "-file", "a.iso"},
                       environment(QStringLiteral("1500")));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, QByteArray());
        // The exact list proves the order and also that there was one start and one submission.
        // The extra parentheses are needed, as braces don't keep the preprocessor from splitting
        // at commas.
        QTRY_COMPARE(m_log->names(), (QStringList{"started", "ready", "submission", "answered"}));
        QCOMPARE(valuesOf(m_log->submissions().first()),
                 (Values{{"url", "http://127.0.0.1:8080/a.iso"},
                         {"folder", "None"},
                         {"file", "a.iso"},
                         {"cookie", "None"},
                         {"autoStart", "NO"}}));
    }

    // Each row pairs a way of answering with the exact text Kettlon must print; an empty text
    // means that it had nothing to report.
    void saysOnStandardErrorWhatTheApplicationAnswered_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("answerDelayMs");
        QTest::addColumn<QString>("submitTimeout");
        QTest::addColumn<QString>("via");
        QTest::addColumn<QByteArray>("err");
        // Kettlon ends only after the answer: the fake application logs it before giving it.
        QTest::newRow("accepted once on disk") << "accept" << 700 << "20"
                                               << "method" << QByteArray();
        QTest::newRow("refused") << "refuse" << 0 << "20"
                                 << "method"
                                 << QByteArray("Kettlon: Vornakel Downloader refused the "
                                               "download: URL invalid\n");
        QTest::newRow("never answered")
            << "never" << 0 << "1"
            << "method"
            << QByteArray("Kettlon: Vornakel Downloader did not answer within 1 seconds; the "
                          "download may not have been taken.\n");
        // The answer takes 3 seconds and Kettlon waits 1, so it ends first. To the user this looks
        // the same as no answer, and the message says only that the download may not have been
        // taken.
        QTest::newRow("answered too late")
            << "accept" << 3000 << "1"
            << "method"
            << QByteArray("Kettlon: Vornakel Downloader did not answer within 1 seconds; the "
                          "download may not have been taken.\n");
        // An application without the method gets the broadcast, as before.
        QTest::newRow("older application") << "unsupported" << 0 << "20"
                                           << "broadcast" << QByteArray();
    }

    void saysOnStandardErrorWhatTheApplicationAnswered()
    {
        QFETCH(QString, answer);
        QFETCH(int, answerDelayMs);
        QFETCH(QString, submitTimeout);
        QFETCH(QString, via);
        QFETCH(QByteArray, err);
        // The application must be started with the same settings, since it reads its way of
        // answering at its own start.
        QVERIFY(startApplication(answering(answer, answerDelayMs, submitTimeout)));

        const Run run = runKettlon(bundleKettlon(), {"-url", "http://127.0.0.1:8080/a.iso"},
                                   answering(answer, answerDelayMs, submitTimeout));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, err);
        QCOMPARE(m_log->events(QStringLiteral("submission")).size(), 1);
        QCOMPARE(m_log->events(QStringLiteral("submission")).first().value("via").toString(), via);
        // Only the accepted row gets here. A broadcast is not answered, and in the late row the
        // event would be logged about 2 seconds after Kettlon gave up.
        if (err.isEmpty() && via == u"method")
            QCOMPARE(m_log->events(QStringLiteral("answered")).size(), 1);
    }

    void refusesOversizedValuesWithoutStartingTheApplication_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("err");
        const QString url = QStringLiteral("http://127.0.0.1:8080/");
        // One byte over the limit: the base address has 22 characters, so 32768 - 22 + 1 = 32747
        // letters are added, which makes 32769.
        const QString longUrl = url + QString(32 * 1024 - url.size() + 1, u'a');
        QTest::newRow("address") << QStringList{"-url", longUrl}
                                 << QByteArray("Kettlon: the download was not handed to Vornakel "
                                               "Downloader: The address is longer than 32 KiB.\n");
        QTest::newRow("cookie") << QStringList{"-url", url, "-cookie", QString(64 * 1024 + 1, u'c')}
                                << QByteArray("Kettlon: the download was not handed to Vornakel "
                                              "Downloader: The cookie is longer than 64 KiB.\n");
        QTest::newRow("folder") << QStringList{"-url", url, "-folder", QString(4097, u'f')}
                                << QByteArray("Kettlon: the download was not handed to Vornakel "
                                              "Downloader: The folder is longer than 4 KiB.\n");
        // Counted in bytes of UTF-8: 1366 euro signs are 4098 bytes.
        QTest::newRow("file in UTF-8")
            << QStringList{"-url", url, "-file", QString(1366, u'\u20ac')}
            << QByteArray("Kettlon: the download was not handed to "
                          "Vornakel Downloader: The file name is longer "
                          "than 4 KiB.\n");
    }

    void refusesOversizedValuesWithoutStartingTheApplication()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, err);
        const Run run = runKettlon(bundleKettlon(), arguments, environment());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, err);
        // The fake application writes "started" as its first act, which creates the log. No file
        // therefore means that it was never launched.
        QVERIFY(!QFile::exists(m_log->path()));
    }

    // The counterpart of the refusals above: the limits are inclusive, so values of exactly the
    // greatest length must pass whole, without being cut.
    void valuesAtTheLimitsAreHandedOver()
    {
        QVERIFY(startApplication());
        const QString url = QStringLiteral("http://127.0.0.1:8080/");
        // 22 characters of base address and 32746 letters make exactly 32768 bytes.
        const QString longestUrl = url + QString(32 * 1024 - url.size(), u'a');
        // A euro sign takes 3 bytes in UTF-8, so 1365 of them make 4095 and the final letter fills
        // the last byte.
        const QString longestFile = QString(1365, u'\u20ac') + u'x'; // 4096 bytes
        const QString longestCookie(64 * 1024, u'c');
        const Run run = runKettlon(bundleKettlon(),
                                   {"-url", longestUrl, "-file", longestFile, "-cookie",
                                    longestCookie, "-folder", u'/' + QString(4095, u'f')},
                                   environment());
        QCOMPARE(run.err, QByteArray());
        QTRY_COMPARE(m_log->submissions().size(), 1);
        const Values values = valuesOf(m_log->submissions().first());
        QCOMPARE(values.value("url"), longestUrl);
        QCOMPARE(values.value("file"), longestFile);
        QCOMPARE(values.value("cookie"), longestCookie);
    }

    // Both columns are paths relative to the test's folder. The application named is the one that
    // a careless search could find, so each row has something to launch by mistake.
    void launchesNothingFromOutsideTheBundle_data()
    {
        QTest::addColumn<QString>("kettlon");
        QTest::addColumn<QString>("application");
        QTest::newRow("copied out of the bundle")
            << "elsewhere/Kettlon"
            << "Vornakel Downloader.app/Contents/MacOS/VornakelDownloader";
        QTest::newRow("one folder too deep")
            << "Vornakel Downloader.app/Contents/Resources/more/Kettlon"
            << "Vornakel Downloader.app/Contents/MacOS/VornakelDownloader";
        QTest::newRow("bundle of another name") << "Vornakel.app/Contents/Resources/Kettlon"
                                                << "Vornakel.app/Contents/MacOS/VornakelDownloader";
    }

    void launchesNothingFromOutsideTheBundle()
    {
        QFETCH(QString, kettlon);
        QFETCH(QString, application);
        QVERIFY(TestBundle::copyKettlon(m_dir->filePath(kettlon)));
        // In the first two rows init() has already installed it with the regular bundle; only the
        // bundle of another name needs a copy. Without it the test would pass merely because there
        // was nothing to launch.
        if (!QFile::exists(m_dir->filePath(application)))
            QVERIFY(TestBundle::copyFakeApplication(m_dir->filePath(application)));

        const Run run = runKettlon(m_dir->filePath(kettlon), {"-url", "http://127.0.0.1:8080/a"},
                                   environment());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, QByteArray());
        // A launched application would have posted "Ready" before Kettlon could end.
        QVERIFY(!QFile::exists(m_log->path()));
        QVERIFY(!applicationRunning());
    }

    // Kettlon launches the application itself here, and the application inherits the "never". It
    // stays running after Kettlon gives up, which the marker below relies on.
    void givesUpWhenReadyNeverComes()
    {
        const Run run = runKettlon(bundleKettlon(), {"-url", "http://127.0.0.1:8080/a"},
                                   environment(QStringLiteral("never"), QStringLiteral("2")));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err,
                 QByteArray("Kettlon: Vornakel Downloader was started but did not report "
                            "ready within 2 seconds; the download was not handed over.\n"));
        // Neither "ready" nor "submission" may appear: without "Ready" Kettlon must not post on
        // the mere chance of being heard.
        QCOMPARE(m_log->names(), QStringList{"started"});

        // The application listens: what Kettlon would have posted would be in before this.
        DistributedNotificationCenter center;
        QVERIFY(center.post(QStringLiteral("Kettlon"), Identity::applicationIdentifier(),
                            {{"url", "marker"}}));
        // Exactly one submission, and it is the marker, so nothing from Kettlon came before it.
        QTRY_COMPARE(m_log->submissions().size(), 1);
        QCOMPARE(m_log->submissions().first().value("url").toString(), QStringLiteral("marker"));
    }

    void saysSoWithoutASessionBus()
    {
        QProcessEnvironment noBus = environment();
        // Points to a socket that nobody creates, so connecting fails. Only Kettlon's environment
        // is changed; the test process keeps its own bus.
        noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                     QStringLiteral("unix:path=") + m_dir->filePath(QStringLiteral("no-bus")));
        const Run run = runKettlon(bundleKettlon(), {"-url", "http://127.0.0.1:8080/a"}, noBus);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, QByteArray("Kettlon: no session bus, the download cannot be handed to "
                                     "Vornakel Downloader.\n"));
        // Without a bus Kettlon could never hear "Ready", so it must not launch the application
        // either.
        QVERIFY(!QFile::exists(m_log->path()));
    }

    void ignoresSubmissionsForAnotherObject()
    {
        QVERIFY(startApplication());
        DistributedNotificationCenter center;
        // Posted before the valid one, so that by the time the valid one is logged, a wrongly
        // accepted one would be in the log as well and the count would be 2.
        QVERIFY(center.post(QStringLiteral("Kettlon"), QStringLiteral("lorvane.quintel.Other"),
                            {{"url", "other object"}}));
        QVERIFY(center.post(QStringLiteral("Kettlon"), Identity::applicationIdentifier(),
                            {{"url", "application"}}));
        QTRY_VERIFY(!m_log->submissions().isEmpty());
        QCOMPARE(m_log->submissions().size(), 1);
        QCOMPARE(m_log->submissions().first().value("url").toString(),
                 QStringLiteral("application"));
    }

    void aSecondInstanceShowsTheFirstAndExits()
    {
        QVERIFY(startApplication());
        const qint64 first =
            m_log->events(QStringLiteral("started")).first().value("pid").toInteger();

        // Started directly and not through startApplication(), because this instance finds the
        // name taken and ends without ever posting "Ready".
        QProcess second;
        second.setProcessEnvironment(environment());
        second.start(bundleApplication());
        QVERIFY(second.waitForStarted(10000));
        // Has to be read while the process runs, as QProcess gives 0 once it has finished.
        const qint64 secondPid = second.processId();
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(m_log->events(QStringLiteral("runningElsewhere")).size(), 1);
        QCOMPARE(m_log->events(QStringLiteral("runningElsewhere")).first().value("pid").toInteger(),
                 secondPid);
        // The first instance logs this in its own process when the request reaches it, which may
        // be after the second has ended; hence the retry.
        QTRY_COMPARE(m_log->events(QStringLiteral("showDownloads")).size(), 1);
        QCOMPARE(m_log->events(QStringLiteral("showDownloads")).first().value("pid").toInteger(),
                 first);
        QCOMPARE(m_log->events(QStringLiteral("ready")).size(), 1);
        // Asks the bus itself who owns the name, so the result doesn't rest on the fake
        // application's log alone.
        const auto owner = QDBusConnection::sessionBus().interface()->servicePid(
            Identity::applicationIdentifier());
        QCOMPARE(qint64(owner.value()), first);
    }

    // Runs the commands straight from the documentation, so the text can't drift away from what
    // the application accepts. A command is found only if its line begins with "dbus-send ", and
    // each must fit on one line.
    void theManualSubmissionsOfTheDocsWork()
    {
        QFile docs(QStringLiteral(VORNAKEL_SOURCE_DIR "/docs/handoff.md"));
        QVERIFY(docs.open(QIODevice::ReadOnly));
        QStringList commands;
        for (const QString& line : QString::fromUtf8(docs.readAll()).split(u'\n')) {
            if (line.startsWith(QStringLiteral("dbus-send ")))
                commands.append(line);
        }
        QCOMPARE(commands.size(), 2); // the method, then the notification
        QVERIFY(startApplication());

        // One after the other, each finished before the next starts, because the checks below
        // expect the submissions in the order of the document.
        for (const QString& command : std::as_const(commands)) {
            QProcess shell;
            shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
            QVERIFY(shell.waitForFinished(10000));
            QCOMPARE(shell.exitCode(), 0);
        }
        QTRY_COMPARE(m_log->submissions().size(), 2);
        const auto submissions = m_log->events(QStringLiteral("submission"));
        QCOMPARE(submissions.at(0).value("via").toString(), QStringLiteral("method"));
        QCOMPARE(submissions.at(1).value("via").toString(), QStringLiteral("broadcast"));
        // Both ways must deliver the same record, so a user may pick either command.
        for (const QJsonObject& values : m_log->submissions()) {
            QCOMPARE(valuesOf(values), (Values{{"url", "http://127.0.0.1:8080/file.zip"},
                                               {"folder", "None"},
                                               {"file", "None"},
                                               {"cookie", "None"},
                                               {"autoStart", "YES"}}));
        }
    }
};

// Makes a QCoreApplication, which gives the D-Bus classes and the retrying checks an event loop
// without needing a display. The moc file has to be included below because the Q_OBJECT class is
// defined in a source file, not in a header.
QTEST_GUILESS_MAIN(HandOffTest)
#include "HandOffTest.moc"
