/*
 * Builds the Debian package with CPack, unpacks it into a temporary folder and checks its file
 * list, its control fields and its running programs. initTestCase() sets m_package and fills
 * m_root, which the tests then read. The last test goes through the whole chain: kettlon is run on
 * a private session bus, the bus tells which process answers as the application, and that process
 * must fetch a file and end on SIGTERM. Its process id is kept in a member so that
 * cleanupTestCase() can end it if a check fails halfway.
 */
#include "tests/endtoend/ApplicationEnvironment.h"
#include "tests/fixtures/FileContent.h"
#include "tests/fixtures/PrivateBus.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/install/Command.h"
#include "tests/install/ExpectedInstall.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The Debian package that dev/package builds: its files are the install's, its fields name
// what the programs need, and unpacked into an empty root its programs run: the kettlon link
// starts the packaged application, which downloads what it is handed.
class PackageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dist.isValid() && m_root.isValid());
        // -B sends the package to the empty m_dist, so what is found there comes from this run.
        const CommandResult pack = runCommand(
            QStringLiteral(VORNAKEL_CPACK_COMMAND),
            {QStringLiteral("--config"), QStringLiteral(VORNAKEL_BINARY_DIR "/CPackConfig.cmake"),
             QStringLiteral("-B"), m_dist.path()});
        QVERIFY2(pack.succeeded(), pack.said());
        // CPack also keeps a working folder below its output folder; the listing does not descend
        // into it.
        const QStringList packages =
            QDir(m_dist.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        QCOMPARE(packages.size(), 1);
        m_package = m_dist.filePath(packages.first());
        // --extract only unpacks: no maintainer script runs, nothing is registered as installed,
        // and no root rights are needed.
        const CommandResult unpack = runCommand(
            QStringLiteral("dpkg-deb"), {QStringLiteral("--extract"), m_package, m_root.path()});
        QVERIFY2(unpack.succeeded(), unpack.said());
    }

    // Runs after failed tests too. The application was not started by this process directly and
    // would otherwise outlive it.
    void cleanupTestCase()
    {
        // Zero has to be excluded: kill() with process id 0 signals the caller's whole process
        // group, this test included.
        if (m_applicationPid != 0)
            ::kill(pid_t(m_applicationPid), SIGKILL);
    }

    void thePackageHoldsWhatTheInstallHolds()
    {
        const CommandResult contents =
            runCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), m_package});
        QVERIFY2(contents.succeeded(), contents.said());
        // Lines like "-rwxr-xr-x root/root 230936 2026-12-18 19:39 ./usr/bin/vornakel-fetch",
        // a link followed by " -> TARGET". Folders are left out; paths under /usr are named
        // relative to it, the others (/etc) with their leading "/".
        QStringList files;
        for (const QByteArray& line : contents.out.split('\n')) {
            // split() leaves an empty piece after the last newline. Folder lines start with "d"
            // and have no counterpart in ExpectedInstall::files().
            if (line.isEmpty() || line.startsWith('d'))
                continue;
            // The marker " ./usr/" is 7 characters long, so " ./usr/bin/kettlon" becomes
            // "bin/kettlon". Otherwise skipping 2 characters of " ./etc/chromium" leaves
            // "/etc/chromium". The path is taken up to the end of the line, not split at spaces,
            // because the bundle's name contains one.
            const qsizetype underUsr = line.indexOf(" ./usr/");
            QString path = underUsr >= 0 ? QString::fromUtf8(line.mid(underUsr + 7))
                                         : QString::fromUtf8(line.mid(line.indexOf(" ./") + 2));
            if (const qsizetype arrow = path.indexOf(u" -> "); arrow >= 0)
                path.truncate(arrow);
            files.append(path);
        }
        // Sorting has to wait until the prefixes are cut off, as they affect the order.
        files.sort();
        QCOMPARE(files, ExpectedInstall::files(ExpectedInstall::BrowserFolders::System));
    }

    void itsFieldsNameWhatTheProgramsNeed_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // The expected text is only a part of the field. "libcurl4 (>=", for instance, asks for
        // the library with some minimum version and leaves the number open, so a newer library on
        // the build machine does not break the row.
        QTest::newRow("name") << "Package"
                              << "vornakel-downloader";
        QTest::newRow("version") << "Version"
                                 << QStringLiteral(VORNAKEL_PROJECT_VERSION
                                                   "-" VORNAKEL_BUILD_NUMBER);
        // Computed from the libraries the programs link.
        QTest::newRow("Qt widgets") << "Depends"
                                    << "libqt6widgets6 (>=";
        QTest::newRow("Qt D-Bus") << "Depends"
                                  << "libqt6dbus6 (>=";
        QTest::newRow("Qt network (NetworkManager's answer)") << "Depends"
                                                              << "libqt6network6 (>=";
        QTest::newRow("libcurl") << "Depends"
                                 << "libcurl4 (>=";
        // Needed beyond libraries.
        QTest::newRow("session bus") << "Depends"
                                     << "default-dbus-session-bus | dbus-session-bus";
        QTest::newRow("the bell's decoder") << "Recommends"
                                            << "gstreamer1.0-plugins-good";
        QTest::newRow("trusted certificates") << "Recommends"
                                              << "ca-certificates";
        QTest::newRow("Qt's own German and other texts") << "Recommends"
                                                         << "qt6-translations-l10n";
    }
    void itsFieldsNameWhatTheProgramsNeed()
    {
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const CommandResult value =
            runCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_package, field});
        QVERIFY2(value.succeeded(), value.said());
        QVERIFY2(QString::fromUtf8(value.out).contains(expected), value.out.constData());
    }

    void theUnpackedKettlonStartsThePackagedApplication()
    {
        TestHttpServer server;
        QVERIFY(server.start());
        PrivateBus bus;
        QVERIFY(bus.start());
        QTemporaryDir home;
        QTemporaryDir downloads;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With its own bus the test cannot reach an application that already runs in the user's
        // session.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("HOME"), home.path());
        // Set besides HOME, because an inherited XDG_CONFIG_HOME would take precedence over it and
        // lead to the user's own settings.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.filePath(QStringLiteral(".config")));
        // Lets the application create its windows without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("VORNAKEL_PROBE_URL"),
                           server.url(QStringLiteral("/")).toString());

        const QString url =
            server.url(QStringLiteral("/file?size=400000&seed=9")).toString(QUrl::FullyEncoded);
        const CommandResult kettlon =
            runCommand(m_root.filePath(QStringLiteral("usr/bin/kettlon")),
                       {QStringLiteral("-url"), url, QStringLiteral("-folder"), downloads.path(),
                        QStringLiteral("-file"), QStringLiteral("packaged.bin"),
                        QStringLiteral("-autoStart"), QStringLiteral("YES")},
                       environment, 60000);
        QVERIFY2(kettlon.succeeded() && kettlon.err.isEmpty(), kettlon.said());

        const QDBusConnection client = bus.connect(QStringLiteral("package-test"));
        // kettlon's result does not say which process it reached, so the bus is asked for the
        // owner of the application's name. An invalid reply means that nobody owns it.
        const QDBusReply<uint> pid =
            client.interface()->servicePid(QStringLiteral("lorvane.quintel.VornakelDownloader"));
        QVERIFY2(pid.isValid(), qPrintable(pid.error().message()));
        // Stored before the checks that follow, so that cleanupTestCase() can end the process if
        // one of them fails.
        m_applicationPid = pid.value();
        // The application that runs is the one from the package, not the build's.
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(m_applicationPid)).symLinkTarget(),
                 m_root.filePath(ExpectedInstall::bundle().prepend(u"usr/") +
                                 QStringLiteral("/Contents/MacOS/VornakelDownloader")));

        const QString downloaded = downloads.filePath(QStringLiteral("packaged.bin"));
        // The download may still be running when kettlon returns, so the content is compared
        // repeatedly for up to 20 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(contentOf(downloaded), TestHttpServer::fileContent(400000, 9),
                                  20000);

        // Quits at the session's request, as at logout.
        QCOMPARE(::kill(pid_t(m_applicationPid), SIGTERM), 0);
        // Only a parent can wait for a process, so its end is read from /proc, where the entry
        // goes once the process has ended and been reaped.
        QTRY_VERIFY_WITH_TIMEOUT(
            !QFileInfo::exists(QStringLiteral("/proc/%1").arg(m_applicationPid)), 10000);
        // The system may give the number to another process, which cleanupTestCase() must not
        // kill.
        m_applicationPid = 0;
    }

private:
    QTemporaryDir m_dist;
    QTemporaryDir m_root;
    QString m_package;
    // 0 while there is no application left to end.
    uint m_applicationPid = 0;
};

QTEST_GUILESS_MAIN(PackageTest)
#include "PackageTest.moc"
