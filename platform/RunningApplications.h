#pragma once

#include <QDBusConnection>
#include <QString>

// The running applications of the session, known by their bundle identifiers: a running
// application owns its bundle identifier as a well-known name on the session bus.
namespace RunningApplications {

// True when some process owns the name. An application owns it only once it listens for
// submissions, so a true answer means a submission can be sent at once.
bool isRunning(const QString& bundleIdentifier,
               const QDBusConnection& connection = QDBusConnection::sessionBus());

// Starts the program Contents/MacOS/<programName> of the bundle at bundlePath as a process of
// its own, detached from this one, with its standard channels on the null device. True when
// the program was started.
bool launch(const QString& bundlePath, const QString& programName);

} // namespace RunningApplications
