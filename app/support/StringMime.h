#pragma once

#include <QList>
#include <QMimeType>
#include <QString>

#include <optional>

namespace DownloadManager {

// The types that the shared MIME-info registry holds for a file-name extension given without
// its point, such as "pdf" or "tar.gz": only the best matches (highest weight, then longest
// pattern), so more than one only where the registry itself cannot choose, as for "ts" or
// "ogg". Empty when no pattern matches. Case follows the registry: most patterns ignore it, a
// few (such as "*.C") do not.
QList<QMimeType> mimeTypesForExtension(const QString& extension);

// The preferred MIME type for the extension: the first by name among mimeTypesForExtension(),
// which keeps the choice stable where the registry ties; absent when it has none. The answer
// is the type's canonical name, never one of its aliases.
std::optional<QString> stringMime(const QString& extension);

} // namespace DownloadManager
