#include "app/controller/Translations.h"

#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
// Installs prefix_<candidate>.qm from the folder, for the first candidate that has one.
bool installFirst(const QString& folder, const QString& prefix, const QStringList& candidates)
{
    for (const QString& candidate : candidates) {
        const QString path = folder + u'/' + prefix + u'_' + candidate + QStringLiteral(".qm");
        // Only the exact file: QTranslator would try shorter names of its own.
        if (!QFileInfo::exists(path))
            continue;
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(path) && QCoreApplication::installTranslator(translator))
            return true;
        delete translator;
    }
    return false;
}
} // namespace

QString Translations::folderOf(const Bundle& bundle)
{
    return bundle.resourcesPath() + QStringLiteral("/translations");
}

std::optional<QString> Translations::install(const QLocale& locale, const QString& folder)
{
    for (const QString& language : locale.uiLanguages()) {
        // "de-DE" is tried as de_DE, then as de.
        const QString name = QString(language).replace(u'-', u'_');
        const QString primary = name.section(u'_', 0, 0);
        if (primary == u"en" || primary == u"C")
            return std::nullopt;
        const QStringList candidates =
            name == primary ? QStringList{name} : QStringList{name, primary};
        if (!installFirst(folder, QStringLiteral("vornakel"), candidates))
            continue;
        installFirst(QLibraryInfo::path(QLibraryInfo::TranslationsPath), QStringLiteral("qtbase"),
                     candidates);
        return primary;
    }
    return std::nullopt;
}
