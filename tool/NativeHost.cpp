/*
 * Serves a browser extension over a native-messaging channel: run() reads one message at a time,
 * answer() picks the handler by type, and the resulting JSON object is written back before the
 * next read. A download is checked, turned into a record and passed to submit(), which reaches the
 * application and translates its answer. Refusals share one form, built by refusal(). The
 * ApplicationHandOff is created for the first download that gets that far and kept for later ones.
 */
#include "tool/NativeHost.h"

#include "common/HandOffProtocol.h"
#include "common/Identity.h"
#include "common/SubmissionLimits.h"
#include "platform/Bundle.h"
#include "tool/ApplicationHandOff.h"
#include "tool/NativeMessagingChannel.h"

#include <QJsonDocument>
#include <QUrl>

#include <cstdio>

namespace {
// A reason from the application could be as long as the address it names; the answer must
// stay far below the channel's limit.
constexpr qsizetype maxReasonLength = 4096;

// A text member: absent reads as empty; present but not text is an error (nullopt).
std::optional<QString> textMember(const QJsonObject& message, const QString& name)
{
    // A JSON null is present but not text, so it is an error here and not an empty value.
    const QJsonValue value = message.value(name);
    if (value.isUndefined())
        return QString();
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// The browser's file name is a name, never a path: only its last component is kept.
QString fileNameOnly(const QString& file)
{
    // "a/b/c.zip" gives "c.zip" and "a/" gives an empty name. "." and ".." name directories, so
    // they count as no name; download() then sends the "none" value. Only "/" separates.
    const QString name = file.section(u'/', -1);
    return name == u"." || name == u".." ? QString() : name;
}
} // namespace

NativeHost::NativeHost(NativeMessagingChannel& channel)
    : m_channel(channel)
{}

NativeHost::~NativeHost() = default;

int NativeHost::run()
{
    using Kind = NativeMessagingChannel::Incoming::Kind;
    // One answer for each message, in order. The loop is left by the end of input, a cut-off
    // message, or a failure to read or write; a refused message does not end it.
    for (;;) {
        const auto incoming = m_channel.read();
        QJsonObject reply;
        switch (incoming.kind) {
        case Kind::Message:
            reply = answer(incoming.body);
            break;
        case Kind::End:
            return 0;
        // Leads to an ordinary refusal, after which reading goes on.
        case Kind::TooLarge:
            reply = refusal(QStringLiteral("The message is larger than 1 MiB."));
            break;
        case Kind::Truncated:
            // Answered in case the browser still listens; nothing more can come.
            m_channel.write(QJsonDocument(refusal(QStringLiteral(
                                              "The message ended before its announced length.")))
                                .toJson(QJsonDocument::Compact));
            return 0;
        case Kind::Failed:
            std::fprintf(stderr, "vornakel-native-host: the browser's messages cannot be read.\n");
            return 1;
        }
        if (!m_channel.write(QJsonDocument(reply).toJson(QJsonDocument::Compact))) {
            std::fprintf(stderr,
                         "vornakel-native-host: the answer cannot be sent to the browser.\n");
            return 1;
        }
    }
}

QJsonObject NativeHost::answer(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return refusal(QStringLiteral("The message is not valid JSON in UTF-8."));
    if (!document.isObject())
        return refusal(QStringLiteral("The message is not a JSON object."));
    const QJsonObject message = document.object();
    // A missing type, or one that is not text, becomes an empty string and ends in the refusal at
    // the bottom.
    const QString type = message.value(QStringLiteral("type")).toString();
    if (type == u"download")
        return download(message);
    if (type == u"hello")
        return hello();
    return refusal(QStringLiteral("The message has no known type (\"download\" or \"hello\")."));
}

QJsonObject NativeHost::download(const QJsonObject& message)
{
    // All four are read before they are checked, so the refusal names the first wrong one in the
    // order of the list below.
    const auto url = textMember(message, QStringLiteral("url"));
    const auto file = textMember(message, QStringLiteral("file"));
    const auto referrer = textMember(message, QStringLiteral("referrer"));
    const auto cookie = textMember(message, QStringLiteral("cookie"));
    for (const auto& [value, name] :
         {std::pair{&url, "url"}, std::pair{&file, "file"}, std::pair{&referrer, "referrer"},
          std::pair{&cookie, "cookie"}}) {
        // value points to an optional, so this asks whether the member had the wrong type. Empty
        // text passes; only the URL is required, and that is checked next.
        if (!*value)
            return refusal(
                QStringLiteral("The member \"%1\" is not text.").arg(QLatin1StringView(name)));
    }
    if (url->isEmpty())
        return refusal(QStringLiteral("The message has no address (\"url\")."));
    // Being valid is not enough: "file.zip" parses as a relative address and has no host.
    const QUrl address(*url, QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty())
        return refusal(QStringLiteral("The address is not valid."));
    // QUrl gives the scheme in lower case, so "HTTPS" passes as well. The record below still
    // carries the address as the browser wrote it.
    if (address.scheme() != u"http" && address.scheme() != u"https")
        return refusal(QStringLiteral("Only http and https addresses can be handed over."));

    const QString name = fileNameOnly(*file);
    // The browser's message has no say in the folder or in starting at once, so these two are
    // fixed. Missing name and cookie get the "none" value, while the referrer key is left out when
    // there is none.
    QMap<QString, QString> record{
        {HandOffProtocol::urlKey(), *url},
        {HandOffProtocol::folderKey(), HandOffProtocol::noneValue()},
        {HandOffProtocol::fileKey(), name.isEmpty() ? HandOffProtocol::noneValue() : name},
        {HandOffProtocol::cookieKey(), cookie->isEmpty() ? HandOffProtocol::noneValue() : *cookie},
        {HandOffProtocol::autoStartKey(), HandOffProtocol::noValue()},
    };
    if (!referrer->isEmpty())
        record.insert(HandOffProtocol::referrerKey(), *referrer);
    // Checked before submit(), so a record over the limits does not launch the application.
    if (const auto oversized = HandOffProtocol::refusalForOversizedValue(record))
        return refusal(*oversized);
    return submit(record);
}

QJsonObject NativeHost::submit(const QMap<QString, QString>& record)
{
    const QString application = Identity::displayName();
    // Kept between messages, so the bus connection and the "Ready" observer are set up once. A
    // "hello" does not need them.
    if (!m_handOff)
        m_handOff = std::make_unique<ApplicationHandOff>();
    if (!m_handOff->isConnected())
        return refusal(
            QStringLiteral("There is no session bus, so %1 cannot be reached.").arg(application));

    using Reach = ApplicationHandOff::Reach;
    // Asked for each download, so an application that has quit since the last one is launched
    // again. UntilReady goes on as soon as "Ready" comes, since the browser is waiting.
    switch (m_handOff->reach(ApplicationHandOff::ReadyWait::UntilReady)) {
    case Reach::Running:
        break;
    case Reach::OutsideBundle:
        return refusal(QStringLiteral("%1 is not running, and it cannot be started from here: the "
                                      "host is not inside its application bundle.")
                           .arg(application));
    case Reach::NotStarted:
        return refusal(
            QStringLiteral("%1 is not running and could not be started.").arg(application));
    case Reach::NotReady:
        return refusal(
            QStringLiteral("%1 was started but did not report ready within %2 seconds.")
                .arg(application, QString::number(ApplicationHandOff::readyTimeout().count())));
    }

    const auto answer = m_handOff->submit(record);
    using Kind = ApplicationHandOff::Answer::Kind;
    switch (answer.kind) {
    case Kind::Accepted:
        // The only place that reports acceptance, and only after the application itself has
        // confirmed.
        return {{QStringLiteral("accepted"), true}};
    case Kind::Refused:
        return refusal(QStringLiteral("%1 refused the download: %2")
                           .arg(application, answer.reason.trimmed()));
    case Kind::NoAnswer:
        return refusal(
            QStringLiteral("%1 did not answer within %2 seconds.")
                .arg(application, QString::number(ApplicationHandOff::submitTimeout().count())));
    case Kind::Unsupported:
        // Its broadcast has no answer, and the browser must only let go of a confirmed download.
        return refusal(QStringLiteral("The running %1 is too old to confirm downloads; quit it and "
                                      "try again.")
                           .arg(application));
    // Leaves the switch for the common return below, which adds the bus's error text.
    case Kind::Failed:
        break;
    }
    return refusal(QStringLiteral("%1 could not be reached: %2").arg(application, answer.reason));
}

QJsonObject NativeHost::hello()
{
    // Outside a bundle the version is an empty string; the member is still sent, so the answer
    // keeps its form.
    const auto bundle = Bundle::ofRunningProgram();
    const QString version =
        bundle ? bundle->infoValue(QStringLiteral("CFBundleShortVersionString")).toString()
               : QString();
    return {{QStringLiteral("type"), QStringLiteral("hello")},
            {QStringLiteral("version"), version}};
}

QJsonObject NativeHost::refusal(const QString& reason)
{
    QString text = reason;
    // A reason of 5000 characters becomes the first 4096 and an ellipsis, 4097 in all; one of
    // exactly 4096 stays whole. Cutting here covers both the host's own texts and those from the
    // application.
    if (text.size() > maxReasonLength)
        text = text.left(maxReasonLength) + QChar(0x2026);
    return {{QStringLiteral("accepted"), false}, {QStringLiteral("reason"), text}};
}
