#include "app/download/DMFile.h"
#include "app/support/Paths.h"
#include "app/support/StringHelpers.h"
#include "app/support/StringMime.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>

namespace {

// Whether what the content shows is compatible with a type the extension is registered for:
// the same type, one it refines (a spreadsheet is a zip archive, CSV is plain text, and every
// file type refines the unidentified "application/octet-stream"), or one that refines it (an
// HTML page is plain text, so a file named as text may hold one). Empty content contradicts no
// name.
bool contentAgreesWithName(const QMimeType& content, qint64 size, const QString& extension)
{
    const QList<QMimeType> named = DownloadManager::mimeTypesForExtension(extension);
    if (named.isEmpty())
        return false;
    if (size == 0)
        return true;
    return std::any_of(named.cbegin(), named.cend(), [&](const QMimeType& type) {
        return type.inherits(content.name()) || content.inherits(type.name());
    });
}

// The media type of a Content-Type field, without its parameters: "text/html; charset=UTF-8"
// gives "text/html".
QByteArray mediaTypeOf(const QByteArray& contentType)
{
    const qsizetype end = contentType.indexOf(';');
    return (end < 0 ? contentType : contentType.left(end)).trimmed().toLower();
}

} // namespace

QString DMFile::mimeFromExt(const QString& path)
{
    const QString extension = Paths::extensionOf(path);
    const std::optional<QString> mime = DownloadManager::stringMime(extension);
    if (!mime)
        return QStringLiteral("*/*");
    const std::optional<QString> subtype =
        DownloadManager::substringAfter(*mime, QStringLiteral("/"));
    if (!subtype || !subtype->contains(u'.'))
        return *mime;
    // Both cuts succeed: the type holds a "/" and its subtype a point.
    const QString type = *DownloadManager::substringBefore(*mime, QStringLiteral("/"));
    const QString rest = *DownloadManager::substringAfter(*subtype, QStringLiteral("."));
    // One point: the part before it goes (vnd.ms-excel gives ms-excel). More: the extension, as
    // written, stands in for the whole subtype (the spreadsheet type of xlsx gives xlsx).
    return type + u'/' + (rest.contains(u'.') ? extension : rest);
}

// The content decides, so a login page stored as report.pdf comes out as "text/html". Where the
// content agrees with the name, the answer is the name's type spelled as mimeFromExt() spells
// it, so that a completed download compares equal to what its name promised.
std::optional<QString> DMFile::mimeFromFile(const QString& path)
{
    const QString local = Paths::expandHome(path);
    // Only regular files are read: opening a FIFO would block the reading thread, and a directory
    // or device holds no download.
    if (!QFileInfo(local).isFile())
        return std::nullopt;
    QFile file(local);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QMimeType content = QMimeDatabase().mimeTypeForData(&file);
    if (contentAgreesWithName(content, file.size(), Paths::extensionOf(local)))
        return mimeFromExt(local);
    return content.name();
}

bool DMFile::isPageInPlaceOf(const QString& path, const QByteArray& firstBytes,
                             const QByteArray& contentType)
{
    const QMimeType content = QMimeDatabase().mimeTypeForData(firstBytes);
    // Text announced as HTML is a page even where its first bytes show no tag the registry
    // knows; bytes that are no text are a file, whatever the server called them.
    const bool page =
        content.inherits(QStringLiteral("text/html")) ||
        (mediaTypeOf(contentType) == "text/html" && content.inherits(QStringLiteral("text/plain")));
    return page && !contentAgreesWithName(content, firstBytes.size(), Paths::extensionOf(path));
}
