#include "app/browser/KettlonLocation.h"

#include <QFileInfo>

std::optional<QString> kettlonPathIn(const std::optional<Bundle>& bundle)
{
    if (!bundle)
        return std::nullopt;
    const std::optional<QString> path = bundle->pathForResource(QStringLiteral("Kettlon"));
    if (!path)
        return std::nullopt;
    return QFileInfo(*path).canonicalFilePath();
}

std::optional<BrowserIntegration::NativeHost> nativeHostIn(const std::optional<Bundle>& bundle)
{
    if (!bundle)
        return std::nullopt;
    const auto program = bundle->pathForResource(QStringLiteral("vornakel-native-host"));
    const auto templates = bundle->pathForResourceFolder(QStringLiteral("native-messaging-hosts"));
    if (!program || !templates)
        return std::nullopt;
    return BrowserIntegration::NativeHost{QFileInfo(*program).canonicalFilePath(), *templates};
}
