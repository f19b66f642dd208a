/*
 * Asks the desktop's file manager over D-Bus to show a path, with m_openFolder as the fallback.
 * reveal() uses the fallback at once when the interface is not on offer, and otherwise from the
 * reply handler if the call fails.
 */
#include "platform/services/FileManager.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

namespace {
QString service()
{
    return QStringLiteral("org.freedesktop.FileManager1");
}
QString objectPath()
{
    return QStringLiteral("/org/freedesktop/FileManager1");
}
} // namespace

// An empty openFolder is replaced here, so reveal() can call m_openFolder without testing it.
FileManager::FileManager(const QDBusConnection& connection, OpenFolder openFolder, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
    , m_openFolder(openFolder ? std::move(openFolder) : OpenFolder([](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    }))
{}

bool FileManager::fileManagerAvailable() const
{
    if (!m_connection.isConnected())
        return false;
    const QDBusConnectionInterface* bus = m_connection.interface();
    // A file manager that is not running still counts if the bus can start it on demand.
    return bus->isServiceRegistered(service()).value() ||
           bus->activatableServiceNames().value().contains(service());
}

bool FileManager::reveal(const QString& path)
{
    const QFileInfo file(path);
    const QUrl folder = QUrl::fromLocalFile(file.absolutePath());
    if (!fileManagerAvailable())
        return m_openFolder(folder);

    const bool fileExists = file.exists();
    QDBusMessage call = QDBusMessage::createMethodCall(service(), objectPath(), service(),
                                                       fileExists ? QStringLiteral("ShowItems")
                                                                  : QStringLiteral("ShowFolders"));
    const QUrl shown = fileExists ? QUrl::fromLocalFile(file.absoluteFilePath()) : folder;
    // The interface takes URIs, so "my file" has to travel as "my%20file". The second argument is
    // the startup id, left empty.
    call << QStringList{shown.toString(QUrl::FullyEncoded)} << QString();
    // The file manager may first have to start; its answer is awaited without blocking.
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, folder](QDBusPendingCallWatcher* answer) {
                answer->deleteLater();
                if (answer->isError())
                    m_openFolder(folder);
            });
    return true;
}
