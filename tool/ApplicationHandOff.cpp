/*
 * Finds or starts the application and passes it one submission over D-Bus. reach() returns at once
 * when the application is on the bus; otherwise it launches the bundle and waits for the "Ready"
 * notification, which an observer counts in m_readyCount. submit() then makes a blocking call and
 * sorts the reply or bus error into an Answer, and broadcast() is the one-way alternative. The
 * observer and its count live as long as the object, so repeated launches share them.
 */
#include "tool/ApplicationHandOff.h"

#include "common/HandOffProtocol.h"
#include "common/Identity.h"
#include "platform/RunningApplications.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace {
// Takes a whole number above zero: "45" gives 45 seconds, while an unset variable, "abc", "0" or
// "-5" gives the fallback. The variable is read again on each call.
std::chrono::seconds secondsFromEnvironment(const char* name, int fallback)
{
    bool valid = false;
    const int seconds = qEnvironmentVariableIntValue(name, &valid);
    return std::chrono::seconds(valid && seconds > 0 ? seconds : fallback);
}
} // namespace

ApplicationHandOff::ApplicationHandOff(const QDBusConnection& connection)
    : m_connection(connection)
    , m_center(connection)
{
    // submit() puts this map type into a QVariant for the bus, and QtDBus can only marshal types
    // registered beforehand.
    qDBusRegisterMetaType<QMap<QString, QString>>();
}

bool ApplicationHandOff::isRunning() const
{
    return RunningApplications::isRunning(Identity::applicationIdentifier(), m_connection);
}

std::chrono::seconds ApplicationHandOff::readyTimeout()
{
    return secondsFromEnvironment("VORNAKEL_KETTLON_READY_TIMEOUT", 30);
}

std::chrono::seconds ApplicationHandOff::submitTimeout()
{
    return secondsFromEnvironment("VORNAKEL_KETTLON_SUBMIT_TIMEOUT", 10);
}

ApplicationHandOff::Reach ApplicationHandOff::reach(ReadyWait wait)
{
    return isRunning() ? Reach::Running : launchAndWaitForReady(wait);
}

ApplicationHandOff::Reach ApplicationHandOff::launchAndWaitForReady(ReadyWait wait)
{
    // The program lies in Contents/Resources of the bundle; it may have been started through
    // a link to it.
    const QString bundlePath =
        QDir::cleanPath(QStringLiteral("%1/../../..").arg(QCoreApplication::applicationFilePath()));
    // For /apps/X.app/Contents/Resources/tool the first ".." drops the program's name, the next
    // two drop Resources and Contents, and /apps/X.app remains. Only the name of that directory is
    // compared.
    if (QFileInfo(bundlePath).fileName() != QStringLiteral("%1.app").arg(Identity::displayName()))
        return Reach::OutsideBundle;

    // Observed before the launch, so that a quick start-up cannot post "Ready" unheard.
    if (!m_observingReady) {
        // Registered once per object; after a failure the flag stays false and the next call tries
        // again. The callback needs a running event loop to be delivered, and it captures this, so
        // the object must not move.
        m_observingReady = m_center.observe(HandOffProtocol::readyNotification(),
                                            Identity::applicationIdentifier(),
                                            [this](const DistributedNotification&) {
                                                ++m_readyCount;
                                                // Null while waiting in slices, where "Ready" is
                                                // counted but does not cut the slice short.
                                                if (m_readyLoop)
                                                    m_readyLoop->quit();
                                            });
    }
    // Without the observer a "Ready" could not be noticed, so nothing is launched.
    if (!m_observingReady)
        return Reach::NotStarted;
    // The count is compared, not reset. If an earlier launch left it at 1, this wait ends
    // successfully only once it has moved on from 1.
    const int readyBefore = m_readyCount;
    if (!RunningApplications::launch(bundlePath, Identity::shortName()))
        return Reach::NotStarted;

    // Starts after launch() has returned, so the time spent there does not shorten the wait.
    const QDeadlineTimer deadline(readyTimeout());
    const auto arrived = [this, readyBefore] { return m_readyCount != readyBefore; };
    if (wait == ReadyWait::UntilReady) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        // The loop ends through the timer or through "Ready"; arrived() afterwards tells which of
        // them it was.
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(int(deadline.remainingTime()));
        m_readyLoop = &loop;
        // A "Ready" that came in during the launch is already counted.
        if (!arrived())
            loop.exec();
        // The loop is a local object, so the pointer must be cleared before it goes out of scope;
        // a later "Ready" would otherwise use a dead loop.
        m_readyLoop = nullptr;
    } else {
        // The count and the deadline are looked at between slices only. A "Ready" after 0.3
        // seconds is noticed at about 1 second, and the wait can run past the deadline by up to a
        // slice.
        while (!arrived() && !deadline.hasExpired()) {
            QEventLoop slice;
            QTimer::singleShot(1000, &slice, &QEventLoop::quit);
            slice.exec();
        }
    }
    return arrived() ? Reach::Running : Reach::NotReady;
}

ApplicationHandOff::Answer ApplicationHandOff::submit(const QMap<QString, QString>& record)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        Identity::applicationIdentifier(), HandOffProtocol::instancePath(),
        HandOffProtocol::instanceInterface(), HandOffProtocol::submitMethod());
    call << QVariant::fromValue(record);
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(submitTimeout());
    // QDBus::Block processes no events on this thread, so notifications are not handled until the
    // call returns. The default limit of 10 seconds is passed as 10000 milliseconds.
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, int(limit.count()));
    // QtDBus's connection thread goes on reporting a failed call for a moment after the call
    // has returned; a tool that exits meanwhile prints warnings about unknown types on stderr,
    // which its callers read. The bus's answer to a later call comes after that report.
    if (reply.type() == QDBusMessage::ErrorMessage)
        m_center.roundTrip();

    using Kind = Answer::Kind;
    if (reply.type() == QDBusMessage::ReplyMessage) {
        const QVariantList arguments = reply.arguments();
        // "bs" means a boolean and then a string. Checking it first guarantees that at(0) and
        // at(1) below exist.
        if (reply.signature() != QStringLiteral("bs"))
            return {Kind::Failed, QStringLiteral("The answer had an unexpected form.")};
        if (arguments.at(0).toBool())
            return {Kind::Accepted, {}};
        return {Kind::Refused, arguments.at(1).toString()};
    }
    // Time-outs are kept apart from failures because the submission may have arrived all the same.
    // Unsupported is kept apart because a caller can then choose broadcast().
    switch (QDBusError(reply).type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return {Kind::NoAnswer, {}};
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownObject:
        return {Kind::Unsupported, {}};
    // The bus's own ban counts as a refusal, with the error text as its reason.
    case QDBusError::AccessDenied:
        return {Kind::Refused, reply.errorMessage()};
    default:
        return {Kind::Failed, reply.errorMessage()};
    }
}

bool ApplicationHandOff::broadcast(const QMap<QString, QString>& record)
{
    // True says that the notification was sent, not that anyone took it.
    return m_center.post(HandOffProtocol::submissionNotification(),
                         Identity::applicationIdentifier(), record);
}
