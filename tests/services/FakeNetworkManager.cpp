/*
 * Plays NetworkManager on a given bus: one exported object holds the state, and setState() changes
 * it and announces the change. The object lives on a thread of its own, so it can answer property
 * reads while the test's thread is blocked.
 */
#include "tests/services/FakeNetworkManager.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace {
const QString service = QStringLiteral("org.freedesktop.NetworkManager");
const QString path = QStringLiteral("/org/freedesktop/NetworkManager");
const QString connectionName = QStringLiteral("fake-network-manager");
} // namespace

// Derived from the state so that the two properties cannot contradict each other. States without a
// case of their own, such as ConnectedSite, give 0.
uint FakeNetworkManagerObject::connectivity() const
{
    switch (state()) {
    case FakeNetworkManager::ConnectedGlobal:
        return 4;
    case FakeNetworkManager::Disconnected:
    case FakeNetworkManager::Asleep:
        return 1;
    default:
        return 0;
    }
}

FakeNetworkManager::FakeNetworkManager(State state)
    : m_object(std::make_unique<FakeNetworkManagerObject>(state))
{
    m_object->moveToThread(&m_thread);
    m_thread.start();
}

FakeNetworkManager::~FakeNetworkManager()
{
    // Off the bus first, so no new calls come in, then the thread ends: a QThread must not be
    // destroyed while running.
    if (m_connection) {
        m_connection->unregisterObject(path);
        m_connection->unregisterService(service);
        QDBusConnection::disconnectFromBus(connectionName);
    }
    m_thread.quit();
    m_thread.wait();
}

bool FakeNetworkManager::publish(const QString& busAddress)
{
    m_connection = QDBusConnection::connectToBus(busAddress, connectionName);
    // The name comes last, so whoever sees it appear finds the object already there.
    return m_connection->isConnected() &&
           m_connection->registerObject(path, m_object.get(),
                                        QDBusConnection::ExportAllProperties) &&
           m_connection->registerService(service);
}

void FakeNetworkManager::setState(State state)
{
    // Set before the signal is built, since connectivity() below reads the new state. publish()
    // must have been called: m_connection is empty until then.
    m_object->setState(state);
    QDBusMessage changed =
        QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    changed << service
            << QVariantMap{{QStringLiteral("State"), QVariant::fromValue(uint(state))},
                           {QStringLiteral("Connectivity"),
                            QVariant::fromValue(m_object->connectivity())}}
            << QStringList();
    m_connection->send(changed);
}
