#pragma once

#include <QCoreApplication>
#include <QString>

// A text that the user reads in their language while a log or another program gets it in
// English, the language of the sources: the system log, a refusal answered to the tool or to the
// browser extension, stay the same whatever the desktop's language, so that they can be searched
// for and quoted. Both come from one source text, so they always say the same.
struct UserText {
    QString english;
    QString translated;

    // %1, %2, … filled in in both, as QString::arg() fills them.
    template <typename... Args> UserText arg(const Args&... args) const
    {
        return {english.arg(args...), translated.arg(args...)};
    }

    UserText& operator+=(const UserText& other)
    {
        english += other.english;
        translated += other.translated;
        return *this;
    }
};

// The source text in the translation context. lupdate knows this function as a spelling of
// QT_TRANSLATE_NOOP (translations/CMakeLists.txt), so the texts given to it are in the .ts files.
inline UserText userText(const char* context, const char* source)
{
    return {QString::fromUtf8(source), QCoreApplication::translate(context, source)};
}
