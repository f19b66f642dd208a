#pragma once

#include "app/browser/BrowserIntegration.h"

#include <QList>
#include <QString>

#include <optional>

// What the tests give the browser integration to look up: a tool, a host and a list of
// processes of their own, never the machine's.
namespace TestLookups {

// A host program that need not exist, with the build's templates of its manifests.
inline const QString hostProgram = QStringLiteral("/opt/vornakel \"test\"/vornakel-native-host");

inline BrowserIntegration::NativeHost host()
{
    return {hostProgram, QStringLiteral(VORNAKEL_BINARY_DIR "/native-messaging-hosts")};
}

// A process list in which Firefox runs.
inline QList<RunningProcess> firefoxRunning()
{
    return {{101, QStringLiteral("bash")}, {4242, QStringLiteral("firefox-esr")}};
}

// A process list without a browser.
inline QList<RunningProcess> noBrowser()
{
    return {{101, QStringLiteral("bash")}, {102, QStringLiteral("sleep")}};
}

inline BrowserIntegration::Lookups
with(std::optional<QString> tool = QStringLiteral("/k"),
     std::optional<BrowserIntegration::NativeHost> nativeHost = host(),
     QList<RunningProcess> processes = noBrowser())
{
    return {[tool] { return tool; }, [nativeHost] { return nativeHost; },
            [processes] { return processes; }};
}

} // namespace TestLookups
