#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary home folder that stands as $HOME while the object lives, with helpers that lay
// out the browser's files in it.
class FirefoxHome {
public:
    FirefoxHome();
    ~FirefoxHome();
    FirefoxHome(const FirefoxHome&) = delete;
    FirefoxHome& operator=(const FirefoxHome&) = delete;

    bool isValid() const { return m_folder.isValid(); }
    QString path() const { return m_folder.path(); }
    QString nativeSupportFolder() const;

    // Writes bytes to the file at a path relative to the home folder, creating its folders.
    bool write(const QString& relativePath, const QByteArray& bytes) const;

    // A native profile list naming one profile folder "abc.default" with the given prefs.js;
    // returns the path of that prefs.js (empty on failure).
    QString writeDefaultProfile(const QByteArray& preferences) const;

private:
    QTemporaryDir m_folder;
    QByteArray m_previousHome;
};
