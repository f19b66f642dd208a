/*
 * Turns requested names and addresses into local file names by working on their text; only
 * uniqueLocalPath() looks at the disk. nameFromAddress() judges a segment by its cleaned form,
 * through standardizeFile() and isFileName(), but returns it uncleaned.
 */
#include "app/controller/core/LocalFileNames.h"

#include "app/support/Paths.h"
#include "app/support/StringHelpers.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

QString LocalFileNames::standardizeFile(const QString& name)
{
    using namespace DownloadManager;
    auto clean = [](QString text) {
        text = replaceAllString(text, QStringLiteral("_"), QStringLiteral(" "));
        text = replaceAllString(text, QStringLiteral(":"), QStringLiteral("-"));
        return replaceAllString(text, QStringLiteral("."), QStringLiteral(" "));
    };
    if (!name.contains(u'.'))
        return clean(name);
    const QString tail = QStringLiteral(".") + Paths::extensionOf(name);
    return clean(substringBefore(name, tail).value_or(QString())) + tail;
}

QString LocalFileNames::withoutSlashes(const QString& name)
{
    return QString(name).replace(u'/', u'-');
}

QString LocalFileNames::uniqueLocalPath(const QString& path,
                                        const std::function<bool(const QString&)>& isTaken)
{
    // Without a slash lastIndexOf() gives -1, so folder is empty and name is the whole path.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    // A name that already carries a counter ("report-3") counts again from its stem.
    QStringList pieces = (dot < 0 ? name : name.left(dot)).split(u'-');
    if (pieces.size() >= 2)
        pieces.removeLast();
    // "/d/report-3.pdf" gives the stem "/d/report": the path itself is tried first, then
    // "/d/report-1.pdf", "/d/report-2.pdf" and so on.
    const QString stem = folder + pieces.join(u'-');

    QString candidate = path;
    // The number goes in as text so that one arg() call fills the three places in one pass; a "%2"
    // within a file name then stays as it is.
    for (int n = 1; QFileInfo::exists(candidate) || isTaken(candidate); ++n)
        candidate = QStringLiteral("%1-%2.%3").arg(stem, QString::number(n), extension);
    return candidate;
}

bool LocalFileNames::isFileName(const QString& name)
{
    return std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c != u'.'; });
}

QString LocalFileNames::nameFromAddress(const QString& address)
{
    // The path is decoded before it is split, so "/files/a%20b.zip" gives "a b.zip", and an
    // encoded slash splits too.
    const QString segment = QUrl(address).path(QUrl::FullyDecoded).section(u'/', -1);
    return isFileName(standardizeFile(segment)) ? segment : QStringLiteral("download");
}
