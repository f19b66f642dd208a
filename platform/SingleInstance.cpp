#include "platform/SingleInstance.h"

#include "common/HandOffProtocol.h"
#include "platform/SingleInstanceExport.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {
// How long a second start waits for the running instance to answer ShowDownloads.
constexpr int showDownloadsTimeoutMs = 5000;
} // namespace

SingleInstance::SingleInstance(QString busName, const QDBusConnection& connection, QObject* parent)
    : QObject(parent)
    , m_busName(std::move(busName))
    , m_connection(connection)
{}

SingleInstance::Claim SingleInstance::claim()
{
    if (!m_connection.isConnected())
        return Claim::Unavailable;

    // Exported before the name is requested, so the method exists as soon as the name is seen.
    auto* exported = new SingleInstanceExport(this);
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
