#include "platform/DistributedNotificationCenter.h"

#include "common/HandOffProtocol.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QStringList>
#include <QVariant>

namespace {
// One observation: QtDBus calls deliver() on the thread of this object, which is the centre's.
class NotificationReceiver : public QObject {
    Q_OBJECT

public:
    NotificationReceiver(DistributedNotificationCenter::Handler handler, QObject* parent)
        : QObject(parent)
        , m_handler(std::move(handler))
    {}

public slots:
    // QtDBus matches slots by their spelled-out argument types: keep QMap<QString, QString>
    // written in full here, a typedef name makes the connection fail.
    void deliver(const QString& name, const QString& object, const QMap<QString, QString>& values)
    {
        m_handler(DistributedNotification{name, object, values});
    }

private:
    DistributedNotificationCenter::Handler m_handler;
};
} // namespace

DistributedNotificationCenter::DistributedNotificationCenter(const QDBusConnection& connection,
                                                             QObject* parent)
    : QObject(parent)
    , m_connection(connection)
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
}

bool DistributedNotificationCenter::isConnected() const
{
    return m_connection.isConnected();
}

bool DistributedNotificationCenter::post(const QString& name, const QString& object,
                                         const QMap<QString, QString>& values)
{
    QDBusMessage message = QDBusMessage::createSignal(HandOffProtocol::notificationPath(),
                                                      HandOffProtocol::notificationInterface(),
                                                      HandOffProtocol::notificationSignal());
    message << name << object << QVariant::fromValue(values);
    // A process that exits right after posting must not take the signal with it unsent.
    return m_connection.send(message) && roundTrip();
}

bool DistributedNotificationCenter::observe(const QString& name, const QString& object,
                                            Handler handler)
{
    auto* receiver = new NotificationReceiver(std::move(handler), this);
    // arg0 and arg1 make the bus itself filter on name and object.
    const bool connected = m_connection.connect(
        QString(), HandOffProtocol::notificationPath(), HandOffProtocol::notificationInterface(),
        HandOffProtocol::notificationSignal(), QStringList{name, object},
        HandOffProtocol::notificationSignature(), receiver,
        SLOT(deliver(QString, QString, QMap<QString, QString>)));
    if (!connected) {
        delete receiver;
        return false;
    }
    // The match rule went out without waiting for an answer; once the bus has answered a
    // later call, the rule is in place.
    if (!roundTrip()) {
        delete receiver;
        return false;
    }
    return true;
}

bool DistributedNotificationCenter::roundTrip()
{
    // The bus handles one connection's messages in order, so its answer to this call comes
    // after it has dealt with everything this connection sent before.
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    return m_connection.call(call).type() == QDBusMessage::ReplyMessage;
}

#include "DistributedNotificationCenter.moc"
