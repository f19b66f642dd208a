#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The per-user manifests that let Firefox, Chromium and Chrome start the application's
// native-messaging host: a JSON file each, named after the host, in the folder where that
// browser looks for the user's hosts. They are filled from the bundle's templates (the ones the
// install puts in the system folders), with the host's path written in.
namespace NativeHostManifests {

// The user's folders the browsers' folders lie in.
struct UserFolders {
    QString home;   // Firefox: HOME/.mozilla/native-messaging-hosts
    QString config; // Chromium and Chrome: CONFIG/chromium/…, CONFIG/google-chrome/…

    // $HOME, and $XDG_CONFIG_HOME (HOME/.config where it is not set, empty or relative).
    static UserFolders ofCurrentUser();
};

// Where each browser looks.
QStringList perUserPaths(const UserFolders& folders);

// Every per-user manifest is there and names hostPath.
bool installed(const UserFolders& folders, const QString& hostPath);

struct Manifest {
    QString path;
    QByteArray content;
};
// The manifests for hostPath, made from the templates in templatesFolder ("firefox.json" for
// Firefox, "chromium.json" for Chromium and Chrome); absent when a template cannot be read,
// and error then says which and why.
std::optional<QList<Manifest>> manifests(const UserFolders& folders, const QString& templatesFolder,
                                         const QString& hostPath, QString* error);

} // namespace NativeHostManifests
