/*
 * Gives the key of each setting one constant, and being inline, each is a single object shared by
 * the sources that include it. The texts identify stored values, so with a changed text a value
 * saved under the old one would no longer be found.
 */
#pragma once

#include <QString>

// The keys of the user's settings.
namespace SettingsKeys {
inline const QString defaultTargetFolder = QStringLiteral("defaultTargetFolder");
inline const QString defaultUserAgent = QStringLiteral("defaultUserAgent");
inline const QString maxDownloads = QStringLiteral("maxDownloads");
inline const QString queueFiles = QStringLiteral("queueFiles");
inline const QString removeDownloadedFiles = QStringLiteral("removeDownloadedFiles");
inline const QString exitApplicationIfNoFile = QStringLiteral("exitApplicationIfNoFile");
inline const QString autoStart = QStringLiteral("autoStart");
inline const QString autoDeleteFailed = QStringLiteral("autoDeleteFailed");
inline const QString autoOverwriteFile = QStringLiteral("autoOverwriteFile");
inline const QString autoSelectFile = QStringLiteral("autoSelectFile");
inline const QString notificationStart = QStringLiteral("notificationStart");
inline const QString notificationDone = QStringLiteral("notificationDone");
inline const QString notificationStop = QStringLiteral("notificationStop");
inline const QString notificationError = QStringLiteral("notificationError");
inline const QString frame = QStringLiteral("frame");
inline const QString releaseNotes = QStringLiteral("releaseNotes");
// Unlike the other keys, this one differs from its constant's name: the capital letter is part of
// the key.
inline const QString files = QStringLiteral("Files");
} // namespace SettingsKeys
