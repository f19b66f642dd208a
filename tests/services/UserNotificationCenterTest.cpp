/*
 * Checks that UserNotificationCenter turns a notice into the right Notify call, keeps notices in
 * order and never holds up its caller, be the server present, absent or silent. The centre and the
 * fake server use separate connections to a private bus but live in one thread, so the server
 * takes calls only while a test runs the event loop. The server's capabilities decide whether the
 * body is escaped.
 */
#include "platform/services/UserNotificationCenter.h"

#include "tests/fixtures/PrivateBus.h"
#include "tests/services/FakeNotificationServer.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>
#include <optional>

namespace {
// The "body-markup" entry is what matters between these two lists: with it, the body has to be
// escaped.
const QStringList plainServer{QStringLiteral("body"), QStringLiteral("actions")};
const QStringList markupServer{QStringLiteral("body"), QStringLiteral("body-markup")};

// Far above what handing a message to the bus takes, far below the bus's reply time-out.
constexpr qint64 atOnceMs = 1000;
} // namespace

class UserNotificationCenterTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_bus = std::make_unique<PrivateBus>();
        QVERIFY(m_bus->start());
    }
    void cleanup() { m_bus.reset(); }

    void deliversTheNotice_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        // Subtitle and text are optional, so a row can leave either out; the body column holds
        // what the server should then receive.
        QTest::addColumn<std::optional<QString>>("subtitle");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<QString>("body");

        // Both texts hold characters that markup would swallow or change, and the message also has
        // line breaks and a percent sign that must come through as they are.
        const QString file = QStringLiteral("Tom & Jerry <1080p>.mkv");
        const QString message =
            QStringLiteral("Domain: x\nCode: 404\nMessage: <b>Not found</b> 100%\n");
        QTest::newRow("title only")
            << plainServer << std::optional<QString>() << std::optional<QString>() << QString();
        // A subtitle alone becomes the body without a trailing line break, and the plain server
        // gets it unescaped.
        QTest::newRow("subtitle") << plainServer << std::optional(file) << std::optional<QString>()
                                  << file;
        QTest::newRow("subtitle and text, plain server")
            << plainServer << std::optional(file) << std::optional(message)
            << file + u'\n' + message;
        QTest::newRow("text only, plain server")
            << plainServer << std::optional<QString>() << std::optional(message) << message;
        // The same input as in the row for the plain server. Here & becomes &amp;, < becomes &lt;
        // and > becomes &gt;, while the line breaks stay.
        QTest::newRow("subtitle and text, markup server")
            << markupServer << std::optional(file) << std::optional(message)
            << QStringLiteral("Tom &amp; Jerry &lt;1080p&gt;.mkv\nDomain: x\nCode: 404\n"
                              "Message: &lt;b&gt;Not found&lt;/b&gt; 100%\n");
    }
    void deliversTheNotice()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(std::optional<QString>, subtitle);
        QFETCH(std::optional<QString>, text);
        QFETCH(QString, body);

        FakeNotificationServer server(m_bus->connect(QStringLiteral("server")), capabilities);
        QVERIFY(server.start());
        UserNotificationCenter center(m_bus->connect(QStringLiteral("application")));
        center.deliver(UserNotice{QStringLiteral("Download aborted"), subtitle, text});

        // deliver() returns before the server has the notice, so the test polls for it.
        QTRY_COMPARE(server.notices().size(), 1);
        const ReceivedNotice& notice = server.notices().first();
        QCOMPARE(notice.appName, QStringLiteral("Vornakel Downloader"));
        // Zero asks for a new notification instead of replacing one already shown.
        QCOMPARE(notice.replacesId, 0u);
        QCOMPARE(notice.appIcon, QStringLiteral("lorvane.quintel.VornakelDownloader"));
        QCOMPARE(notice.summary, QStringLiteral("Download aborted"));
        QCOMPARE(notice.body, body);
        QVERIFY(notice.actions.isEmpty());
        QCOMPARE(notice.hints.value(QStringLiteral("sound-name")).toString(),
                 QStringLiteral("message-new-instant"));
        QCOMPARE(notice.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("lorvane.quintel.VornakelDownloader"));
        // With -1 the server chooses how long the notice stays.
        QCOMPARE(notice.expireTimeout, -1);
    }

    void keepsTheOrderOfNotices()
    {
        FakeNotificationServer server(m_bus->connect(QStringLiteral("server")), markupServer);
        QVERIFY(server.start());
        UserNotificationCenter center(m_bus->connect(QStringLiteral("application")));
        const QStringList titles{QStringLiteral("Download starts"),
                                 QStringLiteral("Download is complete"),
                                 QStringLiteral("Download stopped")};
        // All three notices are handed over before the test runs the event loop again, so they are
        // under way together, and the first has no head start that would hide a wrong order.
        for (const QString& title : titles) {
            center.deliver(UserNotice{title, QStringLiteral("a.bin"), std::nullopt});
        }

        QTRY_COMPARE(server.notices().size(), titles.size());
        for (qsizetype i = 0; i < titles.size(); ++i) {
            QCOMPARE(server.notices().at(i).summary, titles.at(i));
        }
    }

    void returnsAtOnceWithoutServer()
    {
        UserNotificationCenter center(m_bus->connect(QStringLiteral("application")));
        QElapsedTimer clock;
        clock.start();
        center.deliver(UserNotice{QStringLiteral("Lost"), std::nullopt, std::nullopt});
        // Nobody owns the service name at this point. A call that waited for an answer would show
        // in the elapsed time, which the failure message prints.
        QVERIFY2(clock.elapsed() < atOnceMs, qPrintable(QString::number(clock.elapsed())));

        // The lost notice leaves nothing behind: a server that comes later gets the next one.
        QTest::qWait(200);
        FakeNotificationServer server(m_bus->connect(QStringLiteral("server")), plainServer);
        QVERIFY(server.start());
        center.deliver(UserNotice{QStringLiteral("Shown"), std::nullopt, std::nullopt});
        QTRY_COMPARE(server.notices().size(), 1);
        QCOMPARE(server.notices().first().summary, QStringLiteral("Shown"));
    }

    void returnsAtOnceWithoutBus()
    {
        // No connection was ever opened under this name, so the object stands for a disconnected
        // bus.
        UserNotificationCenter center(QDBusConnection(QStringLiteral("never connected")));
        QElapsedTimer clock;
        clock.start();
        center.deliver(UserNotice{QStringLiteral("Lost"), std::nullopt, std::nullopt});
        QVERIFY2(clock.elapsed() < atOnceMs, qPrintable(QString::number(clock.elapsed())));
        // Runs the event loop so that anything the failed delivery left queued is handled while
        // the centre still exists.
        QTest::qWait(100);
    }

    void returnsAtOnceWhenServerNeverAnswers()
    {
        FakeNotificationServer server(m_bus->connect(QStringLiteral("server")), markupServer,
                                      FakeNotificationServer::Behaviour::NeverAnswers);
        QVERIFY(server.start());
        // Held by pointer so that the test can destroy it halfway through.
        auto center =
            std::make_unique<UserNotificationCenter>(m_bus->connect(QStringLiteral("application")));
        QElapsedTimer clock;
        clock.start();
        const UserNotice notice{QStringLiteral("Download aborted"), QStringLiteral("<i>.bin"),
                                std::nullopt};
        center->deliver(notice);
        QVERIFY2(clock.elapsed() < atOnceMs, qPrintable(QString::number(clock.elapsed())));
        // The first call is the question for the server's capabilities; the fake keeps it without
        // a reply.
        QTRY_COMPARE(server.callCount(), 1);

        // With the capabilities unknown, the notice still goes out, escaped so that it reads
        // the same whether the server takes markup or not.
        QTRY_COMPARE_WITH_TIMEOUT(server.notices().size(), 1, 15000);
        // The body is escaped although no capability was ever reported: <i>.bin arrives as
        // &lt;i&gt;.bin.
        QCOMPARE(server.notices().first().body, QStringLiteral("&lt;i&gt;.bin"));

        // A centre that goes away with a question unanswered leaves nothing dangling.
        center->deliver(notice);
        // Two calls came before, the question and the Notify call, so the second delivery brings
        // the count to three.
        QTRY_COMPARE(server.callCount(), 3);
        center.reset();
        // Lets replies or timers that still refer to the destroyed centre come due inside the
        // test.
        QTest::qWait(100);
    }

private:
    std::unique_ptr<PrivateBus> m_bus;
};

QTEST_GUILESS_MAIN(UserNotificationCenterTest)
#include "UserNotificationCenterTest.moc"
