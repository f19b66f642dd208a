#pragma once

#include "app/browser/NativeHostManifests.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary home folder that stands as $HOME while the object lives, with its ".config" as
// $XDG_CONFIG_HOME, and helpers that lay out the browser's files in it.
class FirefoxHome {
public:
    FirefoxHome();
    ~FirefoxHome();
    FirefoxHome(const FirefoxHome&) = delete;
    FirefoxHome& operator=(const FirefoxHome&) = delete;

    bool isValid() const { return m_folder.isValid(); }
    QString path() const { return m_folder.path(); }
    QString nativeSupportFolder() const;
    // The folders the browsers' host manifests lie in, as the environment names them now.
    static NativeHostManifests::UserFolders userFolders();
    // Where each browser's host manifest goes.
    static QStringList manifestPaths();

    // Writes bytes to the file at a path relative to the home folder, creating its folders.
    bool write(const QString& relativePath, const QByteArray& bytes) const;

    // A native profile list naming one profile folder "abc.default" with the given prefs.js;
    // returns the path of that prefs.js (empty on failure).
    QString writeDefaultProfile(const QByteArray& preferences) const;

private:
    QTemporaryDir m_folder;
    QByteArray m_previousHome;
    QByteArray m_previousConfig;
};
