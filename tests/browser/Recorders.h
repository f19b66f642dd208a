#pragma once

#include "app/browser/AlertPresenter.h"
#include "app/browser/BrowserIntegration.h"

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

// Keeps the title the install menu item takes after each run of the command: what the next run
// does. A run that changed nothing leaves the title as it was.
struct RecordingMenuTitle {
    void record(BrowserIntegration::InstallOutcome outcome)
    {
        using Outcome = BrowserIntegration::InstallOutcome;
        if (outcome != Outcome::Unchanged)
            titles << (outcome == Outcome::Installed ? QStringLiteral("Uninstall")
                                                     : QStringLiteral("Install"));
    }

    QStringList titles;
};
