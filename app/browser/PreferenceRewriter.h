#pragma once

#include <QString>

// The rewrites of a profile's prefs.js that install and uninstall the application as the
// extension's default download manager. The text is split at "\n" and joined with "\n", so
// untouched lines, line ends included, and a final line feed stay as they were.
namespace PreferenceRewriter {

// Lists the application (once) after the other custom managers, drops the former managers'
// names and definitions, makes it the default and writes its argument and program lines.
// Whatever the file lacks of these entries is appended at its end.
QString installed(const QString& text, const QString& toolPath);

// Removes the application's name and definitions; a default that named it becomes the
// browser's own download manager.
QString uninstalled(const QString& text);

} // namespace PreferenceRewriter
