#include "app/browser/FirefoxProfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace FirefoxProfile {

QString supportFolder(const QString& home)
{
    const QString candidates[] = {
        home + QStringLiteral("/.mozilla/firefox"),
        home + QStringLiteral("/snap/firefox/common/.mozilla/firefox"),
        home + QStringLiteral("/.var/app/org.mozilla.firefox/.mozilla/firefox"),
    };
    for (const QString& folder : candidates) {
        if (QFileInfo::exists(profileListPath(folder)))
            return folder;
    }
    return candidates[0];
}

QString profileListPath(const QString& supportFolder)
{
    return supportFolder + QStringLiteral("/profiles.ini");
}

QString profilePath(const QString& profileListText)
{
    // The greedy lead runs to the last "Path=" and the tail swallows the rest of the text, so a
    // match always spans the whole text and its group is the whole replacement.
    static const QRegularExpression lastPath(QStringLiteral("(?:.*Path=)([^\\n]*)(?:.*)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = lastPath.match(profileListText);
    return match.hasMatch() ? match.captured(1) : profileListText;
}

QString preferenceFilePath(const QString& supportFolder, const QString& profilePath)
{
    return QStringLiteral("%1/%2/prefs.js").arg(supportFolder, profilePath);
}

bool isInside(const QString& supportFolder, const QString& path)
{
    const QString folder = QDir::cleanPath(supportFolder) + u'/';
    return QDir::cleanPath(path).startsWith(folder);
}

} // namespace FirefoxProfile
