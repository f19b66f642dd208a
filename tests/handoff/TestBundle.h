#pragma once

#include <QString>

// Application bundles for the tests: the real Kettlon next to the fake application.
namespace TestBundle {

// Makes bundlePath/Contents/Resources/Kettlon (the real tool) and
// bundlePath/Contents/MacOS/VornakelDownloader (the fake application).
bool install(const QString& bundlePath);

// Copies the real tool to path, making the folders on the way.
bool copyKettlon(const QString& path);
// Copies the fake application to path, making the folders on the way.
bool copyFakeApplication(const QString& path);

} // namespace TestBundle
