/*
 * Finds or launches the application and passes download records to it over D-Bus. A blocking pair
 * of calls (launchAndWaitForReady, submit) and an asynchronous pair (reachAsync, submitAsync)
 * share the same launch step, the same message and the same reading of the reply. Both launch
 * paths depend on one "Ready" observer, which raises a counter for the blocking path and wakes the
 * queued callbacks of the asynchronous one. Reaching the application comes first and submitting
 * second; the caller links the two.
 */
#include "tool/ApplicationHandOff.h"

#include "common/HandOffProtocol.h"
#include "common/Identity.h"
#include "platform/RunningApplications.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace {
// Text that is not a whole number, zero and negative values all give the fallback: with a fallback
// of 30, "45" yields 45 seconds, while "abc", "0" and "-5" yield 30.
std::chrono::seconds secondsFromEnvironment(const char* name, int fallback)
{
    bool valid = false;
    const int seconds = qEnvironmentVariableIntValue(name, &valid);
    return std::chrono::seconds(valid && seconds > 0 ? seconds : fallback);
}

// The whole record travels as one map argument. Its type has to be registered with QtDBus before
// the message is sent, which the constructor sees to.
QDBusMessage submitCall(const QMap<QString, QString>& record)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        Identity::applicationIdentifier(), HandOffProtocol::instancePath(),
        HandOffProtocol::instanceInterface(), HandOffProtocol::submitMethod());
    call << QVariant::fromValue(record);
    return call;
}

// QtDBus takes milliseconds as an int: the default of 10 seconds becomes 10000. The value comes
// out positive for ordinary settings, which matters because QtDBus reads -1 as its own default
// timeout.
int submitTimeoutMs()
{
    return int(
        std::chrono::duration_cast<std::chrono::milliseconds>(ApplicationHandOff::submitTimeout())
            .count());
}
} // namespace

ApplicationHandOff::ApplicationHandOff(const QDBusConnection& connection)
    : m_connection(connection)
    , m_center(connection)
{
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

// From "/opt/N.app/Contents/Resources/tool" the three ".." remove the program, Resources and
// Contents, leaving "/opt/N.app". The last part must equal the display name plus ".app"; a program
// run from a build folder therefore gets nothing.
std::optional<QString> ApplicationHandOff::bundlePath()
{
    // The program lies in Contents/Resources of the bundle; it may have been started through
    // a link to it.
    const QString bundle =
        QDir::cleanPath(QStringLiteral("%1/../../..").arg(QCoreApplication::applicationFilePath()));
    if (QFileInfo(bundle).fileName() != QStringLiteral("%1.app").arg(Identity::displayName()))
        return std::nullopt;
    return bundle;
}

bool ApplicationHandOff::launch(const QString& bundle)
{
    // Observed before the launch, so that a quick start-up cannot post "Ready" unheard.
    if (!m_observingReady) {
        // The flag keeps a second launch from adding another observer, which would count each
        // "Ready" twice. If observing fails it stays false, so the next launch tries again, and
        // the return below then launches nothing.
        m_observingReady = m_center.observe(HandOffProtocol::readyNotification(),
                                            Identity::applicationIdentifier(),
                                            [this](const DistributedNotification&) {
                                                // The count is what launchAndWaitForReady() watches.
                                                // The waiting list belongs to reachAsync() and is
                                                // empty when just the blocking path is in use, so
                                                // then the count alone changes.
                                                ++m_readyCount;
                                                if (!m_reachWaiting.isEmpty())
                                                    launchEnded(Reach::Running);
                                            });
    }
    return m_observingReady && RunningApplications::launch(bundle, Identity::shortName());
}

ApplicationHandOff::Reach ApplicationHandOff::launchAndWaitForReady()
{
    const auto bundle = bundlePath();
    if (!bundle)
        return Reach::OutsideBundle;
    // Taken before the launch and compared for change, because the observer outlives a single
    // launch: with one earlier "Ready" the count is 1, and the wait ends when it becomes 2.
    const int readyBefore = m_readyCount;
    if (!launch(*bundle))
        return Reach::NotStarted;
    const QDeadlineTimer deadline(readyTimeout());
    const auto arrived = [this, readyBefore] { return m_readyCount != readyBefore; };
    while (!arrived() && !deadline.hasExpired()) {
        // Running an event loop is what lets the notification be delivered at all. The count and
        // the deadline are looked at between slices, so a "Ready" that comes mid-slice is noticed
        // when that second is over.
        QEventLoop slice;
        QTimer::singleShot(1000, &slice, &QEventLoop::quit);
        slice.exec();
    }
    // Asked once more after the loop, so a "Ready" that arrived in the last slice still counts
    // although the deadline has passed.
    return arrived() ? Reach::Running : Reach::NotReady;
}

void ApplicationHandOff::reachAsync(std::function<void(Reach)> done)
{
    // Read before the append below, as afterwards the list is never empty. The first caller starts
    // the work; later ones just join the list and get the same outcome, even while a result from
    // tellLater is still pending.
    const bool launching = !m_reachWaiting.isEmpty();
    m_reachWaiting.append(std::move(done));
    if (launching)
        return;
    // Every outcome is told from the event loop, never from within this call.
    const auto tellLater = [this](Reach reach) {
        // With m_center as the context, the pending call is dropped if this object is destroyed
        // first, so the captured pointer is not used after its end.
        QTimer::singleShot(0, &m_center, [this, reach] { launchEnded(reach); });
    };
    if (isRunning())
        return tellLater(Reach::Running);
    const auto bundle = bundlePath();
    if (!bundle)
        return tellLater(Reach::OutsideBundle);
    if (!launch(*bundle))
        return tellLater(Reach::NotStarted);
    m_readyLimit = new QTimer(&m_center);
    m_readyLimit->setSingleShot(true);
    QObject::connect(m_readyLimit, &QTimer::timeout, &m_center,
                     [this] { launchEnded(Reach::NotReady); });
    m_readyLimit->start(readyTimeout());
}

// Reached from the "Ready" observer, from the time limit and from tellLater. The list is emptied
// before the callbacks run, so each waiter is told once, and a call with nobody waiting does
// nothing.
void ApplicationHandOff::launchEnded(Reach reach)
{
    if (m_readyLimit) {
        // This may run inside the timer's own timeout signal, where deleting it directly would
        // destroy the sender; deletion is left to the event loop.
        m_readyLimit->deleteLater();
        m_readyLimit = nullptr;
    }
    // A waiter may ask again at once (for a download that came meanwhile): that starts anew.
    const auto waiting = std::exchange(m_reachWaiting, {});
    for (const auto& done : waiting)
        done(reach);
}

ApplicationHandOff::Answer ApplicationHandOff::submit(const QMap<QString, QString>& record)
{
    return answerOf(m_connection.call(submitCall(record), QDBus::Block, submitTimeoutMs()));
}

void ApplicationHandOff::submitAsync(const QMap<QString, QString>& record,
                                     std::function<void(Answer)> done)
{
    // Each call has its own watcher, owned by m_center, so several can be in flight and their
    // answers cannot be mixed up. Destroying this object drops the watchers, and their callbacks
    // are then not run.
    auto* watcher = new QDBusPendingCallWatcher(
        m_connection.asyncCall(submitCall(record), submitTimeoutMs()), &m_center);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_center,
                     [this, done = std::move(done)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         done(answerOf(finished->reply()));
                     });
}

ApplicationHandOff::Answer ApplicationHandOff::answerOf(const QDBusMessage& reply)
{
    // QtDBus's connection thread goes on reporting a failed call for a moment after the call
    // has returned; a tool that exits meanwhile prints warnings about unknown types on stderr,
    // which its callers read. The bus's answer to a later call comes after that report.
    if (reply.type() == QDBusMessage::ErrorMessage)
        m_center.roundTrip();

    using Kind = Answer::Kind;
    if (reply.type() == QDBusMessage::ReplyMessage) {
        const QVariantList arguments = reply.arguments();
        // Checked before any argument is read: "bs" means a boolean followed by a string, so at(0)
        // and at(1) are both there.
        if (reply.signature() != QStringLiteral("bs"))
            return {Kind::Failed, QStringLiteral("The answer had an unexpected form.")};
        if (arguments.at(0).toBool())
            return {Kind::Accepted, {}};
        return {Kind::Refused, arguments.at(1).toString()};
    }
    // Separates errors by what a caller can do next: after NoAnswer the record may have been
    // taken, after Unsupported the broadcast is worth trying. AccessDenied counts as a refusal
    // with the bus's text as the reason.
    switch (QDBusError(reply).type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return {Kind::NoAnswer, {}};
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownObject:
        return {Kind::Unsupported, {}};
    case QDBusError::AccessDenied:
        return {Kind::Refused, reply.errorMessage()};
    default:
        return {Kind::Failed, reply.errorMessage()};
    }
}

// True says that the notification was sent, not that anyone received it; there is no answer to
// wait for.
bool ApplicationHandOff::broadcast(const QMap<QString, QString>& record)
{
    return m_center.post(HandOffProtocol::submissionNotification(),
                         Identity::applicationIdentifier(), record);
}
