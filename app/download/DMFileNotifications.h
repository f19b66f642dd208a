#pragma once

#include <QString>

// The notifications that a download item posts on the default notification centre, always with
// the item itself as the sender.

// Every setState(), before the value is stored: "Old", "New" (quint32), "File" (DMFile*).
inline QString NotificationDMFileChangeState()
{
    return QStringLiteral("NotificationDMFileChangeState");
}
// The first answer of a start() was accepted, or its file found whole on disk; the state is
// already Downloading. Not posted again for the answers of its retries.
inline QString NotificationDMFileBegin()
{
    return QStringLiteral("NotificationDMFileBegin");
}
// The transfer completed and the content passed its check; the state is already Downloaded.
inline QString NotificationDMFileFinish()
{
    return QStringLiteral("NotificationDMFileFinish");
}
// A failure was stored in error() and the state set to Aborted: at once for a failure that
// cannot pass, after the item's retries for one that may (failureIsTransient() tells which).
// The details are the error's for the engine's own codes except 400, empty otherwise. The
// observer ends the transfer (abort()).
inline QString NotificationDMFileAbort()
{
    return QStringLiteral("NotificationDMFileAbort");
}
// A failure that may pass ended the attempt; the item tries again after a delay, from the bytes
// on disk, keeping its state (Opening or Downloading). "Attempt" (int, 1 for the first retry),
// "Limit" (int, the item's retryLimit()), "Delay" (double, seconds), "Reason" (the failure as
// text).
inline QString NotificationDMFileRetry()
{
    return QStringLiteral("NotificationDMFileRetry");
}
// The server refused the stored credentials; the item waits in Opening for new ones.
inline QString NotificationDMFileLogin()
{
    return QStringLiteral("NotificationDMFileLogin");
}
// A web page arrived instead of the file; the file was deleted and the item is Stopped.
inline QString NotificationDMFileWeb()
{
    return QStringLiteral("NotificationDMFileWeb");
}
