#pragma once

#include "platform/DistributedNotificationCenter.h"

#include <QDBusConnection>
#include <QMap>
#include <QString>

#include <chrono>

class QEventLoop;

// What Kettlon and the native-messaging host share: reaching the application (found on the
// session bus, or launched from the bundle around the running program, which then has to post
// "Ready") and handing it one submission through its Submit method, or through the broadcast
// "Kettlon" notification for an older application without that method.
//
// Single-threaded: the waits run a local event loop on the calling thread, which needs a
// QCoreApplication.
class ApplicationHandOff {
public:
    enum class Reach {
        Running,       // found running, or launched and "Ready" came
        OutsideBundle, // not running, and this program is not inside the application's bundle
        NotStarted,    // not running, and it could not be launched
        NotReady,      // launched, but no "Ready" within readyTimeout()
    };
    enum class ReadyWait {
        InOneSecondSlices, // look for "Ready" once a second, as Kettlon always has
        UntilReady,        // go on as soon as "Ready" arrives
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
    // (Contents/Resources/<program>) when it is not running, and waits for its "Ready".
    Reach reach(ReadyWait wait);
    // Only the launch and the wait, for a caller that found the application not running.
    Reach launchAndWaitForReady(ReadyWait wait);

    // Calls Submit and waits at most submitTimeout() for the answer.
    Answer submit(const QMap<QString, QString>& record);
    // Posts the record as the "Kettlon" notification; false when it could not be sent.
    bool broadcast(const QMap<QString, QString>& record);

    // The longest wait for "Ready" after a launch: VORNAKEL_KETTLON_READY_TIMEOUT seconds when
    // that is a positive whole number, else 30 seconds.
    static std::chrono::seconds readyTimeout();
    // The longest wait for the answer to Submit: VORNAKEL_KETTLON_SUBMIT_TIMEOUT seconds when
    // that is a positive whole number, else 10 seconds.
    static std::chrono::seconds submitTimeout();

private:
    QDBusConnection m_connection;
    DistributedNotificationCenter m_center;
    bool m_observingReady = false;
    int m_readyCount = 0;              // "Ready" notifications received
    QEventLoop* m_readyLoop = nullptr; // quit by "Ready" when waiting UntilReady
};
