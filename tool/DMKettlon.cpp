#include "tool/DMKettlon.h"

#include "common/Identity.h"
#include "platform/TextConversion.h"
#include "tool/CommandLineOptions.h"
#include "tool/NSTerminal.h"

#include <QFileInfo>

#include <cstdio>

namespace {
void setNoneWhenEmpty(std::optional<QString>& value) {
    if (!value || value->isEmpty())
        value = QStringLiteral("None");
}
} // namespace

qint64 DMKettlon::Exec(const QString& startPath, const QStringList& arguments) {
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
    m_autoStart =
        autoStart && boolFromText(*autoStart) ? QStringLiteral("YES") : QStringLiteral("NO");
    if (urlMissing)
        return 1;

    // The hand-off to the application (finding or launching it, then posting the submission)
    // comes with the session-bus protocol; until then the tool says so instead of pretending.
    std::fprintf(stderr,
                 "%s: handing downloads to the application is not available in this "
                 "build.\n",
                 toolName.toUtf8().constData());
    return 0;
}

void DMKettlon::printUsage(const QString& toolName) {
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
