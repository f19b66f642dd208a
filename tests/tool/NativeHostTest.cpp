#include "EventLog.h"
#include "FakeApplicationRuns.h"
#include "TestBundle.h"
#include "common/Identity.h"
#include "platform/RunningApplications.h"
#include "tests/fixtures/PrivateBus.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>

using Values = QMap<QString, QString>;

namespace {
// Puts the body's length before it as four bytes in the machine's own byte order, which is how
// browsers frame native messages. On a little-endian machine "[]" becomes 02 00 00 00 followed by
// the two characters. The body is not checked, so tests can also frame text that is not JSON.
QByteArray frame(const QByteArray& body)
{
    const quint32 length = quint32(body.size());
    QByteArray bytes(sizeof length, Qt::Uninitialized);
    std::memcpy(bytes.data(), &length, sizeof length);
    return bytes + body;
}

QByteArray frame(const QJsonObject& message)
{
    return frame(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// Arguments left out still appear in the message as empty strings, which is not the same as a
// message without these members. The rows "empty members" and "url alone" send both forms and
// expect the same record.
QJsonObject download(const QString& url, const QString& file = {}, const QString& referrer = {},
                     const QString& cookie = {})
{
    return {{"type", "download"},
            {"url", url},
            {"file", file},
            {"referrer", referrer},
            {"cookie", cookie}};
}

// The full answer to a hello. Objects are compared whole, so a host with another version number,
// or with one more member in its answer, fails the tests that use this.
QJsonObject hello()
{
    return {{"type", "hello"}, {"version", "1.0.0"}};
}

QJsonObject accepted()
{
    return {{"accepted", true}};
}

QJsonObject refused(const QString& reason)
{
    return {{"accepted", false}, {"reason", reason}};
}

// A message or an answer with its id.
QJsonObject withId(QJsonObject object, const QJsonValue& id)
{
    object.insert("id", id);
    return object;
}

QList<QJsonObject> sortedById(QList<QJsonObject> objects)
{
    std::sort(objects.begin(), objects.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value("id").toString() < b.value("id").toString();
    });
    return objects;
}

const QString badIdReason = QStringLiteral(
    "The message's \"id\" is not valid: it must be 1 to 128 letters, digits, \".\", \"_\" or "
    "\"-\".");
} // namespace

// The real host, in bundles made for each test beside the fake application, fed framed
// messages through a pipe as a browser does, on a session bus of the test's own.
class NativeHostTest : public QObject {
    Q_OBJECT

private:
    // The defaults are what a host that never started leaves behind: exit code -1 and onlyFrames
    // false, so the first checks of a test fail.
    struct Run {
        int exitCode = -1;
        QList<QJsonObject> answers; // every frame written to standard output, in order
        bool onlyFrames = false;    // standard output held whole frames of JSON objects only
        QByteArray err;
    };

    QTemporaryDir m_runtime; // where the bus listens, as $XDG_RUNTIME_DIR/bus
    // Declared after m_runtime and so destroyed before it: the bus object is gone before the
    // directory that holds its socket is removed.
    PrivateBus m_bus;
    // Replaced by init() for every test and data row, which also deletes the previous directory
    // with its bundle and log.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<EventLog> m_log;

    QString bundlePath() const
    {
        return m_dir->filePath(QStringLiteral("Vornakel Downloader.app"));
    }
    QString bundleHost() const
    {
        return bundlePath() + QStringLiteral("/Contents/Resources/vornakel-native-host");
    }

    // The fake application's behaviour (see FakeApplication.cpp) and the host's limits.
    QProcessEnvironment environment(const QString& answer = QStringLiteral("accept"),
                                    const QString& readyDelay = QStringLiteral("0")) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VORNAKEL_HANDOFF_TEST_LOG", m_log->path());
        environment.insert("VORNAKEL_HANDOFF_TEST_READY_DELAY_MS", readyDelay);
        environment.insert("VORNAKEL_HANDOFF_TEST_SUBMIT", answer);
        // The newline at the end must not reach the browser: the "refused" row expects the reason
        // to end with "Folder invalid".
        environment.insert("VORNAKEL_HANDOFF_TEST_REFUSAL", "Folder invalid\n");
        // Both limits count in seconds, as the refusals "within 1 seconds" show once a test sets
        // them to 1. With 20 there is room for a slow machine.
        environment.insert("VORNAKEL_KETTLON_READY_TIMEOUT", "20");
        environment.insert("VORNAKEL_KETTLON_SUBMIT_TIMEOUT", "20");
        return environment;
    }

    static Run
    runHost(const QString& program, const QByteArray& input, const QProcessEnvironment& environment,
            const QStringList& arguments = {"chrome-extension://knldjmfmopnpolahpmmgbagdohdnhkik/"})
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        if (!process.waitForStarted(10000))
            return {};
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(60000);

        Run run;
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.err = process.readAllStandardError();
        run.answers = answersIn(process.readAllStandardOutput(), &run.onlyFrames);
        return run;
    }

    // The whole frames of JSON objects at the start of out; onlyFrames tells whether that was
    // all of it.
    static QList<QJsonObject> answersIn(const QByteArray& out, bool* onlyFrames)
    {
        QList<QJsonObject> answers;
        qsizetype at = 0;
        *onlyFrames = true;
        while (at < out.size()) {
            quint32 length = 0;
            if (out.size() - at < qsizetype(sizeof length)) {
                *onlyFrames = false;
                break;
            }
            std::memcpy(&length, out.constData() + at, sizeof length);
            at += sizeof length;
            QJsonParseError error;
            const QJsonDocument answer = QJsonDocument::fromJson(out.mid(at, length), &error);
            if (qsizetype(length) > out.size() - at || error.error != QJsonParseError::NoError ||
                !answer.isObject()) {
                *onlyFrames = false;
                break;
            }
            answers.append(answer.object());
            at += length;
        }
        return answers;
    }

    Run runHost(const QByteArray& input, const QProcessEnvironment& environment) const
    {
        return runHost(bundleHost(), input, environment);
    }

    bool startApplication(const QProcessEnvironment& environment)
    {
        return FakeApplicationRuns::startReady(
            bundlePath() + QStringLiteral("/Contents/MacOS/VornakelDownloader"), environment,
            *m_log);
    }

    static bool applicationRunning()
    {
        return RunningApplications::isRunning(Identity::applicationIdentifier());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        QVERIFY(
            m_bus.start({QStringLiteral("unix:path=") + m_runtime.filePath("bus"), false, true}));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_log = std::make_unique<EventLog>(m_dir->filePath(QStringLiteral("events.jsonl")));
        QVERIFY(TestBundle::install(bundlePath()));
        QVERIFY(!applicationRunning());
    }

    void cleanup()
    {
        // Runs after a failed test as well, which keeps one failure from spreading to the next
        // test. It works from the log of this test, so it has to come before init() replaces
        // m_log.
        FakeApplicationRuns::endAll(*m_log);
        QTRY_VERIFY_WITH_TIMEOUT(!applicationRunning(), 10000);
    }

    // Browsers pass different arguments: Chromium the origin of the extension, Firefox the path of
    // the host's manifest and the extension's id. Neither may change the answer.
    void helloTellsTheVersionWithoutTheApplication_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("as Chromium starts it") << QStringList{"chrome-extension://abc/"};
        QTest::newRow("as Firefox starts it")
            << QStringList{"/usr/lib/mozilla/native-messaging-hosts/x.json", "vornakel@test"};
    }

    void helloTellsTheVersionWithoutTheApplication()
    {
        QFETCH(QStringList, arguments);
        const Run run =
            runHost(bundleHost(), frame(QJsonObject{{"type", "hello"}}), environment(), arguments);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.onlyFrames);
        QCOMPARE(run.answers, (QList<QJsonObject>{hello()}));
        // The fake application logs "started" first when it is launched, so a missing log file
        // shows that hello did not launch it.
        QVERIFY(!QFile::exists(m_log->path()));
    }

    void noInputEndsAtOnceAndWritesNothing()
    {
        const Run run = runHost(QByteArray(), environment());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.onlyFrames);
        QVERIFY(run.answers.isEmpty());
    }

    void aDownloadBecomesTheSubmissionRecord_data()
    {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<Values>("record");
        const QString url = QStringLiteral("https://127.0.0.1:8443/get?id=7&x=%C3%A9");
        QTest::newRow("every member")
            << download(url, "report.pdf", "https://127.0.0.1:8443/page", "sid=1; lang=fr")
            << Values{{"url", url},           {"folder", "None"},
                      {"file", "report.pdf"}, {"cookie", "sid=1; lang=fr"},
                      {"autoStart", "NO"},    {"referrer", "https://127.0.0.1:8443/page"}};
        QTest::newRow("empty members") << download(url)
                                       << Values{{"url", url},
                                                 {"folder", "None"},
                                                 {"file", "None"},
                                                 {"cookie", "None"},
                                                 {"autoStart", "NO"}};
        QTest::newRow("url alone") << QJsonObject{{"type", "download"}, {"url", url}}
                                   << Values{{"url", url},
                                             {"folder", "None"},
                                             {"file", "None"},
                                             {"cookie", "None"},
                                             {"autoStart", "NO"}};
        QJsonObject withAgent = withId(download(url, "r.pdf"), "4f1c-9e.2_a");
        withAgent.insert("userAgent", "Mozilla/5.0 (X11; Linux x86_64) Test/1.0");
        QTest::newRow("id and user agent")
            << withAgent
            << Values{{"url", url},
                      {"folder", "None"},
                      {"file", "r.pdf"},
                      {"cookie", "None"},
                      {"autoStart", "NO"},
                      {"submissionId", "4f1c-9e.2_a"},
                      {"userAgent", "Mozilla/5.0 (X11; Linux x86_64) Test/1.0"}};
        QJsonObject emptyAgent = download(url);
        emptyAgent.insert("userAgent", "");
        QTest::newRow("empty user agent") << emptyAgent
                                          << Values{{"url", url},
                                                    {"folder", "None"},
                                                    {"file", "None"},
                                                    {"cookie", "None"},
                                                    {"autoStart", "NO"}};
        QTest::newRow("a path for a name") << download(url, "/home/u/Downloads/a b.zip")
                                           << Values{{"url", url},
                                                     {"folder", "None"},
                                                     {"file", "a b.zip"},
                                                     {"cookie", "None"},
                                                     {"autoStart", "NO"}};
    }

    // The application runs: the record goes to Submit, and the answer comes back only after the
    // application gave it.
    void aDownloadBecomesTheSubmissionRecord()
    {
        QFETCH(QJsonObject, message);
        QFETCH(Values, record);
        QProcessEnvironment slowAnswer = environment();
        slowAnswer.insert("VORNAKEL_HANDOFF_TEST_ANSWER_DELAY_MS", "700");
        QVERIFY(startApplication(slowAnswer));

        const Run run = runHost(frame(message), slowAnswer);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.onlyFrames);
        QCOMPARE(run.answers, (QList<QJsonObject>{message.contains("id")
                                                      ? withId(accepted(), message.value("id"))
                                                      : accepted()}));
        const auto submissions = m_log->events(QStringLiteral("submission"));
        QCOMPARE(submissions.size(), 1);
        QCOMPARE(submissions.first().value("via").toString(), QStringLiteral("method"));
        QCOMPARE(EventLog::record(submissions.first().value("values").toObject()), record);
        // The host ended after its answer, so the application had answered before.
        QCOMPARE(m_log->events(QStringLiteral("answered")).size(), 1);
    }

    void startsTheApplicationAndGoesOnAsSoonAsItIsReady()
    {
        // Ready comes about 50 ms after the start, so a first look after a full second would
        // submit about 950 ms after it. The limit of 600 ms below lies between that and a
        // submission at once.
        const Run run = runHost(frame(download("http://127.0.0.1:8080/a.iso", "a.iso")),
                                environment(QStringLiteral("accept"), QStringLiteral("50")));
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.onlyFrames);
        QCOMPARE(run.answers, (QList<QJsonObject>{accepted()}));
        QCOMPARE(m_log->names(), (QStringList{"started", "ready", "submission", "answered"}));
        // Looking for "Ready" once a second, as Kettlon does, would submit about a second
        // after the launch, more than 900 ms after this "Ready".
        const qint64 waited =
            m_log->events(QStringLiteral("submission")).first().value("ms").toInteger() -
            m_log->events(QStringLiteral("ready")).first().value("ms").toInteger();
        QVERIFY2(waited < 600, qPrintable(QString::number(waited)));
    }

    // One host process takes four messages. "[]" is valid JSON but not an object; it gets its own
    // refusal in third place, and the download after it is still handled.
    void handlesOneMessageAfterAnother()
    {
        const QByteArray input = frame(QJsonObject{{"type", "hello"}}) +
                                 frame(download("http://127.0.0.1:8080/1", "one")) +
                                 frame(QByteArray("[]")) +
                                 frame(download("http://127.0.0.1:8080/2", "two"));
        const Run run = runHost(input, environment());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.onlyFrames);
        QCOMPARE(run.answers,
                 (QList<QJsonObject>{hello(), accepted(),
                                     refused("The message is not a JSON object."), accepted()}));
        const auto submissions = m_log->submissions();
        QCOMPARE(submissions.size(), 2);
        QCOMPARE(submissions.at(0).value("file").toString(), QStringLiteral("one"));
        QCOMPARE(submissions.at(1).value("file").toString(), QStringLiteral("two"));
        QCOMPARE(m_log->events(QStringLiteral("started")).size(), 1);
    }

    // One host serves a burst: it reads on while the earlier downloads wait for the
    // application, and answers each with its id as the application confirms it, in whatever
    // order that comes; the input ends at once, and the host still answers all before it exits.
    void pipelinedDownloadsAreAnsweredWithTheirIds()
    {
        QProcessEnvironment environment = this->environment();
        environment.insert("VORNAKEL_HANDOFF_TEST_HOLD", "5");
        environment.insert("VORNAKEL_HANDOFF_TEST_ANSWER_DELAY_MS", "300");
        environment.insert("VORNAKEL_KETTLON_SUBMIT_TIMEOUT", "5");
        QVERIFY(startApplication(environment));
        QByteArray input;
        QList<QJsonObject> expected;
        for (int i = 1; i <= 5; ++i) {
            const QString id = QStringLiteral("d%1-7f3a.x_Y").arg(i);
            input += frame(withId(download(QStringLiteral("http://127.0.0.1:8080/%1").arg(i)), id));
            expected.append(withId(accepted(), id));
        }

        const Run run = runHost(input, environment);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.onlyFrames);
        QCOMPARE(sortedById(run.answers), expected);
        // The application held every answer until all five were waiting, and gave the newest
        // first.
        QCOMPARE(run.answers.first(), expected.last());
        QCOMPARE(m_log->names(), (QStringList{"started", "ready", "submission", "submission",
                                              "submission", "submission", "submission", "answered",
                                              "answered", "answered", "answered", "answered"}));
        QCOMPARE(m_log->submissions().at(2).value("submissionId").toString(),
                 QStringLiteral("d3-7f3a.x_Y"));
    }

    // An answer without an id belongs, for the extension, to its oldest unanswered message: so
    // the answer to a message without one is written only after every earlier message's.
    void answersWithoutIdKeepTheOrderOfTheirMessages_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<QJsonObject>>("answers");
        const auto dl = [](int n) {
            return download(QStringLiteral("http://127.0.0.1:8080/%1").arg(n));
        };
        QTest::newRow("an older extension")
            << frame(dl(1)) + frame(QByteArray("[]")) + frame(dl(2))
            << QList<QJsonObject>{accepted(), refused("The message is not a JSON object."),
                                  accepted()};
        QTest::newRow("after messages with ids")
            << frame(withId(dl(1), "x")) + frame(withId(dl(2), "y")) +
                   frame(QJsonObject{{"type", "hello"}})
            << QList<QJsonObject>{withId(accepted(), "y"), withId(accepted(), "x"), hello()};
        QTest::newRow("overtaken by one with an id")
            << frame(dl(1)) + frame(withId(dl(2), "x"))
            << QList<QJsonObject>{withId(accepted(), "x"), accepted()};
        QTest::newRow("hello with an id, at once")
            << frame(withId(dl(1), "x")) + frame(QJsonObject{{"type", "hello"}, {"id", "h"}}) +
                   frame(withId(dl(2), "y"))
            << QList<QJsonObject>{withId(hello(), "h"), withId(accepted(), "y"),
                                  withId(accepted(), "x")};
        QTest::newRow("a bad id waits its turn")
            << frame(withId(dl(1), "x")) + frame(withId(dl(2), "not ok")) +
                   frame(withId(dl(3), "y"))
            << QList<QJsonObject>{withId(accepted(), "y"), withId(accepted(), "x"),
                                  refused(badIdReason)};
    }

    void answersWithoutIdKeepTheOrderOfTheirMessages()
    {
        QFETCH(QByteArray, input);
        QFETCH(QList<QJsonObject>, answers);
        QProcessEnvironment environment = this->environment();
        // The two downloads answered, newest first, once both wait.
        environment.insert("VORNAKEL_HANDOFF_TEST_HOLD", "2");
        environment.insert("VORNAKEL_KETTLON_SUBMIT_TIMEOUT", "5");
        QVERIFY(startApplication(environment));
        const Run run = runHost(input, environment);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.onlyFrames);
        QCOMPARE(run.answers, answers);
    }

    void aBadIdIsRefusedWithoutEchoingIt_data()
    {
        QTest::addColumn<QJsonValue>("id");
        QTest::newRow("a number") << QJsonValue(7);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
        QTest::newRow("an object") << QJsonValue(QJsonObject{{"a", "b"}});
        QTest::newRow("empty") << QJsonValue("");
        QTest::newRow("129 characters") << QJsonValue(QString(129, u'a'));
        QTest::newRow("a space") << QJsonValue("a b");
        QTest::newRow("a line break") << QJsonValue("a\r\nb");
        QTest::newRow("markup") << QJsonValue("<b>x</b>");
        QTest::newRow("quotes") << QJsonValue("a\"b");
        QTest::newRow("not ASCII") << QJsonValue("caf\u00e9");
        QTest::newRow("a slash") << QJsonValue("../x");
    }

    void aBadIdIsRefusedWithoutEchoingIt()
    {
        QFETCH(QJsonValue, id);
        const Run run = runHost(frame(withId(download("http://127.0.0.1:8080/a"), id)) +
                                    frame(QJsonObject{{"type", "hello"}, {"id", id}}),
                                environment());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.onlyFrames);
        QCOMPARE(run.answers, (QList<QJsonObject>{refused(badIdReason), refused(badIdReason)}));
        QVERIFY(!QFile::exists(m_log->path()));
    }

    // The longest id, and every character an id may hold, are taken and echoed.
    void anIdAtTheLimitIsEchoed()
    {
        const QString longest = QStringLiteral("AZaz09._-") + QString(119, u'q');
        QCOMPARE(longest.size(), 128);
        QVERIFY(startApplication(environment()));
        const Run run = runHost(frame(withId(download("http://127.0.0.1:8080/a"), longest)) +
                                    frame(QJsonObject{{"type", "hello"}, {"id", longest}}) +
                                    frame(withId(QJsonObject{{"type", "download"}}, longest)),
                                environment());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.onlyFrames);
        QCOMPARE(sortedById(run.answers).size(), 3);
        QVERIFY(run.answers.contains(withId(accepted(), longest)));
        QVERIFY(run.answers.contains(withId(hello(), longest)));
        QVERIFY(run.answers.contains(
            withId(refused("The message has no address (\"url\")."), longest)));
    }

    // The host keeps a bounded number of downloads waiting for the application: it reads the
    // next one only once an earlier one was answered.
    void atMostThirtyTwoDownloadsWaitAtOnce()
    {
        QProcessEnvironment environment = this->environment(QStringLiteral("never"));
        environment.insert("VORNAKEL_KETTLON_SUBMIT_TIMEOUT", "3");
        QVERIFY(startApplication(environment));
        QByteArray input;
        for (int i = 0; i < 40; ++i)
            input += frame(withId(download(QStringLiteral("http://127.0.0.1:8080/%1").arg(i)),
                                  QStringLiteral("n%1").arg(i)));

        const Run run = runHost(input, environment);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.onlyFrames);
        QCOMPARE(run.answers.size(), 40);
        for (const QJsonObject& answer : run.answers)
            QCOMPARE(answer.value("reason").toString(),
                     QStringLiteral("Vornakel Downloader did not answer within 3 seconds."));
        const auto submissions = m_log->events(QStringLiteral("submission"));
        QCOMPARE(submissions.size(), 40);
        const qint64 first = submissions.first().value("ms").toInteger();
        const auto early = std::count_if(
            submissions.cbegin(), submissions.cend(), [first](const QJsonObject& submission) {
                return submission.value("ms").toInteger() < first + 2500;
            });
        QCOMPARE(early, 32);
    }

    // A burst that finds the application not running starts it once, and every download goes
    // to it as soon as it is ready.
    void aBurstStartsTheApplicationOnce()
    {
        QByteArray input;
        QList<QJsonObject> expected;
        for (int i = 0; i < 6; ++i) {
            const QString id = QStringLiteral("b%1").arg(i);
            input += frame(withId(download(QStringLiteral("http://127.0.0.1:8080/%1").arg(i)), id));
            expected.append(withId(accepted(), id));
        }
        const Run run =
            runHost(input, environment(QStringLiteral("accept"), QStringLiteral("300")));
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.onlyFrames);
        QCOMPARE(sortedById(run.answers), expected);
        QCOMPARE(m_log->events(QStringLiteral("started")).size(), 1);
        QCOMPARE(m_log->submissions().size(), 6);
    }

    // The port stays open while the application quits (it quits by itself when idle, if the
    // user asked for that): the next download starts it again.
    void aDownloadAfterTheApplicationQuitStartsItAgain()
    {
        QProcess host;
        host.setProcessEnvironment(environment());
        host.start(bundleHost(), {"chrome-extension://knldjmfmopnpolahpmmgbagdohdnhkik/"});
        QVERIFY(host.waitForStarted(10000));
        QByteArray out;
        QList<QJsonObject> answers;
        const auto answered = [&host, &out, &answers](qsizetype count) {
            return QTest::qWaitFor(
                [&] {
                    out += host.readAllStandardOutput();
                    bool whole = false;
                    answers = answersIn(out, &whole);
                    return whole && answers.size() >= count;
                },
                20000);
        };
        host.write(frame(withId(download("http://127.0.0.1:8080/1"), "first")));
        QVERIFY(answered(1));
        FakeApplicationRuns::endAll(*m_log);
        QTRY_VERIFY_WITH_TIMEOUT(!applicationRunning(), 10000);

        host.write(frame(withId(download("http://127.0.0.1:8080/2"), "second")));
        QVERIFY(answered(2));
        host.closeWriteChannel();
        QVERIFY(host.waitForFinished(20000));
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(answers,
                 (QList<QJsonObject>{withId(accepted(), "first"), withId(accepted(), "second")}));
        QCOMPARE(m_log->events(QStringLiteral("started")).size(), 2);
        QCOMPARE(m_log->submissions().size(), 2);
    }

    // The column running tells whether the test starts the application before the host. It is
    // false in the last row, because there the host itself has to start it and wait in vain for
    // Ready.
    void saysWhyTheApplicationDidNotTakeIt_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("readyDelay");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused") << "refuse"
                                 << "0" << true
                                 << "Vornakel Downloader refused the download: Folder invalid";
        QTest::newRow("never answered")
            << "never"
            << "0" << true << "Vornakel Downloader did not answer within 1 seconds.";
        QTest::newRow("older application")
            << "unsupported"
            << "0" << true
            << "The running Vornakel Downloader is too old to confirm downloads; quit it and try "
               "again.";
        QTest::newRow("started but never ready")
            << "accept"
            << "never" << false
            << "Vornakel Downloader was started but did not report ready within 1 seconds.";
    }

    void saysWhyTheApplicationDidNotTakeIt()
    {
        QFETCH(QString, answer);
        QFETCH(QString, readyDelay);
        QFETCH(bool, running);
        QFETCH(QString, reason);
        // this-> is needed because the new variable already hides the method of the same name in
        // its own initialiser.
        QProcessEnvironment environment = this->environment(answer, readyDelay);
        environment.insert("VORNAKEL_KETTLON_READY_TIMEOUT", "1");
        environment.insert("VORNAKEL_KETTLON_SUBMIT_TIMEOUT", "1");
        if (running)
            QVERIFY(startApplication(environment));

        const Run run = runHost(frame(download("http://127.0.0.1:8080/a")), environment);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.onlyFrames);
        QCOMPARE(run.answers, (QList<QJsonObject>{refused(reason)}));
    }

    // Both hosts are copies outside the bundle that init() installed. The first has no bundle
    // around it; the second lies in the right folders, but nothing has put an application there.
    void saysWhenTheApplicationCannotStart_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("reason");
        QTest::newRow("host outside the bundle")
            << "elsewhere/vornakel-native-host"
            << "Vornakel Downloader is not running, and it cannot be started from here: the host "
               "is not inside its application bundle.";
        QTest::newRow("bundle without the application")
            << "Other/Vornakel Downloader.app/Contents/Resources/vornakel-native-host"
            << "Vornakel Downloader is not running and could not be started.";
    }

    void saysWhenTheApplicationCannotStart()
    {
        QFETCH(QString, host);
        QFETCH(QString, reason);
        QVERIFY(TestBundle::copyNativeHost(m_dir->filePath(host)));
        const Run run = runHost(m_dir->filePath(host), frame(download("http://127.0.0.1:8080/a")),
                                environment());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.onlyFrames);
        QCOMPARE(run.answers, (QList<QJsonObject>{refused(reason)}));
        // The bundle from init() lies in the same directory, so this also shows that the host did
        // not start that one.
        QVERIFY(!QFile::exists(m_log->path()));
    }

    void refusesMalformedMessages_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<QJsonObject>>("answers");
        QTest::newRow("not JSON") << frame(QByteArray("{\"type\": download"))
                                  << QList<QJsonObject>{
                                         refused("The message is not valid JSON in UTF-8.")};
        QTest::newRow("not UTF-8")
            << frame(QByteArray("{\"type\":\"hello\",\"x\":\"\xff\"}"))
            << QList<QJsonObject>{refused("The message is not valid JSON in UTF-8.")};
        QTest::newRow("no type") << frame(QJsonObject{{"url", "http://127.0.0.1/a"}})
                                 << QList<QJsonObject>{
                                        refused("The message has no known type (\"download\" or "
                                                "\"hello\").")};
        QTest::newRow("unknown type")
            << frame(QJsonObject{{"type", "upload"}})
            << QList<QJsonObject>{refused("The message has no known type (\"download\" or "
                                          "\"hello\").")};
        QTest::newRow("no address")
            << frame(QJsonObject{{"type", "download"}})
            << QList<QJsonObject>{refused("The message has no address (\"url\").")};
        QTest::newRow("address not text")
            << frame(QJsonObject{{"type", "download"}, {"url", 7}})
            << QList<QJsonObject>{refused("The member \"url\" is not text.")};
        QTest::newRow("cookie not text")
            << frame(QJsonObject{
                   {"type", "download"}, {"url", "http://127.0.0.1/"}, {"cookie", QJsonArray()}})
            << QList<QJsonObject>{refused("The member \"cookie\" is not text.")};
        QTest::newRow("ftp address")
            << frame(download("ftp://127.0.0.1/a"))
            << QList<QJsonObject>{refused("Only http and https addresses can be handed over.")};
        QTest::newRow("address without host")
            << frame(download("http:///a"))
            << QList<QJsonObject>{refused("The address is not valid.")};
        QTest::newRow("oversized address")
            << frame(download("http://127.0.0.1/" + QString(40000, u'a')))
            << QList<QJsonObject>{refused("The address is longer than 32 KiB.")};
        QTest::newRow("oversized referrer")
            << frame(download("http://127.0.0.1/", "", "http://127.0.0.1/" + QString(40000, u'r')))
            << QList<QJsonObject>{refused("The referrer is longer than 32 KiB.")};
        QTest::newRow("user agent not text")
            << frame(QJsonObject{
                   {"type", "download"}, {"url", "http://127.0.0.1/"}, {"userAgent", 5}})
            << QList<QJsonObject>{refused("The member \"userAgent\" is not text.")};
        QTest::newRow("oversized user agent")
            << frame(QJsonObject{{"type", "download"},
                                 {"url", "http://127.0.0.1/"},
                                 {"userAgent", QString(1025, u'u')}})
            << QList<QJsonObject>{refused("The user agent is longer than 1 KiB.")};
        QTest::newRow("oversized user agent, with id")
            << frame(QJsonObject{{"type", "download"},
                                 {"id", "u1"},
                                 {"url", "http://127.0.0.1/"},
                                 {"userAgent", QString(1025, u'u')}})
            << QList<QJsonObject>{withId(refused("The user agent is longer than 1 KiB."), "u1")};
        // Read past, so that the next message is understood.
        QTest::newRow("over 1 MiB, then hello")
            << frame(QByteArray(2 * 1024 * 1024, ' ')) + frame(QJsonObject{{"type", "hello"}})
            << QList<QJsonObject>{refused("The message is larger than 1 MiB."), hello()};
        QTest::newRow("cut short in the length")
            << QByteArray("\x10\x00", 2)
            << QList<QJsonObject>{refused("The message ended before its announced length.")};
        QTest::newRow("cut short in the body")
            << frame(QJsonObject{{"type", "hello"}}).chopped(3)
            << QList<QJsonObject>{refused("The message ended before its announced length.")};
        QTest::newRow("hello, then cut short")
            << frame(QJsonObject{{"type", "hello"}}) + QByteArray("\xff\xff\xff\x7f{", 5)
            << QList<QJsonObject>{hello(),
                                  refused("The message ended before its announced length.")};
    }

    void refusesMalformedMessages()
    {
        QFETCH(QByteArray, input);
        QFETCH(QList<QJsonObject>, answers);
        const Run run = runHost(input, environment());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.onlyFrames);
        QCOMPARE(run.answers, answers);
        QVERIFY(!QFile::exists(m_log->path()));
    }

    void aBrowserWithoutSessionBusReachesTheUsersOwn_data()
    {
        QTest::addColumn<bool>("standardBusExists");
        QTest::addColumn<QJsonObject>("answer");
        QTest::newRow("standard bus") << true << accepted();
        QTest::newRow("no bus at all")
            << false
            << refused("There is no session bus, so Vornakel Downloader cannot be reached.");
    }

    void aBrowserWithoutSessionBusReachesTheUsersOwn()
    {
        QFETCH(bool, standardBusExists);
        QFETCH(QJsonObject, answer);
        // The application is started with the ordinary environment and so sits on the test's bus;
        // only the host below loses the address.
        QVERIFY(startApplication(environment()));
        QTemporaryDir emptyRuntime;
        QProcessEnvironment environment = this->environment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        environment.insert("XDG_RUNTIME_DIR",
                           standardBusExists ? m_runtime.path() : emptyRuntime.path());

        const Run run = runHost(frame(download("http://127.0.0.1:8080/a")), environment);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.onlyFrames);
        QCOMPARE(run.answers, (QList<QJsonObject>{answer}));
        // In the second case the application runs but gets nothing, which shows that the host did
        // not reach it by another way.
        QCOMPARE(m_log->submissions().size(), standardBusExists ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(NativeHostTest)
#include "NativeHostTest.moc"
