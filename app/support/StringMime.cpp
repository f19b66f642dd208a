#include "app/support/StringMime.h"

#include <QMimeDatabase>

#include <algorithm>

namespace DownloadManager {

QList<QMimeType> mimeTypesForExtension(const QString& extension)
{
    // The registry matches only the last path component of a name; a separator in the
    // extension would silently drop the part before it.
    if (extension.contains(u'/'))
        return {};
    // Unlike mimeTypeForFile(), whose fallback "application/octet-stream" for an unmatched name
    // looks like a real answer, this list is empty when nothing matches.
    return QMimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + extension);
}

std::optional<QString> stringMime(const QString& extension)
{
    const QList<QMimeType> types = mimeTypesForExtension(extension);
    if (types.isEmpty())
        return std::nullopt;
    const auto preferred =
        std::min_element(types.cbegin(), types.cend(), [](const QMimeType& a, const QMimeType& b) {
            return a.name() < b.name();
        });
    return preferred->name();
}

} // namespace DownloadManager
