/*
 * Checks a D-Bus method from both ends: this process exports Submit on a private bus and dbus-send
 * processes call it. A test exports an instance, starts a caller and keeps its own event loop
 * turning, because the call is served there and a blocking wait would leave the caller unanswered.
 * The handler just stores the record and the reply object, so the test decides when and how to
 * answer. cleanup() then takes everything down, so that the next function or data row can claim
 * the name again.
 */
#include "platform/SubmissionService.h"

#include "common/Identity.h"
#include "platform/SingleInstance.h"
#include "tests/fixtures/PrivateBus.h"

#include <QDBusConnection>
#include <QProcess>
#include <QTest>

#include <memory>
#include <optional>
#include <unistd.h>

using Values = QMap<QString, QString>;

// The Submit method as this process exports it, called by dbus-send processes of this user and
// of another one, on a private bus that lets every user in.
class SubmissionServiceTest : public QObject {
    Q_OBJECT

private:
    PrivateBus m_bus;
    std::unique_ptr<QDBusConnection> m_connection;
    std::unique_ptr<SubmissionService> m_service;
    std::unique_ptr<SingleInstance> m_instance;
    QList<Values> m_received;
    std::optional<SubmissionReply> m_reply; // the newest call's, while the test decides

    // The instance on a connection of its own, so that closing it releases the name.
    void exportInstance(bool withService)
    {
        // connectToBus() hands back the existing connection for a name already in use, so the name
        // has to be free again before the next export. The two rows of
        // theCallerWaitsForTheAnswerGivenLater share one name and rely on cleanup() for this.
        const QString name = QStringLiteral("instance-%1").arg(QTest::currentTestFunction());
        m_connection =
            std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_bus.address(), name));
        QVERIFY(m_connection->isConnected());
        // Returning without an answer leaves the call open: the copy kept in m_reply lets the test
        // answer it later or drop it.
        m_service = std::make_unique<SubmissionService>(
            [this](const Values& record, SubmissionReply reply) {
                m_received.append(record);
                m_reply = reply;
            });
        m_instance =
            std::make_unique<SingleInstance>(Identity::applicationIdentifier(), *m_connection);
        if (withService)
            m_instance->exportSubmissions(*m_service);
        // Claimed last, so that a caller who finds the name finds the method behind it already
        // exported.
        QCOMPARE(m_instance->claim(), SingleInstance::Claim::Owned);
    }

    // dbus-send calling Submit with {url: http://127.0.0.1/a}, as this user or another.
    void startCall(QProcess& caller, std::optional<uid_t> asUser = std::nullopt) const
    {
        // --print-reply makes dbus-send wait for the answer and print it; its limit of 20000 ms
        // equals the one in finished(). The last argument is a dictionary with one entry, key and
        // value parted by the comma.
        QStringList command{QStringLiteral("dbus-send"),
                            QStringLiteral("--bus=") + m_bus.address(),
                            QStringLiteral("--print-reply"),
                            QStringLiteral("--reply-timeout=20000"),
                            QStringLiteral("--dest=lorvane.quintel.VornakelDownloader"),
                            QStringLiteral("/lorvane/quintel/VornakelDownloader"),
                            QStringLiteral("lorvane.quintel.VornakelDownloader.Submit"),
                            QStringLiteral("dict:string:string:url,http://127.0.0.1/a")};
        if (asUser) {
            const QString id = QString::number(*asUser);
            command =
                QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=") + id,
                            QStringLiteral("--regid=") + id, QStringLiteral("--clear-groups")} +
                command;
        }
        // start() takes the arguments by reference, so it sees the list after takeFirst() has
        // removed the program, which is setpriv when asUser is set and dbus-send otherwise.
        caller.start(command.takeFirst(), command);
    }

    // Waits for the caller without blocking this event loop, which serves the call.
    static bool finished(QProcess& caller)
    {
        return QTest::qWaitFor([&caller] { return caller.state() == QProcess::NotRunning; }, 20000);
    }

private slots:
    void initTestCase() { QVERIFY(m_bus.start({QString(), true, true})); }

    void cleanup()
    {
        // The reply goes first, while its connection is still open, and the instance goes before
        // the service and the connection it was given.
        m_reply.reset();
        m_received.clear();
        m_instance.reset();
        m_service.reset();
        // Null when a test was skipped before exportInstance(). Destroying the QDBusConnection
        // object alone would leave the named connection open.
        if (m_connection) {
            QDBusConnection::disconnectFromBus(m_connection->name());
            m_connection.reset();
        }
    }

    void theCallerWaitsForTheAnswerGivenLater_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("accepted") << true << QByteArray("   boolean true\n   string \"\"\n");
        QTest::newRow("refused") << false
                                 << QByteArray("   boolean false\n   string \"Folder invalid\"\n");
    }

    void theCallerWaitsForTheAnswerGivenLater()
    {
        QFETCH(bool, accept);
        QFETCH(QByteArray, reply);
        exportInstance(true);
        QProcess caller;
        startCall(caller);
        QTRY_COMPARE(m_received.size(), 1);
        QCOMPARE(m_received.first(), (Values{{"url", "http://127.0.0.1/a"}}));

        // No answer yet: the caller is still waiting.
        QTest::qWait(300);
        QCOMPARE(caller.state(), QProcess::Running);
        if (accept)
            m_reply->accept();
        else
            m_reply->refuse(QStringLiteral("Folder invalid"));
        m_reply->accept(); // a second answer is ignored
        QVERIFY(finished(caller));
        QCOMPARE(caller.exitCode(), 0);
        const QByteArray out = caller.readAllStandardOutput();
        // The line before these holds bus names and serial numbers that change from run to run, so
        // only the end is compared.
        QVERIFY2(out.endsWith(reply), out.constData());
    }

    void aReplyDroppedUnansweredTellsTheCallerItWasNotTaken()
    {
        exportInstance(true);
        QProcess caller;
        startCall(caller);
        QTRY_COMPARE(m_received.size(), 1);
        // Drops the test's copy without an answer. The caller still has to get a regular reply,
        // false with a text, and not an error or its 20 second timeout.
        m_reply.reset();
        QVERIFY(finished(caller));
        QVERIFY(caller.readAllStandardOutput().endsWith(
            "   boolean false\n   string \"Vornakel Downloader did not take the download.\"\n"));
    }

    void anotherUsersCallIsRefusedBeforeTheHandler()
    {
        if (::geteuid() != 0)
            QSKIP("Calling as another user needs root to change users.");
        exportInstance(true);
        QProcess caller;
        startCall(caller, uid_t(65534));
        QVERIFY(finished(caller));
        QVERIFY(caller.exitCode() != 0);
        const QByteArray err = caller.readAllStandardError();
        QVERIFY2(err.contains("org.freedesktop.DBus.Error.AccessDenied: Only the user who runs "
                              "Vornakel Downloader may hand it downloads."),
                 err.constData());
        QVERIFY(m_received.isEmpty());

        // The same call as this user goes through.
        QProcess own;
        startCall(own);
        QTRY_COMPARE(m_received.size(), 1);
        m_reply->accept();
        QVERIFY(finished(own));
        QCOMPARE(own.exitCode(), 0);
    }

    void withoutAServiceSubmitIsAnUnknownMethod()
    {
        exportInstance(false);
        QProcess caller;
        startCall(caller);
        QVERIFY(finished(caller));
        QVERIFY(caller.exitCode() != 0);
        // The name is owned, so the bus delivers the call and the error is about the method, not
        // about a missing service.
        QVERIFY(caller.readAllStandardError().contains("org.freedesktop.DBus.Error.UnknownMethod"));
        QVERIFY(m_received.isEmpty());
    }
};

QTEST_GUILESS_MAIN(SubmissionServiceTest)
#include "SubmissionServiceTest.moc"
