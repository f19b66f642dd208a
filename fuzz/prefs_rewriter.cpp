// The rewrites of a Firefox profile's prefs.js by Install and Uninstall: whatever the file
// holds, an install leaves the application's program and argument lines in it, an uninstall
// leaves none of its definitions, and a file that never mentions the extension stays as it is.
#include "app/browser/ExtensionPreferences.h"
#include "app/browser/PreferenceRewriter.h"
#include "fuzz/FuzzSupport.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

namespace {
// Quotes and a backslash, which the program line must escape.
const QString toolPath =
    QStringLiteral(R"(/opt/Vornakel "Downloader".app/Contents/Resources\Kettlon)");

// The application's own definitions: lines that hold its keys. The list line may name any
// manager, even one whose name holds those keys' text.
bool definesOwnEntries(const QString& text)
{
    if (text.contains(ExtensionPreferences::installedMarker()))
        return true;
    const QStringList lines = text.split(u'\n');
    return std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.contains(ExtensionPreferences::ownPrefix()) &&
               !line.contains(ExtensionPreferences::listEntryMarker());
    });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The installer reads prefs.js as UTF-8 and leaves a file that is not alone.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(fuzzInput(data, size));
    if (decoder.hasError())
        return 0;

    const QString installed = PreferenceRewriter::installed(text, toolPath);
    const QStringList lines = installed.split(u'\n');
    FUZZ_CHECK(lines.contains(ExtensionPreferences::programLine(toolPath)));
    FUZZ_CHECK(lines.contains(ExtensionPreferences::argumentsLine()));
    FUZZ_CHECK(installed.contains(ExtensionPreferences::installedMarker()));
    FUZZ_CHECK(!definesOwnEntries(PreferenceRewriter::uninstalled(installed)));

    const QString uninstalled = PreferenceRewriter::uninstalled(text);
    FUZZ_CHECK(!definesOwnEntries(uninstalled));
    if (!text.contains(u"vornakel"))
        FUZZ_CHECK(uninstalled == text);
    return 0;
}
