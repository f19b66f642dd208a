#include "platform/services/UserNotificationCenter.h"

#include "common/Identity.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {
QString notificationsService()
{
    return QStringLiteral("org.freedesktop.Notifications");
}
QString notificationsPath()
{
    return QStringLiteral("/org/freedesktop/Notifications");
}

// A server that has not named its capabilities by then gets the body escaped: entities shown
// as they are do less harm than outside text read as markup.
constexpr int capabilitiesTimeoutMs = 5000;

QDBusMessage notificationsCall(const QString& method)
{
    return QDBusMessage::createMethodCall(notificationsService(), notificationsPath(),
                                          notificationsService(), method);
}

QString escapedForMarkup(QString text)
{
    text.replace(u'&', QStringLiteral("&amp;"));
    text.replace(u'<', QStringLiteral("&lt;"));
    text.replace(u'>', QStringLiteral("&gt;"));
    return text;
}

QString bodyOf(const UserNotice& notice, bool bodyIsMarkup)
{
    QStringList lines;
    if (notice.subtitle) {
        lines << *notice.subtitle;
    }
    if (notice.informativeText) {
        lines << *notice.informativeText;
    }
    const QString body = lines.join(u'\n');
    return bodyIsMarkup ? escapedForMarkup(body) : body;
}
} // namespace

UserNotificationCenter::UserNotificationCenter(const QDBusConnection& connection, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
{}

void UserNotificationCenter::deliver(const UserNotice& notice)
{
    // Without a bus a call would never report its end.
    if (!m_connection.isConnected()) {
        return;
    }
    // Servers that read markup in the body say so among their capabilities; asking each time
    // follows a server that was replaced meanwhile.
    auto* query = new QDBusPendingCallWatcher(
        m_connection.asyncCall(notificationsCall(QStringLiteral("GetCapabilities")),
                               capabilitiesTimeoutMs),
        this);
    connect(query, &QDBusPendingCallWatcher::finished, this,
            [this, notice](QDBusPendingCallWatcher* answer) {
                answer->deleteLater();
                const QDBusPendingReply<QStringList> capabilities = *answer;
                notify(notice, capabilities.isError() ||
                                   capabilities.value().contains(QStringLiteral("body-markup")));
            });
}

void UserNotificationCenter::notify(const UserNotice& notice, bool bodyIsMarkup)
{
    const QVariantMap hints{
        {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
        {QStringLiteral("desktop-entry"), Identity::applicationIdentifier()},
    };
    QDBusMessage message = notificationsCall(QStringLiteral("Notify"));
    message << Identity::displayName() << 0u << Identity::applicationIdentifier() << notice.title
            << bodyOf(notice, bodyIsMarkup) << QStringList() << hints << -1;
    // The answer (the notice's number) is of no use here, so nothing waits for it.
    m_connection.send(message);
}
