// vornakel-downloader --install-browsers / --uninstall-browsers: what it writes, what it says and
// its exit status, in this process with the test's own lookups and as the build's real program.
#include "app/browser/BrowserCommandLine.h"

#include "FirefoxHome.h"
#include "TestLookups.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <cerrno>

namespace {
const QString program = QStringLiteral("vornakel-downloader");
const QByteArray oldExtension = "user_pref(\"vornakel.version\", \"2.1\");\n";

QString hostPathIn(const QString& manifest)
{
    QFile file(manifest);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll())
        .object()
        .value(QStringLiteral("path"))
        .toString();
}

// The files written or removed, as the command lists them.
QString listed(const QStringList& files)
{
    QString list;
    for (const QString& file : files)
        list += QStringLiteral("\n  ") + file;
    return list;
}
} // namespace

class BrowserCommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void onlyTheTwoOptionsAskForIt_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("asked");
        QTest::newRow("install") << QStringList{program, "--install-browsers"} << true;
        QTest::newRow("uninstall") << QStringList{program, "--uninstall-browsers"} << true;
        QTest::newRow("with an address")
            << QStringList{program, "https://example.org/a", "--install-browsers"} << true;
        QTest::newRow("an address") << QStringList{program, "https://example.org/a"} << false;
        QTest::newRow("nothing") << QStringList{program} << false;
        QTest::newRow("a near miss") << QStringList{program, "--install-browser"} << false;
    }

    void onlyTheTwoOptionsAskForIt()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, asked);
        QCOMPARE(BrowserCommandLine::isAsked(arguments), asked);
    }

    void statusAndMessages_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("before"); // "", "installed", "old extension"
        QTest::addColumn<bool>("firefoxRuns");
        QTest::addColumn<QList<int>>("failingCalls");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said"); // @1@… the manifests' paths, @P@ prefs.js

        QTest::newRow("install")
            << "--install-browsers"
            << "" << false << QList<int>{} << 0
            << "VornakelDownloader: installed for the browsers of this user; written:@LIST@";
        QTest::newRow("install again over an install")
            << "--install-browsers"
            << "installed" << false << QList<int>{} << 0
            << "VornakelDownloader: installed for the browsers of this user; written:@LIST@";
        QTest::newRow("uninstall")
            << "--uninstall-browsers"
            << "installed" << false << QList<int>{} << 0
            << "VornakelDownloader: uninstalled from the browsers of this user; removed:@LIST@";
        QTest::newRow("uninstall with nothing there")
            << "--uninstall-browsers"
            << "" << false << QList<int>{} << 0
            << "VornakelDownloader: uninstalled from the browsers of this user; nothing was "
               "installed.";
        QTest::newRow("a running Firefox refuses it")
            << "--install-browsers"
            << "old extension" << true << QList<int>{} << 1
            << "VornakelDownloader: Vornakel Downloader was not installed\nFirefox is running on "
               "your Mac.\nYou must close FireFox first and click on Install/Uninstall menu "
               "again.";
        QTest::newRow("a failure, put back")
            << "--install-browsers"
            << "" << false << QList<int>{2} << 1
            << "VornakelDownloader: Vornakel Downloader was not installed\n@2@ could not be "
               "written: Input/output error.\n\nNothing was changed.";
        QTest::newRow("a failure, not put back")
            << "--uninstall-browsers"
            << "installed" << false << QList<int>{2, 3} << 3
            << "VornakelDownloader: Vornakel Downloader is only partly uninstalled\n@2@ could "
               "not be removed: Input/output error.\n\nWhat was already changed could not be put "
               "back; these files stay changed:\n@1@ (what it held is kept in ";
    }

    void statusAndMessages()
    {
        QFETCH(QString, option);
        QFETCH(QString, before);
        QFETCH(bool, firefoxRuns);
        QFETCH(QList<int>, failingCalls);
        QFETCH(int, status);
        QFETCH(QString, said);

        FirefoxHome home;
        const QStringList manifests = FirefoxHome::manifestPaths();
        said.replace(QStringLiteral("@LIST@"), listed(manifests));
        for (int i = 0; i < manifests.size(); ++i)
            said.replace(QStringLiteral("@%1@").arg(i + 1), manifests[i]);
        if (before == "old extension")
            QVERIFY(!home.writeDefaultProfile(oldExtension).isEmpty());
        if (before == "installed") {
            QStringList ignored;
            QCOMPARE(BrowserCommandLine::run({program, "--install-browsers"}, TestLookups::with(),
                                             [&](const QString& m) { ignored << m; }),
                     0);
        }

        BrowserIntegration::Lookups lookups = TestLookups::with(
            QStringLiteral("/k"), TestLookups::host(),
            firefoxRuns ? TestLookups::firefoxRunning() : TestLookups::noBrowser());
        int calls = 0;
        const FileChangeSet::Calls system = FileChangeSet::systemCalls();
        auto fails = [&calls, failingCalls] {
            if (!failingCalls.contains(++calls))
                return false;
            errno = EIO;
            return true;
        };
        lookups.files = {[=](const char* from, const char* to) {
                             return fails() ? -1 : system.rename(from, to);
                         },
                         [=](const char* path) { return fails() ? -1 : system.unlink(path); }};
        QStringList messages;
        const int exitStatus = BrowserCommandLine::run({program, option}, lookups,
                                                       [&](const QString& m) { messages << m; });

        QCOMPARE(exitStatus, status);
        QVERIFY(!messages.isEmpty());
        QVERIFY2(messages.first().startsWith(said), qPrintable(messages.first()));
        if (status == 0 && option == "--install-browsers") {
            QCOMPARE(messages.size(), 2);
            QVERIFY(messages.last().contains(QStringLiteral("chrome://extensions")));
        } else {
            QCOMPARE(messages.size(), 1);
        }
    }

    void otherArgumentsAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("an address too")
            << QStringList{program, "--install-browsers", "https://example.org/a"};
        QTest::newRow("both") << QStringList{program, "--install-browsers", "--uninstall-browsers"};
        QTest::newRow("twice") << QStringList{program, "--install-browsers", "--install-browsers"};
    }

    void otherArgumentsAreRefused()
    {
        QFETCH(QStringList, arguments);
        FirefoxHome home;
        QStringList messages;
        QCOMPARE(BrowserCommandLine::run(arguments, TestLookups::with(),
                                         [&](const QString& m) { messages << m; }),
                 2);
        QCOMPARE(messages, QStringList{"VornakelDownloader: --install-browsers and "
                                       "--uninstall-browsers take no other arguments."});
        for (const QString& path : FirefoxHome::manifestPaths())
            QVERIFY(!QFileInfo::exists(path));
    }

    // The build's program finds the host in its own bundle and writes the manifests without a
    // display, a session bus or its settings.
    void theBuildsProgramInstallsWithoutADisplay()
    {
        QTemporaryDir home;
        const QString config = home.filePath(QStringLiteral("config"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
        const QString application =
            QStringLiteral(VORNAKEL_BUNDLE_DIR "/Contents/MacOS/VornakelDownloader");
        const QString builtHost =
            QFileInfo(
                QStringLiteral(VORNAKEL_BUNDLE_DIR "/Contents/Resources/vornakel-native-host"))
                .canonicalFilePath();
        const QStringList manifests{
            home.filePath(
                ".mozilla/native-messaging-hosts/lorvane.quintel.vornakel_downloader.json"),
            config + "/chromium/NativeMessagingHosts/lorvane.quintel.vornakel_downloader.json",
            config +
                "/google-chrome/NativeMessagingHosts/lorvane.quintel.vornakel_downloader.json"};

        for (const QString& option :
             {QStringLiteral("--install-browsers"), QStringLiteral("--uninstall-browsers")}) {
            QProcess run;
            run.setProcessEnvironment(environment);
            run.start(application, {option});
            QVERIFY(run.waitForFinished(30000));
            const QString err = QString::fromUtf8(run.readAllStandardError());
            QCOMPARE(run.exitStatus(), QProcess::NormalExit);
            QVERIFY2(run.exitCode() == 0, qPrintable(err));
            QCOMPARE(run.readAllStandardOutput(), QByteArray());
            const bool install = option == QStringLiteral("--install-browsers");
            QVERIFY2(err.startsWith(
                         (install ? QStringLiteral("VornakelDownloader: installed for the browsers "
                                                   "of this user; written:")
                                  : QStringLiteral("VornakelDownloader: uninstalled from the "
                                                   "browsers of this user; removed:")) +
                         listed(manifests) + u'\n'),
                     qPrintable(err));
            for (const QString& manifest : manifests) {
                if (install)
                    QCOMPARE(hostPathIn(manifest), builtHost);
                else
                    QVERIFY(!QFileInfo::exists(manifest));
            }
        }
        // It never started as the application: no settings were made.
        QVERIFY(!QFileInfo::exists(config + QStringLiteral("/lorvane.quintel.VornakelDownloader")));
    }
};

QTEST_GUILESS_MAIN(BrowserCommandLineTest)
#include "BrowserCommandLineTest.moc"
