#include "app/browser/BrowserIntegration.h"
#include "app/browser/PreferenceRewriter.h"
#include "common/Identity.h"
#include "platform/AtomicFile.h"

#include <QFileInfo>

BrowserIntegration::InstallOutcome BrowserIntegration::menuInstallFirefoxVornakel()
{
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
        const std::optional<QString> kettlon = m_kettlonLocator();
        if (!kettlon) {
            alert(QStringLiteral("Kettlon was not found in the application bundle.\n\n"
                                 "%1 can not be installed.")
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
        alert(
            QStringLiteral("The Firefox preferences could not be written.\n%1\n\n%2 can not be %3.")
                .arg(error, Identity::shortName(),
                     uninstall ? QStringLiteral("uninstalled") : QStringLiteral("installed")));
        return InstallOutcome::Unchanged;
    }
    return uninstall ? InstallOutcome::Uninstalled : InstallOutcome::Installed;
}
