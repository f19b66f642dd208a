#include "app/browser/NativeHostManifests.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {
QString hostName()
{
    return QStringLiteral(VORNAKEL_NATIVE_HOST_NAME);
}

// The per-user folders, each with the template its browser's manifest is made from.
QList<std::pair<QString, QString>> browserFolders(const NativeHostManifests::UserFolders& user)
{
    return {
        {user.home + QStringLiteral("/.mozilla/native-messaging-hosts"),
         QStringLiteral("firefox.json")},
        {user.config + QStringLiteral("/chromium/NativeMessagingHosts"),
         QStringLiteral("chromium.json")},
        {user.config + QStringLiteral("/google-chrome/NativeMessagingHosts"),
         QStringLiteral("chromium.json")},
    };
}

QString manifestIn(const QString& folder)
{
    // The browsers find a host by its name, so the file must be named after it.
    return folder + u'/' + hostName() + QStringLiteral(".json");
}
} // namespace

namespace NativeHostManifests {

UserFolders UserFolders::ofCurrentUser()
{
    const QString home = QDir::homePath();
    // The base directory specification takes a relative value as not set: it would name
    // another folder from every working folder.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    return {home, QDir::isAbsolutePath(config) ? QDir::cleanPath(config)
                                               : home + QStringLiteral("/.config")};
}

QStringList perUserPaths(const UserFolders& folders)
{
    QStringList paths;
    for (const auto& [folder, templateName] : browserFolders(folders))
        paths.append(manifestIn(folder));
    return paths;
}

bool installed(const UserFolders& folders, const QString& hostPath)
{
    for (const QString& path : perUserPaths(folders)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
        if (manifest.value(QStringLiteral("path")).toString() != hostPath)
            return false;
    }
    return true;
}

std::optional<QList<Manifest>> manifests(const UserFolders& folders, const QString& templatesFolder,
                                         const QString& hostPath, QString* error)
{
    // The path is written as a JSON string, escaped as JSON wants.
    const QByteArray quotedPath = QJsonDocument(QJsonObject{{QStringLiteral("p"), hostPath}})
                                      .toJson(QJsonDocument::Compact)
                                      .mid(5)
                                      .chopped(1);
    QList<Manifest> made;
    for (const auto& [folder, templateName] : browserFolders(folders)) {
        QFile source(templatesFolder + u'/' + templateName);
        if (!source.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: %2").arg(source.fileName(), source.errorString());
            return std::nullopt;
        }
        QByteArray manifest = source.readAll();
        manifest.replace("\"@VORNAKEL_NATIVE_HOST_PATH@\"", quotedPath);
        made.append({manifestIn(folder), manifest});
    }
    return made;
}

} // namespace NativeHostManifests
