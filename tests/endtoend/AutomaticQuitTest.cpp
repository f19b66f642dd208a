#include "ApplicationEnvironment.h"
#include "tests/fixtures/FileContent.h"
#include "tests/fixtures/SettingsFile.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The real application asked to quit once its downloads are done ("exitApplicationIfNoFile"),
// with the real tool handing downloads over: a download that arrives while the quit is pending
// withdraws it and is downloaded whole; the application quits once that one is done too.
class AutomaticQuitTest : public QObject {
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

    static bool applicationOnBus()
    {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("lorvane.quintel.VornakelDownloader"));
    }

    void submit(const QString& url, const QString& folder, const QString& file)
    {
        QProcess kettlon;
        kettlon.setProcessEnvironment(applicationEnvironment(m_home.path(), m_server));
        kettlon.start(bundle + QStringLiteral("/Contents/Resources/Kettlon"),
                      {QStringLiteral("-url"), url, QStringLiteral("-folder"), folder,
                       QStringLiteral("-file"), file, QStringLiteral("-autoStart"),
                       QStringLiteral("YES")});
        QVERIFY(kettlon.waitForFinished(20000));
        QCOMPARE(kettlon.exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        QVERIFY2(!applicationOnBus(), "another instance already owns the application's bus name");
    }

    void aDownloadHandedOverWhileTheQuitIsDueIsDownloadedWhole()
    {
        QVERIFY(writeSettingsFile(settingsPath(),
                                  {{QStringLiteral("releaseNotes"), QStringLiteral("1.0.0")},
                                   {QStringLiteral("exitApplicationIfNoFile"), true}}));
        QTemporaryDir downloads;
        QProcess app;
        app.setProcessEnvironment(applicationEnvironment(m_home.path(), m_server));
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(bundle + QStringLiteral("/Contents/MacOS/VornakelDownloader"), {});
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(applicationOnBus(), 20000);

        const QString first =
            m_server.url(QStringLiteral("/file?size=1000&seed=1")).toString(QUrl::FullyEncoded);
        submit(first, downloads.path(), QStringLiteral("first.bin"));
        // Saved as downloaded by the tick that also finds nothing left to do and asks to quit.
        QTRY_COMPARE_WITH_TIMEOUT(savedStates(settingsPath()).value(first), 4u, 10000);

        // About 5 s of transfer, handed over well within the 3 s before the quit.
        const QString second =
            m_server.url(QStringLiteral("/file?size=100000&seed=2&drip=2000&interval=100"))
                .toString(QUrl::FullyEncoded);
        submit(second, downloads.path(), QStringLiteral("second.bin"));
        QElapsedTimer waited;
        waited.start();
        while (app.state() == QProcess::Running &&
               savedStates(settingsPath()).value(second) != 4u && waited.elapsed() < 30000)
            QTest::qWait(50);
        QVERIFY2(app.state() == QProcess::Running,
                 "the application quit while a download handed over to it was under way");
        QCOMPARE(savedStates(settingsPath()).value(second), 4u);
        QCOMPARE(contentOf(downloads.filePath(QStringLiteral("second.bin"))),
                 TestHttpServer::fileContent(100000, 2));

        // Then nothing is left: the quit comes.
        QVERIFY(app.waitForFinished(15000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(AutomaticQuitTest)
#include "AutomaticQuitTest.moc"
