#pragma once

#include "platform/services/ConnectivityProbe.h"

#include <QDeadlineTimer>
#include <QObject>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

// Tells whether the system is online, with as little traffic as it can. The system answers
// first: Qt's QNetworkInformation with NetworkManager's backend says "online" or "disconnected"
// without a single packet sent. Where the system cannot tell (no NetworkManager, a state it
// reports as unknown or connecting, or a network that reaches only the local link or site),
// the ConnectivityProbe asks a public web site: at most once per idle interval (a minute) for
// the periodic look while idle, and at once when a Start needs the answer.
//
// Main thread only. The verdict flag it is handed is written on the main thread when the system
// answers, and on the probe's worker thread when the probe does; the system's answer always
// wins over a probe that was still in flight when the system answered.
class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    enum class Need {
        Idle,  // the periodic look while nothing is being downloaded
        Start, // a Start command waits on the answer
    };

    static constexpr std::chrono::milliseconds defaultIdleProbeInterval{std::chrono::minutes(1)};

    // Loads NetworkManager's backend of QNetworkInformation when NetworkManager runs on the
    // system bus (a blocking D-Bus call of a few milliseconds).
    explicit ConnectivityMonitor(
        ConnectivityProbe probe = ConnectivityProbe(),
        std::chrono::milliseconds idleProbeInterval = defaultIdleProbeInterval,
        QObject* parent = nullptr);

    // Stores the system's answer in *verdict at once when the system can tell; otherwise starts
    // the probe as the need allows, which stores its answer when its request ends (the flag
    // keeps its value until then). From then on, every answer the system gives by itself (a
    // network coming or going) is stored in the same flag.
    void check(std::shared_ptr<std::atomic<bool>> verdict, Need need);

    // The system's own answer: online or not, or none when it cannot tell.
    std::optional<bool> systemVerdict() const;

private:
    void systemChanged();
    void storeSystemAnswer(bool online);

    ConnectivityProbe m_probe;
    std::chrono::milliseconds m_idleProbeInterval;
    // When the idle look may send the next probe; already expired before the first one.
    QDeadlineTimer m_nextIdleProbe{0};
    std::shared_ptr<std::atomic<bool>> m_verdict;
    // Set when the system answers while the probe started last may still be in flight.
    std::shared_ptr<std::atomic<bool>> m_probeOverruled;
};
