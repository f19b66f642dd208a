// vornakel-fetch as a user runs it: its options, its JSON lines and its exit status.
#include "tests/fixtures/TestCertificate.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/transfer/HostileCases.h"
#include "tests/transfer/TransferProbe.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
// What is left of one run of the tool. The exitCode of -1 stands until the process has ended
// normally, so a run that crashed or was killed at the time limit cannot pass for the 0 or 1 that
// the tests expect.
struct Run {
    int exitCode = -1;
    QList<QJsonObject> lines;
    QByteArray errors;

    // Keeps the order of output and whole objects, so a test can look at the fields of each line,
    // such as attempt and delay of a Retry line. Names are compared in full, with the
    // NotificationDMFile prefix that events() strips.
    QList<QJsonObject> linesOf(const QString& event) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject& line : lines) {
            if (line.value("event").toString() == event)
                found.append(line);
        }
        return found;
    }

    // Reduces the run to a short list that a test row can spell out. The prefix is 18 characters
    // long, so NotificationDMFileAbort becomes "Abort", and a ChangeState line becomes its bare
    // state number, such as "2". Names without the prefix, such as Retry, stay as they are.
    QStringList events() const
    {
        QStringList names;
        for (const QJsonObject& line : lines) {
            const QString event = line.value("event").toString();
            const QString name = event.startsWith("NotificationDMFile") ? event.mid(18) : event;
            names.append(name == "ChangeState"
                             ? QStringLiteral("%1").arg(line.value("state").toInt())
                             : name);
        }
        return names;
    }
};

// Runs the tool while this thread's event loop goes on, so that a server of the test itself
// can answer it.
// Short delays between tries, and the test certificate trusted.
QProcessEnvironment quickRetries(const TestCertificate& certificate)
{
    // Starts from the system environment and adds to it, because setProcessEnvironment replaces
    // everything the child would otherwise inherit.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VORNAKEL_RETRY_DELAY_SCALE", "0.01");
    environment.insert("CURL_CA_BUNDLE", certificate.certFile());
    return environment;
}

// Small limits, so that the silent servers of the table use up all their tries within the 15
// seconds those cases allow. Raising a limit here means raising withinSeconds there.
const QStringList shortLimits{"--connect-timeout", "2", "--answer-timeout", "2",
                              "--stall-timeout",   "2"};

// Starts the built binary and spins a local event loop until it ends, fails to start or has used
// 60 seconds. A blocking waitForFinished would starve the servers that live in this thread, and
// the tool would wait for answers that could not be sent. Output is read in one go after the end.
Run fetch(const QStringList& arguments,
          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that cannot be started emits no finished signal, so errorOccurred has to end the
    // loop as well.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(QStringLiteral(VORNAKEL_BINARY_DIR "/bin/vornakel-fetch"), arguments);
    loop.exec();
    Run run;
    // Still running here means that the time limit ended the loop. The process is killed and
    // waited for, because a QProcess must not be destroyed while its child runs, and the untouched
    // Run with -1 and no lines goes back.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash also leaves some value in exitCode(), so exitStatus() decides first whether that
    // value counts.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.errors = process.readAllStandardError();
    // Splitting at the newlines leaves an empty piece after the last one, which is skipped. A line
    // that is not a JSON object still counts: it becomes an empty object, whose event name is
    // empty and shows up in events().
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            run.lines.append(QJsonDocument::fromJson(line).object());
    }
    return run;
}
} // namespace

// Each test starts the real binary as a child process and judges it by exit status, JSON lines,
// stderr and the file on disk. The server and the certificate are shared by all tests, while every
// download gets a temporary folder of its own.
class FetchToolTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, and a failed check here keeps them from
    // running at all.
    void initTestCase()
    {
        QVERIFY(m_server.start());
        QVERIFY(m_certificate.create());
    }

    // Arguments: "{url}" stands for the server, "{dir}" for a fresh folder.
    void exitStatusAndEvents_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<qint64>("servedSize");

        // The sequence of a download that succeeds, in the short form of Run::events(): bare
        // numbers are states, words are notifications.
        const QStringList done{"0", "2", "3", "Begin", "4", "Finish"};
        // A row that expects exit status 0 has to ask for seed=4 and save to a.data, since the
        // test body compares that file with content made from seed 4.
        QTest::newRow("finished") << QStringList{"{url}/file?size=2500000&seed=4", "{dir}/a.data"}
                                  << 0 << done << qint64(2500000);
        QTest::newRow("status error") << QStringList{"{url}/missing", "{dir}/a.data"} << 1
                                      << QStringList{"0", "2", "7", "Abort", "7"} << qint64(0);
        QTest::newRow("web page") << QStringList{"{url}/file?content=html", "{dir}/a.pdf"} << 1
                                  << QStringList{"0", "2", "3", "Begin", "4", "6", "Web"}
                                  << qint64(0);
        // The server wants a login here and the command line gives none, so the run ends with a
        // Login event and exit status 1 instead of an Abort.
        QTest::newRow("login wanted")
            << QStringList{"{url}/file?size=10&user=u&password=p", "{dir}/a.data"} << 1
            << QStringList{"0", "2", "Login"} << qint64(0);
        // The password file holds "p" and a newline, while the server expects "p" alone, so this
        // row passes only if the line end is not taken as part of the password.
        QTest::newRow("login given") << QStringList{"--user",
                                                    "u",
                                                    "--password-file",
                                                    "{dir}/password",
                                                    "{url}/file?size=10&seed=4&user=u&password=p",
                                                    "{dir}/a.data"}
                                     << 0 << done << qint64(10);
        // An address that is refused still reports state 0 before the run ends. The two rows after
        // this one fail on the command line itself and print no JSON line.
        QTest::newRow("refused address") << QStringList{"ftp://127.0.0.1/a", "{dir}/a.data"} << 1
                                         << QStringList{"0"} << qint64(0);
        QTest::newRow("one argument")
            << QStringList{"{url}/file?size=10"} << 1 << QStringList() << qint64(0);
        QTest::newRow("unknown option")
            << QStringList{"--nope", "{url}/file?size=10", "{dir}/a.data"} << 1 << QStringList()
            << qint64(0);
    }

    void exitStatusAndEvents()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, events);
        QFETCH(qint64, servedSize);

        QTemporaryDir dir;
        // Written for every row, though only the row with --password-file reads it.
        writeContent(dir.filePath("password"), "p\n");
        // Arguments without a placeholder pass through unchanged, so options and their values need
        // no special treatment.
        for (QString& argument : arguments) {
            argument.replace("{url}", m_server.url("").toString()).replace("{dir}", dir.path());
        }
        const Run run = fetch(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.events(), events);
        if (exitCode == 0)
            QCOMPARE(contentOf(dir.filePath("a.data")), TestHttpServer::fileContent(servedSize, 4));
        // A run that got no further than state 0 has no event that explains the failure, so the
        // reason has to be on stderr.
        if (events.isEmpty() || events.last() == "0")
            QVERIFY(!run.errors.isEmpty());
    }

    // Pins the fields of the Abort line that a program reading the output relies on.
    void abortLineCarriesTheError()
    {
        QTemporaryDir dir;
        // A 503 is worth another try, so without "--retries 0" the run would go on to Retry lines
        // before it aborts.
        const Run run =
            fetch({"--retries", "0", m_server.url("/file?size=10&status=503").toString(),
                   dir.filePath("a.data")});
        QCOMPARE(run.exitCode, 1);
        // The index rests on the order of lines for a refused status: states 0, 2 and 7 come
        // first, as in the "status error" row, which puts the Abort line at 3.
        const QJsonObject abort = run.lines.at(3);
        QCOMPARE(abort.value("event").toString(), "NotificationDMFileAbort");
        QCOMPARE(abort.value("state").toInt(), 7);
        QCOMPARE(abort.value("domain").toString(), "lorvane.quintel.VornakelDownloader");
        QCOMPARE(abort.value("code").toInt(), 401);
        // The whole object is compared, so an additional key fails the test just as a wrong value
        // does.
        QCOMPARE(abort.value("details").toObject(),
                 QJsonObject({{"Type", "HTTP Error"},
                              {"HTTP Code", 503},
                              {"HTTP Message", "Service Unavailable"}}));
        // Transient tells the kind of failure, not whether tries were left: it is true here
        // although no retry was allowed.
        QCOMPARE(abort.value("transient").toBool(), true);
    }

    // Resumes a partial file and reads the options back from the headers that the server recorded.
    void optionsReachTheRequest()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.data");
        const QByteArray served = TestHttpServer::fileContent(3000000, 4);
        writeContent(path, served.left(1234567));
        // The server is shared and its list of requests grows from test to test, so the first
        // request of this run is the one at the count taken before it.
        const qsizetype before = m_server.requests().size();
        const Run run = fetch({"--size", "3000000", "--user-agent", "Probe/2", "--cookie", "k=v",
                               "--report-lateness",
                               m_server.url("/file?size=3000000&seed=4").toString(), path});
        QCOMPARE(run.exitCode, 0);
        const TestHttpRequestRecord request = m_server.requests().at(before);
        // The partial holds 1234567 bytes, at offsets 0 to 1234566, so the range has to begin at
        // 1234567.
        QCOMPARE(request.header("Range").value_or(""), "bytes=1234567-3000000");
        QCOMPARE(request.header("User-Agent").value_or(""), "Probe/2");
        QCOMPARE(request.header("Cookie").value_or(""), "k=v");
        QCOMPARE(contentOf(path), served);
        // The report goes to stderr, so stdout stays pure JSON lines.
        QVERIFY(run.errors.startsWith("main-thread-lateness-max-ms "));
    }

    void helpDescribesTheOptions()
    {
        // No server of this thread takes part, so a plain blocking wait is enough here.
        QProcess process;
        process.start(QStringLiteral(VORNAKEL_BINARY_DIR "/bin/vornakel-fetch"), {"--help"});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        const QByteArray help = process.readAllStandardOutput();
        for (const char* option : {"--size", "--validator", "--user-agent", "--cookie", "--user",
                                   "--password-file", "--retries", "--connect-timeout",
                                   "--answer-timeout", "--stall-timeout", "URL", "LOCALFILE"})
            QVERIFY2(help.contains(option), option);
    }

    // The tool against every misbehaving server of the engine's own table, over HTTP and
    // HTTPS: exit status 0 with the whole file, or 1 with a sound prefix, one Retry line per try
    // again and, after a failure, an Abort line that tells whether it may pass; 1 with the
    // bytes on disk as they were after a web page.
    void hostileServers_data() { addHostileCaseRows(); }

    // Runs one row of the shared table. What every row must hold, the time limit, the number of
    // requests and the form of the Retry lines, is checked first, and then each outcome has its
    // own checks and returns early.
    void hostileServers()
    {
        QFETCH(bool, tls);
        QFETCH(HostileCase, hostile);
        // Without a certificate the scene serves plain HTTP. The scene also puts the partial file
        // in place, so it has to exist before the tool starts.
        HostileScene scene(hostile, tls ? &m_certificate : nullptr);
        QVERIFY(scene.isListening());
        const QString& path = scene.path;
        QElapsedTimer clock;
        clock.start();
        // Two retries make three tries in all, which is where the 3 requests of the transient rows
        // come from. quickRetries shortens the delays, so the time is spent on the server's
        // behaviour, and makes the https rows trust the certificate.
        const Run run =
            fetch(QStringList{"--retries", "2", "--size", QString::number(hostile.knownSize)} +
                      shortLimits + QStringList{scene.url(), path},
                  quickRetries(m_certificate));
        QVERIFY(clock.elapsed() <= hostile.withinSeconds * 1000);
        // A negative count in the table leaves the number of requests open, and a negative code
        // below does the same for the error code.
        if (hostile.requests >= 0)
            QCOMPARE(scene.server.requests.size(), hostile.requests);
        const QList<QJsonObject> retries = run.linesOf("Retry");
        // Attempts are numbered from 1 without gaps, so the first Retry line carries attempt 1.
        for (qsizetype i = 0; i < retries.size(); ++i) {
            QCOMPARE(retries[i].value("attempt").toInt(), int(i + 1));
            QVERIFY(retries[i].value("delay").toDouble() > 0);
            QVERIFY(!retries[i].value("reason").toString().isEmpty());
        }
        if (hostile.outcome == HostileCase::Outcome::Finished) {
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(run.events().last(), "Finish");
            QCOMPARE(contentOf(path), hostileFile());
            return;
        }
        QCOMPARE(run.exitCode, 1);
        // A web page ends the run without the checks on the Abort line below. The partial must be
        // byte for byte what the scene wrote, with nothing of the page in it.
        if (hostile.outcome == HostileCase::Outcome::WebPage) {
            QCOMPARE(run.events().last(), "Web");
            QCOMPARE(contentOf(path), hostileFile().left(hostile.onDisk));
            return;
        }
        const QList<QJsonObject> aborts = run.linesOf("NotificationDMFileAbort");
        QCOMPARE(aborts.size(), 1);
        if (hostile.code >= 0)
            QCOMPARE(aborts.first().value("code").toInteger(), hostile.code);
        QCOMPARE(aborts.first().value("transient").toBool(), hostile.transient);
        // A transient failure must have used both retries and a final one none. Requests can still
        // outnumber tries: the part that stops short takes 2 requests with no Retry line, because
        // asking for the rest of a file is not a retry.
        QCOMPARE(retries.size(), hostile.transient ? 2 : 0);
        // Whatever stays on disk must be a prefix of the true file, so a later resume can build on
        // it. Since left() cannot give more than the whole file, a file that grew too long fails
        // as well.
        const QByteArray left = contentOf(path);
        QVERIFY2(left.size() >= hostile.atLeast, qPrintable(QString::number(left.size())));
        QCOMPARE(left, hostileFile().left(left.size()));
    }

    // A failure before the first byte of the body leaves no file that the tool made, and never
    // takes away one that was there before it ran (a partial it was asked to resume).
    void aFailureBeforeTheBodyLeavesNoFileItMade_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("partial");
        // Each failure runs once with nothing on disk and once with a partial there, since the
        // expected result is opposite: no file, or the file unchanged.
        for (const bool partial : {false, true}) {
            for (const char* failure : {"404", "403", "refused login", "bad certificate",
                                        "redirect loop", "unreachable proxy"}) {
                const QString row = QStringLiteral("%1, %2").arg(
                    QString::fromLatin1(failure), partial ? "a partial there" : "a new file");
                QTest::newRow(qPrintable(row)) << QString::fromLatin1(failure) << partial;
            }
        }
    }

    // Turns the failure's name into an address and an environment, then runs the tool once without
    // retries.
    void aFailureBeforeTheBodyLeavesNoFileItMade()
    {
        QFETCH(QString, failure);
        QFETCH(bool, partial);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Inherited settings could undo a row: a certificate bundle might trust the test's
        // certificate, and a no_proxy list might lead the request past the unreachable proxy.
        for (const char* name : {"CURL_CA_BUNDLE", "no_proxy", "NO_PROXY"})
            environment.remove(QString::fromLatin1(name));
        // Declared out here so that it is still listening when the tool runs, long after the
        // branch that starts it.
        TestHttpServer https;
        QString url = m_server.url("/file?size=300000&seed=4").toString();
        if (failure == "404") {
            url = m_server.url("/missing").toString();
        } else if (failure == "403") {
            url = m_server.url("/file?size=300000&status=403").toString();
        } else if (failure == "refused login") {
            url = m_server.url("/file?size=300000&user=u&password=p").toString();
        } else if (failure == "bad certificate") {
            // The test's own certificate, which nothing here trusts.
            QVERIFY(https.start(m_certificate.certFile(), m_certificate.keyFile()));
            url = https.url("/file?size=300000&seed=4").toString();
        } else if (failure == "redirect loop") {
            url = m_server.url("/redirect?hops=25").toString();
        } else {
            // Listening and then leaving the branch yields a port that was free a moment ago and
            // that nothing answers on: the server closes at the end of this block, before the tool
            // starts.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            environment.insert("http_proxy",
                               QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("a.data");
        // The first 1000 bytes of the very content that the server would send, so the partial is
        // one the tool could really resume.
        const QByteArray before = TestHttpServer::fileContent(300000, 4).left(1000);
        if (partial)
            writeContent(path, before);
        const Run run =
            fetch({"--retries", "0", "--size", partial ? "300000" : "0", url, path}, environment);
        QCOMPARE(run.exitCode, 1);
        if (partial)
            QCOMPARE(contentOf(path), before);
        else
            QVERIFY2(!QFileInfo::exists(path), qPrintable(run.events().join(' ')));
    }

    // Cut three times in the middle, the download completes by itself: three Retry lines, no
    // Abort, the file whole.
    void cutThreeTimesCompletesWithThreeRetries()
    {
        const QByteArray content = TestHttpServer::fileContent(4000000, 21);
        // The index counts from 0, so the first three requests get cut answers and the fourth a
        // full one. The lambda holds content by reference, which is why content is declared before
        // the server.
        HostileHttpServer server([&content](const HostileRequest& request) {
            QList<HostileStep> steps = serveCorrectly(request, content);
            if (request.index < 3) {
                QByteArray& answer = steps.first().bytes;
                // The cut is measured from the end of the head, whose announced length stays that
                // of the full body. Each cut answer gives 700000 bytes, so three of them leave
                // 2100000 on disk and the fourth has 1900000 to send.
                const qsizetype body = answer.indexOf("\r\n\r\n") + 4;
                answer.truncate(body + 700000);
                steps.append(HostileStep::close());
            }
            return steps;
        });
        QVERIFY(server.listen());
        QTemporaryDir dir;
        const QString path = dir.filePath("a.data");
        const Run run = fetch({server.url().toString(), path}, quickRetries(m_certificate));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.linesOf("Retry").size(), 3);
        QCOMPARE(run.linesOf("NotificationDMFileAbort").size(), 0);
        QCOMPARE(run.events().last(), "Finish");
        QCOMPARE(contentOf(path), content);
        QCOMPARE(server.requests.size(), 4);
    }

    // A file changed on the server between two runs comes out as the new file: the first run's
    // Abort line tells the size and version to resume with, and the second run gets all of the
    // new version instead of continuing the old one.
    void changedFileBetweenRunsComesOutNew()
    {
        // Both versions have 3000000 bytes, so the size cannot give the change away. Only the
        // validator can.
        const QByteArray oldContent = TestHttpServer::fileContent(3000000, 22);
        const QByteArray newContent = TestHttpServer::fileContent(3000000, 23);
        HostileHttpServer server([&oldContent](const HostileRequest& request) {
            QList<HostileStep> steps = serveCorrectly(request, oldContent, "ETag: \"old\"");
            // Cutting 1000000 bytes off the end leaves 2000000 of the body, the size found on disk
            // after the first run.
            steps.first().bytes.chop(1000000);
            steps.append(HostileStep::close());
            return steps;
        });
        QVERIFY(server.listen());
        QTemporaryDir dir;
        const QString path = dir.filePath("a.data");
        const Run first = fetch({"--retries", "0", server.url().toString(), path});
        QCOMPARE(first.exitCode, 1);
        // value(0) gives an empty object when there is no Abort line, so the comparisons below
        // fail in the normal way instead of reading past the list.
        const QJsonObject abort = first.linesOf("NotificationDMFileAbort").value(0);
        QCOMPARE(abort.value("validator").toString(), "\"old\"");
        QCOMPARE(abort.value("size").toInteger(), oldContent.size());
        QCOMPARE(QFileInfo(path).size(), 2000000);

        // The same server gets a new script, so the address stays the same and only the file
        // behind it changes.
        server.setScript([&newContent](const HostileRequest& request) {
            return serveCorrectly(request, newContent, "ETag: \"new\"");
        });
        // Size and validator are taken from the first run's Abort line, as a caller that resumes
        // later would do.
        const Run second =
            fetch({"--size", QString::number(abort.value("size").toInteger()), "--validator",
                   abort.value("validator").toString(), server.url().toString(), path});
        QCOMPARE(second.exitCode, 0);
        // If-Range makes the range depend on the version: the old tag no longer matches, so a
        // correct server sends the whole file, and the 2000000 old bytes must be replaced.
        QCOMPARE(server.requests.last().header("If-Range").value_or(""), "\"old\"");
        QCOMPARE(contentOf(path), newContent);
    }

private:
    // Keeps a record of requests across all tests, so a test that looks at one has to note the
    // count before its run.
    TestHttpServer m_server;
    TestCertificate m_certificate;
};

// Gives the test a QCoreApplication, which the event loops, sockets and processes need, without
// requiring a display.
QTEST_GUILESS_MAIN(FetchToolTest)
#include "FetchToolTest.moc"
