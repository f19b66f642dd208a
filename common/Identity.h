#pragma once

#include <QString>

// The names by which the application and the tool know each other.
namespace Identity {
// Names the bundle folder ("Vornakel Downloader.app") and the windows.
inline QString displayName()
{
    return QStringLiteral("Vornakel Downloader");
}
inline QString shortName()
{
    return QStringLiteral("VornakelDownloader");
}
// The bundle identifier, the well-known bus name and the engine's error domain.
inline QString applicationIdentifier()
{
    return QStringLiteral("lorvane.quintel.%1").arg(shortName());
}
} // namespace Identity
