#include "tool/NativeHost.h"

#include "common/HandOffProtocol.h"
#include "common/Identity.h"
#include "common/SubmissionLimits.h"
#include "platform/Bundle.h"
#include "tool/ApplicationHandOff.h"
#include "tool/NativeMessagingChannel.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QScopedValueRollback>
#include <QUrl>

#include <algorithm>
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

// An id is echoed in the answer: only characters that mean nothing to JSON, markup, a shell or
// a path.
constexpr qsizetype maxIdLength = 128;
bool isValidId(const QString& id)
{
    return !id.isEmpty() && id.size() <= maxIdLength &&
           std::all_of(id.cbegin(), id.cend(), [](QChar c) {
               const char16_t u = c.unicode();
               return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                      u == '.' || u == '_' || u == '-';
           });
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
{
    connect(&m_channel, &NativeMessagingChannel::readable, this, &NativeHost::readMessages);
}

NativeHost::~NativeHost() = default;

int NativeHost::run()
{
    QEventLoop loop;
    m_loop = &loop;
    readMessages();
    if (!m_finished)
        loop.exec();
    m_loop = nullptr;
    return m_status;
}

void NativeHost::readMessages()
{
    using Kind = NativeMessagingChannel::Incoming::Kind;
    // Answers given on the way (a refusal at once) do not start a reading of their own.
    const QScopedValueRollback reading(m_reading, true);
    while (!m_inputDone && !m_finished && qsizetype(m_waiting.size()) < maxUnanswered) {
        auto incoming = m_channel.next();
        if (!incoming)
            break;
        if (incoming->kind == Kind::End) {
            m_inputDone = true;
            break;
        }
        if (incoming->kind == Kind::Failed) {
            std::fprintf(stderr, "vornakel-native-host: the browser's messages cannot be read.\n");
            m_status = 1;
            m_inputDone = true;
            break;
        }
        const quint64 message = m_nextMessage++;
        m_waiting.emplace(message, Waiting{});
        switch (incoming->kind) {
        case Kind::Message:
            handle(message, incoming->body);
            break;
        case Kind::TooLarge:
            answer(message, refusal(QStringLiteral("The message is larger than 1 MiB.")));
            break;
        case Kind::Truncated:
            // Answered in case the browser still listens; nothing more can come.
            m_inputDone = true;
            answer(message,
                   refusal(QStringLiteral("The message ended before its announced length.")));
            break;
        case Kind::End:
        case Kind::Failed:
            break;
        }
    }
    finishWhenDone();
}

void NativeHost::handle(quint64 message, const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return answer(message, refusal(QStringLiteral("The message is not valid JSON in UTF-8.")));
    if (!document.isObject())
        return answer(message, refusal(QStringLiteral("The message is not a JSON object.")));
    const QJsonObject fields = document.object();
    if (const QJsonValue id = fields.value(QStringLiteral("id")); !id.isUndefined()) {
        // Refused without it: only an id known to be harmless is ever written back.
        if (!id.isString() || !isValidId(id.toString()))
            return answer(
                message,
                refusal(QStringLiteral("The message's \"id\" is not valid: it must be 1 to %1 "
                                       "letters, digits, \".\", \"_\" or \"-\".")
                            .arg(maxIdLength)));
        m_waiting.at(message).id = id.toString();
    }
    const QString type = fields.value(QStringLiteral("type")).toString();
    if (type == u"download")
        return download(message, fields);
    if (type == u"hello")
        return answer(message, hello());
    answer(message,
           refusal(QStringLiteral("The message has no known type (\"download\" or \"hello\").")));
}

void NativeHost::download(quint64 message, const QJsonObject& fields)
{
    const auto url = textMember(fields, QStringLiteral("url"));
    const auto file = textMember(fields, QStringLiteral("file"));
    const auto referrer = textMember(fields, QStringLiteral("referrer"));
    const auto cookie = textMember(fields, QStringLiteral("cookie"));
    const auto userAgent = textMember(fields, QStringLiteral("userAgent"));
    for (const auto& [value, name] :
         {std::pair{&url, "url"}, std::pair{&file, "file"}, std::pair{&referrer, "referrer"},
          std::pair{&cookie, "cookie"}, std::pair{&userAgent, "userAgent"}}) {
        if (!*value)
            return answer(
                message,
                refusal(
                    QStringLiteral("The member \"%1\" is not text.").arg(QLatin1StringView(name))));
    }
    if (url->isEmpty())
        return answer(message, refusal(QStringLiteral("The message has no address (\"url\").")));
    const QUrl address(*url, QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty())
        return answer(message, refusal(QStringLiteral("The address is not valid.")));
    if (address.scheme() != u"http" && address.scheme() != u"https")
        return answer(message,
                      refusal(QStringLiteral("Only http and https addresses can be handed over.")));

    const QString name = fileNameOnly(*file);
    QMap<QString, QString> record{
        {HandOffProtocol::urlKey(), *url},
        {HandOffProtocol::folderKey(), HandOffProtocol::noneValue()},
        {HandOffProtocol::fileKey(), name.isEmpty() ? HandOffProtocol::noneValue() : name},
        {HandOffProtocol::cookieKey(), cookie->isEmpty() ? HandOffProtocol::noneValue() : *cookie},
        {HandOffProtocol::autoStartKey(), HandOffProtocol::noValue()},
    };
    if (!referrer->isEmpty())
        record.insert(HandOffProtocol::referrerKey(), *referrer);
    if (!userAgent->isEmpty())
        record.insert(HandOffProtocol::userAgentKey(), *userAgent);
    // The same download handed over again (on a new port, after this one dropped) keeps its
    // id, so the application lists it once.
    if (const auto& id = m_waiting.at(message).id)
        record.insert(HandOffProtocol::submissionIdKey(), *id);
    if (const auto oversized = HandOffProtocol::refusalForOversizedValue(record))
        return answer(message, refusal(*oversized));
    submit({message, record});
}

void NativeHost::submit(Submission submission)
{
    if (!m_handOff)
        m_handOff = std::make_unique<ApplicationHandOff>();
    if (!m_handOff->isConnected())
        return answer(submission.message,
                      refusal(QStringLiteral("There is no session bus, so %1 cannot be reached.")
                                  .arg(Identity::displayName())));
    if (m_applicationReached) {
        m_handOff->submitAsync(submission.record,
                               [this, submission](const ApplicationHandOff::Answer& answer) {
                                   submitAnswered(submission, answer);
                               });
        return;
    }
    m_beforeApplication.append(std::move(submission));
    if (m_reaching)
        return;
    m_reaching = true;
    m_handOff->reachAsync([this](ApplicationHandOff::Reach reach) { applicationReached(reach); });
}

void NativeHost::applicationReached(ApplicationHandOff::Reach reach)
{
    m_reaching = false;
    const auto waiting = std::exchange(m_beforeApplication, {});
    const QString application = Identity::displayName();
    QString reason;
    using Reach = ApplicationHandOff::Reach;
    switch (reach) {
    case Reach::Running:
        m_applicationReached = true;
        for (const Submission& submission : waiting)
            submit(submission);
        return;
    case Reach::OutsideBundle:
        reason = QStringLiteral("%1 is not running, and it cannot be started from here: the host "
                                "is not inside its application bundle.")
                     .arg(application);
        break;
    case Reach::NotStarted:
        reason = QStringLiteral("%1 is not running and could not be started.").arg(application);
        break;
    case Reach::NotReady:
        reason = QStringLiteral("%1 was started but did not report ready within %2 seconds.")
                     .arg(application, QString::number(ApplicationHandOff::readyTimeout().count()));
        break;
    }
    // The next download tries again: the application may have been started meanwhile.
    for (const Submission& submission : waiting)
        answer(submission.message, refusal(reason));
}

void NativeHost::submitAnswered(Submission submission, const ApplicationHandOff::Answer& answer)
{
    const QString application = Identity::displayName();
    using Kind = ApplicationHandOff::Answer::Kind;
    switch (answer.kind) {
    case Kind::Accepted:
        return this->answer(submission.message, {{QStringLiteral("accepted"), true}});
    case Kind::Refused:
        return this->answer(submission.message,
                            refusal(QStringLiteral("%1 refused the download: %2")
                                        .arg(application, answer.reason.trimmed())));
    case Kind::NoAnswer:
        return this->answer(
            submission.message,
            refusal(QStringLiteral("%1 did not answer within %2 seconds.")
                        .arg(application,
                             QString::number(ApplicationHandOff::submitTimeout().count()))));
    case Kind::Unsupported:
        // Its broadcast has no answer, and the browser must only let go of a confirmed download.
        return this->answer(submission.message,
                            refusal(QStringLiteral("The running %1 is too old to confirm "
                                                   "downloads; quit it and try again.")
                                        .arg(application)));
    case Kind::Failed:
        break;
    }
    // The application went away since it was found (it quits by itself when idle, if the user
    // asked for that); a call to a name without owner reached no one, so it is safe to send
    // again, once, to an application started anew.
    if (!submission.afterRelaunch && !m_handOff->isRunning()) {
        m_applicationReached = false;
        submission.afterRelaunch = true;
        return submit(std::move(submission));
    }
    this->answer(
        submission.message,
        refusal(QStringLiteral("%1 could not be reached: %2").arg(application, answer.reason)));
}

void NativeHost::answer(quint64 message, QJsonObject reply)
{
    if (m_finished)
        return;
    const auto waiting = m_waiting.find(message);
    if (const auto& id = waiting->second.id) {
        reply.insert(QStringLiteral("id"), *id);
        m_waiting.erase(waiting);
        write(reply);
    } else {
        waiting->second.reply = std::move(reply);
    }
    writeAnswersInOrder();
    // A place for the next message is free, or the last answer was written.
    if (!m_reading)
        readMessages();
}

void NativeHost::writeAnswersInOrder()
{
    // An answer with an id is written as soon as it is known; so the first message still
    // waiting is either unanswered or has no id.
    while (!m_finished && !m_waiting.empty()) {
        const auto first = m_waiting.begin();
        if (first->second.id || !first->second.reply)
            return;
        const QJsonObject reply = *first->second.reply;
        m_waiting.erase(first);
        write(reply);
    }
}

void NativeHost::write(const QJsonObject& reply)
{
    if (!m_channel.write(QJsonDocument(reply).toJson(QJsonDocument::Compact))) {
        std::fprintf(stderr, "vornakel-native-host: the answer cannot be sent to the browser.\n");
        // Nobody is left to tell what is still under way.
        m_status = 1;
        finish();
    }
}

void NativeHost::finishWhenDone()
{
    if (m_inputDone && m_waiting.empty())
        finish();
}

void NativeHost::finish()
{
    m_finished = true;
    if (m_loop)
        m_loop->quit();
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
