/*
 * Asks D-Bus whether an application's name has an owner, and starts a bundle's program as a
 * detached process.
 */
#include "platform/RunningApplications.h"

#include "platform/Bundle.h"

#include <QDBusConnectionInterface>
#include <QProcess>

namespace RunningApplications {

bool isRunning(const QString& bundleIdentifier, const QDBusConnection& connection)
{
    // interface() is null on a connection that is not open, so this test must come first.
    if (!connection.isConnected())
        return false;
    const auto reply = connection.interface()->isServiceRegistered(bundleIdentifier);
    // A failed bus call counts as not running.
    return reply.isValid() && reply.value();
}

bool launch(const QString& bundlePath, const QString& programName)
{
    QProcess process;
    process.setProgram(Bundle(bundlePath).executablesPath() + u'/' + programName);
    // The application outlives the caller; it must not hold the caller's pipes open.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // True means the process has started; isRunning() may stay false until it takes its name.
    return process.startDetached();
}

} // namespace RunningApplications
