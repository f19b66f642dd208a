#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// How the intake and the rename name a download's local file.
namespace LocalFileNames {

// Cleans a requested file name: "_" becomes a space, ":" a "-", and every "." before the first
// occurrence of the name's last extension a space ("my_file.final.tar.gz" gives
// "my file final tar.gz").
QString standardizeFile(const QString& name);

// A requested name with every "/" made a "-": a name never names folders ("../x.bin" stays in
// the download's folder).
QString withoutSlashes(const QString& name);

// path, or the first of "<path without extension>-<n>.<extension>" (counted from the name's
// stem before its last "-") that neither exists on disk nor is taken.
QString uniqueLocalPath(const QString& path, const std::function<bool(const QString&)>& isTaken);

// Whether a cleaned name can name a file in a folder: not empty, and not dots alone ("." and
// ".." name the folder itself or its parent).
bool isFileName(const QString& name);

// The name a download takes when the browser gave none: the address's last path segment, or
// "download" when that is no file name.
QString nameFromAddress(const QString& address);

} // namespace LocalFileNames
