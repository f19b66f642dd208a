#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

class FakeNetworkManagerObject;

// Stands in for NetworkManager on a private bus that the test uses as its system bus: it owns
// org.freedesktop.NetworkManager and serves, on /org/freedesktop/NetworkManager, the properties
// that Qt's NetworkManager backend reads, with their PropertiesChanged signal. The object
// answers from a thread of its own, because Qt loads the backend with a blocking call from the
// main thread.
class FakeNetworkManager {
public:
    // NetworkManager's NMState values.
    enum State : uint {
        Unknown = 0,
        Asleep = 10,
        Disconnected = 20,
        Disconnecting = 30,
        Connecting = 40,
        ConnectedLocal = 50,
        ConnectedSite = 60,
        ConnectedGlobal = 70,
    };

    explicit FakeNetworkManager(State state);
    ~FakeNetworkManager();
    FakeNetworkManager(const FakeNetworkManager&) = delete;
    FakeNetworkManager& operator=(const FakeNetworkManager&) = delete;

    // Connects to the bus at that address and takes NetworkManager's name. False on failure.
    bool publish(const QString& busAddress);

    // Changes the state and announces it as NetworkManager does.
    void setState(State state);

private:
    QThread m_thread;
    std::unique_ptr<FakeNetworkManagerObject> m_object;
    std::optional<QDBusConnection> m_connection;
};

// The exported object; its properties are read on its own thread.
class FakeNetworkManagerObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)
    Q_PROPERTY(uint Connectivity READ connectivity)
    Q_PROPERTY(QDBusObjectPath PrimaryConnection READ primaryConnection)
    Q_PROPERTY(uint Metered READ metered)
public:
    explicit FakeNetworkManagerObject(uint state)
        : m_state(state)
    {}

    uint state() const { return m_state.load(); }
    void setState(uint state) { m_state.store(state); }
    // NMConnectivityState: full with a global connection, none without a network, else unknown.
    uint connectivity() const;
    QDBusObjectPath primaryConnection() const { return QDBusObjectPath(QStringLiteral("/")); }
    uint metered() const { return 0; }

private:
    std::atomic<uint> m_state;
};
