/*
 * Handles Submit calls arriving over D-Bus. It asks the bus for the caller's user id, turns other
 * users away, and gives the record to the handler together with a reply object. Copies of that
 * reply share one Call, whose atomic flag lets a single answer out.
 */
#include "platform/SubmissionService.h"

#include "common/Identity.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariant>

#include <atomic>
#include <unistd.h>

struct SubmissionReply::Call {
    Call(QDBusConnection bus, QDBusMessage message)
        : connection(std::move(bus))
        , request(std::move(message))
    {}
    ~Call()
    {
        // exchange returns the old value, so of several threads only the first to set the flag
        // sends.
        if (!answered.exchange(true))
            send(false,
                 QStringLiteral("%1 did not take the download.").arg(Identity::displayName()));
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    void answer(bool accepted, const QString& reason)
    {
        if (!answered.exchange(true))
            send(accepted, reason);
    }
    void send(bool accepted, const QString& reason)
    {
        // The two values match Submit's bool result and its reason output, in that order.
        connection.send(request.createReply(QVariantList{accepted, reason}));
    }

    QDBusConnection connection;
    QDBusMessage request;
    std::atomic<bool> answered = false;
};

SubmissionReply::SubmissionReply(std::shared_ptr<Call> call)
    : m_call(std::move(call))
{}

void SubmissionReply::accept()
{
    m_call->answer(true, QString());
}

void SubmissionReply::refuse(const QString& reason)
{
    m_call->answer(false, reason);
}

SubmissionService::SubmissionService(Handler handler, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{}

void SubmissionService::receive(const QMap<QString, QString>& record, const QDBusMessage& call,
                                const QDBusConnection& connection)
{
    // The bus tells who the caller is; asked without blocking, so a flood of calls does not
    // hold up this thread while the bus is busy.
    auto* watcher = new QDBusPendingCallWatcher(
        connection.interface()->asyncCall(QStringLiteral("GetConnectionUnixUser"), call.service()),
        this);
    // The call's data is captured by copy because receive() returns before the bus answers. With
    // this as context, the lambda does not run once the service is gone.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, record, call, connection](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> uid = *finished;
                // A failed lookup counts as a foreign user; the error is tested before the value
                // is used.
                if (uid.isError() || uid.value() != ::geteuid()) {
                    connection.send(call.createErrorReply(
                        QDBusError::AccessDenied,
                        QStringLiteral("Only the user who runs %1 may hand it downloads.")
                            .arg(Identity::displayName())));
                    return;
                }
                // The Call is created only after the check, so its destructor adds no second
                // answer to a denied call.
                m_handler(record, SubmissionReply(
                                      std::make_shared<SubmissionReply::Call>(connection, call)));
            });
}
