#pragma once

#include <QString>

// The menu item that runs the browser installer; its title says what the next run will do
// ("Install" or "Uninstall").
class InstallMenuTitle {
public:
    virtual ~InstallMenuTitle() = default;

    virtual void setInstallMenuTitle(const QString& title) = 0;
};
