/*
 * Works on the path text alone, without checking that a file exists.
 */
#include "app/support/Paths.h"

#include <QDir>

QString Paths::extensionOf(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // "a.tar.gz" gives "gz", and ".bashrc" gives "bashrc".
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString Paths::expandHome(const QString& path)
{
    if (path == u"~" || path.startsWith(u"~/"))
        return QDir::homePath() + path.mid(1);
    return path;
}
