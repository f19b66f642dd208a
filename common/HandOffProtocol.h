#pragma once

#include <QMap>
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
// An optional sixth member: the page that led to the download, sent as the request's Referer.
// Present only when it is not empty.
inline QString referrerKey()
{
    return QStringLiteral("referrer");
}
// Optional: the sender's own name for this download, unique per download, the same when it
// hands the same download over again (a browser whose port to the host dropped before the
// answer came). The application answers a repeat with the first answer and lists it once.
inline QString submissionIdKey()
{
    return QStringLiteral("submissionId");
}
// Optional: the User-Agent of the browser's own request for the download, sent instead of the
// application's default. Present only when it is not empty.
inline QString userAgentKey()
{
    return QStringLiteral("userAgent");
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

// The record of an address the user gives the application (typed, pasted, dropped, or on its
// command line): the default folder, the address's own name, no cookie, and the setting's say
// on when it starts.
inline QMap<QString, QString> addressRecord(const QString& url)
{
    return {{urlKey(), url},
            {folderKey(), noneValue()},
            {fileKey(), noneValue()},
            {cookieKey(), noneValue()},
            {autoStartKey(), noValue()}};
}

// Exported by the running application on its well-known name: a second start calls
// ShowDownloads to bring the running instance's downloads window forward, then exits; a tool
// calls Submit with the submission record and is answered once the application has the
// submission on disk, or with the reason it was refused.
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
// Submit(a{ss} record) -> (b accepted, s reason); reason is empty when accepted.
inline QString submitMethod()
{
    return QStringLiteral("Submit");
}

} // namespace HandOffProtocol
