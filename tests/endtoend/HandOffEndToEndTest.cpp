/*
 * Runs Kettlon and the application as separate processes and follows the result through the bus
 * name's owner and the hashes of the downloaded files. The tests depend on their order: the first
 * begins with no application running and leaves the one Kettlon launched, which the second then
 * needs. The owner's process id, read before and after a step, shows whether the same instance is
 * still in charge. That instance is not a child of the test, so it is ended at the close through
 * the same id.
 */
#include "ApplicationEnvironment.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The real tool and the real application on the session bus: the tool launches the
// application when it is not running, hands downloads to it when it is, and a second start of
// the application leaves the first one in charge.
class HandOffEndToEndTest : public QObject {
    Q_OBJECT

private:
    const QString bundle = QStringLiteral(VORNAKEL_BUNDLE_DIR);
    const QString busName = QStringLiteral("lorvane.quintel.VornakelDownloader");
    TestHttpServer m_server;
    QTemporaryDir m_home;

    QProcessEnvironment environment() const
    {
        return applicationEnvironment(m_home.path(), m_server);
    }

    // Gives 0 when nobody owns the name, since the reply is then an error; the tests read 0 as
    // "not running".
    uint applicationPid() const
    {
        const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(busName);
        return pid.isValid() ? pid.value() : 0;
    }

    // Gives -1 when the tool could not be started or ran past 40 seconds, so comparing with 0
    // covers those cases too.
    int runKettlon(const QStringList& arguments) const
    {
        QProcess kettlon;
        kettlon.setProcessEnvironment(environment());
        kettlon.start(bundle + QStringLiteral("/Contents/Resources/Kettlon"), arguments);
        if (!kettlon.waitForFinished(40000))
            return -1;
        return kettlon.exitCode();
    }

    // A file that cannot be opened yields an empty array, which never equals a 32-byte digest. The
    // polling checks therefore keep trying while the file is absent or incomplete.
    static QByteArray sha256Of(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        QVERIFY2(!applicationPid(), "another instance already owns the application's bus name");
    }

    // Kettlon launched the application, so there is no QProcess to end it with; the bus supplies
    // the process id.
    void cleanupTestCase()
    {
        if (const uint pid = applicationPid())
            ::kill(pid_t(pid), SIGKILL);
    }

    void toolLaunchesTheApplicationAndHandsOver()
    {
        QTemporaryDir downloads;
        const QString url =
            m_server.url(QStringLiteral("/file?size=2500000&seed=5")).toString(QUrl::FullyEncoded);
        QCOMPARE(runKettlon({"-url", url, "-folder", downloads.path(), "-file", "first.bin"}), 0);
        QVERIFY(applicationPid() != 0);
        const QString first = downloads.filePath(QStringLiteral("first.bin"));
        // Size and seed have to repeat those in the address, here 2500000 and 5, or the expected
        // content differs from what was requested.
        const QByteArray expected = QCryptographicHash::hash(
            TestHttpServer::fileContent(2500000, 5), QCryptographicHash::Sha256);
        QTRY_COMPARE_WITH_TIMEOUT(sha256Of(first), expected, 20000);

        // The application is running now: the next download goes straight to it.
        const uint pid = applicationPid();
        const QString second = downloads.filePath(QStringLiteral("second.bin"));
        const QString url2 =
            m_server.url(QStringLiteral("/file?size=1000&seed=6")).toString(QUrl::FullyEncoded);
        QCOMPARE(runKettlon({"-url", url2, "-folder", downloads.path(), "-file", "second.bin"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(sha256Of(second),
                                  QCryptographicHash::hash(TestHttpServer::fileContent(1000, 6),
                                                           QCryptographicHash::Sha256),
                                  10000);
        // An unchanged id shows that the second download neither launched another application nor
        // replaced the first.
        QCOMPARE(applicationPid(), pid);
    }

    // Relies on the instance left running by the previous test and fails at the id check if there
    // is none.
    void secondStartLeavesOneInstance()
    {
        const uint pid = applicationPid();
        QVERIFY(pid != 0);
        QProcess second;
        second.setProcessEnvironment(environment());
        second.start(bundle + QStringLiteral("/Contents/MacOS/VornakelDownloader"), {});
        // A second instance that stayed open would fail here after 20 seconds; one that left but
        // took over the name would fail the id comparison below.
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(applicationPid(), pid);
    }
};

QTEST_GUILESS_MAIN(HandOffEndToEndTest)
#include "HandOffEndToEndTest.moc"
