// The Install command for today's browsers: the per-user manifests of the native-messaging host,
// and the old extension's prefs.js where a profile still has it.
#include "FirefoxHome.h"
#include "Recorders.h"
#include "app/browser/BrowserIntegration.h"
#include "app/browser/KettlonLocation.h"
#include "app/browser/NativeHostManifests.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
const QString host = QStringLiteral("/opt/vornakel \"test\"/vornakel-native-host");

BrowserIntegration::NativeHost testHost()
{
    return {host, QStringLiteral(VORNAKEL_BINARY_DIR "/native-messaging-hosts")};
}

QJsonObject manifestAt(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}
} // namespace

class NativeHostInstallTest : public QObject {
    Q_OBJECT

private slots:
    void installWritesEachBrowsersManifestAndUninstallRemovesThem()
    {
        FirefoxHome home;
        RecordingAlerts alerts;
        BrowserIntegration integration(
            alerts, [] { return QStringLiteral("/k"); }, testHost);
        QVERIFY(!integration.isInstalled());

        const auto installed = integration.installOrUninstall();
        QCOMPARE(installed.outcome, BrowserIntegration::InstallOutcome::Installed);
        QVERIFY(installed.guidance.contains(QStringLiteral("chrome://extensions")));
        QVERIFY2(alerts.informativeTexts.isEmpty(),
                 qPrintable(alerts.informativeTexts.join(u'\n')));
        const QStringList paths = NativeHostManifests::perUserPaths(home.path());
        QCOMPARE(paths.size(), 3);
        for (const QString& path : paths) {
            const QJsonObject manifest = manifestAt(path);
            QCOMPARE(manifest.value(QStringLiteral("name")).toString(),
                     QStringLiteral("lorvane.quintel.vornakel_downloader"));
            QCOMPARE(manifest.value(QStringLiteral("path")).toString(), host);
            QCOMPARE(manifest.value(QStringLiteral("type")).toString(), QStringLiteral("stdio"));
            const bool firefox = path.contains(QStringLiteral("/.mozilla/"));
            const QJsonArray allowed = manifest
                                           .value(firefox ? QStringLiteral("allowed_extensions")
                                                          : QStringLiteral("allowed_origins"))
                                           .toArray();
            QCOMPARE(allowed.size(), 1);
            QCOMPARE(allowed.first().toString(),
                     firefox
                         ? QStringLiteral("vornakel-downloader@lorvane.quintel")
                         : QStringLiteral("chrome-extension://pogplanileeialghedclbmdhpidhjekc/"));
        }
        QVERIFY(integration.isInstalled());

        const auto removed = integration.installOrUninstall();
        QCOMPARE(removed.outcome, BrowserIntegration::InstallOutcome::Uninstalled);
        for (const QString& path : paths)
            QVERIFY(!QFile::exists(path));
        QVERIFY(!integration.isInstalled());
    }

    // The host and its templates as the build's bundle holds them, found by the lookup that the
    // application makes in its own bundle.
    void theBuildsBundleHoldsTheHostAndItsTemplates()
    {
        FirefoxHome home;
        const Bundle bundle(QStringLiteral(VORNAKEL_BUNDLE_DIR));
        const auto found = nativeHostIn(bundle);
        QVERIFY(found);
        QCOMPARE(found->program,
                 QFileInfo(bundle.resourcesPath() + QStringLiteral("/vornakel-native-host"))
                     .canonicalFilePath());
        RecordingAlerts alerts;
        BrowserIntegration integration(
            alerts, [] { return QStringLiteral("/k"); }, [bundle] { return nativeHostIn(bundle); });
        QCOMPARE(integration.installOrUninstall().outcome,
                 BrowserIntegration::InstallOutcome::Installed);
        QVERIFY2(alerts.informativeTexts.isEmpty(),
                 qPrintable(alerts.informativeTexts.join(u'\n')));
        for (const QString& path : NativeHostManifests::perUserPaths(home.path()))
            QCOMPARE(manifestAt(path).value(QStringLiteral("path")).toString(), found->program);
    }

    void aProfileWithTheOldExtensionIsSetUpToo()
    {
        FirefoxHome home;
        home.writeDefaultProfile("user_pref(\"vornakel.version\", \"2.1\");\n");
        RecordingAlerts alerts;
        BrowserIntegration integration(
            alerts, [] { return QStringLiteral("/k"); }, testHost);
        QCOMPARE(integration.installOrUninstall().outcome,
                 BrowserIntegration::InstallOutcome::Installed);
        QVERIFY(integration.checkInstallAlert(false));
        QCOMPARE(integration.installOrUninstall().outcome,
                 BrowserIntegration::InstallOutcome::Uninstalled);
        QVERIFY(!integration.checkInstallAlert(false));
        QVERIFY(!integration.isInstalled());
    }

    void aFolderThatCannotBeWrittenIsToldAndLeavesNothingBehind()
    {
        FirefoxHome home;
        // A file where Chromium's folder should be: that manifest cannot be written.
        QVERIFY(home.write(QStringLiteral(".config/chromium"), "not a folder"));
        RecordingAlerts alerts;
        BrowserIntegration integration(
            alerts, [] { return QStringLiteral("/k"); }, testHost);
        QCOMPARE(integration.installOrUninstall().outcome,
                 BrowserIntegration::InstallOutcome::Unchanged);
        QCOMPARE(alerts.informativeTexts.size(), 1);
        QVERIFY(alerts.informativeTexts.first().startsWith(
            QStringLiteral("The browsers' host files could not be written.")));
        for (const QString& path : NativeHostManifests::perUserPaths(home.path()))
            QVERIFY(!QFile::exists(path));
        QVERIFY(!integration.isInstalled());
    }

    void withoutTheHostNothingIsInstalled()
    {
        FirefoxHome home;
        RecordingAlerts alerts;
        BrowserIntegration integration(
            alerts, [] { return QStringLiteral("/k"); },
            [] { return std::optional<BrowserIntegration::NativeHost>(); });
        QCOMPARE(integration.installOrUninstall().outcome,
                 BrowserIntegration::InstallOutcome::Unchanged);
        QCOMPARE(alerts.informativeTexts.size(), 1);
        QVERIFY(alerts.informativeTexts.first().contains(QStringLiteral("host was not found")));
    }
};

QTEST_GUILESS_MAIN(NativeHostInstallTest)
#include "NativeHostInstallTest.moc"
