// Plays the application's side of the hand-off for the tests, over the real platform classes:
// observes "Kettlon", owns the application's name, posts "Ready", and appends every event as a
// JSON line to the file named by VORNAKEL_HANDOFF_TEST_LOG. It is started with no arguments,
// like the application when Kettlon launches it, so its settings come from the environment:
// VORNAKEL_HANDOFF_TEST_READY_DELAY_MS delays "Ready" ("never": it is never posted).

#include "common/HandOffProtocol.h"
#include "common/Identity.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace {
void logEvent(const QString& event, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("event"), event);
    fields.insert(QStringLiteral("pid"), QCoreApplication::applicationPid());
    QFile log(qEnvironmentVariable("VORNAKEL_HANDOFF_TEST_LOG"));
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n');
}

QJsonObject toJson(const QMap<QString, QString>& values)
{
    QJsonObject object;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("VORNAKEL_HANDOFF_TEST_LOG"))
        return 2;
    logEvent(QStringLiteral("started"));

    DistributedNotificationCenter center;
    center.observe(HandOffProtocol::submissionNotification(), Identity::applicationIdentifier(),
                   [](const DistributedNotification& notification) {
                       logEvent(QStringLiteral("submission"),
                                {{QStringLiteral("values"), toJson(notification.values)}});
                   });

    SingleInstance instance(Identity::applicationIdentifier());
    switch (instance.claim()) {
    case SingleInstance::Claim::Owned:
        break;
    case SingleInstance::Claim::RunningElsewhere:
        logEvent(QStringLiteral("runningElsewhere"));
        return 0;
    case SingleInstance::Claim::Unavailable:
        logEvent(QStringLiteral("busUnavailable"));
        return 3;
    }
    QObject::connect(&instance, &SingleInstance::showDownloadsRequested,
                     [] { logEvent(QStringLiteral("showDownloads")); });

    const QString delay = qEnvironmentVariable("VORNAKEL_HANDOFF_TEST_READY_DELAY_MS");
    if (delay != QStringLiteral("never")) {
        QTimer::singleShot(delay.toInt(), [&center] {
            // Logged first: a submission can only be handled after this handler returns.
            logEvent(QStringLiteral("ready"));
            center.post(HandOffProtocol::readyNotification(), Identity::applicationIdentifier());
        });
    }
    return QCoreApplication::exec();
}
