/*
 * Builds an application bundle out of programs whose paths are compiled in as macros; the copies
 * run in turn and the first failure ends install() with false.
 */
#include "TestBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TestBundle {
namespace {
bool copyProgram(const QString& from, const QString& to)
{
    // QFile::copy() does not overwrite, so an existing target makes this return false.
    return QDir().mkpath(QFileInfo(to).path()) && QFile::copy(from, to);
}
} // namespace

bool copyKettlon(const QString& path)
{
    return copyProgram(QStringLiteral(VORNAKEL_KETTLON), path);
}

bool copyNativeHost(const QString& path)
{
    return copyProgram(QStringLiteral(VORNAKEL_NATIVE_HOST), path);
}

bool copyFakeApplication(const QString& path)
{
    return copyProgram(QStringLiteral(VORNAKEL_FAKE_APPLICATION), path);
}

bool install(const QString& bundlePath)
{
    // Info.plist comes last and needs no mkpath(), since the copies before it have made Contents.
    return copyKettlon(bundlePath + QStringLiteral("/Contents/Resources/Kettlon")) &&
           copyNativeHost(bundlePath +
                          QStringLiteral("/Contents/Resources/vornakel-native-host")) &&
           copyFakeApplication(bundlePath + QStringLiteral("/Contents/MacOS/VornakelDownloader")) &&
           QFile::copy(QStringLiteral(VORNAKEL_INFO_PLIST),
                       bundlePath + QStringLiteral("/Contents/Info.plist"));
}

} // namespace TestBundle
