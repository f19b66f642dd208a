/*
 * Stands a temporary folder in for the user's home by changing the environment of the whole
 * process, and writes browser files below it. The constructor keeps the earlier values before it
 * overwrites them, and the destructor sets them again, so objects whose lives overlap have to end
 * in reverse order.
 */
#include "FirefoxHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

FirefoxHome::FirefoxHome()
    : m_previousHome(qgetenv("HOME"))
    , m_previousConfig(qgetenv("XDG_CONFIG_HOME"))
{
    qputenv("HOME", QFile::encodeName(m_folder.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.path() + QStringLiteral("/.config")));
}

FirefoxHome::~FirefoxHome()
{
    qputenv("HOME", m_previousHome);
    qputenv("XDG_CONFIG_HOME", m_previousConfig);
}

NativeHostManifests::UserFolders FirefoxHome::userFolders()
{
    return NativeHostManifests::UserFolders::ofCurrentUser();
}

QStringList FirefoxHome::manifestPaths()
{
    return NativeHostManifests::perUserPaths(userFolders());
}

QString FirefoxHome::nativeSupportFolder() const
{
    return path() + QStringLiteral("/.mozilla/firefox");
}

bool FirefoxHome::write(const QString& relativePath, const QByteArray& bytes) const
{
    const QString filePath = path() + u'/' + relativePath;
    if (!QDir().mkpath(QFileInfo(filePath).absolutePath()))
        return false;
    QFile file(filePath);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString FirefoxHome::writeDefaultProfile(const QByteArray& preferences) const
{
    // The profile's path is relative to the folder of profiles.ini, so prefs.js belongs in
    // abc.default beside it. If the list cannot be written, prefs.js is not attempted.
    const bool written =
        write(QStringLiteral(".mozilla/firefox/profiles.ini"),
              "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\n"
              "Path=abc.default\nDefault=1\n") &&
        write(QStringLiteral(".mozilla/firefox/abc.default/prefs.js"), preferences);
    return written ? nativeSupportFolder() + QStringLiteral("/abc.default/prefs.js") : QString();
}
