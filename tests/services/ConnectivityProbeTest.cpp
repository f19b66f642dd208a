/*
 * Checks the probe by itself against a local server. check() returns whether it started a request
 * and leaves the verdict in a shared atomic flag later, from another thread; a test waits until
 * isChecking() is false before it reads the flag. That state belongs to the process and not to one
 * probe object, which is why init() waits for it too.
 */
#include "platform/services/ConnectivityProbe.h"

#include "tests/fixtures/TestHttpServer.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace {
// Far above what handing work to the pool takes, far below the probe's time-out.
constexpr qint64 atOnceMs = 1000;
// The probe gives up after 3 seconds.
constexpr int verdictMs = 10000;

// Lets the system pick a free port and gives it back, so that a connection there is refused.
// Returns an empty address if listening fails, which givesItsVerdict() catches before it probes.
QByteArray closedPortAddress()
{
    QTcpServer listener;
    if (!listener.listen(QHostAddress::LocalHost)) {
        return {};
    }
    // Read before close(), after which the server no longer knows its port.
    const quint16 port = listener.serverPort();
    listener.close();
    return QStringLiteral("http://127.0.0.1:%1/").arg(port).toUtf8();
}
} // namespace

class ConnectivityProbeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    void init() { QTRY_VERIFY_WITH_TIMEOUT(!ConnectivityProbe::isChecking(), verdictMs); }

    // An HTTP answer counts as reachable whatever its status, since even a 404 or 503 had to come
    // over the network. Unreachable means a refused connection or no answer in time.
    void givesItsVerdict_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("200 with a body") << m_server.url("/file?size=100000").toEncoded() << true;
        QTest::newRow("404") << m_server.url("/file?status=404").toEncoded() << true;
        QTest::newRow("503 without a body")
            << m_server.url("/file?status=503&size=0").toEncoded() << true;
        QTest::newRow("closed port") << closedPortAddress() << false;
        QTest::newRow("no answer in time") << m_server.url("/hang").toEncoded() << false;
    }
    void givesItsVerdict()
    {
        QFETCH(QByteArray, address);
        QFETCH(bool, reachable);
        QVERIFY(!address.isEmpty());
        // Starts at the wrong answer, so a probe that never writes its verdict fails the test.
        auto verdict = std::make_shared<std::atomic<bool>>(!reachable);

        QElapsedTimer clock;
        clock.start();
        // The probe object is gone at the end of this statement while its request goes on, so the
        // check must not depend on it. Returning within a second, even for the address that never
        // answers, shows that check() does not wait.
        QVERIFY(ConnectivityProbe(address).check(verdict));
        QVERIFY2(clock.elapsed() < atOnceMs, qPrintable(QString::number(clock.elapsed())));

        QTRY_VERIFY_WITH_TIMEOUT(!ConnectivityProbe::isChecking(), verdictMs);
        QCOMPARE(verdict->load(), reachable);
    }

    void sendsOnePlainUncachedGet()
    {
        const qsizetype before = m_server.requests().size();
        auto verdict = std::make_shared<std::atomic<bool>>(false);
        QVERIFY(ConnectivityProbe(m_server.url("/file?size=10").toEncoded()).check(verdict));
        QTRY_VERIFY_WITH_TIMEOUT(!ConnectivityProbe::isChecking(), verdictMs);
        QVERIFY(verdict->load());

        const QList<TestHttpRequestRecord> requests = m_server.requests();
        // Exactly one more: a verdict must not cost a second request.
        QCOMPARE(requests.size(), before + 1);
        QCOMPARE(requests.last().method, QByteArray("GET"));
        QCOMPARE(requests.last().path, QByteArray("/file?size=10"));
        QCOMPARE(requests.last().header("Cache-Control"), std::optional(QByteArray("no-cache")));
    }

    void startsNoSecondCheckWhileOneIsInFlight()
    {
        const qsizetype before = m_server.requests().size();
        // Both flags start true. The first must turn false when the probe times out; the second
        // must stay true, because a refused check may not touch its flag.
        auto first = std::make_shared<std::atomic<bool>>(true);
        auto second = std::make_shared<std::atomic<bool>>(true);
        QVERIFY(ConnectivityProbe(m_server.url("/hang").toEncoded()).check(first));
        // Once the request is logged, the first check is certain to be in flight and the count
        // below is settled.
        QTRY_COMPARE(m_server.requests().size(), before + 1);

        // Another probe, another address: still the one check of the process.
        QVERIFY(!ConnectivityProbe(m_server.url("/file").toEncoded()).check(second));
        QVERIFY(ConnectivityProbe::isChecking());

        QTRY_VERIFY_WITH_TIMEOUT(!ConnectivityProbe::isChecking(), verdictMs);
        QVERIFY(!first->load());
        QVERIFY(second->load());
        QCOMPARE(m_server.requests().size(), before + 1);
        QCOMPARE(m_server.requests().last().path, QByteArray("/hang"));
    }

    void takesItsAddressFromTheEnvironment()
    {
        const QByteArray address = m_server.url("/file?from=environment").toEncoded();
        const QByteArray previous = qgetenv("VORNAKEL_PROBE_URL");
        // Runs on each way out, also when a failing check returns early, so later tests do not see
        // this address.
        const auto restore = qScopeGuard([&] { qputenv("VORNAKEL_PROBE_URL", previous); });
        qputenv("VORNAKEL_PROBE_URL", address);
        QCOMPARE(ConnectivityProbe::configuredAddress(), address);

        auto verdict = std::make_shared<std::atomic<bool>>(false);
        // Built without an address, so it has to take the one from the environment; the logged
        // path proves it did.
        QVERIFY(ConnectivityProbe().check(verdict));
        QTRY_VERIFY_WITH_TIMEOUT(!ConnectivityProbe::isChecking(), verdictMs);
        QVERIFY(verdict->load());
        QCOMPARE(m_server.requests().last().path, QByteArray("/file?from=environment"));
    }

private:
    TestHttpServer m_server;
};

QTEST_GUILESS_MAIN(ConnectivityProbeTest)
#include "ConnectivityProbeTest.moc"
