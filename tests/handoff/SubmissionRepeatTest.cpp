// A download handed over twice with the same submission id, through the real Submit method
// into the real list: both calls get the first one's answer, and it is listed once.
#include "common/HandOffProtocol.h"
#include "common/Identity.h"
#include "platform/SingleInstance.h"
#include "platform/SubmissionService.h"
#include "tests/core/CoreFixture.h"
#include "tests/fixtures/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QScopeGuard>
#include <QTest>

#include <memory>

using Values = QMap<QString, QString>;

class SubmissionRepeatTest : public QObject {
    Q_OBJECT

private:
    // How the calls reach the list.
    enum class Arrival {
        AfterTheFirstAnswer, // the repeat is sent once the first call was answered
        WhileOnItsWayToDisk, // both calls are handed to the list in one go, so the second comes
                             // while the first's record is being forced to disk
        Together,            // both sent at once, each handed to the list as it comes
    };

    PrivateBus m_bus;

    static QDBusMessage submitCall(const Values& record)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            Identity::applicationIdentifier(), HandOffProtocol::instancePath(),
            HandOffProtocol::instanceInterface(), HandOffProtocol::submitMethod());
        call << QVariant::fromValue(record);
        return call;
    }

private slots:
    void initTestCase()
    {
        qDBusRegisterMetaType<Values>();
        QVERIFY(m_bus.start());
    }

    void aRepeatIsAnsweredLikeItsFirstAndListedOnce_data()
    {
        QTest::addColumn<int>("arrival");
        QTest::newRow("after the first answer") << int(Arrival::AfterTheFirstAnswer);
        QTest::newRow("while the first is on its way to the disk")
            << int(Arrival::WhileOnItsWayToDisk);
        QTest::newRow("sent together") << int(Arrival::Together);
    }

    void aRepeatIsAnsweredLikeItsFirstAndListedOnce()
    {
        QFETCH(int, arrival);
        QTemporaryDir target;
        CoreFixture f({{settings().autoStart.key(), false}});
        f.start();

        // The application's side: every call goes to the list, in order, unless held back to be
        // handed over together with the next.
        QList<std::pair<Values, SubmissionReply>> held;
        QList<bool> repeated;
        bool firstAnsweredBeforeTheRepeat = false;
        int answers = 0;
        const auto take = [&](const Values& record, SubmissionReply reply) {
            const DownloadList::Intake intake = f.list->submit(
                record, [reply, &answers](bool accepted, const QString& reason) mutable {
                    ++answers;
                    if (accepted)
                        reply.accept();
                    else
                        reply.refuse(reason);
                });
            repeated.append(intake.repeated);
            if (repeated.size() == 2)
                firstAnsweredBeforeTheRepeat = answers > 0;
        };
        SubmissionService service([&](const Values& record, SubmissionReply reply) {
            if (Arrival(arrival) != Arrival::WhileOnItsWayToDisk)
                return take(record, reply);
            held.append({record, reply});
            if (held.size() < 2)
                return;
            for (const auto& [heldRecord, heldReply] : std::exchange(held, {}))
                take(heldRecord, heldReply);
        });
        const QString suffix = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        QDBusConnection server = m_bus.connect(QStringLiteral("application-") + suffix);
        auto instance = std::make_unique<SingleInstance>(Identity::applicationIdentifier(), server);
        // The name is given up however the test ends, for the next row.
        const auto release = qScopeGuard([&instance, &server] {
            instance.reset();
            QDBusConnection::disconnectFromBus(server.name());
        });
        instance->exportSubmissions(service);
        QCOMPARE(instance->claim(), SingleInstance::Claim::Owned);

        // The browser's side, with one download and its id.
        QDBusConnection client = m_bus.connect(QStringLiteral("host-") + suffix);
        Values record = HandOffProtocol::addressRecord(QStringLiteral("http://127.0.0.1:1/a.iso"));
        record.insert(HandOffProtocol::folderKey(), target.path());
        record.insert(HandOffProtocol::submissionIdKey(), QStringLiteral("8d3c2b1a-4e5f.6_7"));
        QList<QDBusPendingReply<bool, QString>> calls;
        calls.append(client.asyncCall(submitCall(record)));
        if (Arrival(arrival) == Arrival::AfterTheFirstAnswer) {
            QTRY_VERIFY(calls.first().isFinished());
            QCOMPARE(f.list->items().size(), 1);
        }
        calls.append(client.asyncCall(submitCall(record)));
        QTRY_VERIFY(calls.at(0).isFinished() && calls.at(1).isFinished());

        for (const auto& call : calls) {
            QVERIFY2(call.isValid(), qPrintable(call.error().message()));
            QCOMPARE(call.argumentAt<0>(), true);
            QCOMPARE(call.argumentAt<1>(), QString());
        }
        QCOMPARE(repeated, (QList<bool>{false, true}));
        if (Arrival(arrival) == Arrival::WhileOnItsWayToDisk)
            QVERIFY(!firstAnsweredBeforeTheRepeat);
        QCOMPARE(f.list->items().size(), 1);
        QCOMPARE(f.list->items().first()->localFile(), target.filePath(QStringLiteral("a.iso")));
        CoreFixture::Restarted after(f);
        QCOMPARE(after.list.items().size(), 1);
    }
};

QTEST_GUILESS_MAIN(SubmissionRepeatTest)
#include "SubmissionRepeatTest.moc"
