/*
 * Switches between the main windows: each menu action names one, and showMainWindow() hides the
 * others before bringing it to the front.
 */
#include "app/controller/About.h"
#include "app/controller/AppController.h"
#include "app/controller/DownloadsWindow.h"
#include "app/controller/PreferencesWindow.h"
#include "app/controller/ReleaseNotes.h"

void AppController::showMainWindow(QWidget* shown)
{
    QWidget* const windows[] = {ibWinDownload, ibWinPreferences, ibWinAbout, ibWinReleaseNotes};
    for (QWidget* window : windows) {
        // Elements may be null. When shown itself is null, the windows are all hidden and none
        // comes up.
        if (window && window != shown)
            window->hide();
    }
    if (!shown)
        return;
    // A minimised window comes back as it was before.
    if (shown->isMinimized())
        shown->setWindowState(shown->windowState() & ~Qt::WindowMinimized);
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
