#include "app/browser/PreferenceRewriter.h"

#include "app/browser/ExtensionPreferences.h"
#include "app/support/StringHelpers.h"
#include "common/Identity.h"

#include <QStringList>

#include <algorithm>

using namespace ExtensionPreferences;

namespace PreferenceRewriter {

namespace {

bool has(const QString& line, const QString& text)
{
    return DownloadManager::posString(line, text) != DownloadManager::NotFound;
}

bool hasAny(const QString& line, const QStringList& texts)
{
    return DownloadManager::findSubstrings(line, texts) > 0;
}

QStringList without(QStringList names, const QStringList& removed)
{
    names.removeIf([&](const QString& name) { return removed.contains(name); });
    return names;
}

// A line that defines one of the former managers: its key names the manager right after the
// definition-line start. Matching the key, not the whole line, keeps other managers whose
// values merely mention a former name.
bool definesFormerManager(const QString& line)
{
    const QStringList names = formerManagerNames();
    return std::any_of(names.cbegin(), names.cend(), [&](const QString& name) {
        return line.startsWith(definitionLineStart() + name + u'.');
    });
}

bool anyLine(const QStringList& lines, auto predicate)
{
    return std::any_of(lines.cbegin(), lines.cend(), predicate);
}

// Appends what an install must leave in the file but the line rules did not produce: the
// default entry when the file had none, and the list, argument and program lines when no
// line stood in their place. The lines go before the final line feed, if the file has one.
void appendMissingEntries(QStringList& lines, bool endsWithLineFeed, const QString& toolPath)
{
    QStringList missing;
    if (!anyLine(lines, [](const QString& l) { return has(l, defaultEntryMarker()); }))
        missing << ownDefaultLine();
    if (!anyLine(lines, [](const QString& l) { return has(l, listEntryMarker()); }))
        missing << listLine({Identity::shortName()});
    if (!lines.contains(argumentsLine()))
        missing << argumentsLine();
    if (!lines.contains(programLine(toolPath)))
        missing << programLine(toolPath);
    // With a final line feed, the last piece of the split is the empty text after it.
    const qsizetype at = endsWithLineFeed ? lines.size() - 1 : lines.size();
    for (qsizetype i = 0; i < missing.size(); ++i)
        lines.insert(at + i, missing.at(i));
}

} // namespace

QString installed(const QString& text, const QString& toolPath)
{
    const QString own = Identity::shortName();
    const QStringList former = formerManagerNames();
    const QStringList names =
        without(listedNames(text).value_or(QStringList()), former + QStringList{own});
    const bool defaultIsOwn = defaultManager(text) == own;
    const bool ownPrefixPresent = has(text, ownPrefix());
    const bool listEntryPresent = has(text, listEntryMarker());

    QStringList output;
    for (const QString& line : text.split(u'\n')) {
        if (has(line, listEntryMarker())) {
            output << listLine(names + QStringList{own});
        } else if (has(line, ownPrefix())) {
            if (has(line, QStringLiteral(".args")))
                output << argumentsLine();
            else if (has(line, QStringLiteral(".exe")))
                output << programLine(toolPath);
        } else if (has(line, defaultEntryMarker()) && defaultIsOwn) {
            if (!hasAny(line, former))
                output << line;
        } else if (has(line, defaultEntryMarker())) {
            output << ownDefaultLine();
            if (!ownPrefixPresent) {
                if (!listEntryPresent)
                    output << listLine({own});
                output << argumentsLine() << programLine(toolPath);
            }
        } else if (!definesFormerManager(line)) {
            output << line;
        }
    }
    appendMissingEntries(output, text.endsWith(u'\n'), toolPath);
    return output.join(u'\n');
}

QString uninstalled(const QString& text)
{
    const QString own = Identity::shortName();
    const QStringList names =
        without(listedNames(text).value_or(QStringList()), formerManagerNames() + QStringList{own});
    const bool defaultIsOwn = defaultManager(text) == own;

    QStringList output;
    for (const QString& line : text.split(u'\n')) {
        if (has(line, listEntryMarker())) {
            if (!names.isEmpty())
                output << listLine(names);
        } else if (has(line, ownPrefix())) {
            continue;
        } else if (has(line, defaultEntryMarker()) && defaultIsOwn) {
            output << builtInDefaultLine();
        } else {
            output << line;
        }
    }
    return output.join(u'\n');
}

} // namespace PreferenceRewriter
