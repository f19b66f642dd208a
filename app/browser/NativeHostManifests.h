#pragma once

#include <QString>
#include <QStringList>

// The per-user manifests that let Firefox, Chromium and Chrome start the application's
// native-messaging host: a JSON file each, named after the host, in the folder where that
// browser looks for the user's hosts. They are filled from the bundle's templates (the ones the
// install puts in the system folders), with the host's path written in.
namespace NativeHostManifests {

// Where each browser looks, under the home folder.
QStringList perUserPaths(const QString& home);

// Every per-user manifest is there and names hostPath.
bool installed(const QString& home, const QString& hostPath);

// Writes the manifests (each atomically) from the templates in templatesFolder
// ("firefox.json" for Firefox, "chromium.json" for Chromium and Chrome). False when one could not
// be written; error then says which and why.
bool install(const QString& home, const QString& templatesFolder, const QString& hostPath,
             QString* error);

// Removes the manifests that are there; false when one could not be removed.
bool uninstall(const QString& home, QString* error);

} // namespace NativeHostManifests
