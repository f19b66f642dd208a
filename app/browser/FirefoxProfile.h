#pragma once

#include <QString>

// Where the browser keeps its profiles and which profile the installer edits.
namespace FirefoxProfile {

// The first of the native, Snap and Flatpak support folders under home that holds a
// profiles.ini; the native one when none does.
QString supportFolder(const QString& home);

QString profileListPath(const QString& supportFolder);

// The value of the last "Path=" line of the profile list, up to (not including) the next line
// feed, so a carriage return stays part of it. A text without "Path=" is returned whole.
QString profilePath(const QString& profileListText);

// The profile's preference file. The profile path is always appended to the support folder,
// also when it is absolute.
QString preferenceFilePath(const QString& supportFolder, const QString& profilePath);

// Whether path, its "." and ".." resolved, stays inside the support folder: a profile list
// whose path climbs out of it must not make the installer edit a file elsewhere.
bool isInside(const QString& supportFolder, const QString& path);

} // namespace FirefoxProfile
