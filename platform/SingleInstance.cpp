#include "platform/SingleInstance.h"

#include "common/HandOffProtocol.h"
#include "platform/SingleInstanceExport.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>

namespace {
// How long a second start waits for the running instance to answer ShowDownloads, and to
// answer a submission (which it answers once the submission is on disk).
constexpr int showDownloadsTimeoutMs = 5000;
constexpr int submitTimeoutMs = 10000;
} // namespace

bool SingleInstanceExport::Submit(const QMap<QString, QString>& record, QString& reason)
{
    setDelayedReply(true);
    if (!m_submissions) {
        // What an instance that does not take submissions this way answers, so that callers
        // fall back to the broadcast notification.
        sendErrorReply(QDBusError::UnknownMethod,
                       QStringLiteral("This instance does not take submissions by method."));
        return false;
    }
    m_submissions->receive(record, message(), connection());
    reason.clear();
    return false;
}

SingleInstance::SingleInstance(QString busName, const QDBusConnection& connection, QObject* parent)
    : QObject(parent)
    , m_busName(std::move(busName))
    , m_connection(connection)
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
}

void SingleInstance::exportSubmissions(SubmissionService& service)
{
    m_submissions = &service;
}

SingleInstance::Claim SingleInstance::claim()
{
    if (!m_connection.isConnected())
        return Claim::Unavailable;

    // Exported before the name is requested, so the method exists as soon as the name is seen.
    auto* exported = new SingleInstanceExport(m_submissions, this);
    connect(exported, &SingleInstanceExport::showDownloadsRequested, this,
            &SingleInstance::showDownloadsRequested);
    m_connection.registerObject(HandOffProtocol::instancePath(),
                                HandOffProtocol::instanceInterface(), exported,
                                QDBusConnection::ExportScriptableSlots);

    Claim result = Claim::RunningElsewhere;
    // The owner may quit between our failed request and our call; then try once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto reply = m_connection.interface()->registerService(
            m_busName, QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
            return Claim::Owned;
        if (!reply.isValid()) {
            result = Claim::Unavailable;
            break;
        }
        if (askOwnerToShowDownloads())
            break;
    }
    m_connection.unregisterObject(HandOffProtocol::instancePath());
    delete exported;
    return result;
}

bool SingleInstance::askOwnerToShowDownloads()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        m_busName, HandOffProtocol::instancePath(), HandOffProtocol::instanceInterface(),
        HandOffProtocol::showDownloadsMethod());
    return m_connection.call(call, QDBus::Block, showDownloadsTimeoutMs).type() ==
           QDBusMessage::ReplyMessage;
}

std::optional<QString> SingleInstance::submitToOwner(const QMap<QString, QString>& record)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_busName, HandOffProtocol::instancePath(),
                                                       HandOffProtocol::instanceInterface(),
                                                       HandOffProtocol::submitMethod());
    call << QVariant::fromValue(record);
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, submitTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return reply.errorMessage();
    const QList<QVariant> answer = reply.arguments();
    if (answer.size() != 2)
        return QStringLiteral("The running instance gave no answer.");
    if (answer.at(0).toBool())
        return std::nullopt;
    return answer.at(1).toString();
}
