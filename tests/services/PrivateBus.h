#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A D-Bus daemon of the test's own, for the life of the object: nothing else talks on it and it
// starts no services on demand, so a name has an owner only when the test gave it one.
class PrivateBus {
public:
    PrivateBus() = default;
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // False when the daemon did not come up (its error output goes to the test's).
    bool start();

    // A new client of the bus; each name is a connection of its own.
    QDBusConnection connect(const QString& name);

    // The address clients connect to, as in DBUS_SESSION_BUS_ADDRESS.
    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connectionNames;
};
