#pragma once

#include <QLocale>
#include <QString>

#include <optional>

class Bundle;

// The application in the user's language. The texts of the sources are English; a translation
// is a compiled file in the bundle, Contents/Resources/translations/vornakel_<language>.qm. Of
// the locale's languages, in the order the user prefers them, the first that is English or that
// the bundle has a translation for wins: English needs no file, and a user who puts English
// before German keeps English. Qt's own texts (the standard buttons of the dialogs) follow in
// the same language, from Qt's translations folder where the system has them.
//
// On the main thread, once the application object exists and before any window is made: the
// windows read their texts when they are built.
namespace Translations {

// The bundle's folder of translations.
QString folderOf(const Bundle& bundle);

// Installs the translators for the locale from the folder; the language installed ("de"), or
// none when the texts stay English.
std::optional<QString> install(const QLocale& locale, const QString& folder);

} // namespace Translations
