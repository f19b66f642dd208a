#include "FirefoxHome.h"
#include "Recorders.h"
#include "TestLookups.h"
#include "app/browser/BrowserIntegration.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The space in this path is deliberate cover: the same path has to appear unchanged inside the
// quoted value of the program line below.
const QString tool = QStringLiteral("/opt/Vornakel Downloader.app/Contents/Resources/Kettlon");

// The tests treat this line as the sign that the extension is present; the refusal rows leave it
// out to get the "not vornakel" alert.
const QString version = QStringLiteral("user_pref(\"vornakel.version\", \"2.1\");");
// This line and the home page line belong to the browser, so they must come through every rewrite
// unchanged and in place. They also show where new lines are inserted relative to their
// neighbours.
const QString startPage = QStringLiteral("user_pref(\"browser.startup.page\", 3);");
const QString homePage =
    QStringLiteral("user_pref(\"browser.startup.homepage\", \"https://example.org/\");");
// An uninstall is expected to fall back to this value when the default was the downloader itself.
const QString builtInDefault =
    QStringLiteral("user_pref(\"vornakel.defaultDM\", \"(Browser Built In)\");");
const QString ownDefault =
    QStringLiteral("user_pref(\"vornakel.defaultDM\", \"VornakelDownloader\");");
const QString otherDefault = QStringLiteral("user_pref(\"vornakel.defaultDM\", \"Other\");");
const QString arguments =
    QStringLiteral("user_pref(\"vornakel.custom.VornakelDownloader.args\", \"[-url URL] [-cookie "
                   "COOKIE] [-folder FOLDER] [-file FNAME]\");");
const QString program =
    QStringLiteral("user_pref(\"vornakel.custom.VornakelDownloader.exe\", \"/opt/Vornakel "
                   "Downloader.app/Contents/Resources/Kettlon\");");
const QString otherArguments =
    QStringLiteral("user_pref(\"vornakel.custom.Other.args\", \"[URL]\");");
const QString otherProgram =
    QStringLiteral("user_pref(\"vornakel.custom.Other.exe\", \"/usr/bin/other\");");

// The preference holds one string of manager names separated by commas without spaces, so
// list("Other,VornakelDownloader") stands for two managers.
QString list(const QString& names)
{
    return QStringLiteral("user_pref(\"vornakel.custom\", \"%1\");").arg(names);
}

// Gives two lines joined by a line feed but without a final one, so that the pair can be one
// element of the list passed to file(). In the second line a single arg() call fills both places
// marked %1.
QString definitions(const QString& manager)
{
    return QStringLiteral("user_pref(\"vornakel.custom.%1.args\", \"-u [URL]\");").arg(manager) +
           u'\n' +
           QStringLiteral("user_pref(\"vornakel.custom.%1.exe\", \"/old/%1\");").arg(manager);
}

// The lines of a prefs.js, each ended by a line feed.
QString file(const QStringList& lines)
{
    return lines.join(u'\n') + u'\n';
}

// The full text is spelled out here rather than taken from the code under test, so a change of
// wording there fails the test.
QString runningAlert()
{
    return QStringLiteral("Firefox is running on your Mac.\nYou must close FireFox first and click "
                          "on Install/Uninstall menu again.");
}

// A whole number of seconds, so the time read back can be compared exactly even where the file
// system stores no fractions.
const QDateTime pastTime = QDateTime::fromSecsSinceEpoch(1000000000);

} // namespace

class BrowserInstallTest : public QObject {
    Q_OBJECT

private:
    // Lays out a profile with the given prefs.js and runs the command once on it.
    struct Run {
        // Constructing this member redirects HOME and destroying it puts the old value back, so a
        // Run must outlive the commands that are run on it.
        FirefoxHome home;
        RecordingAlerts alerts;
        RecordingMenuTitle title;
        // Stays empty in the tests that lay out their own profile files instead of calling
        // writeDefaultProfile.
        QString preferencesPath;
    };

    // A file that can't be opened yields a marker text instead of empty bytes, so a missing
    // prefs.js can't pass for an empty one in a comparison.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    // The mask drops the file type bits and keeps the permission, set-id and sticky bits. A failed
    // stat gives 0, which differs from the 0640 that the caller expects.
    static unsigned modeOf(const QString& path)
    {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return 0;
        return info.st_mode & 07777;
    }

    // prefs.js with a modification time far in the past, so that any rewrite shows.
    static bool backdate(const QString& path)
    {
        // Setting a file time needs an open file. ReadWrite is used because WriteOnly alone would
        // truncate the preferences.
        QFile f(path);
        return f.open(QIODevice::ReadWrite) &&
               f.setFileTime(pastTime, QFileDevice::FileModificationTime);
    }

    static bool noManifestIsThere()
    {
        const QStringList paths = FirefoxHome::manifestPaths();
        return std::none_of(paths.cbegin(), paths.cend(),
                            [](const QString& path) { return QFileInfo::exists(path); });
    }

private slots:
    void rewritesPreferences_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("title");

        QTest::newRow("Other listed and default")
            << file({startPage, list("Other"), otherArguments, otherProgram, otherDefault, version,
                     homePage})
            << file({startPage, list("Other,VornakelDownloader"), otherArguments, otherProgram,
                     ownDefault, arguments, program, version, homePage})
            << "Uninstall";
        QTest::newRow("only the built-in default")
            << file({startPage, builtInDefault, version})
            << file(
                   {startPage, ownDefault, list("VornakelDownloader"), arguments, program, version})
            << "Uninstall";
        QTest::newRow("uninstall of the built-in default install")
            << file(
                   {startPage, ownDefault, list("VornakelDownloader"), arguments, program, version})
            << file({startPage, builtInDefault, version}) << "Install";
        QTest::newRow("uninstall keeps Other")
            << file({list("Other,VornakelDownloader"), otherArguments, otherProgram, otherDefault,
                     arguments, program, version})
            << file({list("Other"), otherArguments, otherProgram, otherDefault, version})
            << "Install";
        QTest::newRow("uninstall removes every occurrence of the own name")
            << file({list("VornakelDownloader,Other,VornakelDownloader"), ownDefault, arguments,
                     program, version})
            << file({list("Other"), builtInDefault, version}) << "Install";
        QTest::newRow("former names")
            << file({list("Download Manager,Other,DownloadManager,Vornakel Downloader,Other"),
                     definitions("Download Manager"), definitions("DownloadManager"),
                     definitions("Vornakel Downloader"), otherArguments, otherProgram, otherDefault,
                     version})
            << file({list("Other,Other,VornakelDownloader"), otherArguments, otherProgram,
                     ownDefault, arguments, program, version})
            << "Uninstall";
        QTest::newRow("another manager whose value names a former one")
            << file({list("Other"),
                     "user_pref(\"vornakel.custom.Other.exe\", \"/opt/Download Manager/other\");",
                     builtInDefault, version})
            << file({list("Other,VornakelDownloader"),
                     "user_pref(\"vornakel.custom.Other.exe\", \"/opt/Download Manager/other\");",
                     ownDefault, arguments, program, version})
            << "Uninstall";
        QTest::newRow("arguments line without the program line")
            << file({version, list("Other,VornakelDownloader"),
                     "user_pref(\"vornakel.custom.VornakelDownloader.args\", \"-url URL\");",
                     otherDefault, startPage})
            << file({version, list("Other,VornakelDownloader"), arguments, ownDefault, startPage,
                     program})
            << "Uninstall";
        QTest::newRow("default already own, a former default dropped")
            << file({list("Other"), "user_pref(\"vornakel.defaultDM\", \"Download Manager\");",
                     ownDefault, version})
            << file({list("Other,VornakelDownloader"), ownDefault, version, arguments, program})
            << "Uninstall";
        QTest::newRow("no default entry") << file({startPage, version, homePage})
                                          << file({startPage, version, homePage, ownDefault,
                                                   list("VornakelDownloader"), arguments, program})
                                          << "Uninstall";
        QTest::newRow("no default entry, Other listed")
            << file({list("Other"), otherArguments, otherProgram, version})
            << file({list("Other,VornakelDownloader"), otherArguments, otherProgram, version,
                     ownDefault, arguments, program})
            << "Uninstall";
        QTest::newRow("no final line feed")
            << QStringList{startPage, builtInDefault, version}.join(u'\n')
            << QStringList{startPage, ownDefault, list("VornakelDownloader"),
                           arguments, program,    version}
                   .join(u'\n')
            << "Uninstall";
        QTest::newRow("no final line feed, no default entry")
            << QStringList{startPage, version}.join(u'\n')
            << QStringList{startPage, version, ownDefault, list("VornakelDownloader"),
                           arguments, program}
                   .join(u'\n')
            << "Uninstall";
        QTest::newRow("CRLF line ends stay on untouched lines")
            << QStringList{startPage, builtInDefault, version, ""}.join(QStringLiteral("\r\n"))
            << startPage + "\r\n" + ownDefault + "\n" + list("VornakelDownloader") + "\n" +
                   arguments + "\n" + program + "\n" + version + "\r\n"
            << "Uninstall";
        QTest::newRow("a list value left open ends with its line")
            << file({"user_pref(\"vornakel.custom\", \"Other", version, startPage})
            << file({list("Other,VornakelDownloader"), version, startPage, ownDefault, arguments,
                     program})
            << "Uninstall";
        QTest::newRow("list entry in another form is not read as a value")
            << file({"user_pref(\"vornakel.custom\",\"Other\");", builtInDefault, version})
            << file({list("VornakelDownloader"), ownDefault, arguments, program, version})
            << "Uninstall";
    }

    void rewritesPreferences()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, title);

        Run run;
        run.preferencesPath = run.home.writeDefaultProfile(before.toUtf8());
        QVERIFY(!run.preferencesPath.isEmpty());
        BrowserIntegration integration(run.alerts, TestLookups::with(tool));

        run.title.record(integration.installOrUninstall().outcome);

        QCOMPARE(QString::fromUtf8(read(run.preferencesPath)), after);
        QCOMPARE(run.title.titles, QStringList{title});
        QVERIFY(run.alerts.informativeTexts.isEmpty());
        QCOMPARE(integration.checkInstallAlert(false), title == QStringLiteral("Uninstall"));
    }

    void installThenUninstall_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("restored");

        // One string serves as both original and expected result, so installing and uninstalling
        // must cancel out byte for byte.
        const QString builtIn = file({startPage, builtInDefault, version, homePage});
        QTest::newRow("built-in default") << builtIn << builtIn;
        const QString other =
            file({list("Other"), otherArguments, otherProgram, builtInDefault, version});
        QTest::newRow("Other listed") << other << other;
        // The extension's own default is the built-in manager, now written out.
        QTest::newRow("no default entry")
            << file({startPage, version}) << file({startPage, version, builtInDefault});
        // The default line is rewritten in both directions and ends up with a bare line feed,
        // while its untouched neighbours keep CRLF. This is why the restored text differs from the
        // original.
        QTest::newRow("CRLF line ends")
            << QStringList{startPage, builtInDefault, version, ""}.join(QStringLiteral("\r\n"))
            << startPage + "\r\n" + builtInDefault + "\n" + version + "\r\n";
    }

    void installThenUninstall()
    {
        QFETCH(QString, original);
        QFETCH(QString, restored);

        Run run;
        run.preferencesPath = run.home.writeDefaultProfile(original.toUtf8());
        BrowserIntegration integration(run.alerts, TestLookups::with(tool));

        run.title.record(integration.installOrUninstall().outcome);
        QVERIFY(integration.checkInstallAlert(false));
        run.title.record(integration.installOrUninstall().outcome);

        QCOMPARE(QString::fromUtf8(read(run.preferencesPath)), restored);
        QCOMPARE(run.title.titles, (QStringList{"Uninstall", "Install"}));
        QVERIFY(!integration.checkInstallAlert(false));
        QVERIFY(run.alerts.informativeTexts.isEmpty());
    }

    void toolPathIsEscaped()
    {
        Run run;
        run.preferencesPath =
            run.home.writeDefaultProfile(file({builtInDefault, version}).toUtf8());
        BrowserIntegration integration(
            run.alerts, TestLookups::with(QStringLiteral("/home/u/my \"tools\"\\x\nline/Kettlon")));

        run.title.record(integration.installOrUninstall().outcome);

        const QString expectedProgram =
            QStringLiteral("user_pref(\"vornakel.custom.VornakelDownloader.exe\", \"/home/u/my "
                           "\\\"tools\\\"\\\\x\\nline/Kettlon\");");
        QCOMPARE(
            QString::fromUtf8(read(run.preferencesPath)),
            file({ownDefault, list("VornakelDownloader"), arguments, expectedProgram, version}));
        QVERIFY(integration.checkInstallAlert(false));
    }

    void onlyTheLastProfileIsEdited()
    {
        Run run;
        const QByteArray first = file({builtInDefault, version}).toUtf8();
        QVERIFY(run.home.write(".mozilla/firefox/profiles.ini",
                               "[Profile0]\nPath=first\n\n[Profile1]\nPath=second\n"));
        QVERIFY(run.home.write(".mozilla/firefox/first/prefs.js", first));
        QVERIFY(run.home.write(".mozilla/firefox/second/prefs.js",
                               file({builtInDefault, version}).toUtf8()));
        BrowserIntegration integration(run.alerts, TestLookups::with(tool));

        run.title.record(integration.installOrUninstall().outcome);

        const QString support = run.home.nativeSupportFolder();
        QCOMPARE(read(support + "/first/prefs.js"), first);
        QCOMPARE(QString::fromUtf8(read(support + "/second/prefs.js")),
                 file({ownDefault, list("VornakelDownloader"), arguments, program, version}));
        QCOMPARE(read(support + "/profiles.ini"),
                 QByteArray("[Profile0]\nPath=first\n\n[Profile1]\nPath=second\n"));
    }

    // A prefs.js kept elsewhere behind a link is edited where it lies, and the link stays.
    void aLinkedPreferenceFileStaysALink()
    {
        Run run;
        QVERIFY(run.home.write(QStringLiteral("dotfiles/prefs.js"),
                               file({builtInDefault, version}).toUtf8()));
        const QString real = run.home.path() + QStringLiteral("/dotfiles/prefs.js");
        QVERIFY(run.home.write(QStringLiteral(".mozilla/firefox/profiles.ini"),
                               "[Profile0]\nPath=abc.default\n"));
        const QString link =
            run.home.nativeSupportFolder() + QStringLiteral("/abc.default/prefs.js");
        QVERIFY(QDir().mkpath(QFileInfo(link).path()));
        QVERIFY(QFile::link(real, link));
        BrowserIntegration integration(run.alerts, TestLookups::with(tool));

        run.title.record(integration.installOrUninstall().outcome);

        QVERIFY(run.alerts.informativeTexts.isEmpty());
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), real);
        QCOMPARE(QString::fromUtf8(read(real)),
                 file({ownDefault, list("VornakelDownloader"), arguments, program, version}));
        QCOMPARE(run.title.titles, QStringList{"Uninstall"});
    }

    void permissionsAreKept()
    {
        Run run;
        run.preferencesPath =
            run.home.writeDefaultProfile(file({builtInDefault, version}).toUtf8());
        QVERIFY(::chmod(QFile::encodeName(run.preferencesPath).constData(), 0640) == 0);
        BrowserIntegration integration(run.alerts, TestLookups::with(tool));

        run.title.record(integration.installOrUninstall().outcome);
        QVERIFY(integration.checkInstallAlert(false));
        QCOMPARE(modeOf(run.preferencesPath), 0640u);
        run.title.record(integration.installOrUninstall().outcome);
        QVERIFY(!integration.checkInstallAlert(false));
        QCOMPARE(modeOf(run.preferencesPath), 0640u);
    }

    void uninstallNeedsNoTool()
    {
        Run run;
        run.preferencesPath = run.home.writeDefaultProfile(
            file({ownDefault, list("VornakelDownloader"), arguments, program, version}).toUtf8());
        BrowserIntegration integration(run.alerts, TestLookups::with(std::nullopt));

        run.title.record(integration.installOrUninstall().outcome);

        QCOMPARE(QString::fromUtf8(read(run.preferencesPath)), file({builtInDefault, version}));
        QCOMPARE(run.title.titles, QStringList{"Install"});
    }

    void refusesWithoutWriting_data()
    {
        QTest::addColumn<QString>("preferences");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("alert");

        const QString installable = file({builtInDefault, version});
        QTest::newRow("browser running") << installable << "running" << runningAlert();
        QTest::newRow("uninstall while the browser runs")
            << file({ownDefault, list("VornakelDownloader"), arguments, program, version})
            << "running" << runningAlert();
        QTest::newRow("no Kettlon in the bundle")
            << installable << "no tool"
            << "Kettlon was not found in the application bundle.\n\nVornakelDownloader can not "
               "be installed.";
        QTest::newRow("write fails") << installable << "write fails"
                                     << "@PREFS@ could not be written: File too large.\n\n"
                                        "Nothing was changed.";
    }

    // Nothing is written, neither prefs.js nor a host manifest, when the command cannot do all.
    void refusesWithoutWriting()
    {
        QFETCH(QString, preferences);
        QFETCH(QString, cause);
        QFETCH(QString, alert);

        Run run;
        run.preferencesPath = run.home.writeDefaultProfile(preferences.toUtf8());
        alert.replace(QStringLiteral("@PREFS@"), run.preferencesPath);
        QVERIFY(backdate(run.preferencesPath));
        const QByteArray bytes = read(run.preferencesPath);
        const bool uninstall = preferences.contains(program);
        BrowserIntegration integration(
            run.alerts, TestLookups::with(cause == "no tool" ? std::optional<QString>() : tool,
                                          TestLookups::host(),
                                          cause == "running" ? TestLookups::firefoxRunning()
                                                             : TestLookups::noBrowser()));

        if (cause == "write fails") {
            // Files may not grow past one byte: the new prefs.js cannot be written.
            rlimit previous{};
            QVERIFY(::getrlimit(RLIMIT_FSIZE, &previous) == 0);
            rlimit tiny = previous;
            tiny.rlim_cur = 1;
            const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &tiny) == 0);
            run.title.record(integration.installOrUninstall().outcome);
            ::setrlimit(RLIMIT_FSIZE, &previous);
            std::signal(SIGXFSZ, previousHandler);
        } else {
            run.title.record(integration.installOrUninstall().outcome);
        }

        QCOMPARE(run.alerts.informativeTexts.size(), 1);
        QVERIFY2(run.alerts.informativeTexts.first().startsWith(alert),
                 qPrintable(run.alerts.informativeTexts.first()));
        QCOMPARE(run.alerts.messageTexts,
                 QStringList{uninstall ? QStringLiteral("Vornakel Downloader was not uninstalled")
                                       : QStringLiteral("Vornakel Downloader was not installed")});
        QVERIFY(run.title.titles.isEmpty());
        QCOMPARE(read(run.preferencesPath), bytes);
        QCOMPARE(QFileInfo(run.preferencesPath).lastModified(), pastTime);
        const QStringList leftovers = QDir(QFileInfo(run.preferencesPath).absolutePath())
                                          .entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(leftovers, QStringList{QStringLiteral("prefs.js")});
        QVERIFY(noManifestIsThere());
        QVERIFY(!QFileInfo::exists(run.home.path() + "/.mozilla/native-messaging-hosts"));
        QVERIFY(!QFileInfo::exists(run.home.path() + "/.config/chromium"));
    }

    // A profile without the extension is no reason to refuse: today's browsers get their host,
    // and prefs.js is left alone, also while the browser runs.
    void withoutTheExtensionOnlyTheHostIsInstalled_data()
    {
        QTest::addColumn<QString>("preferences");
        QTest::addColumn<bool>("browserRuns");
        QTest::newRow("extension absent") << file({builtInDefault, startPage}) << false;
        QTest::newRow("installed marker but no extension")
            << file({ownDefault, arguments, program}) << false;
        QTest::newRow("extension absent, the browser running")
            << file({builtInDefault, startPage}) << true;
    }

    void withoutTheExtensionOnlyTheHostIsInstalled()
    {
        QFETCH(QString, preferences);
        QFETCH(bool, browserRuns);

        Run run;
        run.preferencesPath = run.home.writeDefaultProfile(preferences.toUtf8());
        QVERIFY(backdate(run.preferencesPath));
        BrowserIntegration integration(run.alerts,
                                       TestLookups::with(tool, TestLookups::host(),
                                                         browserRuns ? TestLookups::firefoxRunning()
                                                                     : TestLookups::noBrowser()));

        run.title.record(integration.installOrUninstall().outcome);

        QVERIFY2(run.alerts.informativeTexts.isEmpty(),
                 qPrintable(run.alerts.informativeTexts.join(u'\n')));
        QCOMPARE(run.title.titles, QStringList{"Uninstall"});
        QCOMPARE(read(run.preferencesPath), preferences.toUtf8());
        QCOMPARE(QFileInfo(run.preferencesPath).lastModified(), pastTime);
        for (const QString& path : FirefoxHome::manifestPaths())
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    }

    void withoutBrowserOnlyTheHostIsInstalled()
    {
        FirefoxHome home;
        RecordingAlerts alerts;
        RecordingMenuTitle title;
        BrowserIntegration integration(alerts, TestLookups::with(tool));

        title.record(integration.installOrUninstall().outcome);

        QVERIFY(alerts.informativeTexts.isEmpty());
        QCOMPARE(title.titles, QStringList{"Uninstall"});
        QVERIFY(!QFileInfo::exists(home.path() + "/.mozilla/firefox"));
        for (const QString& path : FirefoxHome::manifestPaths())
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    }
};

// Supplies a main() with a QCoreApplication, so no display is needed. The moc file is included
// below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(BrowserInstallTest)
#include "BrowserInstallTest.moc"
