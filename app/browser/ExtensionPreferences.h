#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The browser extension's entries in a profile's prefs.js: the markers that find them, the
// lines that the installer writes, and the two values it reads.
namespace ExtensionPreferences {

// Present anywhere in prefs.js once the extension is installed in the profile.
inline QString extensionMarker()
{
    return QStringLiteral("vornakel.version");
}
inline QString listEntryMarker()
{
    return QStringLiteral(R"(user_pref("vornakel.custom")");
}
inline QString defaultEntryMarker()
{
    return QStringLiteral(R"(user_pref("vornakel.defaultDM")");
}
inline QString definitionLineStart()
{
    return QStringLiteral(R"(user_pref("vornakel.custom.)");
}

// The names under which earlier versions of the application registered themselves.
QStringList formerManagerNames();

// "vornakel.custom.VornakelDownloader.", the start of this application's definition keys.
QString ownPrefix();
// The start of the program line; a line holding it means the application is installed.
QString installedMarker();

QString listLine(const QStringList& names);
QString argumentsLine();
// The tool's path is written as the content of a JavaScript string literal.
QString programLine(const QString& toolPath);
QString ownDefaultLine();
QString builtInDefaultLine();

// The names of the last list entry of the text; absent when the text holds no list entry in
// the expected form.
std::optional<QStringList> listedNames(const QString& text);
// The value of the last default entry of the text; absent when it holds none.
std::optional<QString> defaultManager(const QString& text);

} // namespace ExtensionPreferences
