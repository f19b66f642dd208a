#pragma once

#include <QProcess>
#include <QString>

// A session bus of the test's own, so that tests running side by side never meet on the
// application's well-known name.
class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Starts the bus daemon and points this process and the programs it starts at it. Call it
    // before the first use of QDBusConnection::sessionBus().
    bool start();
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};
