/*
 * Keeps a caller's online flag up to date from two sources. check() remembers the flag and stores
 * the system's answer if there is one; otherwise it may start a probe that writes the same flag
 * later. Reachability changes arrive through systemChanged() and go to the flag handed over last.
 */
#include "platform/services/ConnectivityMonitor.h"

#include <QNetworkInformation>

namespace {
QNetworkInformation* networkManagerInformation()
{
    if (!QNetworkInformation::loadBackendByName(u"networkmanager"))
        return nullptr;
    return QNetworkInformation::instance();
}
} // namespace

ConnectivityMonitor::ConnectivityMonitor(ConnectivityProbe probe,
                                         std::chrono::milliseconds idleProbeInterval,
                                         QObject* parent)
    : QObject(parent)
    , m_probe(std::move(probe))
    , m_idleProbeInterval(idleProbeInterval)
{
    if (QNetworkInformation* information = networkManagerInformation())
        connect(information, &QNetworkInformation::reachabilityChanged, this,
                &ConnectivityMonitor::systemChanged);
}

std::optional<bool> ConnectivityMonitor::systemVerdict() const
{
    const QNetworkInformation* information = QNetworkInformation::instance();
    // There is no instance until a backend has been loaded, so this is the path taken when the
    // constructor could not load one.
    if (information == nullptr)
        return std::nullopt;
    switch (information->reachability()) {
    case QNetworkInformation::Reachability::Online:
        return true;
    case QNetworkInformation::Reachability::Disconnected:
        return false;
    case QNetworkInformation::Reachability::Unknown:
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
        break;
    }
    return std::nullopt;
}

void ConnectivityMonitor::check(std::shared_ptr<std::atomic<bool>> verdict, Need need)
{
    m_verdict = std::move(verdict);
    if (const auto answer = systemVerdict()) {
        storeSystemAnswer(*answer);
        return;
    }
    // With a 60 second interval, an idle look 10 seconds after a started probe returns here and
    // leaves the flag as it was.
    if (need == Need::Idle && !m_nextIdleProbe.hasExpired())
        return;
    // Each probe needs a flag of its own, since one already set would silence it. It is kept only
    // if the probe started; otherwise the flag of an earlier probe still running would be lost.
    auto overruled = std::make_shared<std::atomic<bool>>(false);
    if (m_probe.check(m_verdict, overruled)) {
        m_probeOverruled = std::move(overruled);
        m_nextIdleProbe.setRemainingTime(m_idleProbeInterval);
    }
}

void ConnectivityMonitor::systemChanged()
{
    if (const auto answer = systemVerdict(); answer && m_verdict)
        storeSystemAnswer(*answer);
}

// Needs m_verdict: check() assigns it just before, and systemChanged() tests it.
void ConnectivityMonitor::storeSystemAnswer(bool online)
{
    if (m_probeOverruled)
        m_probeOverruled->store(true);
    m_verdict->store(online);
}
