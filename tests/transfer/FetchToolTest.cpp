// vornakel-fetch as a user runs it: its options, its JSON lines and its exit status.
#include "tests/fixtures/TestHttpServer.h"
#include "tests/transfer/TransferProbe.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
struct Run {
    int exitCode = -1;
    QList<QJsonObject> lines;
    QByteArray errors;

    QStringList events() const
    {
        QStringList names;
        for (const QJsonObject& line : lines) {
            const QString name = line.value("event").toString().mid(18); // "NotificationDMFile"
            names.append(name == "ChangeState"
                             ? QStringLiteral("%1").arg(line.value("state").toInt())
                             : name);
        }
        return names;
    }
};

Run fetch(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(VORNAKEL_BINARY_DIR "/bin/vornakel-fetch"), arguments);
    Run run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.errors = process.readAllStandardError();
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            run.lines.append(QJsonDocument::fromJson(line).object());
    }
    return run;
}
} // namespace

class FetchToolTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    // Arguments: "{url}" stands for the server, "{dir}" for a fresh folder.
    void exitStatusAndEvents_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<qint64>("servedSize");

        const QStringList done{"0", "2", "3", "Begin", "4", "Finish"};
        QTest::newRow("finished") << QStringList{"{url}/file?size=2500000&seed=4", "{dir}/a.data"}
                                  << 0 << done << qint64(2500000);
        QTest::newRow("status error") << QStringList{"{url}/missing", "{dir}/a.data"} << 1
                                      << QStringList{"0", "2", "7", "Abort", "7"} << qint64(0);
        QTest::newRow("web page") << QStringList{"{url}/file?content=html", "{dir}/a.pdf"} << 1
                                  << QStringList{"0", "2", "3", "Begin", "4", "6", "Web"}
                                  << qint64(0);
        QTest::newRow("login wanted")
            << QStringList{"{url}/file?size=10&user=u&password=p", "{dir}/a.data"} << 1
            << QStringList{"0", "2", "Login"} << qint64(0);
        QTest::newRow("login given") << QStringList{"--user",
                                                    "u",
                                                    "--password-file",
                                                    "{dir}/password",
                                                    "{url}/file?size=10&seed=4&user=u&password=p",
                                                    "{dir}/a.data"}
                                     << 0 << done << qint64(10);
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
        writeContent(dir.filePath("password"), "p\n");
        for (QString& argument : arguments) {
            argument.replace("{url}", m_server.url("").toString()).replace("{dir}", dir.path());
        }
        const Run run = fetch(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.events(), events);
        if (exitCode == 0)
            QCOMPARE(contentOf(dir.filePath("a.data")), TestHttpServer::fileContent(servedSize, 4));
        if (events.isEmpty() || events.last() == "0")
            QVERIFY(!run.errors.isEmpty());
    }

    void abortLineCarriesTheError()
    {
        QTemporaryDir dir;
        const Run run =
            fetch({m_server.url("/file?size=10&status=503").toString(), dir.filePath("a.data")});
        QCOMPARE(run.exitCode, 1);
        const QJsonObject abort = run.lines.at(3);
        QCOMPARE(abort.value("event").toString(), "NotificationDMFileAbort");
        QCOMPARE(abort.value("state").toInt(), 7);
        QCOMPARE(abort.value("domain").toString(), "lorvane.quintel.VornakelDownloader");
        QCOMPARE(abort.value("code").toInt(), 401);
        QCOMPARE(abort.value("details").toObject(),
                 QJsonObject({{"Type", "HTTP Error"},
                              {"HTTP Code", 503},
                              {"HTTP Message", "Service Unavailable"}}));
    }

    void optionsReachTheRequest()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.data");
        const QByteArray served = TestHttpServer::fileContent(3000000, 4);
        writeContent(path, served.left(1234567));
        const qsizetype before = m_server.requests().size();
        const Run run = fetch({"--size", "3000000", "--user-agent", "Probe/2", "--cookie", "k=v",
                               "--report-lateness",
                               m_server.url("/file?size=3000000&seed=4").toString(), path});
        QCOMPARE(run.exitCode, 0);
        const TestHttpRequestRecord request = m_server.requests().at(before);
        QCOMPARE(request.header("Range").value_or(""), "bytes=1234567-3000000");
        QCOMPARE(request.header("User-Agent").value_or(""), "Probe/2");
        QCOMPARE(request.header("Cookie").value_or(""), "k=v");
        QCOMPARE(contentOf(path), served);
        QVERIFY(run.errors.startsWith("main-thread-lateness-max-ms "));
    }

    void helpDescribesTheOptions()
    {
        QProcess process;
        process.start(QStringLiteral(VORNAKEL_BINARY_DIR "/bin/vornakel-fetch"), {"--help"});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        const QByteArray help = process.readAllStandardOutput();
        for (const char* option : {"--size", "--user-agent", "--cookie", "--user",
                                   "--password-file", "URL", "LOCALFILE"})
            QVERIFY2(help.contains(option), option);
    }

private:
    TestHttpServer m_server;
};

QTEST_GUILESS_MAIN(FetchToolTest)
#include "FetchToolTest.moc"
