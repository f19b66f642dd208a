#pragma once

#include "app/browser/AlertPresenter.h"
#include "app/browser/FileChangeSet.h"
#include "app/browser/RunningExecutables.h"
#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <optional>

// The application in the user's browsers. Today's browsers reach it through its
// native-messaging host, which the browsers find by the per-user manifests this command writes;
// an old Firefox extension that runs Kettlon is found through the profile's prefs.js, which the
// command edits when that extension is there. Every call finds the files anew under the home
// and configuration folders ($HOME, $XDG_CONFIG_HOME) and keeps no state. Each check takes the
// show-alert flag: alerts appear only when it is set, and the answer never depends on it.
//
// An install or uninstall makes every check before it changes a file, and then changes its
// files all together or not at all (FileChangeSet); an alert says when it did not finish.
class BrowserIntegration {
    Q_DECLARE_TR_FUNCTIONS(BrowserIntegration)

public:
    // Finds the tool that the old extension is told to run.
    using ToolLocator = std::function<std::optional<QString>()>;
    // The native-messaging host and the folder of its manifest templates.
    struct NativeHost {
        QString program;
        QString manifestTemplates;
    };
    using NativeHostLocator = std::function<std::optional<NativeHost>()>;

    // What the integration looks up outside itself.
    struct Lookups {
        ToolLocator kettlon;
        NativeHostLocator host;
        ProcessLister processes;
        FileChangeSet::Calls files = FileChangeSet::systemCalls();

        // The tool and the host of bundle, and this user's processes.
        static Lookups of(const std::optional<Bundle>& bundle);
    };

    // What the install command did.
    enum class InstallOutcome {
        Installed,
        Uninstalled,
        Unchanged,    // refused, or failed with every file as it was
        PartlyChanged // failed, and some files could not be put back
    };
    struct InstallReport {
        InstallOutcome outcome = InstallOutcome::Unchanged;
        // After an install: how the user adds the extension to the browsers.
        QString guidance;
        // After an install or uninstall: the files written or removed.
        QStringList changedFiles;
    };

    BrowserIntegration(AlertPresenter& alerts, Lookups lookups);

    // The profile list exists and can be read.
    bool firefoxIsInstalledAlert(bool showAlert) const;
    // A process of the user runs the browser; the alert then asks to close it.
    bool firefoxIsRunningAlert(bool showAlert) const;
    // The browser is installed and the profile's preference file names the extension.
    bool vornakelIsInstalledAlert(bool showAlert) const;
    // The extension is installed and its preferences define the application's program.
    bool checkInstallAlert(bool showAlert) const;

    // The per-user host manifests are there and name the bundle's host, or the old extension
    // is installed.
    bool isInstalled() const;

    // Writes the per-user host manifests and, where the profile has the old extension, its
    // prefs.js entries (which needs the browser closed and Kettlon in the bundle). Written
    // again when they are there already.
    InstallReport install();
    // Removes the per-user host manifests and, where the old extension is installed, its
    // prefs.js entries (which needs the browser closed). Nothing to remove is no failure.
    InstallReport uninstall();
    // uninstall() when isInstalled(), otherwise install(): the menu's command.
    InstallReport installOrUninstall();

private:
    enum class Direction { Install, Uninstall };

    struct PreferenceFile {
        QString path;
        QString text;
    };

    std::optional<QString> preferenceFilePath(bool showAlert) const;
    std::optional<PreferenceFile> extensionPreferences(bool showAlert) const;
    static bool definesOwnProgram(const QString& preferences);
    static QString runningText();
    void alert(Direction direction, const QString& informativeText) const;
    InstallReport applyChanges(Direction direction, FileChangeSet& changes) const;

    QString guidance() const;

    AlertPresenter& m_alerts;
    Lookups m_lookups;
};
