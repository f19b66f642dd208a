/*
 * Plays a desktop notification service for the tests and keeps what it is sent. Both slots pass
 * through received() first, which counts the call and, under NeverAnswers, keeps its message and
 * marks the reply as delayed, so the value the slot then returns is not sent.
 */
#include "tests/services/FakeNotificationServer.h"

FakeNotificationServer::FakeNotificationServer(const QDBusConnection& connection,
                                               const QStringList& capabilities, Behaviour behaviour)
    : m_connection(connection)
    , m_capabilities(capabilities)
    , m_behaviour(behaviour)
{}

bool FakeNotificationServer::start()
{
    // The object is exported before the name is taken, so a client that sees the name owned can
    // already call it.
    return m_connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                       QDBusConnection::ExportAllSlots) &&
           m_connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

QStringList FakeNotificationServer::GetCapabilities()
{
    received();
    return m_capabilities;
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                    const QString& summary, const QString& body,
                                    const QStringList& actions, const QVariantMap& hints,
                                    int expireTimeout)
{
    received();
    m_notices.append(
        ReceivedNotice{appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    // The notice is already appended, so ids start at 1: the first call returns 1, the second 2.
    return uint(m_notices.size());
}

void FakeNotificationServer::received()
{
    ++m_callCount;
    if (m_behaviour == Behaviour::NeverAnswers) {
        // Keeping the call without replying leaves the caller waiting for good.
        setDelayedReply(true);
        m_unanswered.append(message());
    }
}
