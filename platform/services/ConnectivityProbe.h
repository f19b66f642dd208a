#pragma once

#include <QByteArray>

#include <atomic>
#include <memory>

// Tells whether the Internet answers: one plain HTTP GET of a well-known home page, sent from
// the shared background pool. Any answer, whatever its status, counts as reachable; no answer
// within 3 seconds (refused, unresolved, timed out) counts as unreachable.
class ConnectivityProbe {
public:
    // The environment variable VORNAKEL_PROBE_URL when set, else the address the build chose.
    static QByteArray configuredAddress();

    explicit ConnectivityProbe(QByteArray address = configuredAddress());

    // Starts a check on QThreadPool::globalInstance() and returns at once, unless a check of
    // this process (from any probe) is still in flight. When its request ends, the check stores
    // its verdict in *verdict, unless *overruled is set by then (a better source answered
    // meanwhile). True when a check was started.
    bool check(std::shared_ptr<std::atomic<bool>> verdict,
               std::shared_ptr<const std::atomic<bool>> overruled = nullptr) const;

    // Whether a check of this process is in flight.
    static bool isChecking();

private:
    QByteArray m_address;
};
