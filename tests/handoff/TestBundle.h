#pragma once

#include <QString>

// Application bundles for the tests: the real Kettlon and native-messaging host next to the
// fake application.
namespace TestBundle {

// Makes bundlePath/Contents/Resources/Kettlon and .../vornakel-native-host (the real tools),
// bundlePath/Contents/MacOS/VornakelDownloader (the fake application) and
// bundlePath/Contents/Info.plist (the real one).
bool install(const QString& bundlePath);

// Copies the real tool to path, making the folders on the way.
bool copyKettlon(const QString& path);
// Copies the real native-messaging host to path, making the folders on the way.
bool copyNativeHost(const QString& path);
// Copies the fake application to path, making the folders on the way.
bool copyFakeApplication(const QString& path);

} // namespace TestBundle
