#pragma once

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

struct DistributedNotification {
    QString name;
    QString object;
    QMap<QString, QString> values;
};

// Notifications between the processes of the user's session: each one is a broadcast signal on
// the D-Bus bus carrying its name, its object text and its values (see docs/handoff.md).
// Handlers run on the thread that owns the centre (the main thread), from its event loop.
class DistributedNotificationCenter : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(const DistributedNotification&)>;

    explicit DistributedNotificationCenter(
        const QDBusConnection& connection = QDBusConnection::sessionBus(),
        QObject* parent = nullptr);

    // False when there is no bus to talk to; posts and observations then fail.
    bool isConnected() const;

    // Sends the notification at once to every current observer of its name and object, in this
    // process and in others. Waits until the bus has it, not for the observers. False when it
    // could not be sent.
    bool post(const QString& name, const QString& object,
              const QMap<QString, QString>& values = {});

    // Calls handler for every notification with exactly this name and object, for as long as
    // the centre lives. When it returns true the bus already routes such notifications here,
    // so anything this process does afterwards (own a name, start another program) cannot
    // be answered before the observation is in place.
    bool observe(const QString& name, const QString& object, Handler handler);

    // Returns once the bus has answered a call sent now, so after it has dealt with everything
    // this connection sent before, and after the connection's own thread has finished with
    // every answer that came before. False when no answer came.
    bool roundTrip();

private:
    QDBusConnection m_connection;
};
