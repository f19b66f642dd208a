// The Install command for today's browsers: the per-user manifests of the native-messaging host,
// and the old extension's prefs.js where a profile still has it.
#include "FirefoxHome.h"
#include "Recorders.h"
#include "TestLookups.h"
#include "app/browser/BrowserIntegration.h"
#include "app/browser/KettlonLocation.h"
#include "app/browser/NativeHostManifests.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cerrno>
#include <climits>

namespace {
using Outcome = BrowserIntegration::InstallOutcome;

// The program that the test lookups name as the host by default, and so the path expected in the
// manifests.
const QString host = TestLookups::hostProgram;
// With this line in prefs.js the profile counts as having the old extension, so the commands edit
// that file besides the manifests. Tests that write no profile deal with the manifests alone.
const QByteArray oldExtension = "user_pref(\"vornakel.version\", \"2.1\");\n";

// A missing file and one that is not JSON both give an empty object. Its values then read as empty
// strings, so a comparison fails with a clear message.
QJsonObject manifestAt(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

// What each path holds now ("<absent>" for none).
QMap<QString, QByteArray> contentsOf(const QStringList& paths)
{
    // Keyed by path, so two snapshots can be compared whatever the order of the paths.
    QMap<QString, QByteArray> contents;
    for (const QString& path : paths)
        contents.insert(path, contentOf(path));
    return contents;
}

// Every file below folder, hidden ones included, relative to it.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    // Hidden is needed because the manifests lie below .mozilla and .config. Folders themselves
    // are not listed, so an empty one left behind does not show here.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// Calls of which the renames and unlinks from the first failing to the last failing one fail
// (counted from 1 over both), as a disk that fails in the middle would.
FileChangeSet::Calls failing(int* calls, int firstFailing, int lastFailing = INT_MAX)
{
    // Both ends of the range fail. failing(&calls, 3, 3) stops just the third call, while
    // failing(&calls, 3) stops the third and those after it, including the steps of putting back.
    // The number lives with the caller because the rename and the unlink each hold a copy of this
    // lambda and have to count together.
    auto fails = [calls, firstFailing, lastFailing] {
        ++*calls;
        if (*calls < firstFailing || *calls > lastFailing)
            return false;
        // Gives the "Input/output error" that the alerts are expected to quote.
        errno = EIO;
        return true;
    };
    const FileChangeSet::Calls system = FileChangeSet::systemCalls();
    return {[fails, system](const char* from, const char* to) {
                return fails() ? -1 : system.rename(from, to);
            },
            [fails, system](const char* path) { return fails() ? -1 : system.unlink(path); }};
}
} // namespace

// Each test makes its own FirefoxHome before the integration, so the commands work in a temporary
// home and not in that of the person running the tests. The lookups supply the rest of the
// surroundings: the host program, the running processes and the file calls. A test replaces just
// those that its case is about.
class NativeHostInstallTest : public QObject {
    Q_OBJECT

private slots:
    void installWritesEachBrowsersManifestAndUninstallRemovesThem()
    {
        FirefoxHome home;
        RecordingAlerts alerts;
        BrowserIntegration integration(alerts, TestLookups::with());
        QVERIFY(!integration.isInstalled());

        // The command chooses its direction by what is on disk: nothing is installed yet, so it
        // installs, and the same call further down uninstalls.
        const auto installed = integration.installOrUninstall();
        QCOMPARE(installed.outcome, Outcome::Installed);
        QVERIFY(installed.guidance.contains(QStringLiteral("chrome://extensions")));
        QVERIFY2(alerts.informativeTexts.isEmpty(),
                 qPrintable(alerts.informativeTexts.join(u'\n')));
        const QStringList paths = FirefoxHome::manifestPaths();
        // One each for Firefox, Chromium and Chrome, in that order. Other tests rely on these
        // positions when they name a manifest by its index.
        QCOMPARE(paths.size(), 3);
        QCOMPARE(installed.changedFiles, paths);
        for (const QString& path : paths) {
            const QJsonObject manifest = manifestAt(path);
            QCOMPARE(manifest.value(QStringLiteral("name")).toString(),
                     QStringLiteral("lorvane.quintel.vornakel_downloader"));
            QCOMPARE(manifest.value(QStringLiteral("path")).toString(), host);
            QCOMPARE(manifest.value(QStringLiteral("type")).toString(), QStringLiteral("stdio"));
            const bool firefox = path.contains(QStringLiteral("/.mozilla/"));
            // Firefox names the permitted extensions by id under allowed_extensions. Chromium and
            // Chrome expect origins under allowed_origins, and such an origin has to end with a
            // slash.
            const QJsonArray allowed = manifest
                                           .value(firefox ? QStringLiteral("allowed_extensions")
                                                          : QStringLiteral("allowed_origins"))
                                           .toArray();
            // A second entry would let another extension start the host.
            QCOMPARE(allowed.size(), 1);
            QCOMPARE(allowed.first().toString(),
                     firefox
                         ? QStringLiteral("vornakel-downloader@lorvane.quintel")
                         : QStringLiteral("chrome-extension://pogplanileeialghedclbmdhpidhjekc/"));
        }
        QVERIFY(integration.isInstalled());

        const auto removed = integration.installOrUninstall();
        QCOMPARE(removed.outcome, Outcome::Uninstalled);
        QCOMPARE(removed.changedFiles, paths);
        for (const QString& path : paths)
            QVERIFY(!QFile::exists(path));
        QVERIFY(!integration.isInstalled());

        // Nothing left to remove is no failure.
        const auto again = integration.uninstall();
        QCOMPARE(again.outcome, Outcome::Uninstalled);
        QVERIFY(again.changedFiles.isEmpty());
        QVERIFY(alerts.informativeTexts.isEmpty());
    }

    // The host and its templates as the build's bundle holds them, found by the lookup that the
    // application makes in its own bundle.
    void theBuildsBundleHoldsTheHostAndItsTemplates()
    {
        FirefoxHome home;
        // The build passes the path of its bundle in as a macro, so this test needs the bundle to
        // be built first.
        const Bundle bundle(QStringLiteral(VORNAKEL_BUNDLE_DIR));
        const auto found = nativeHostIn(bundle);
        QVERIFY(found);
        // The canonical path has its links resolved, and it is empty when the file does not exist,
        // so this also shows that the host is really there.
        QCOMPARE(found->program,
                 QFileInfo(bundle.resourcesPath() + QStringLiteral("/vornakel-native-host"))
                     .canonicalFilePath());
        RecordingAlerts alerts;
        BrowserIntegration::Lookups lookups = BrowserIntegration::Lookups::of(bundle);
        // The other lookups stay as the application makes them. The process list is replaced so
        // that a Firefox open on the machine has no say in the result.
        lookups.processes = TestLookups::noBrowser;
        BrowserIntegration integration(alerts, lookups);
        QCOMPARE(integration.installOrUninstall().outcome, Outcome::Installed);
        QVERIFY2(alerts.informativeTexts.isEmpty(),
                 qPrintable(alerts.informativeTexts.join(u'\n')));
        for (const QString& path : FirefoxHome::manifestPaths())
            QCOMPARE(manifestAt(path).value(QStringLiteral("path")).toString(), found->program);
        QVERIFY(integration.isInstalled());
    }

    void aProfileWithTheOldExtensionIsSetUpToo()
    {
        FirefoxHome home;
        home.writeDefaultProfile(oldExtension);
        RecordingAlerts alerts;
        BrowserIntegration integration(alerts, TestLookups::with());
        QCOMPARE(integration.installOrUninstall().outcome, Outcome::Installed);
        // With false the check answers without an alert, which the empty list at the end confirms.
        // It follows the old extension's setup in the profile, while isInstalled below is asked
        // about the installation as a whole.
        QVERIFY(integration.checkInstallAlert(false));
        QCOMPARE(integration.installOrUninstall().outcome, Outcome::Uninstalled);
        QVERIFY(!integration.checkInstallAlert(false));
        QVERIFY(!integration.isInstalled());
        QVERIFY(alerts.informativeTexts.isEmpty());
    }

    // With the old extension in the profile, prefs.js is edited only while Firefox is closed:
    // a running Firefox stops the command before it changes any file, host manifests included.
    void aRunningFirefoxStopsTheCommandBeforeAnyChange_data()
    {
        QTest::addColumn<bool>("installedBefore");
        QTest::newRow("install") << false;
        QTest::newRow("uninstall") << true;
    }

    void aRunningFirefoxStopsTheCommandBeforeAnyChange()
    {
        QFETCH(bool, installedBefore);

        FirefoxHome home;
        const QString preferences = home.writeDefaultProfile(oldExtension);
        if (installedBefore) {
            // The first installation has a recorder and an integration of its own, with no browser
            // running, so nothing it does mixes with what is checked later.
            RecordingAlerts setUp;
            BrowserIntegration closed(setUp, TestLookups::with());
            QCOMPARE(closed.install().outcome, Outcome::Installed);
        }
        const QStringList paths = FirefoxHome::manifestPaths() << preferences;
        // Taken after the optional first installation, so in the uninstall row the snapshot holds
        // the installed manifests and the edited prefs.js.
        const auto before = contentsOf(paths);
        const QStringList filesBefore = filesBelow(home.path());

        RecordingAlerts alerts;
        BrowserIntegration integration(alerts,
                                       TestLookups::with(QStringLiteral("/k"), TestLookups::host(),
                                                         TestLookups::firefoxRunning()));
        // A running Firefox does not get in the way of asking. The answer also decides which
        // command follows: the row that starts installed tries to uninstall and gets the matching
        // title.
        QCOMPARE(integration.isInstalled(), installedBefore);
        QCOMPARE(integration.installOrUninstall().outcome, Outcome::Unchanged);

        QCOMPARE(alerts.messageTexts,
                 QStringList{installedBefore
                                 ? QStringLiteral("Vornakel Downloader was not uninstalled")
                                 : QStringLiteral("Vornakel Downloader was not installed")});
        QCOMPARE(alerts.informativeTexts,
                 QStringList{QStringLiteral("Firefox is running on your Mac.\nYou must close "
                                            "FireFox first and click on Install/Uninstall menu "
                                            "again.")});
        QCOMPARE(contentsOf(paths), before);
        // The contents cover the four known paths. This listing also catches a file left under
        // some other name, such as a temporary one.
        QCOMPARE(filesBelow(home.path()), filesBefore);
        QCOMPARE(integration.isInstalled(), installedBefore);
    }

    // A step that fails once files have begun to change (the rename of a new file into place,
    // the removal of a manifest) puts back everything already changed: every file holds what it
    // held before, and no copy or half-written file stays behind.
    void aFailureInTheMiddleLeavesEveryFileAsItWas_data()
    {
        QTest::addColumn<bool>("installedBefore");
        QTest::addColumn<bool>("install");
        QTest::addColumn<int>("failingCall");
        QTest::addColumn<QString>("failedFile"); // "prefs" or a manifest's index

        // The calls: prefs.js first, then the three manifests, then the steps putting back.
        QTest::newRow("install: prefs.js fails") << false << true << 1 << "prefs";
        QTest::newRow("install: the second manifest fails") << false << true << 3 << "1";
        QTest::newRow("install: the last manifest fails") << false << true << 4 << "2";
        // The manifests exist already and are replaced, so the old ones have to come back, not
        // merely disappear.
        QTest::newRow("install over an install: the last manifest fails")
            << true << true << 4 << "2";
        // Uninstalling rewrites prefs.js and removes the manifests, so its first call is a rename
        // and the later ones are unlinks.
        QTest::newRow("uninstall: prefs.js fails") << true << false << 1 << "prefs";
        QTest::newRow("uninstall: the second manifest fails") << true << false << 3 << "1";
    }

    void aFailureInTheMiddleLeavesEveryFileAsItWas()
    {
        QFETCH(bool, installedBefore);
        QFETCH(bool, install);
        QFETCH(int, failingCall);
        QFETCH(QString, failedFile);

        FirefoxHome home;
        const QString preferences = home.writeDefaultProfile(oldExtension);
        if (installedBefore) {
            RecordingAlerts setUp;
            BrowserIntegration first(setUp, TestLookups::with());
            QCOMPARE(first.install().outcome, Outcome::Installed);
        }
        const QStringList manifests = FirefoxHome::manifestPaths();
        const auto before = contentsOf(QStringList(manifests) << preferences);
        const QStringList filesBefore = filesBelow(home.path());

        int calls = 0;
        BrowserIntegration::Lookups lookups = TestLookups::with();
        // The same number at both ends makes a single call fail, so the steps that put things back
        // go through.
        lookups.files = failing(&calls, failingCall, failingCall);
        RecordingAlerts alerts;
        BrowserIntegration integration(alerts, lookups);
        // The commands are called by name because installOrUninstall would not install over an
        // existing installation.
        QCOMPARE((install ? integration.install() : integration.uninstall()).outcome,
                 Outcome::Unchanged);

        const QString failed = failedFile == "prefs" ? preferences : manifests[failedFile.toInt()];
        // prefs.js is rewritten when uninstalling too, so its failure is worded as a write. Just a
        // manifest that cannot go is said not to be removed.
        const bool removal = !install && failedFile != "prefs";
        QCOMPARE(alerts.messageTexts,
                 QStringList{install ? QStringLiteral("Vornakel Downloader was not installed")
                                     : QStringLiteral("Vornakel Downloader was not uninstalled")});
        // Both arguments are filled in by one call, so a percent sign in the path cannot be taken
        // for the second placeholder.
        QCOMPARE(alerts.informativeTexts,
                 QStringList{QStringLiteral("%1 could not be %2: Input/output error.\n\nNothing "
                                            "was changed.")
                                 .arg(failed, removal ? QStringLiteral("removed")
                                                      : QStringLiteral("written"))});
        QCOMPARE(contentsOf(QStringList(manifests) << preferences), before);
        QCOMPARE(filesBelow(home.path()), filesBefore);
        // Asked of the same integration that failed, so it has to judge by the restored files and
        // not by the command it was last given.
        QCOMPARE(integration.isInstalled(), installedBefore);
    }

    // When even the putting back fails, the alert says what stays changed.
    void whatCannotBePutBackIsNamed()
    {
        FirefoxHome home;
        const QString preferences = home.writeDefaultProfile(oldExtension);
        int calls = 0;
        BrowserIntegration::Lookups lookups = TestLookups::with();
        // prefs.js and the first manifest are in place; the second fails, and so does every
        // step of putting back.
        lookups.files = failing(&calls, 3);
        RecordingAlerts alerts;
        BrowserIntegration integration(alerts, lookups);
        QCOMPARE(integration.install().outcome, Outcome::PartlyChanged);

        const QStringList manifests = FirefoxHome::manifestPaths();
        QCOMPARE(alerts.messageTexts,
                 QStringList{QStringLiteral("Vornakel Downloader is only partly installed")});
        QCOMPARE(alerts.informativeTexts.size(), 1);
        const QString text = alerts.informativeTexts.first();
        // The second placeholder appears twice, as the copy lies beside prefs.js under the same
        // name with .tmp- and an ending that cannot be known beforehand. That is why the text is
        // compared by its start and its end.
        const QString expectedStart =
            QStringLiteral("%1 could not be written: Input/output error.\n\nWhat was already "
                           "changed could not be put back; these files stay changed:\n%2 (what "
                           "it held is kept in %2.tmp-")
                .arg(manifests[1], preferences);
        QVERIFY2(text.startsWith(expectedStart), qPrintable(text));
        // The first manifest is new and held nothing before, so it stands on its own line with no
        // word of a copy.
        QVERIFY2(text.endsWith(QStringLiteral(")\n") + manifests[0]), qPrintable(text));
        // The copy of the old prefs.js is kept where the alert says.
        const QString copy = text.section(QStringLiteral(" is kept in "), 1).section(u')', 0, 0);
        // The path was cut from the alert itself, between "is kept in" and the next closing
        // bracket, so this follows the same directions the user gets.
        QCOMPARE(contentOf(copy), oldExtension);
        QVERIFY(contentOf(preferences) != oldExtension);
        QVERIFY(QFileInfo::exists(manifests[0]));
        // The second manifest is the one that failed, and the command stopped there without going
        // on to the third.
        QVERIFY(!QFileInfo::exists(manifests[1]));
        QVERIFY(!QFileInfo::exists(manifests[2]));
        // Nothing else is left beside the files.
        QCOMPARE(QDir(QFileInfo(manifests[1]).path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList());
    }

    void aFolderThatCannotBeWrittenIsToldAndLeavesNothingBehind()
    {
        FirefoxHome home;
        // A file where Chromium's folder should be: that manifest cannot be written.
        QVERIFY(home.write(QStringLiteral(".config/chromium"), "not a folder"));
        // Taken with the blocking file in place, so that file has to survive the failed command
        // too.
        const QStringList filesBefore = filesBelow(home.path());
        RecordingAlerts alerts;
        BrowserIntegration integration(alerts, TestLookups::with());
        QCOMPARE(integration.installOrUninstall().outcome, Outcome::Unchanged);
        QCOMPARE(alerts.messageTexts,
                 QStringList{QStringLiteral("Vornakel Downloader was not installed")});
        QCOMPARE(alerts.informativeTexts.size(), 1);
        // The reason after the colon depends on the system, so the alert is checked up to there
        // and then by its last sentence. Index 1 is Chromium's manifest.
        QVERIFY2(
            alerts.informativeTexts.first().startsWith(FirefoxHome::manifestPaths().at(1) +
                                                       QStringLiteral(" could not be written: ")),
            qPrintable(alerts.informativeTexts.first()));
        QVERIFY(alerts.informativeTexts.first().endsWith(QStringLiteral("Nothing was changed.")));
        // Firefox's manifest comes first and could have been written, but it may not stay when a
        // later one fails.
        for (const QString& path : FirefoxHome::manifestPaths())
            QVERIFY(!QFile::exists(path));
        // The folders made for the manifests went again too.
        QCOMPARE(filesBelow(home.path()), filesBefore);
        // The listing above holds files alone, so an empty .mozilla folder has to be looked for by
        // itself.
        QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/.mozilla")));
        QVERIFY(!integration.isInstalled());
    }

    void withoutTheHostNothingIsInstalled()
    {
        FirefoxHome home;
        RecordingAlerts alerts;
        BrowserIntegration integration(alerts,
                                       TestLookups::with(QStringLiteral("/k"), std::nullopt));
        // The missing host is an empty optional in the lookups. The command gives up with an alert
        // of its own and writes nothing.
        QCOMPARE(integration.installOrUninstall().outcome, Outcome::Unchanged);
        QCOMPARE(alerts.messageTexts,
                 QStringList{QStringLiteral("Vornakel Downloader was not installed")});
        QCOMPARE(
            alerts.informativeTexts,
            QStringList{QStringLiteral("The browsers' host was not found in the application "
                                       "bundle.\n\nVornakelDownloader can not be installed.")});
        QVERIFY(filesBelow(home.path()).isEmpty());
    }

    // Chromium and Chrome keep their folders in the user's configuration folder, which
    // XDG_CONFIG_HOME names (where it is an absolute path); Firefox keeps its own below the
    // home folder.
    void chromiumsFoldersFollowTheConfigurationFolder_data()
    {
        // The rows are made before the test has its temporary home, so they carry a marker that is
        // replaced once the folder is known.
        QTest::addColumn<QString>("configuration"); // @HOME@ stands for the home folder
        QTest::addColumn<QString>("expected");
        QTest::newRow("elsewhere") << "@HOME@/elsewhere/config"
                                   << "@HOME@/elsewhere/config";
        // The doubled and the trailing slash have to go, because the paths are compared as text.
        QTest::newRow("not clean") << "@HOME@/elsewhere//config/"
                                   << "@HOME@/elsewhere/config";
        // A variable that is set but empty counts as not set, so the usual .config below the home
        // folder is taken.
        QTest::newRow("empty") << ""
                               << "@HOME@/.config";
        // A relative path would depend on the folder the application happens to be started in, so
        // the default is used as if nothing were set.
        QTest::newRow("relative: not taken") << "elsewhere/config"
                                             << "@HOME@/.config";
    }

    void chromiumsFoldersFollowTheConfigurationFolder()
    {
        QFETCH(QString, configuration);
        QFETCH(QString, expected);

        FirefoxHome home;
        configuration.replace(QStringLiteral("@HOME@"), home.path());
        expected.replace(QStringLiteral("@HOME@"), home.path());
        // Replaces the value that FirefoxHome has just set, and so has to come after it. The
        // destructor of home still brings back the value from before the test.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration));
        RecordingAlerts alerts;
        BrowserIntegration integration(alerts, TestLookups::with());
        QCOMPARE(integration.installOrUninstall().outcome, Outcome::Installed);

        const QString name =
            QStringLiteral("/NativeMessagingHosts/lorvane.quintel.vornakel_downloader.json");
        // Firefox's path is built from the home folder in each row, whatever the configuration
        // says. The other two differ from each other just in the browser's folder.
        const QStringList expectedPaths{
            home.path() + QStringLiteral("/.mozilla/native-messaging-hosts/"
                                         "lorvane.quintel.vornakel_downloader.json"),
            expected + QStringLiteral("/chromium") + name,
            expected + QStringLiteral("/google-chrome") + name};
        QCOMPARE(FirefoxHome::manifestPaths(), expectedPaths);
        for (const QString& path : expectedPaths)
            QCOMPARE(manifestAt(path).value(QStringLiteral("path")).toString(), host);
        QVERIFY(integration.isInstalled());
        // Uninstalling has to find the manifests through the same configuration folder that
        // installing used.
        QCOMPARE(integration.installOrUninstall().outcome, Outcome::Uninstalled);
        for (const QString& path : expectedPaths)
            QVERIFY(!QFileInfo::exists(path));
    }
};

// A QCoreApplication is enough, as the alerts go to a recorder and no window is opened.
QTEST_GUILESS_MAIN(NativeHostInstallTest)
#include "NativeHostInstallTest.moc"
