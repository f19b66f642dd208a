/*
 * Runs the bundled application as a child process, ends it by signal and checks what its settings
 * file and the downloaded files hold afterwards. Downloads are handed over by running Kettlon, and
 * progress is read by polling the settings file, not by asking the application. Both tests use the
 * same home and server, so what the first one leaves in the saved list is still there when the
 * second starts. Before the application is started again, the previous process has to be gone from
 * the session bus, because the bus name is the sign that a start succeeded.
 */
#include "ApplicationEnvironment.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <csignal>

// The real application, killed with SIGKILL at random moments while downloads run and started
// again: the settings always parse, no item it received goes missing, and every file ends up
// equal to what the server serves.
class CrashRecoveryTest : public QObject {
    Q_OBJECT

private:
    const QString bundle = QStringLiteral(VORNAKEL_BUNDLE_DIR);
    TestHttpServer m_server;
    QTemporaryDir m_home;

    QString settingsPath() const
    {
        return m_home.filePath(
            QStringLiteral(".config/lorvane.quintel.VornakelDownloader/settings.json"));
    }

    QProcessEnvironment environment() const
    {
        return applicationEnvironment(m_home.path(), m_server);
    }

    // The child inherits this process's environment through applicationEnvironment(), session bus
    // address included, so both sides look at the same bus.
    static bool applicationOnBus()
    {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("lorvane.quintel.VornakelDownloader"));
    }

    // Builds a new store on each call, so it can be polled. savedStates() ends the whole run
    // through qFatal when the store reports a recovery notice, which makes each poll a check of
    // the file as well.
    QMap<QString, quint32> savedList() const { return savedStates(settingsPath()); }

    // Returns true once the bus name is registered, after polling for up to 20 seconds. An earlier
    // instance still holding the name would end the wait at once, so after a kill the name must be
    // gone before this is called.
    bool startApplication(QProcess& app)
    {
        app.setProcessEnvironment(environment());
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(bundle + QStringLiteral("/Contents/MacOS/VornakelDownloader"), {});
        if (!app.waitForStarted())
            return false;
        QElapsedTimer waited;
        waited.start();
        while (!applicationOnBus() && waited.elapsed() < 20000)
            QTest::qWait(20);
        return applicationOnBus();
    }

    // Has to return void, because QVERIFY and QCOMPARE leave the method with a plain return when
    // they fail.
    void submit(const QString& url, const QString& folder, const QString& file)
    {
        QProcess kettlon;
        kettlon.setProcessEnvironment(environment());
        kettlon.start(bundle + QStringLiteral("/Contents/Resources/Kettlon"),
                      {QStringLiteral("-url"), url, QStringLiteral("-folder"), folder,
                       QStringLiteral("-file"), file});
        QVERIFY(kettlon.waitForFinished(20000));
        QCOMPARE(kettlon.exitCode(), 0);
    }

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    void terminatedApplicationQuitsAndKeepsItsList()
    {
        QTemporaryDir downloads;
        QProcess app;
        QVERIFY(startApplication(app));
        // This encoded text is also the key looked up in the saved list, so it must match
        // character for character; an address that is absent reads as state 0.
        const QString url =
            m_server.url(QStringLiteral("/file?size=4000000&seed=99&drip=65536&interval=100"))
                .toString(QUrl::FullyEncoded);
        submit(url, downloads.path(), QStringLiteral("slow.bin"));
        QTRY_COMPARE_WITH_TIMEOUT(savedList().value(url), 3u, 10000);

        // As at logout: the application quits by itself and its download resumes next time.
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(20000));
        // NormalExit rules out death by the signal itself, which QProcess reports as CrashExit.
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QTRY_VERIFY(!applicationOnBus());
        QCOMPARE(savedList().value(url), 3u);
    }

    void killedApplicationLosesNothing()
    {
        QTemporaryDir downloads;
        // The fixed seed gives the same sequence of waits on each run, from 100 to 1499 ms.
        QRandomGenerator random(1218);
        QStringList submitted;
        const qint64 size = 3 * 1024 * 1024 + 12345;

        for (int round = 0; round < 12; ++round) {
            QProcess app;
            QVERIFY(startApplication(app));
            if (round < 4) {
                for (int n = 0; n < 2; ++n) {
                    // Rounds 0 to 3 yield the seeds 1, 2, 11, 12, 21, 22, 31 and 32, so no address
                    // or file name repeats. The eight later rounds only start and kill.
                    const int seed = round * 10 + n + 1;
                    const QString url =
                        m_server
                            .url(QStringLiteral("/file?size=%1&seed=%2&drip=262144&interval=100")
                                     .arg(size)
                                     .arg(seed))
                            .toString(QUrl::FullyEncoded);
                    submit(url, downloads.path(), QStringLiteral("file-%1.bin").arg(seed));
                    // Counted once the application has taken it into its saved list.
                    QTRY_VERIFY_WITH_TIMEOUT(savedList().contains(url), 10000);
                    submitted.append(url);
                }
            }
            QTest::qWait(int(random.bounded(100, 1500)));
            ::kill(pid_t(app.processId()), SIGKILL);
            QVERIFY(app.waitForFinished());
            // The bus drops the name a moment after the process dies; starting the next round
            // earlier could mistake the old name for the new instance.
            QTRY_VERIFY(!applicationOnBus());

            const auto saved = savedList();
            for (const QString& url : submitted)
                QVERIFY2(saved.contains(url),
                         qPrintable(QStringLiteral("round %1 lost %2").arg(round).arg(url)));
        }

        QProcess app;
        QVERIFY(startApplication(app));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto saved = savedList();
                return std::all_of(submitted.cbegin(), submitted.cend(),
                                   [&](const QString& url) { return saved.value(url) == 4; });
            }(),
            120000);
        ::kill(pid_t(app.processId()), SIGKILL);
        app.waitForFinished();

        for (const QString& url : submitted) {
            const QUrlQuery query(QUrl(url).query());
            // The seed ties the three together: an address with seed=12 was saved as file-12.bin
            // and is compared with fileContent(size, 12).
            const int seed = query.queryItemValue(QStringLiteral("seed")).toInt();
            QFile file(downloads.filePath(QStringLiteral("file-%1.bin").arg(seed)));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.size(), size);
            QVERIFY2(file.readAll() == TestHttpServer::fileContent(size, quint64(seed)),
                     qPrintable(file.fileName()));
        }
    }
};

QTEST_GUILESS_MAIN(CrashRecoveryTest)
#include "CrashRecoveryTest.moc"
