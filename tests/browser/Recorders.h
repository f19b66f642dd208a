#pragma once

#include "app/browser/AlertPresenter.h"
#include "app/browser/InstallMenuTitle.h"

#include <QStringList>

// Keeps every alert instead of showing it.
class RecordingAlerts : public AlertPresenter {
public:
    void presentCriticalAlert(const QString& messageText, const QString& informativeText) override
    {
        messageTexts << messageText;
        informativeTexts << informativeText;
    }

    void clear()
    {
        messageTexts.clear();
        informativeTexts.clear();
    }

    QStringList messageTexts;
    QStringList informativeTexts;
};

// Keeps every title given to the install menu item.
class RecordingMenuTitle : public InstallMenuTitle {
public:
    void setInstallMenuTitle(const QString& title) override { titles << title; }

    QStringList titles;
};
