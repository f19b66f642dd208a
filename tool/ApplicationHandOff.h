#pragma once

#include "platform/DistributedNotificationCenter.h"

#include <QDBusConnection>
#include <QList>
#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QDBusMessage;
class QTimer;

// What Kettlon and the native-messaging host share: reaching the application (found on the
// session bus, or launched from the bundle around the running program, which then has to post
// "Ready") and handing it submissions through its Submit method, or through the broadcast
// "Kettlon" notification for an older application without that method.
//
// Kettlon hands over one submission and waits for each step (launchAndWaitForReady, submit: a
// local event loop on the calling thread). The host serves many at once without waiting: it
// uses reachAsync and submitAsync, whose completions run later from the event loop of the
// thread that made this object (never from within the call), any number of Submit calls in
// flight at a time. Either way it needs a QCoreApplication, and stays on one thread.
class ApplicationHandOff {
public:
    enum class Reach {
        Running,       // found running, or launched and "Ready" came
        OutsideBundle, // not running, and this program is not inside the application's bundle
        NotStarted,    // not running, and it could not be launched
        NotReady,      // launched, but no "Ready" within readyTimeout()
    };

    struct Answer {
        enum class Kind {
            Accepted,    // the application has the submission on disk
            Refused,     // reason says why
            NoAnswer,    // none within submitTimeout(): it may or may not have been taken
            Unsupported, // the application has no Submit method (an older version)
            Failed,      // the call could not be made; reason is the bus's error text
        };
        Kind kind;
        QString reason;
    };

    explicit ApplicationHandOff(const QDBusConnection& connection = QDBusConnection::sessionBus());

    bool isConnected() const { return m_center.isConnected(); }
    // True when the application runs in this session and listens for submissions.
    bool isRunning() const;

    // Launches the application from the bundle three levels above this program's resolved path
    // (Contents/Resources/<program>), for a caller that found it not running, and looks for its
    // "Ready" once a second, as Kettlon always has, for at most readyTimeout().
    Reach launchAndWaitForReady();
    // Finds the application running, or launches it and goes on as soon as its "Ready" arrives
    // (at most readyTimeout()); then calls done with the outcome. Calls that come while a launch
    // is under way share its outcome.
    void reachAsync(std::function<void(Reach)> done);

    // Calls Submit and waits at most submitTimeout() for the answer.
    Answer submit(const QMap<QString, QString>& record);
    // Calls Submit and calls done with the answer, or with NoAnswer after submitTimeout().
    void submitAsync(const QMap<QString, QString>& record, std::function<void(Answer)> done);
    // Posts the record as the "Kettlon" notification; false when it could not be sent.
    bool broadcast(const QMap<QString, QString>& record);

    // The longest wait for "Ready" after a launch: VORNAKEL_KETTLON_READY_TIMEOUT seconds when
    // that is a positive whole number, else 30 seconds.
    static std::chrono::seconds readyTimeout();
    // The longest wait for the answer to Submit: VORNAKEL_KETTLON_SUBMIT_TIMEOUT seconds when
    // that is a positive whole number, else 10 seconds.
    static std::chrono::seconds submitTimeout();

private:
    // The bundle to launch, or nothing when this program is not inside one.
    static std::optional<QString> bundlePath();
    // Observes "Ready" (once) and launches the bundle; false when either failed.
    bool launch(const QString& bundle);
    // A launch under way for reachAsync has ended: tells everyone who waits for it.
    void launchEnded(Reach reach);
    Answer answerOf(const QDBusMessage& reply);

    QDBusConnection m_connection;
    // Also the owner of the calls and the timer under way, which go with this object.
    DistributedNotificationCenter m_center;
    bool m_observingReady = false;
    int m_readyCount = 0; // "Ready" notifications received
    // Those who wait for the launch under way, and its time limit.
    QList<std::function<void(Reach)>> m_reachWaiting;
    QTimer* m_readyLimit = nullptr;
};
