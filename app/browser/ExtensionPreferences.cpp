#include "app/browser/ExtensionPreferences.h"

#include "common/Identity.h"

#include <QRegularExpression>

namespace ExtensionPreferences {

namespace {

// The group of the last match of a pattern that, like the profile list's, spans the whole text.
std::optional<QString> lastValue(const QRegularExpression& pattern, const QString& text)
{
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QString line(const QString& key, const QString& value)
{
    // The value goes in as it is, so a caller must escape it first if it may hold quotes or
    // backslashes. Filling both markers in one call keeps a "%2" inside a value from being
    // replaced.
    return QStringLiteral("user_pref(\"%1\", \"%2\");").arg(key, value);
}

// text with backslash, double quote, line feed and carriage return escaped as a JavaScript
// string literal escapes them, so that any path stays one well-formed value on one line.
QString javaScriptStringContent(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    // One pass over the input, so added backslashes are not escaped again: /opt/a"b becomes
    // /opt/a\"b.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            escaped += QLatin1StringView("\\\\");
            break;
        case u'"':
            escaped += QLatin1StringView("\\\"");
            break;
        case u'\n':
            escaped += QLatin1StringView("\\n");
            break;
        case u'\r':
            escaped += QLatin1StringView("\\r");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

QStringList formerManagerNames()
{
    return {QStringLiteral("Vornakel Downloader"), QStringLiteral("DownloadManager"),
            QStringLiteral("Download Manager")};
}

QString ownPrefix()
{
    return QStringLiteral("vornakel.custom.%1.").arg(Identity::shortName());
}

QString installedMarker()
{
    // Stops after the key's closing quote, so it matches whatever path the line holds.
    return QStringLiteral("user_pref(\"%1exe\"").arg(ownPrefix());
}

QString listLine(const QStringList& names)
{
    return line(QStringLiteral("vornakel.custom"), names.join(u','));
}

QString argumentsLine()
{
    return line(ownPrefix() + QStringLiteral("args"),
                QStringLiteral("[-url URL] [-cookie COOKIE] [-folder FOLDER] [-file FNAME]"));
}

QString programLine(const QString& toolPath)
{
    return line(ownPrefix() + QStringLiteral("exe"), javaScriptStringContent(toolPath));
}

QString ownDefaultLine()
{
    return line(QStringLiteral("vornakel.defaultDM"), Identity::shortName());
}

QString builtInDefaultLine()
{
    return line(QStringLiteral("vornakel.defaultDM"), QStringLiteral("(Browser Built In)"));
}

std::optional<QStringList> listedNames(const QString& text)
{
    // A value left open ends with its line: the names never take in the lines after it.
    static const QRegularExpression list(
        QStringLiteral(R"((?:.*vornakel\.custom", ")([^"\r\n]*)(?:.*))"),
        QRegularExpression::DotMatchesEverythingOption);
    const std::optional<QString> value = lastValue(list, text);
    if (!value)
        return std::nullopt;
    if (value->isEmpty())
        return QStringList();
    return value->split(u',');
}

std::optional<QString> defaultManager(const QString& text)
{
    static const QRegularExpression defaultEntry(
        QStringLiteral(R"((?:.*vornakel\.defaultDM", ")([^"]*)(?:.*))"),
        QRegularExpression::DotMatchesEverythingOption);
    return lastValue(defaultEntry, text);
}

} // namespace ExtensionPreferences
