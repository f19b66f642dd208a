#pragma once

#include "app/browser/BrowserIntegration.h"

#include <QString>
#include <QStringList>

#include <functional>

// The browsers' install and uninstall run from a terminal or a script:
//   vornakel-downloader --install-browsers      writes what the menu's Install writes
//   vornakel-downloader --uninstall-browsers    removes it
// for the calling user only, without a window, a display, a session bus or the settings, so that
// a running instance is left alone (its menu finds the files as they are the next time it
// shows). What the menu tells in an alert goes to the messages, in English like all the
// program's console output.
namespace BrowserCommandLine {

// The exit statuses, which scripts rely on.
enum ExitStatus {
    Done = 0,    // everything was written or removed (or there was nothing to remove)
    NotDone = 1, // refused or failed, and every file is as it was
    WrongArguments = 2,
    PartlyDone = 3 // failed, and the files the messages name could not be put back
};

// Whether the arguments (the program's name first) name one of the two options.
bool isAsked(const QStringList& arguments);

// Runs the command that the arguments name, reporting each message (one or more lines) to say.
int run(const QStringList& arguments, BrowserIntegration::Lookups lookups,
        const std::function<void(const QString&)>& say);

} // namespace BrowserCommandLine
