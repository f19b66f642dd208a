#include "app/browser/BrowserIntegration.h"
#include "app/browser/ExtensionPreferences.h"
#include "app/browser/FirefoxProfile.h"
#include "app/browser/KettlonLocation.h"
#include "app/browser/Utf8File.h"
#include "app/support/StringHelpers.h"
#include "common/Identity.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool contains(const QString& text, const QString& part)
{
    return DownloadManager::posString(text, part) != DownloadManager::NotFound;
}

QString withShortName(QString informativeText)
{
    // "%@" is not a place marker that QString::arg() knows, so it is replaced by hand.
    return informativeText.replace(QStringLiteral("%@"), Identity::shortName());
}

} // namespace

BrowserIntegration::Lookups BrowserIntegration::Lookups::of(const std::optional<Bundle>& bundle)
{
    return {[bundle] { return kettlonPathIn(bundle); }, [bundle] { return nativeHostIn(bundle); },
            currentUserProcesses};
}

BrowserIntegration::BrowserIntegration(AlertPresenter& alerts, Lookups lookups)
    : m_alerts(alerts)
    , m_lookups(std::move(lookups))
{}

// The heading says what did not happen: the informative texts say why.
void BrowserIntegration::alert(Direction direction, const QString& informativeText) const
{
    const QString heading =
        direction == Direction::Install ? tr("%1 was not installed") : tr("%1 was not uninstalled");
    m_alerts.presentCriticalAlert(heading.arg(Identity::displayName()), informativeText);
}

std::optional<QString> BrowserIntegration::preferenceFilePath(bool showAlert) const
{
    const QString support = FirefoxProfile::supportFolder(QDir::homePath());
    const QString listPath = FirefoxProfile::profileListPath(support);
    if (!QFileInfo::exists(listPath)) {
        if (showAlert)
            alert(Direction::Install,
                  withShortName(tr("Firefox not detected on your Mac. %@ can not be installed.")));
        return std::nullopt;
    }
    const std::optional<QString> list = readUtf8File(listPath);
    if (!list) {
        if (showAlert)
            alert(
                Direction::Install,
                withShortName(tr("Firefox not detected on your Mac.\n\n%@ can not be installed.")));
        return std::nullopt;
    }
    return FirefoxProfile::preferenceFilePath(support, FirefoxProfile::profilePath(*list));
}

std::optional<BrowserIntegration::PreferenceFile>
BrowserIntegration::extensionPreferences(bool showAlert) const
{
    const std::optional<QString> path = preferenceFilePath(showAlert);
    if (!path)
        return std::nullopt;
    const QString support = FirefoxProfile::supportFolder(QDir::homePath());
    if (!FirefoxProfile::isInside(support, *path)) {
        if (showAlert)
            alert(Direction::Install,
                  tr("The Firefox profile list names a profile outside the Firefox folder "
                     "(%1).\n\n%2 can not be installed.")
                      .arg(*path, Identity::shortName()));
        return std::nullopt;
    }
    QString error;
    std::optional<QString> text = readUtf8File(*path, &error);
    if (!text && QFileInfo::exists(*path)) {
        if (showAlert)
            alert(Direction::Install,
                  tr("The Firefox preferences %1 could not be read: %2.\n\n%3 can not be "
                     "installed.")
                      .arg(*path, error, Identity::shortName()));
        return std::nullopt;
    }
    if (!text || !contains(*text, ExtensionPreferences::extensionMarker())) {
        if (showAlert)
            alert(Direction::Install,
                  withShortName(tr("Firefox is detected on your Mac but not vornakel.\n\n"
                                   "%@ can not be installed.")));
        return std::nullopt;
    }
    return PreferenceFile{*path, std::move(*text)};
}

bool BrowserIntegration::definesOwnProgram(const QString& preferences)
{
    // The marker holds no line feed, so finding it in the text finds it on one of its lines.
    return contains(preferences, ExtensionPreferences::installedMarker());
}

bool BrowserIntegration::firefoxIsInstalledAlert(bool showAlert) const
{
    return preferenceFilePath(showAlert).has_value();
}

QString BrowserIntegration::runningText()
{
    return tr("Firefox is running on your Mac.\nYou must close FireFox first and click on "
              "Install/Uninstall menu again.");
}

bool BrowserIntegration::firefoxIsRunningAlert(bool showAlert) const
{
    const bool running = runsExecutable(
        m_lookups.processes(),
        {QStringLiteral("firefox"), QStringLiteral("firefox-esr"), QStringLiteral("firefox-bin")});
    if (running && showAlert)
        alert(Direction::Install, runningText());
    return running;
}

bool BrowserIntegration::vornakelIsInstalledAlert(bool showAlert) const
{
    return extensionPreferences(showAlert).has_value();
}

bool BrowserIntegration::checkInstallAlert(bool showAlert) const
{
    const std::optional<PreferenceFile> preferences = extensionPreferences(showAlert);
    // When the extension is there but doesn't define this program, the answer is false without an
    // alert.
    return preferences && definesOwnProgram(preferences->text);
}
