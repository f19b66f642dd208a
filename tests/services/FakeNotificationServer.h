#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One Notify call as the server received it.
struct ReceivedNotice {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

// A desktop notification server (org.freedesktop.Notifications) that records what it is sent.
// It either answers like a real server, or receives every call and never answers one.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    enum class Behaviour { Answers, NeverAnswers };

    FakeNotificationServer(const QDBusConnection& connection, const QStringList& capabilities,
                           Behaviour behaviour = Behaviour::Answers);

    // Serves the interface and owns the service name; false when either failed.
    bool start();

    // Every call received, answered or not.
    int callCount() const { return m_callCount; }
    const QList<ReceivedNotice>& notices() const { return m_notices; }

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);

private:
    void received();

    QDBusConnection m_connection;
    QStringList m_capabilities;
    Behaviour m_behaviour;
    int m_callCount = 0;
    QList<ReceivedNotice> m_notices;
    QList<QDBusMessage> m_unanswered;
};
