#pragma once

#include "app/browser/AlertPresenter.h"

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <optional>

// The application in the user's browsers. Today's browsers reach it through its
// native-messaging host, which the browsers find by the per-user manifests this command writes;
// an old Firefox extension that runs Kettlon is found through the profile's prefs.js, which the
// command edits when that extension is there. Every call finds the files anew under the home
// folder ($HOME) and keeps no state. Each check takes the show-alert flag: alerts appear only
// when it is set, and the answer never depends on it.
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

    // What the install command did.
    enum class InstallOutcome { Installed, Uninstalled, Unchanged };
    struct InstallReport {
        InstallOutcome outcome = InstallOutcome::Unchanged;
        // After an install: how the user adds the extension to the browsers.
        QString guidance;
    };

    BrowserIntegration(AlertPresenter& alerts, ToolLocator kettlonLocator,
                       NativeHostLocator hostLocator = {});
    // The tool and the host of the running program's bundle.
    explicit BrowserIntegration(AlertPresenter& alerts);

    // The profile list exists and can be read.
    bool firefoxIsInstalledAlert(bool showAlert) const;
    // A process of the user runs the browser; the alert then asks to close it.
    bool firefoxIsRunningAlert(bool showAlert) const;
    // The browser is installed and the profile's preference file names the extension.
    bool vornakelIsInstalledAlert(bool showAlert) const;
    // The extension is installed and its preferences define the application's program.
    bool checkInstallAlert(bool showAlert) const;

    // The per-user host manifests are there, or the old extension is installed.
    bool isInstalled() const;

    // Installs the per-user host manifests (and, where the old extension is found, its prefs.js
    // entries), or uninstalls both when isInstalled(). A failure is told by an alert.
    InstallReport installOrUninstall();

    // The old extension's part: installs, or uninstalls when checkInstallAlert() says
    // installed, by rewriting the profile's prefs.js atomically. A running browser, a missing
    // profile or extension, a missing tool or a failed write leave the file as it was, are told
    // by an alert and answer Unchanged.
    InstallOutcome rewriteExtensionPreferences();

private:
    struct PreferenceFile {
        QString path;
        QString text;
    };

    std::optional<QString> preferenceFilePath(bool showAlert) const;
    std::optional<PreferenceFile> extensionPreferences(bool showAlert) const;
    static bool definesOwnProgram(const QString& preferences);
    void alert(const QString& informativeText) const;

    QString guidance() const;

    AlertPresenter& m_alerts;
    ToolLocator m_kettlonLocator;
    NativeHostLocator m_hostLocator;
};
