// Plays the application's side of the hand-off for the tests, over the real platform classes:
// observes "Kettlon", answers Submit, owns the application's name, posts "Ready", and appends
// every event as a JSON line to the file named by VORNAKEL_HANDOFF_TEST_LOG. It is started with
// no arguments, like the application when Kettlon launches it, so its settings come from the
// environment:
//   VORNAKEL_HANDOFF_TEST_READY_DELAY_MS   delays "Ready" ("never": it is never posted)
//   VORNAKEL_HANDOFF_TEST_SUBMIT           how Submit is answered: "accept" (the default),
//                                          "refuse" (with VORNAKEL_HANDOFF_TEST_REFUSAL as the
//                                          reason), "never" (no answer ever), "unsupported" (no
//                                          Submit method, as an older application)
//   VORNAKEL_HANDOFF_TEST_ANSWER_DELAY_MS  how long the answer takes (default 0)
//   VORNAKEL_HANDOFF_TEST_HOLD             holds the answers back until this many Submit calls
//                                          are waiting, then gives them newest first (default 0:
//                                          each as it comes)
// A submission is logged with "via": "method" or "broadcast"; the answer as "answered". Every
// event carries the process ("pid") and the time ("ms" since the epoch).

#include "common/HandOffProtocol.h"
#include "common/Identity.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/SingleInstance.h"
#include "platform/SubmissionService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTimer>

namespace {
void logEvent(const QString& event, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("event"), event);
    fields.insert(QStringLiteral("pid"), QCoreApplication::applicationPid());
    fields.insert(QStringLiteral("ms"), QDateTime::currentMSecsSinceEpoch());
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
                                {{QStringLiteral("values"), toJson(notification.values)},
                                 {QStringLiteral("via"), QStringLiteral("broadcast")}});
                   });

    const QString answer =
        qEnvironmentVariable("VORNAKEL_HANDOFF_TEST_SUBMIT", QStringLiteral("accept"));
    const int answerDelay = qEnvironmentVariableIntValue("VORNAKEL_HANDOFF_TEST_ANSWER_DELAY_MS");
    const int hold = qEnvironmentVariableIntValue("VORNAKEL_HANDOFF_TEST_HOLD");
    QList<SubmissionReply> unanswered; // kept, so that they are never answered
    QList<std::pair<QString, SubmissionReply>> held;
    const auto give = [answer, answerDelay](const QString& url, SubmissionReply reply) {
        QTimer::singleShot(answerDelay, [answer, url, reply]() mutable {
            const bool accepted = answer != u"refuse";
            logEvent(QStringLiteral("answered"),
                     {{QStringLiteral("accepted"), accepted}, {QStringLiteral("url"), url}});
            if (accepted)
                reply.accept();
            else
                reply.refuse(qEnvironmentVariable("VORNAKEL_HANDOFF_TEST_REFUSAL"));
        });
    };
    SubmissionService submissions([&](const QMap<QString, QString>& record, SubmissionReply reply) {
        logEvent(QStringLiteral("submission"), {{QStringLiteral("values"), toJson(record)},
                                                {QStringLiteral("via"), QStringLiteral("method")}});
        if (answer == u"never") {
            unanswered.append(reply);
            return;
        }
        const QString url = record.value(HandOffProtocol::urlKey());
        if (hold <= 0) {
            give(url, reply);
            return;
        }
        held.append({url, reply});
        if (held.size() < hold)
            return;
        for (auto it = held.crbegin(); it != held.crend(); ++it)
            give(it->first, it->second);
        held.clear();
    });

    SingleInstance instance(Identity::applicationIdentifier());
    if (answer != u"unsupported")
        instance.exportSubmissions(submissions);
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
