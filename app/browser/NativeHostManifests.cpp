/*
 * Writes, checks and removes one manifest per browser folder, all driven by the table in
 * folders(), so a browser added there is covered by each operation. install() copies a template
 * with the host's path filled in, and installed() later reads that path back and compares it. Both
 * install() and uninstall() stop at the first failure and leave earlier files as they then are.
 */
#include "app/browser/NativeHostManifests.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {
QString hostName()
{
    return QStringLiteral(VORNAKEL_NATIVE_HOST_NAME);
}

// The per-user folders, each with the template its browser's manifest is made from.
QList<std::pair<QString, QString>> folders(const QString& home)
{
    return {
        {home + QStringLiteral("/.mozilla/native-messaging-hosts"), QStringLiteral("firefox.json")},
        {home + QStringLiteral("/.config/chromium/NativeMessagingHosts"),
         QStringLiteral("chromium.json")},
        {home + QStringLiteral("/.config/google-chrome/NativeMessagingHosts"),
         QStringLiteral("chromium.json")},
    };
}

QString manifestIn(const QString& folder)
{
    // The browsers find a host by its name, so the file must be named after it.
    return folder + u'/' + hostName() + QStringLiteral(".json");
}
} // namespace

QStringList NativeHostManifests::perUserPaths(const QString& home)
{
    QStringList paths;
    for (const auto& [folder, templateName] : folders(home))
        paths.append(manifestIn(folder));
    return paths;
}

bool NativeHostManifests::installed(const QString& home, const QString& hostPath)
{
    for (const QString& path : perUserPaths(home)) {
        QFile file(path);
        // A single missing or unreadable manifest makes the whole answer false.
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // Text that isn't valid JSON gives an empty object, whose "path" reads as an empty string.
        const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
        if (manifest.value(QStringLiteral("path")).toString() != hostPath)
            return false;
    }
    return true;
}

// For the path /opt/h the compact document is {"p":"/opt/h"}; cutting the first five bytes and the
// last one leaves "/opt/h" with its quotes.
bool NativeHostManifests::install(const QString& home, const QString& templatesFolder,
                                  const QString& hostPath, QString* error)
{
    // The path is written as a JSON string, escaped as JSON wants.
    const QByteArray quotedPath = QJsonDocument(QJsonObject{{QStringLiteral("p"), hostPath}})
                                      .toJson(QJsonDocument::Compact)
                                      .mid(5)
                                      .chopped(1);
    for (const auto& [folder, templateName] : folders(home)) {
        QFile source(templatesFolder + u'/' + templateName);
        if (!source.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: %2").arg(source.fileName(), source.errorString());
            return false;
        }
        QByteArray manifest = source.readAll();
        // The placeholder is replaced together with its quotes, because quotedPath brings its own.
        manifest.replace("\"@VORNAKEL_NATIVE_HOST_PATH@\"", quotedPath);
        QString reason;
        // The folder may not exist yet, so it is made before the write; mkpath() also succeeds
        // when it is already there.
        if (!QDir().mkpath(folder) || !writeFileAtomically(manifestIn(folder), manifest, &reason)) {
            *error = QStringLiteral("%1: %2").arg(manifestIn(folder), reason);
            return false;
        }
    }
    return true;
}

bool NativeHostManifests::uninstall(const QString& home, QString* error)
{
    for (const QString& path : perUserPaths(home)) {
        QFile file(path);
        // A manifest that isn't there counts as removed, so this also clears up after a partial
        // install.
        if (file.exists() && !file.remove()) {
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
            return false;
        }
    }
    return true;
}
