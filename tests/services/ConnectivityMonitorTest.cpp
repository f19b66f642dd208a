#include "platform/services/ConnectivityMonitor.h"

#include "tests/fixtures/PrivateBus.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/services/FakeNetworkManager.h"

#include <QNetworkInformation>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {
// The probe gives up after 3 seconds.
constexpr int verdictMs = 10000;
// Longer than any test: only the first idle look may probe.
constexpr auto neverAgain = std::chrono::hours(1);

using Reachability = QNetworkInformation::Reachability;
} // namespace

// The monitor against Qt's real NetworkManager backend, which talks to a stand-in for
// NetworkManager on a private bus that serves as the system bus, and against the real probe,
// which asks the local test server (its request log counts the probes). Qt loads one backend
// per process and never unloads it: the first test runs before NetworkManager is on the bus.
class ConnectivityMonitorTest : public QObject {
    Q_OBJECT

private slots:
    // The variable must be set before anything connects to the system bus: a connection once made
    // keeps its address, and Qt's backend would then talk to the machine's own bus.
    void initTestCase()
    {
        QVERIFY(m_server.start());
        QVERIFY(m_systemBus.start());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_systemBus.address().toUtf8());
    }

    // Only one probe can run in the process. One left over from the test before would keep the
    // next from starting.
    void init() { QTRY_VERIFY_WITH_TIMEOUT(!ConnectivityProbe::isChecking(), verdictMs); }

    void withoutNetworkManagerTheProbeDecides()
    {
        if (QNetworkInformation::instance() != nullptr)
            QSKIP("runs only before NetworkManager's backend is loaded");
        // With nobody on the bus the system has no answer at all, which is an empty verdict and
        // not "offline".
        ConnectivityMonitor monitor(probe(), neverAgain);
        QCOMPARE(monitor.systemVerdict(), std::nullopt);
        expectProbeDecides(monitor);
    }

    void theSystemAnswersWithoutAProbe_data()
    {
        QTest::addColumn<FakeNetworkManager::State>("state");
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << FakeNetworkManager::ConnectedGlobal << true;
        QTest::newRow("disconnected") << FakeNetworkManager::Disconnected << false;
        QTest::newRow("disconnecting") << FakeNetworkManager::Disconnecting << false;
    }
    void theSystemAnswersWithoutAProbe()
    {
        QFETCH(FakeNetworkManager::State, state);
        QFETCH(bool, online);
        networkManagerSays(state);
        // An interval of 0 makes a probe due at each idle look. If none starts, it is the system's
        // answer that held it back, not the interval.
        ConnectivityMonitor monitor(probe(), 0ms);
        QVERIFY(QNetworkInformation::instance() != nullptr);
        QCOMPARE(QNetworkInformation::instance()->backendName(), u"networkmanager");
        // The state travels over the bus and arrives through the event loop, so it takes a moment
        // to show.
        QTRY_COMPARE(monitor.systemVerdict(), std::optional(online));

        const qsizetype before = m_server.requests().size();
        for (const auto need :
             {ConnectivityMonitor::Need::Idle, ConnectivityMonitor::Need::Start}) {
            // Starts at the opposite of the expected answer, so check() must have written it. It
            // is read right away: no waiting is needed when the system knows.
            auto verdict = std::make_shared<std::atomic<bool>>(!online);
            monitor.check(verdict, need);
            QCOMPARE(verdict->load(), online);
            QVERIFY(!ConnectivityProbe::isChecking());
        }
        QCOMPARE(m_server.requests().size(), before);
    }

    // Local and site reachability say that some network is there, but not that the internet is, so
    // they count as no verdict, just like unknown.
    void whereTheSystemCannotTellTheProbeDecides_data()
    {
        QTest::addColumn<FakeNetworkManager::State>("state");
        QTest::addColumn<Reachability>("reachability");
        QTest::newRow("unknown") << FakeNetworkManager::Unknown << Reachability::Unknown;
        QTest::newRow("connecting") << FakeNetworkManager::Connecting << Reachability::Unknown;
        QTest::newRow("local link only")
            << FakeNetworkManager::ConnectedLocal << Reachability::Local;
        QTest::newRow("site only") << FakeNetworkManager::ConnectedSite << Reachability::Site;
    }
    void whereTheSystemCannotTellTheProbeDecides()
    {
        QFETCH(FakeNetworkManager::State, state);
        QFETCH(Reachability, reachability);
        networkManagerSays(state);
        ConnectivityMonitor monitor(probe(), neverAgain);
        // Waits for the reachability because an empty verdict alone would not show that the new
        // state has arrived.
        QTRY_COMPARE(QNetworkInformation::instance()->reachability(), reachability);
        QCOMPARE(monitor.systemVerdict(), std::nullopt);
        expectProbeDecides(monitor);
    }

    void idleLooksProbeAgainOnceTheIntervalIsOver()
    {
        constexpr auto interval = 300ms;
        networkManagerSays(FakeNetworkManager::Connecting);
        ConnectivityMonitor monitor(probe(), interval);
        QTRY_COMPARE(QNetworkInformation::instance()->reachability(), Reachability::Unknown);
        auto verdict = std::make_shared<std::atomic<bool>>(false);
        const qsizetype before = m_server.requests().size();

        // The first look is due at once. The second falls within the interval and must not probe.
        monitor.check(verdict, ConnectivityMonitor::Need::Idle);
        QTRY_VERIFY_WITH_TIMEOUT(!ConnectivityProbe::isChecking(), verdictMs);
        monitor.check(verdict, ConnectivityMonitor::Need::Idle);
        QVERIFY(!ConnectivityProbe::isChecking());

        // Waits 400 ms, counted from after the first probe's end, so the interval of 300 ms is
        // over whether it runs from the start or the end of that probe.
        QTest::qWait(int(interval.count()) + 100);
        monitor.check(verdict, ConnectivityMonitor::Need::Idle);
        QVERIFY(ConnectivityProbe::isChecking());
        QTRY_VERIFY_WITH_TIMEOUT(!ConnectivityProbe::isChecking(), verdictMs);
        // Three looks, two probes.
        QCOMPARE(m_server.requests().size(), before + 2);
    }

    void whatTheSystemSaysLaterReachesTheFlag()
    {
        networkManagerSays(FakeNetworkManager::ConnectedGlobal);
        ConnectivityMonitor monitor(probe(), neverAgain);
        QTRY_COMPARE(monitor.systemVerdict(), std::optional(true));
        auto verdict = std::make_shared<std::atomic<bool>>(false);
        // The monitor keeps hold of the flag given here; the changes below reach it without
        // another call.
        monitor.check(verdict, ConnectivityMonitor::Need::Idle);
        QVERIFY(verdict->load());

        // No further check: the network goes and comes back.
        networkManagerSays(FakeNetworkManager::Disconnected);
        QTRY_VERIFY(!verdict->load());
        networkManagerSays(FakeNetworkManager::ConnectedGlobal);
        QTRY_VERIFY(verdict->load());
    }

    void theSystemsAnswerWinsOverAProbeStillInFlight()
    {
        // The probe's server never answers: left alone, the probe would say offline.
        networkManagerSays(FakeNetworkManager::Connecting);
        // Qt must report the connecting state before the check, or an earlier verdict could answer
        // it and no probe would start.
        ConnectivityMonitor monitor(ConnectivityProbe(m_server.url("/hang").toEncoded()),
                                    neverAgain);
        QTRY_COMPARE(QNetworkInformation::instance()->reachability(), Reachability::Unknown);
        auto verdict = std::make_shared<std::atomic<bool>>(false);
        monitor.check(verdict, ConnectivityMonitor::Need::Start);
        QVERIFY(ConnectivityProbe::isChecking());

        networkManagerSays(FakeNetworkManager::ConnectedGlobal);
        QTRY_VERIFY(verdict->load());
        QTRY_VERIFY_WITH_TIMEOUT(!ConnectivityProbe::isChecking(), verdictMs);
        // By now the probe has timed out. Its late "offline" must not have replaced the system's
        // answer.
        QVERIFY(verdict->load());
    }

private:
    ConnectivityProbe probe() const
    {
        return ConnectivityProbe(m_server.url("/file?size=10").toEncoded());
    }

    // The first idle look probes; later idle looks within the interval do not; a Start does.
    void expectProbeDecides(ConnectivityMonitor& monitor)
    {
        // The log grows over the whole run, so only the difference counts.
        const qsizetype before = m_server.requests().size();
        auto verdict = std::make_shared<std::atomic<bool>>(false);
        monitor.check(verdict, ConnectivityMonitor::Need::Idle);
        QVERIFY(ConnectivityProbe::isChecking());
        QTRY_VERIFY_WITH_TIMEOUT(!ConnectivityProbe::isChecking(), verdictMs);
        QVERIFY(verdict->load());
        QCOMPARE(m_server.requests().size(), before + 1);

        for (int i = 0; i < 3; ++i) {
            monitor.check(verdict, ConnectivityMonitor::Need::Idle);
            QVERIFY(!ConnectivityProbe::isChecking());
        }
        QCOMPARE(m_server.requests().size(), before + 1);

        // Reset so that the true below can only come from the second probe. It starts although the
        // interval of an hour is far from over.
        verdict->store(false);
        monitor.check(verdict, ConnectivityMonitor::Need::Start);
        QVERIFY(ConnectivityProbe::isChecking());
        QTRY_VERIFY_WITH_TIMEOUT(!ConnectivityProbe::isChecking(), verdictMs);
        QVERIFY(verdict->load());
        QCOMPARE(m_server.requests().size(), before + 2);
    }

    // Puts NetworkManager on the system bus at first use, then changes its state.
    void networkManagerSays(FakeNetworkManager::State state)
    {
        // Created late on purpose: the first test needs a bus without NetworkManager. After that
        // the same object serves the remaining tests.
        if (!m_networkManager) {
            m_networkManager = std::make_unique<FakeNetworkManager>(state);
            QVERIFY(m_networkManager->publish(m_systemBus.address()));
        }
        m_networkManager->setState(state);
    }

    TestHttpServer m_server;
    PrivateBus m_systemBus;
    // Declared last, so it is destroyed first and can still take itself off the bus while
    // m_systemBus exists.
    std::unique_ptr<FakeNetworkManager> m_networkManager;
};

QTEST_GUILESS_MAIN(ConnectivityMonitorTest)
#include "ConnectivityMonitorTest.moc"
