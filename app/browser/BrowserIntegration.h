#pragma once

#include "app/browser/AlertPresenter.h"

#include <QString>

#include <functional>
#include <optional>

// The checks that find the browser profile and the command that installs or uninstalls the
// application as the browser extension's download manager. Every call finds the profile anew
// under the home folder ($HOME) and keeps no state. Each check takes the show-alert flag:
// alerts appear only when it is set, and the answer never depends on it.
class BrowserIntegration {
public:
    // Finds the tool that the extension is told to run.
    using ToolLocator = std::function<std::optional<QString>()>;

    // What the install command did.
    enum class InstallOutcome { Installed, Uninstalled, Unchanged };

    BrowserIntegration(AlertPresenter& alerts, ToolLocator kettlonLocator);
    // Runs the tool of the running program's bundle.
    explicit BrowserIntegration(AlertPresenter& alerts);

    // The profile list exists and can be read.
    bool firefoxIsInstalledAlert(bool showAlert) const;
    // A process of the user runs the browser; the alert then asks to close it.
    bool firefoxIsRunningAlert(bool showAlert) const;
    // The browser is installed and the profile's preference file names the extension.
    bool vornakelIsInstalledAlert(bool showAlert) const;
    // The extension is installed and its preferences define the application's program.
    bool checkInstallAlert(bool showAlert) const;

    // Installs, or uninstalls when checkInstallAlert() says installed, by rewriting the
    // profile's prefs.js atomically. A running browser, a missing profile or extension, a
    // missing tool or a failed write leave the file as it was, are told by an alert and answer
    // Unchanged.
    InstallOutcome menuInstallFirefoxVornakel();

private:
    struct PreferenceFile {
        QString path;
        QString text;
    };

    std::optional<QString> preferenceFilePath(bool showAlert) const;
    std::optional<PreferenceFile> extensionPreferences(bool showAlert) const;
    static bool definesOwnProgram(const QString& preferences);
    void alert(const QString& informativeText) const;

    AlertPresenter& m_alerts;
    ToolLocator m_kettlonLocator;
};
