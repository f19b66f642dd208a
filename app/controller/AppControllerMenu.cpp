#include "app/controller/AppController.h"

void AppController::showMainWindow(QWidget* shown)
{
    for (QWidget* window : {ibWinDownload.data(), ibWinPreferences.data(), ibWinAbout.data(),
                            ibWinReleaseNotes.data()}) {
        if (window && window != shown)
            window->hide();
    }
    if (!shown)
        return;
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void AppController::menuPreferences()
{
    showMainWindow(ibWinPreferences);
    preferenceGeneral();
}

void AppController::menuAbout()
{
    showMainWindow(ibWinAbout);
}

void AppController::menuReleaseNotes()
{
    showMainWindow(ibWinReleaseNotes);
}
