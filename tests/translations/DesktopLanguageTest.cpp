/*
 * Starts the built application once per data row with other locale variables and compares the
 * title of the first notice that the run adds. The web server, the bus and the notification server
 * are set up once and shared by the rows, so notices pile up and a row has to count from where the
 * one before it stopped. The home folder and the process are new for every row.
 */
#include "tests/endtoend/ApplicationEnvironment.h"
#include "tests/fixtures/PrivateBus.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/services/FakeNotificationServer.h"

#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The real application takes its language from the desktop's locale variables, as a desktop
// session sets them (the machine needs no locale of its C library for that). It is started with
// an address on its command line on a bus of the test's own, and the notice of the finished
// download, which a notification server of the test receives, is in that language.
class DesktopLanguageTest : public QObject {
    Q_OBJECT

private:
    TestHttpServer m_server;
    PrivateBus m_bus;
    // Declared after m_bus, so it is destroyed first, while the bus object it was connected
    // through still exists.
    std::unique_ptr<FakeNotificationServer> m_notices;

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        PrivateBus::Options options;
        options.asSessionBus = true;
        QVERIFY(m_bus.start(options));
        m_notices = std::make_unique<FakeNotificationServer>(
            m_bus.connect(QStringLiteral("notices")), QStringList());
        QVERIFY(m_notices->start());
    }

    void theFinishedNoticeIsInTheDesktopsLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        // With an empty LANGUAGE, LANG alone decides.
        QTest::newRow("a German desktop") << "de_DE.UTF-8"
                                          << ""
                                          << "Download abgeschlossen";
        QTest::newRow("an Austrian desktop, with the German translation")
            << "de_AT.UTF-8"
            << ""
            << "Download abgeschlossen";
        QTest::newRow("an English desktop, which needs no translation") << "en_US.UTF-8"
                                                                        << ""
                                                                        << "Download is complete";
        // LANGUAGE is a list in order of preference and outranks LANG. English comes first in it,
        // so the German that follows must not be picked merely because a translation file exists
        // for it.
        QTest::newRow("English preferred before German") << "de_DE.UTF-8"
                                                         << "en_GB:de"
                                                         << "Download is complete";
        QTest::newRow("a language without a translation") << "pt_BR.UTF-8"
                                                          << ""
                                                          << "Download is complete";
    }

    void theFinishedNoticeIsInTheDesktopsLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, language);
        QFETCH(QString, title);
        // Taken before the start, as the index of the notice to come: with one notice left by an
        // earlier row this is 1, and at(1) is the new one.
        const qsizetype noticesBefore = m_notices->notices().size();
        QTemporaryDir home;
        QProcessEnvironment environment = applicationEnvironment(home.path(), m_server);
        environment.insert(QStringLiteral("LANG"), lang);
        // Inserted even when empty, so that a value already in the environment is replaced.
        environment.insert(QStringLiteral("LANGUAGE"), language);
        // Both variables outrank LANG for messages and would hide the row's language.
        for (const char* overriding : {"LC_ALL", "LC_MESSAGES"})
            environment.remove(QString::fromLatin1(overriding));

        // Declared after home, so that when a check fails and returns early, the process is killed
        // by its destructor before its home folder is removed.
        QProcess application;
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::ForwardedChannels);
        application.start(QStringLiteral(VORNAKEL_BUNDLE_DIR "/Contents/MacOS/VornakelDownloader"),
                          {m_server.url(QStringLiteral("/file?size=20000&seed=3")).toString()});
        QVERIFY(application.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(m_notices->notices().size() > noticesBefore, 30000);
        QCOMPARE(m_notices->notices().at(noticesBefore).summary, title);
        // The size matches the one asked for in the address, which shows that the notice stands
        // for a complete file.
        QVERIFY(QFileInfo(home.filePath(QStringLiteral("Downloads/file"))).size() == 20000);

        // On Unix this sends SIGTERM. The exit code of 0 expected below means that the application
        // answers it with an orderly quit.
        application.terminate();
        QVERIFY(application.waitForFinished(20000));
        QCOMPARE(application.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(DesktopLanguageTest)
#include "DesktopLanguageTest.moc"
