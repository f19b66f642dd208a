#include "TestBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TestBundle {
namespace {
bool copyProgram(const QString& from, const QString& to)
{
    return QDir().mkpath(QFileInfo(to).path()) && QFile::copy(from, to);
}
} // namespace

bool copyKettlon(const QString& path)
{
    return copyProgram(QStringLiteral(VORNAKEL_KETTLON), path);
}

bool copyFakeApplication(const QString& path)
{
    return copyProgram(QStringLiteral(VORNAKEL_FAKE_APPLICATION), path);
}

bool install(const QString& bundlePath)
{
    return copyKettlon(bundlePath + QStringLiteral("/Contents/Resources/Kettlon")) &&
           copyFakeApplication(bundlePath + QStringLiteral("/Contents/MacOS/VornakelDownloader"));
}

} // namespace TestBundle
