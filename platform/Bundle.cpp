/*
 * Resolves paths inside a bundle folder by plain string joining, and touches the disk only to read
 * Info.plist once, on construction, and to check that a requested resource exists.
 */
#include "platform/Bundle.h"

#include "platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>

Bundle::Bundle(QString bundlePath)
    : m_bundlePath(QDir::cleanPath(std::move(bundlePath)))
{
    // If the list cannot be read, m_info stays empty and every infoValue lookup gives an invalid
    // QVariant.
    if (auto info = readPropertyList(m_bundlePath + QStringLiteral("/Contents/Info.plist")))
        m_info = info->toMap();
}

std::optional<Bundle> Bundle::ofRunningProgram()
{
    // Links are resolved first, so the climb follows the program's real location: from
    // /opt/X.app/Contents/MacOS it tests MacOS, Contents, then X.app.
    QDir dir(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
    do {
        if (dir.dirName().endsWith(QStringLiteral(".app")))
            return Bundle(dir.absolutePath());
    } while (dir.cdUp());
    return std::nullopt;
}

QString Bundle::resourcesPath() const
{
    return m_bundlePath + QStringLiteral("/Contents/Resources");
}

QString Bundle::executablesPath() const
{
    return m_bundlePath + QStringLiteral("/Contents/MacOS");
}

std::optional<QString> Bundle::pathForResource(const QString& name, const QString& type) const
{
    const QString fileName = type.isEmpty() ? name : name + u'.' + type;
    const QString path = resourcesPath() + u'/' + fileName;
    // A folder of that name does not count.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

std::optional<QString> Bundle::pathForResourceFolder(const QString& name) const
{
    const QString path = resourcesPath() + u'/' + name;
    if (!QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}

QVariant Bundle::infoValue(const QString& key) const
{
    return m_info.value(key);
}
