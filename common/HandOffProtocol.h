#pragma once

#include <QString>

// The hand-off between Kettlon and the application on the D-Bus session bus; the wire format
// is described in docs/handoff.md. The object text of both notifications, and the well-known
// bus name of the running application, is Identity::applicationIdentifier().
namespace HandOffProtocol {

// A distributed notification travels as this broadcast signal, with the arguments
// (name, object text, values).
inline QString notificationPath()
{
    return QStringLiteral("/lorvane/quintel/Notifications");
}
inline QString notificationInterface()
{
    return QStringLiteral("lorvane.quintel.Notifications");
}
inline QString notificationSignal()
{
    return QStringLiteral("Notification");
}
inline QString notificationSignature()
{
    return QStringLiteral("ssa{ss}");
}

// Posted by the application as the last step of its start-up, without values.
inline QString readyNotification()
{
    return QStringLiteral("Ready");
}
// Posted by Kettlon with the submission record.
inline QString submissionNotification()
{
    return QStringLiteral("Kettlon");
}

// The five keys of the submission record, always all present, all text.
inline QString urlKey()
{
    return QStringLiteral("url");
}
inline QString folderKey()
{
    return QStringLiteral("folder");
}
inline QString fileKey()
{
    return QStringLiteral("file");
}
inline QString cookieKey()
{
    return QStringLiteral("cookie");
}
inline QString autoStartKey()
{
    return QStringLiteral("autoStart");
}

// The marker for a folder, file or cookie that was not given, and the two autoStart texts.
inline QString noneValue()
{
    return QStringLiteral("None");
}
inline QString yesValue()
{
    return QStringLiteral("YES");
}
inline QString noValue()
{
    return QStringLiteral("NO");
}

// Exported by the running application on its well-known name: a second start calls
// ShowDownloads to bring the running instance's downloads window forward, then exits.
inline QString instancePath()
{
    return QStringLiteral("/lorvane/quintel/VornakelDownloader");
}
inline QString instanceInterface()
{
    return QStringLiteral("lorvane.quintel.VornakelDownloader");
}
inline QString showDownloadsMethod()
{
    return QStringLiteral("ShowDownloads");
}

} // namespace HandOffProtocol
