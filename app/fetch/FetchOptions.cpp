/*
 * Turns the command line of the fetch tool into a FetchOptions, or into an error text for the
 * caller to print. parseFetchOptions() first declares the options, then parses, answers --help,
 * checks the two positional arguments and finally converts the values one at a time, leaving at
 * the first that is unusable. Options that were not given keep the defaults of FetchOptions. The
 * password is read from a file through passwordFrom().
 */
#include "app/fetch/FetchOptions.h"

#include <QCommandLineParser>
#include <QFile>

#include <limits>

namespace {
// The first line of the file, without its line break; never on the command line, where any
// user could read it.
std::optional<QString> passwordFrom(const QString& path)
{
    QFile file(path);
    // nullopt means that the file could not be opened; an empty file still yields a password, an
    // empty one.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray line = file.readLine();
    // Strips both \n and \r\n endings; spaces stay, since they may belong to the password.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}
} // namespace

FetchOptionsResult parseFetchOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Downloads URL (http or https) to LOCALFILE as Vornakel Downloader does, "
                       "resuming a partial LOCALFILE, and prints one JSON object per line for "
                       "each event of the download. Exit status 0 when the file finished, 1 "
                       "otherwise."));
    parser.addHelpOption();
    const QCommandLineOption size(QStringLiteral("size"),
                                  QStringLiteral("The total size saved from an earlier attempt "
                                                 "(bytes), to resume with."),
                                  QStringLiteral("N"));
    const QCommandLineOption validator(
        QStringLiteral("validator"),
        QStringLiteral(
            "The version of LOCALFILE saved from an earlier attempt (its \"validator\"), "
            "so that a file changed on the server is downloaded anew."),
        QStringLiteral("TEXT"));
    const QCommandLineOption userAgent(QStringLiteral("user-agent"),
                                       QStringLiteral("The User-Agent header to send."),
                                       QStringLiteral("TEXT"));
    const QCommandLineOption cookie(QStringLiteral("cookie"),
                                    QStringLiteral("The Cookie header to send (\"None\": none)."),
                                    QStringLiteral("TEXT"));
    const QCommandLineOption user(QStringLiteral("user"),
                                  QStringLiteral("User name for the server's login."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption passwordFile(
        QStringLiteral("password-file"),
        QStringLiteral("File whose first line is the password for --user."),
        QStringLiteral("FILE"));
    const QCommandLineOption lateness(
        QStringLiteral("report-lateness"),
        QStringLiteral("Print to standard error how late the main thread ran at worst."));
    const QCommandLineOption retries(
        QStringLiteral("retries"),
        QStringLiteral("How many times to try again after a failure that may pass (a dropped "
                       "connection, a time-out, a busy server); 0: never. Default %1.")
            .arg(RetryPolicy::defaultLimit),
        QStringLiteral("N"));
    // A default HttpLimits supplies the numbers in the help texts, the same ones that
    // options.limits starts with, so the usage cannot drift from what the tool uses.
    const HttpLimits defaults;
    const QCommandLineOption connectTimeout(
        QStringLiteral("connect-timeout"),
        QStringLiteral("Seconds to make the connection (default %1).").arg(defaults.connectSeconds),
        QStringLiteral("S"));
    const QCommandLineOption answerTimeout(
        QStringLiteral("answer-timeout"),
        QStringLiteral("Seconds to wait for the server's answer (default %1).")
            .arg(defaults.answerSeconds),
        QStringLiteral("S"));
    const QCommandLineOption stallTimeout(
        QStringLiteral("stall-timeout"),
        QStringLiteral("Seconds without a byte of the body before giving up (default %1).")
            .arg(defaults.stallSeconds),
        QStringLiteral("S"));
    parser.addOptions({size, validator, userAgent, cookie, user, passwordFile, lateness, retries,
                       connectTimeout, answerTimeout, stallTimeout});
    parser.addPositionalArgument(QStringLiteral("URL"), QStringLiteral("The address to fetch."));
    parser.addPositionalArgument(QStringLiteral("LOCALFILE"), QStringLiteral("The file to write."));
    // parse() only reports a failure, whereas process() would print the error and end the program
    // itself; this way the caller gets the text.
    if (!parser.parse(arguments))
        return {std::nullopt, parser.errorText()};
    // showHelp() prints the usage and ends the process with status 0. It comes before the
    // positional check, because --help alone would fail there.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.positionalArguments().size() != 2)
        return {std::nullopt, QStringLiteral("Expected URL and LOCALFILE.")};

    FetchOptions options;
    options.url = parser.positionalArguments().at(0);
    options.localFile = parser.positionalArguments().at(1);
    // A negative or non-numeric text fails the unsigned conversion. Zero passes and means the same
    // as leaving the option out: size unknown.
    if (parser.isSet(size)) {
        bool ok = false;
        options.size = parser.value(size).toULongLong(&ok);
        if (!ok)
            return {std::nullopt, QStringLiteral("--size takes a number of bytes.")};
    }
    // Set only when given, so an absent option (nullopt) stays distinct from one given as empty
    // text. The cookie is not optional and keeps "None" instead.
    if (parser.isSet(validator))
        options.validator = parser.value(validator);
    if (parser.isSet(userAgent))
        options.userAgent = parser.value(userAgent);
    if (parser.isSet(cookie))
        options.cookie = parser.value(cookie);
    if (parser.isSet(user))
        options.user = parser.value(user);
    if (parser.isSet(passwordFile)) {
        options.password = passwordFrom(parser.value(passwordFile));
        if (!options.password)
            return {std::nullopt, QStringLiteral("Cannot read the password file %1.")
                                      .arg(parser.value(passwordFile))};
    }
    options.reportLateness = parser.isSet(lateness);
    // Pairs each option with the field it fills, so the three share one loop. The pointers lead
    // into the local options, which is copied into the result only after the loop.
    const std::pair<const QCommandLineOption*, long*> timeouts[] = {
        {&connectTimeout, &options.limits.connectSeconds},
        {&answerTimeout, &options.limits.answerSeconds},
        {&stallTimeout, &options.limits.stallSeconds},
    };
    for (const auto& [option, seconds] : timeouts) {
        if (!parser.isSet(*option))
            continue;
        bool ok = false;
        *seconds = parser.value(*option).toLong(&ok);
        // Zero is refused along with negatives, fractions and text: --stall-timeout 0 ends with
        // "--stall-timeout takes a number of seconds." The field is already overwritten by then,
        // but options is dropped with the error.
        if (!ok || *seconds <= 0)
            return {std::nullopt, QStringLiteral("--%1 takes a number of seconds.")
                                      .arg(option->names().constFirst())};
    }
    if (parser.isSet(retries)) {
        bool ok = false;
        options.retries = parser.value(retries).toInt(&ok);
        // Unlike the timeouts, zero is accepted and means no retry after the first try.
        if (!ok || options.retries < 0)
            return {std::nullopt, QStringLiteral("--retries takes a number of tries.")};
    }
    return {options, {}};
}
