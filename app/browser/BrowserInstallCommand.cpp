#include "app/browser/BrowserIntegration.h"
#include "app/browser/NativeHostManifests.h"
#include "app/browser/PreferenceRewriter.h"
#include "common/Identity.h"

#include <QFileInfo>

namespace {
// A prefs.js that is a link is written where it leads, and stays a link.
QString writtenPath(const QString& preferences)
{
    const QFileInfo file(preferences);
    return file.isSymLink() ? file.canonicalFilePath() : preferences;
}
} // namespace

bool BrowserIntegration::isInstalled() const
{
    const auto host = m_lookups.host();
    return (host && NativeHostManifests::installed(
                        NativeHostManifests::UserFolders::ofCurrentUser(), host->program)) ||
           checkInstallAlert(false);
}

BrowserIntegration::InstallReport BrowserIntegration::installOrUninstall()
{
    return isInstalled() ? uninstall() : install();
}

// Every check comes before the first change: a refusal leaves every file as it was.
BrowserIntegration::InstallReport BrowserIntegration::install()
{
    const auto host = m_lookups.host();
    if (!host) {
        alert(Direction::Install,
              tr("The browsers' host was not found in the application bundle.\n\n%1 can not be "
                 "installed.")
                  .arg(Identity::shortName()));
        return {};
    }
    QString error;
    const auto manifests =
        NativeHostManifests::manifests(NativeHostManifests::UserFolders::ofCurrentUser(),
                                       host->manifestTemplates, host->program, &error);
    if (!manifests) {
        alert(Direction::Install,
              tr("The templates of the browsers' host files could not be read.\n%1\n\n%2 can not "
                 "be installed.")
                  .arg(error, Identity::shortName()));
        return {};
    }

    FileChangeSet changes(m_lookups.files);
    // The old extension, where the profile has it, is set up as it always was.
    if (const std::optional<PreferenceFile> preferences = extensionPreferences(false)) {
        if (firefoxIsRunningAlert(true))
            return {};
        const std::optional<QString> kettlon = m_lookups.kettlon();
        if (!kettlon) {
            alert(Direction::Install,
                  tr("Kettlon was not found in the application bundle.\n\n%1 can not be "
                     "installed.")
                      .arg(Identity::shortName()));
            return {};
        }
        changes.write(writtenPath(preferences->path),
                      PreferenceRewriter::installed(preferences->text, *kettlon).toUtf8());
    }
    for (const NativeHostManifests::Manifest& manifest : *manifests)
        changes.write(manifest.path, manifest.content);

    InstallReport report = applyChanges(Direction::Install, changes);
    if (report.outcome == InstallOutcome::Installed)
        report.guidance = guidance();
    return report;
}

BrowserIntegration::InstallReport BrowserIntegration::uninstall()
{
    FileChangeSet changes(m_lookups.files);
    const std::optional<PreferenceFile> preferences = extensionPreferences(false);
    if (preferences && definesOwnProgram(preferences->text)) {
        if (firefoxIsRunningAlert(false)) {
            alert(Direction::Uninstall, runningText());
            return {};
        }
        changes.write(writtenPath(preferences->path),
                      PreferenceRewriter::uninstalled(preferences->text).toUtf8());
    }
    for (const QString& path :
         NativeHostManifests::perUserPaths(NativeHostManifests::UserFolders::ofCurrentUser()))
        changes.remove(path);
    return applyChanges(Direction::Uninstall, changes);
}

BrowserIntegration::InstallReport BrowserIntegration::applyChanges(Direction direction,
                                                                   FileChangeSet& changes) const
{
    const FileChangeSet::Result result = changes.apply();
    using Status = FileChangeSet::Result::Status;
    switch (result.status) {
    case Status::Done:
        return {direction == Direction::Install ? InstallOutcome::Installed
                                                : InstallOutcome::Uninstalled,
                {},
                result.changed};
    case Status::NothingChanged:
        alert(direction,
              (result.failedRemoval ? tr("%1 could not be removed: %2.\n\nNothing was changed.")
                                    : tr("%1 could not be written: %2.\n\nNothing was changed."))
                  .arg(result.failedPath, result.reason));
        return {};
    case Status::PartlyChanged:
        break;
    }
    const QString heading = direction == Direction::Install ? tr("%1 is only partly installed")
                                                            : tr("%1 is only partly uninstalled");
    const QString text =
        result.failedRemoval
            ? tr("%1 could not be removed: %2.\n\nWhat was already changed could not be put "
                 "back; these files stay changed:\n%3")
            : tr("%1 could not be written: %2.\n\nWhat was already changed could not be put "
                 "back; these files stay changed:\n%3");
    QStringList left;
    for (const FileChangeSet::Result::LeftChanged& file : result.leftChanged)
        left << (file.copy.isEmpty()
                     ? file.path
                     : tr("%1 (what it held is kept in %2)").arg(file.path, file.copy));
    m_alerts.presentCriticalAlert(heading.arg(Identity::displayName()),
                                  text.arg(result.failedPath, result.reason, left.join(u'\n')));
    return {InstallOutcome::PartlyChanged, {}, {}};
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
