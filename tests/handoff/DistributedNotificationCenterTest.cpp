/*
 * Checks notification delivery, name ownership and running-application lookup over D-Bus, on a bus
 * started for this test. Notifications are mostly posted through a second connection named
 * "poster" and observed through the default one, so they cross the bus although both ends live in
 * one process. Handlers append what they get to local lists, and the tests poll those lists
 * because delivery is asynchronous. The last test closes the "poster" connection to imitate the
 * end of a process.
 */
#include "platform/DistributedNotificationCenter.h"

#include "common/HandOffProtocol.h"
#include "common/Identity.h"
#include "platform/RunningApplications.h"
#include "platform/SingleInstance.h"
#include "tests/fixtures/PrivateBus.h"

#include <QDBusConnection>
#include <QList>
#include <QTest>
#include <QThread>

using Values = QMap<QString, QString>;

// Observers on the session bus connection of this process; posts come from a second
// connection, as they would from another process.
class DistributedNotificationCenterTest : public QObject {
    Q_OBJECT

private:
    // The thread is noted inside the handler, at the moment of delivery, because it can't be found
    // out afterwards from the notification.
    struct Received {
        DistributedNotification notification;
        bool onMainThread;
    };

    PrivateBus m_bus;

    // Qt keeps connections by name, so repeated calls return the same "poster" connection until
    // disconnectFromBus() removes it.
    QDBusConnection posterConnection() const
    {
        return QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("poster"));
    }

    // The handler keeps a reference to the list, so the list must stay alive for as long as
    // notifications can still be delivered.
    static DistributedNotificationCenter::Handler recordInto(QList<Received>& received)
    {
        return [&received](const DistributedNotification& notification) {
            received.append({notification, QThread::currentThread() == qApp->thread()});
        };
    }

private slots:
    // The bus has to be running before the other tests, as posterConnection() connects to its
    // address.
    void initTestCase() { QVERIFY(m_bus.start({QString(), false, true})); }

    void valuesArriveUnchanged_data()
    {
        QTest::addColumn<Values>("values");
        QTest::newRow("none") << Values{};
        QTest::newRow("submission record")
            << Values{{"url", "http://127.0.0.1:8080/a b.zip?x=1&y=2"},
                      {"folder", "None"},
                      {"file", "None"},
                      {"cookie", "None"},
                      {"autoStart", "NO"}};
        // Covers what trimming, re-encoding or dropping of empty entries would change: outer
        // spaces, non-ASCII letters, quotes, a newline, a tab and an empty cookie.
        QTest::newRow("text kept as it is")
            << Values{{"url", "  leading and trailing  "},
                      {"folder", "/tmp/d\u00e9j\u00e0 vu/\u65e5\u672c"},
                      {"file", "quote\"s, 'apostrophes' and\nnew lines\t"},
                      {"cookie", ""},
                      {"autoStart", "yes"}};
        QTest::newRow("long cookie") << Values{{"cookie", QString(65536, u'c')}};
    }

    void valuesArriveUnchanged()
    {
        QFETCH(Values, values);
        DistributedNotificationCenter observer;
        QList<Received> received;
        QVERIFY(observer.observe(QStringLiteral("Kettlon"), Identity::applicationIdentifier(),
                                 recordInto(received)));

        // The observer is registered before this post, since a D-Bus signal is not kept for those
        // who subscribe later.
        DistributedNotificationCenter poster(posterConnection());
        QVERIFY(poster.post(QStringLiteral("Kettlon"), Identity::applicationIdentifier(), values));
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received[0].notification.name, QStringLiteral("Kettlon"));
        QCOMPARE(received[0].notification.object, Identity::applicationIdentifier());
        QCOMPARE(received[0].notification.values, values);
        QVERIFY(received[0].onMainThread);
    }

    // Matching has to be exact in both parts. The suffix row would catch prefix matching, the
    // "kettlon" row a comparison that ignores case, and the empty object row an empty string
    // treated as a wildcard.
    void onlyTheObservedNameAndObjectAreDelivered_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("object");
        QTest::addColumn<bool>("delivered");
        const QString app = Identity::applicationIdentifier();
        QTest::newRow("same name and object") << "Kettlon" << app << true;
        QTest::newRow("another object") << "Kettlon"
                                        << "lorvane.quintel.Other" << false;
        QTest::newRow("object with a suffix") << "Kettlon" << app + ".x" << false;
        QTest::newRow("empty object") << "Kettlon"
                                      << "" << false;
        QTest::newRow("another name") << "Ready" << app << false;
        QTest::newRow("name in other case") << "kettlon" << app << false;
    }

    void onlyTheObservedNameAndObjectAreDelivered()
    {
        QFETCH(QString, name);
        QFETCH(QString, object);
        QFETCH(bool, delivered);
        DistributedNotificationCenter observer;
        QList<Received> received;
        QVERIFY(observer.observe(QStringLiteral("Kettlon"), Identity::applicationIdentifier(),
                                 recordInto(received)));

        DistributedNotificationCenter poster(posterConnection());
        QVERIFY(poster.post(name, object, {{"which", "probe"}}));
        // One connection's signals arrive in the order they were sent: once the marker is in,
        // the probe has been delivered or dropped.
        QVERIFY(poster.post(QStringLiteral("Kettlon"), Identity::applicationIdentifier(),
                            {{"which", "marker"}}));
        // The emptiness test comes first because last() must not be called on an empty list, which
        // is the state on the early tries.
        QTRY_VERIFY(!received.isEmpty() &&
                    received.last().notification.values.value("which") == "marker");
        // The marker accounts for one entry. With the same name and object the probe precedes it,
        // giving 2; in the other rows the probe is dropped, leaving 1.
        QCOMPARE(received.size(), delivered ? 2 : 1);
    }

    // Covers three cases in one post: the center that posts also hears itself, a center on another
    // connection hears it, and two handlers registered there for the same name and object each get
    // their own call.
    void everyObserverReceivesIt()
    {
        DistributedNotificationCenter first;
        DistributedNotificationCenter second(posterConnection());
        QList<Received> byFirst;
        QList<Received> bySecond;
        QList<Received> bySecondAgain;
        const QString app = Identity::applicationIdentifier();
        QVERIFY(first.observe(QStringLiteral("Ready"), app, recordInto(byFirst)));
        QVERIFY(second.observe(QStringLiteral("Ready"), app, recordInto(bySecond)));
        QVERIFY(second.observe(QStringLiteral("Ready"), app, recordInto(bySecondAgain)));

        QVERIFY(first.post(QStringLiteral("Ready"), app));
        QTRY_VERIFY(byFirst.size() == 1 && bySecond.size() == 1 && bySecondAgain.size() == 1);
        // A post made without values arrives as an empty map.
        QCOMPARE(bySecond[0].notification.values, Values{});
    }

    // With a connection that never came up, each call has to report failure through its return
    // value: false from the center and from isRunning(), Unavailable from claim().
    void withoutABusNothingIsSentOrObserved()
    {
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none"));
        DistributedNotificationCenter center(none);
        QVERIFY(!center.isConnected());
        QVERIFY(!center.post(QStringLiteral("Ready"), Identity::applicationIdentifier()));
        QVERIFY(!center.observe(QStringLiteral("Ready"), Identity::applicationIdentifier(),
                                [](const DistributedNotification&) {}));
        SingleInstance instance(Identity::applicationIdentifier(), none);
        QCOMPARE(instance.claim(), SingleInstance::Claim::Unavailable);
        QVERIFY(!RunningApplications::isRunning(Identity::applicationIdentifier(), none));
    }

    void anOwnedNameIsARunningApplication()
    {
        const QString name = QStringLiteral("lorvane.quintel.HandOffProbe");
        QVERIFY(!RunningApplications::isRunning(name));
        {
            // The name is claimed on "poster" but looked up without naming a connection, so the
            // answer comes from the bus and not from the claiming object.
            SingleInstance instance(name, posterConnection());
            QCOMPARE(instance.claim(), SingleInstance::Claim::Owned);
            QVERIFY(RunningApplications::isRunning(name));
        }
        // The name stays with the connection, and goes with it, as when the process ends.
        QVERIFY(RunningApplications::isRunning(name));
        // Qt closes a named connection only when no QDBusConnection object refers to it any more.
        // The bus then releases the name on its own time, hence the polling check that follows.
        QDBusConnection::disconnectFromBus(QStringLiteral("poster"));
        QTRY_VERIFY(!RunningApplications::isRunning(name));
    }
};

// Creates a QCoreApplication without a GUI; recordInto() needs it, because it compares the current
// thread with that of qApp.
QTEST_GUILESS_MAIN(DistributedNotificationCenterTest)
#include "DistributedNotificationCenterTest.moc"
