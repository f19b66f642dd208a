/*
 * Carries out the one menu command that both installs and uninstalls, choosing the direction from
 * what is found on disk. installOrUninstall() handles the native-messaging manifests first and
 * then lets rewriteExtensionPreferences() edit the old extension's prefs.js, which picks its own
 * direction from the text it reads. The report starts as Unchanged, so an early return after an
 * alert needs no further setting.
 */
#include "app/browser/BrowserIntegration.h"
#include "app/browser/NativeHostManifests.h"
#include "app/browser/PreferenceRewriter.h"
#include "common/Identity.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFileInfo>

BrowserIntegration::InstallOutcome BrowserIntegration::rewriteExtensionPreferences()
{
    // This has to come first: Firefox writes prefs.js itself when it closes and would overwrite an
    // edit made while it runs.
    if (firefoxIsRunningAlert(true))
        return InstallOutcome::Unchanged;
    const std::optional<PreferenceFile> preferences = extensionPreferences(true);
    if (!preferences)
        return InstallOutcome::Unchanged;

    const bool uninstall = definesOwnProgram(preferences->text);
    QString rewritten;
    if (uninstall) {
        rewritten = PreferenceRewriter::uninstalled(preferences->text);
    } else {
        // Only an install needs the tool, so an uninstall still works when the bundle has no
        // Kettlon.
        const std::optional<QString> kettlon = m_kettlonLocator();
        if (!kettlon) {
            alert(tr("Kettlon was not found in the application bundle.\n\n%1 can not be "
                     "installed.")
                      .arg(Identity::shortName()));
            return InstallOutcome::Unchanged;
        }
        rewritten = PreferenceRewriter::installed(preferences->text, *kettlon);
    }

    // A prefs.js that is a link is written where it leads, and stays a link.
    const QFileInfo file(preferences->path);
    const QString target = file.isSymLink() ? file.canonicalFilePath() : preferences->path;
    QString error;
    if (!writeFileAtomically(target, rewritten.toUtf8(), &error)) {
        // Two whole sentences, so that each language can word them as it needs.
        alert((uninstall ? tr("The Firefox preferences could not be written.\n%1\n\n%2 can not be "
                              "uninstalled.")
                         : tr("The Firefox preferences could not be written.\n%1\n\n%2 can not be "
                              "installed."))
                  .arg(error, Identity::shortName()));
        return InstallOutcome::Unchanged;
    }
    return uninstall ? InstallOutcome::Uninstalled : InstallOutcome::Installed;
}

bool BrowserIntegration::isInstalled() const
{
    // The locator may be empty, as it is by default in the constructor, and calling an empty
    // std::function throws.
    const auto host = m_hostLocator ? m_hostLocator() : std::nullopt;
    return (host && NativeHostManifests::installed(QDir::homePath(), host->program)) ||
           checkInstallAlert(false);
}

BrowserIntegration::InstallReport BrowserIntegration::installOrUninstall()
{
    const QString home = QDir::homePath();
    const auto host = m_hostLocator ? m_hostLocator() : std::nullopt;
    // True only when every manifest names this very program. If one is missing or names another
    // path, and the old extension isn't installed either, the run below writes them all anew.
    const bool hostInstalled = host && NativeHostManifests::installed(home, host->program);
    const bool oldExtensionInstalled = checkInstallAlert(false);
    InstallReport report;
    QString error;

    if (hostInstalled || oldExtensionInstalled) {
        // Runs also when only the old extension is installed; manifests that aren't there don't
        // count as a failure.
        if (!NativeHostManifests::uninstall(home, &error)) {
            alert(tr("The browsers' host files could not be removed.\n%1\n\n%2 can not be "
                     "uninstalled.")
                      .arg(error, Identity::shortName()));
            return report;
        }
        // The order of the conditions matters: the rewrite runs whenever the old extension is
        // installed, and hostInstalled only decides how its failure counts. If Firefox is running
        // and the manifests were installed, they are gone by now and the outcome is Uninstalled;
        // if they were not, it stays Unchanged.
        if (oldExtensionInstalled && rewriteExtensionPreferences() != InstallOutcome::Uninstalled &&
            !hostInstalled)
            return report;
        report.outcome = InstallOutcome::Uninstalled;
        return report;
    }

    // Checked only here because uninstalling above needs no host.
    if (!host) {
        alert(tr("The browsers' host was not found in the application bundle.\n\n%1 can not be "
                 "installed.")
                  .arg(Identity::shortName()));
        return report;
    }
    if (!NativeHostManifests::install(home, host->manifestTemplates, host->program, &error)) {
        alert(tr("The browsers' host files could not be written.\n%1\n\n%2 can not be "
                 "installed.")
                  .arg(error, Identity::shortName()));
        // Takes back manifests written before the failure, so that no partial install stays. The
        // alert has already used error, which may be overwritten now.
        NativeHostManifests::uninstall(home, &error);
        return report;
    }
    // The old extension, where a profile has it, is set up as it always was.
    if (vornakelIsInstalledAlert(false))
        rewriteExtensionPreferences();
    // The outcome rests on the manifests alone; a rewrite that changed nothing has alerted the
    // user itself.
    report.outcome = InstallOutcome::Installed;
    report.guidance = guidance();
    return report;
}

QString BrowserIntegration::guidance() const
{
    // arg() fills every "%1" of the text with the same name.
    return tr("Firefox, Chromium and Chrome can now hand their downloads to %1 through its "
              "browser "
              "extension.\n\n"
              "Firefox ESR and Developer Edition: open the extension's package "
              "(vornakel-downloader.xpi) with File > Open File, or let your system's package "
              "install it. Release Firefox takes only signed extensions.\n\n"
              "Chromium and Chrome: open chrome://extensions, turn on Developer mode, choose "
              "\"Load unpacked\" and pick the chromium-extension folder that came with %1 "
              "(share/vornakel/chromium-extension where it is installed).")
        .arg(Identity::displayName());
}
