#pragma once

#include <QString>
#include <QStringList>

#include <limits>
#include <optional>

// Search, cut and delete operations on strings, used for file names, MIME types and browser
// preference files. Searches are case-sensitive and find the first occurrence. None of them
// changes the receiver.
namespace DownloadManager {

// The position that stands for "not found".
inline constexpr qint64 NotFound = std::numeric_limits<qint64>::max();

// Position of the first occurrence of text; NotFound for an empty text or no occurrence.
qint64 posString(const QString& receiver, const QString& text);

// How many elements of texts occur in the receiver; each element counts once however often it
// occurs, an element listed twice counts twice, an empty element never occurs.
qint64 findSubstrings(const QString& receiver, const QStringList& texts);

// The part before / after the first occurrence of separator; absent when it does not occur
// (an empty separator never occurs).
std::optional<QString> substringBefore(const QString& receiver, const QString& separator);
std::optional<QString> substringAfter(const QString& receiver, const QString& separator);

// The receiver with text deleted until no occurrence is left, including occurrences that a
// deletion brings together: the result never contains text.
QString deleteAllString(const QString& receiver, const QString& text);

// An empty replacement deletes as deleteAllString() does; a non-empty one replaces the
// non-overlapping occurrences in one pass from left to right.
QString replaceAllString(const QString& receiver, const QString& text, const QString& replacement);

} // namespace DownloadManager
