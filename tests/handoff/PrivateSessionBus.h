#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A session bus of the test's own, so that tests running side by side never meet on the
// application's well-known name.
class PrivateSessionBus {
public:
    struct Options {
        // Where the bus listens, such as "unix:path=/run/x/bus"; empty: where a session bus
        // normally does.
        QString listenAddress;
        // Lets processes of every user connect (on an abstract socket, which has no file
        // permissions), so that a test can call in as another user.
        bool openToEveryUser = false;
    };

    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Starts the bus daemon and points this process and the programs it starts at it. Call it
    // before the first use of QDBusConnection::sessionBus().
    bool start(const Options& options);
    bool start() { return start(Options{}); }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
    std::unique_ptr<QTemporaryDir> m_configFolder;
};
