#include "tool/DMKettlon.h"

#include "common/HandOffProtocol.h"
#include "common/Identity.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/RunningApplications.h"
#include "platform/TextConversion.h"
#include "tool/CommandLineOptions.h"
#include "tool/NSTerminal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace {
void setNoneWhenEmpty(std::optional<QString>& value)
{
    if (!value || value->isEmpty())
        value = HandOffProtocol::noneValue();
}
} // namespace

qint64 DMKettlon::Exec(const QString& startPath, const QStringList& arguments)
{
    const QString toolName = QFileInfo(startPath).completeBaseName();
    const CommandLineOptions options(arguments);
    m_url = options.value(QStringLiteral("url"));
    m_folder = options.value(QStringLiteral("folder"));
    m_file = options.value(QStringLiteral("file"));
    m_cookie = options.value(QStringLiteral("cookie"));
    const auto autoStart = options.value(QStringLiteral("autoStart"));

    if (!m_url && !m_folder && !m_file) {
        printUsage(toolName);
        return 0;
    }
    const bool urlMissing = !m_url || m_url->isEmpty();
    if (urlMissing)
        NSTerminal::printf(QStringLiteral("Error: url parameter is missing\n"));
    setNoneWhenEmpty(m_folder);
    setNoneWhenEmpty(m_file);
    setNoneWhenEmpty(m_cookie);
    m_autoStart = autoStart && boolFromText(*autoStart) ? HandOffProtocol::yesValue()
                                                        : HandOffProtocol::noValue();
    if (urlMissing)
        return 1;

    DistributedNotificationCenter center;
    if (!center.isConnected()) {
        std::fprintf(stderr, "%s: no session bus, the download cannot be handed to %s.\n",
                     toolName.toUtf8().constData(), Identity::displayName().toUtf8().constData());
        return 0;
    }
    m_downloadManagerRunning = FindDownloadManager();
    if (!m_downloadManagerRunning)
        launchDownloadManager(center, toolName);
    if (m_downloadManagerRunning)
        postSubmission(center);
    return 0;
}

bool DMKettlon::FindDownloadManager()
{
    return RunningApplications::isRunning(Identity::applicationIdentifier());
}

std::chrono::seconds DMKettlon::readyTimeout()
{
    bool valid = false;
    const int seconds = qEnvironmentVariableIntValue("VORNAKEL_KETTLON_READY_TIMEOUT", &valid);
    return std::chrono::seconds(valid && seconds > 0 ? seconds : 30);
}

void DMKettlon::notificationDownloadManagerReady(const DistributedNotification&)
{
    m_downloadManagerRunning = true;
}

void DMKettlon::launchDownloadManager(DistributedNotificationCenter& center,
                                      const QString& toolName)
{
    // The tool lies in Contents/Resources of the bundle; the start path may be a link to it.
    const QString bundlePath =
        QDir::cleanPath(QStringLiteral("%1/../../..").arg(QCoreApplication::applicationFilePath()));
    if (QFileInfo(bundlePath).fileName() != QStringLiteral("%1.app").arg(Identity::displayName()))
        return;

    // Observed before the launch, so that a quick start-up cannot post "Ready" unheard.
    const bool observing = center.observe(
        HandOffProtocol::readyNotification(), Identity::applicationIdentifier(),
        [this](const DistributedNotification& ready) { notificationDownloadManagerReady(ready); });
    if (!observing || !RunningApplications::launch(bundlePath, Identity::shortName()))
        return;

    const auto limit = readyTimeout();
    const QDeadlineTimer deadline(limit);
    while (!m_downloadManagerRunning) {
        if (deadline.hasExpired()) {
            std::fprintf(stderr,
                         "%s: %s was started but did not report ready within %lld seconds; "
                         "the download was not handed over.\n",
                         toolName.toUtf8().constData(),
                         Identity::displayName().toUtf8().constData(),
                         static_cast<long long>(limit.count()));
            return;
        }
        QEventLoop slice;
        QTimer::singleShot(1000, &slice, &QEventLoop::quit);
        slice.exec();
    }
}

void DMKettlon::postSubmission(DistributedNotificationCenter& center) const
{
    center.post(HandOffProtocol::submissionNotification(), Identity::applicationIdentifier(),
                {{HandOffProtocol::urlKey(), *m_url},
                 {HandOffProtocol::folderKey(), *m_folder},
                 {HandOffProtocol::fileKey(), *m_file},
                 {HandOffProtocol::cookieKey(), *m_cookie},
                 {HandOffProtocol::autoStartKey(), m_autoStart}});
}

void DMKettlon::printUsage(const QString& toolName)
{
    const QString displayName = Identity::displayName();
    NSTerminal::printf(QStringLiteral("\n"));
    NSTerminal::printf(QStringLiteral("%1, Kettlon tool\n").arg(displayName));
    NSTerminal::printf(QStringLiteral("\n"));
    NSTerminal::printf(
        QStringLiteral(
            "Object: Communicate with '%1' to transmit informations to download a file\n")
            .arg(displayName));
    NSTerminal::printf(QStringLiteral("\n"));
    NSTerminal::printf(QStringLiteral("Syntaxe:\n"));
    NSTerminal::printf(
        QStringLiteral("  %1 -url <url where we can download the file> -folder <folder where we "
                       "save the file> -cooki <cookie used for transfert> -file <file name> "
                       "[-autoStart <Y/y/T/t for YES otherwise it's NO, by default NO>]\n")
            .arg(toolName));
    NSTerminal::printf(QStringLiteral("\n"));
}
