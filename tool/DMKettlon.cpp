/*
 * Turns command-line options into one download record and hands it to the application, launching
 * that first if it is not running. Exec() fills the members in sequence, and record() reads them
 * once they all hold a value. Missing values are replaced before anything is sent, and oversized
 * ones are turned away before the bus is touched. Once a URL is present, failures are told on
 * standard error while the return value stays 0, so callers have to read the text to learn of
 * them.
 */
#include "tool/DMKettlon.h"

#include "common/HandOffProtocol.h"
#include "common/Identity.h"
#include "common/SubmissionLimits.h"
#include "platform/RunningApplications.h"
#include "platform/TextConversion.h"
#include "tool/ApplicationHandOff.h"
#include "tool/CommandLineOptions.h"
#include "tool/NSTerminal.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {
// Absent and empty are treated alike. Afterwards the optional holds a value, which record() relies
// on when it dereferences it.
void setNoneWhenEmpty(std::optional<QString>& value)
{
    if (!value || value->isEmpty())
        value = HandOffProtocol::noneValue();
}

// One line on standard error, "<tool>: <text>". Texts from elsewhere (the application's
// reasons) may hold anything: control characters would act on the terminal.
void complain(const QString& toolName, const QString& text)
{
    QString line = QStringLiteral("%1: %2").arg(toolName, text);
    // Line breaks become spaces as well, so a reason such as "a\nb" is printed as "a b" and the
    // message keeps to one line. Characters from 0x20 up, apart from 0x7F, pass unchanged.
    for (QChar& c : line) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    }
    std::fprintf(stderr, "%s\n", line.trimmed().toUtf8().constData());
}
} // namespace

// Returns 1 when the URL is missing or empty but some of URL, folder and file was given, and 0
// otherwise, including after a failed hand-over.
qint64 DMKettlon::Exec(const QString& startPath, const QStringList& arguments)
{
    const QString toolName = QFileInfo(startPath).completeBaseName();
    const CommandLineOptions options(arguments);
    m_url = options.value(QStringLiteral("url"));
    m_folder = options.value(QStringLiteral("folder"));
    m_file = options.value(QStringLiteral("file"));
    m_cookie = options.value(QStringLiteral("cookie"));
    const auto autoStart = options.value(QStringLiteral("autoStart"));

    // Tests whether the options were given, not whether they hold text: an empty "-url" value gets
    // past this and is reported as a missing URL. A cookie or autoStart alone still leads to the
    // usage text.
    if (!m_url && !m_folder && !m_file) {
        printUsage(toolName);
        return 0;
    }
    const bool urlMissing = !m_url || m_url->isEmpty();
    if (urlMissing)
        NSTerminal::printf(QStringLiteral("Error: url parameter is missing\n"));
    // Must come before the relative-path test, which dereferences the folder. That test leaves out
    // the none value, since as a plain word it would look relative and be turned into a path below
    // the current folder.
    setNoneWhenEmpty(m_folder);
    // A relative folder means one below where the tool was started; the application, which
    // runs elsewhere, gets it whole.
    if (*m_folder != HandOffProtocol::noneValue() && QDir::isRelativePath(*m_folder))
        m_folder = QDir::cleanPath(QDir::current().absoluteFilePath(*m_folder));
    setNoneWhenEmpty(m_file);
    setNoneWhenEmpty(m_cookie);
    // The option has to be present and read as true; leaving it out means no automatic start.
    m_autoStart = autoStart && boolFromText(*autoStart) ? HandOffProtocol::yesValue()
                                                        : HandOffProtocol::noValue();
    // Has to stay ahead of the first record() call, because m_url may hold no value here and,
    // unlike the other fields, gets no replacement.
    if (urlMissing)
        return 1;
    // The application would refuse it too; no need to start it for that.
    if (const auto refusal = HandOffProtocol::refusalForOversizedValue(record())) {
        complain(toolName, QStringLiteral("the download was not handed to %1: %2")
                               .arg(Identity::displayName(), *refusal));
        return 0;
    }

    ApplicationHandOff handOff;
    if (!handOff.isConnected()) {
        complain(toolName, QStringLiteral("no session bus, the download cannot be handed to %1.")
                               .arg(Identity::displayName()));
        return 0;
    }
    m_downloadManagerRunning = FindDownloadManager();
    // The launch step updates m_downloadManagerRunning, so the test below covers both an
    // application found running and one that has just become ready.
    if (!m_downloadManagerRunning)
        launchDownloadManager(handOff, toolName);
    if (m_downloadManagerRunning)
        submit(handOff, toolName);
    return 0;
}

bool DMKettlon::FindDownloadManager()
{
    return RunningApplications::isRunning(Identity::applicationIdentifier());
}

// Stores the outcome in m_downloadManagerRunning instead of returning it; with any outcome but
// Running, Exec() ends without submitting.
void DMKettlon::launchDownloadManager(ApplicationHandOff& handOff, const QString& toolName)
{
    const auto reach = handOff.launchAndWaitForReady();
    // Outside the bundle, or a refused launch: nothing to say, as the tool always did.
    if (reach == ApplicationHandOff::Reach::NotReady) {
        complain(toolName, QStringLiteral("%1 was started but did not report ready within %2 "
                                          "seconds; the download was not handed over.")
                               .arg(Identity::displayName(),
                                    QString::number(ApplicationHandOff::readyTimeout().count())));
    }
    m_downloadManagerRunning = reach == ApplicationHandOff::Reach::Running;
}

// Accepted stays silent and each other kind leads to its own message or to the broadcast. NoAnswer
// is not followed by a second attempt, since the first may have been taken and the download would
// then be handed over twice.
void DMKettlon::submit(ApplicationHandOff& handOff, const QString& toolName) const
{
    const auto answer = handOff.submit(record());
    using Kind = ApplicationHandOff::Answer::Kind;
    switch (answer.kind) {
    case Kind::Accepted:
        return;
    case Kind::Refused:
        complain(toolName, QStringLiteral("%1 refused the download: %2")
                               .arg(Identity::displayName(), answer.reason));
        return;
    case Kind::NoAnswer:
        complain(toolName, QStringLiteral("%1 did not answer within %2 seconds; the download may "
                                          "not have been taken.")
                               .arg(Identity::displayName(),
                                    QString::number(ApplicationHandOff::submitTimeout().count())));
        return;
    // The same record is sent again in the other form, and success here means no more than that it
    // was posted.
    case Kind::Unsupported:
        // An older application, which takes the broadcast only and never answers it.
        if (!handOff.broadcast(record()))
            complain(toolName, QStringLiteral("the download could not be handed to %1.")
                                   .arg(Identity::displayName()));
        return;
    case Kind::Failed:
        complain(toolName, QStringLiteral("the download could not be handed to %1: %2")
                               .arg(Identity::displayName(), answer.reason));
        return;
    }
}

// Every optional must hold a value by now, as dereferencing an empty one is undefined. Exec()
// ensures this by returning early without a URL and by filling in the folder, file and cookie.
QMap<QString, QString> DMKettlon::record() const
{
    return {{HandOffProtocol::urlKey(), *m_url},
            {HandOffProtocol::folderKey(), *m_folder},
            {HandOffProtocol::fileKey(), *m_file},
            {HandOffProtocol::cookieKey(), *m_cookie},
            {HandOffProtocol::autoStartKey(), m_autoStart}};
}

// Takes the name the tool was started under, without folder and last suffix, so the syntax line
// shows what the user typed even when it was started through a link.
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
