// What the real application promises to those who hand it downloads: a submission it
// acknowledged survives a kill at any moment, a burst never opens more transfers than the limit,
// values too large to be a download are refused, and a settings file it cannot read is set aside
// instead of crashing it.
#include "ApplicationEnvironment.h"
#include "common/HandOffProtocol.h"
#include "tests/fixtures/SettingsFile.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <csignal>

namespace {
const QString applicationName = QStringLiteral("lorvane.quintel.VornakelDownloader");
} // namespace

class HandOffGuaranteesTest : public QObject {
    Q_OBJECT

private:
    const QString bundle = QStringLiteral(VORNAKEL_BUNDLE_DIR);
    TestHttpServer m_server;

    struct Home {
        QTemporaryDir folder;
        QString settings() const
        {
            return folder.filePath(QStringLiteral(".config/") + applicationName +
                                   QStringLiteral("/settings.json"));
        }
        QStringList leftovers() const
        {
            return QDir(QFileInfo(settings()).absolutePath())
                .entryList({QStringLiteral("settings.json.tmp-*")}, QDir::Files);
        }
    };

    static bool applicationOnBus()
    {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(applicationName);
    }

    bool startApplication(QProcess& app, const Home& home)
    {
        app.setProcessEnvironment(applicationEnvironment(home.folder.path(), m_server));
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(bundle + QStringLiteral("/Contents/MacOS/VornakelDownloader"), {});
        if (!app.waitForStarted())
            return false;
        QDeadlineTimer deadline(20000);
        while (!applicationOnBus() && !deadline.hasExpired())
            QTest::qWait(10);
        return applicationOnBus();
    }

    static void endApplication(QProcess& app, int signal)
    {
        ::kill(pid_t(app.processId()), signal);
        app.waitForFinished(20000);
        QDeadlineTimer deadline(10000);
        while (applicationOnBus() && !deadline.hasExpired())
            QTest::qWait(10);
    }

    static QDBusMessage submitCall(const QMap<QString, QString>& record)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            applicationName, HandOffProtocol::instancePath(), HandOffProtocol::instanceInterface(),
            HandOffProtocol::submitMethod());
        call << QVariant::fromValue(record);
        return call;
    }

    static QMap<QString, QString> record(const QString& url, const QString& folder,
                                         const QString& file)
    {
        QMap<QString, QString> values = HandOffProtocol::addressRecord(url);
        values.insert(HandOffProtocol::folderKey(), folder);
        values.insert(HandOffProtocol::fileKey(), file);
        values.insert(HandOffProtocol::autoStartKey(), HandOffProtocol::yesValue());
        return values;
    }

    QByteArray serverStats(const QString& query = {}) const
    {
        QProcess curl;
        curl.start(
            QStringLiteral("curl"),
            {QStringLiteral("-s"), m_server.url(QStringLiteral("/stats") + query).toString()});
        curl.waitForFinished();
        return curl.readAllStandardOutput();
    }

    // Whether the saved list holds every one of urls as Downloaded.
    static bool allDownloaded(const Home& home, const QStringList& urls)
    {
        const auto saved = savedStates(home.settings());
        return std::all_of(urls.cbegin(), urls.cend(),
                           [&](const QString& url) { return saved.value(url) == 4; });
    }

private slots:
    void initTestCase()
    {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        QVERIFY(m_server.start());
    }

    // Submissions arrive while the application is killed at random moments: every one it
    // acknowledged is listed after the next start, the next start leaves no file of an
    // interrupted save behind, and in the end every file is downloaded byte-exact.
    void aKillLoopLosesNoAcknowledgedSubmission()
    {
        bool valid = false;
        const int rounds = qEnvironmentVariableIntValue("VORNAKEL_KILL_ROUNDS", &valid);
        Home home;
        QTemporaryDir downloads;
        QVERIFY(writeSettingsFile(home.settings(),
                                  {{QStringLiteral("releaseNotes"), QStringLiteral("1.0.0")},
                                   {QStringLiteral("maxDownloads"), 4}}));
        QRandomGenerator random(20261218);
        QStringList acknowledged;
        int sent = 0;
        const qint64 size = 600 * 1024 + 77;
        QStringList earlierLeftovers;
        for (int round = 0; round < (valid && rounds > 0 ? rounds : 8); ++round) {
            QProcess app;
            QVERIFY(startApplication(app, home));
            for (const QString& leftover : std::as_const(earlierLeftovers))
                QVERIFY2(!home.leftovers().contains(leftover), qPrintable(leftover));
            // Everything acknowledged before is listed: the first save folds the journal in.
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    const auto saved = savedStates(home.settings());
                    return std::all_of(acknowledged.cbegin(), acknowledged.cend(),
                                       [&](const QString& url) { return saved.contains(url); });
                }(),
                10000);

            // Submissions at random moments until the kill, some of them answered in time.
            const int killAfter = int(random.bounded(150, 1200));
            QList<QDBusPendingCallWatcher*> calls;
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < killAfter) {
                ++sent;
                const QString url =
                    m_server
                        .url(
                            QStringLiteral("/file?size=%1&seed=%2&drip=131072").arg(size).arg(sent))
                        .toString(QUrl::FullyEncoded);
                auto* call = new QDBusPendingCallWatcher(
                    QDBusConnection::sessionBus().asyncCall(submitCall(
                        record(url, downloads.path(), QStringLiteral("f%1.bin").arg(sent)))),
                    this);
                connect(call, &QDBusPendingCallWatcher::finished, this,
                        [&acknowledged, url](QDBusPendingCallWatcher* done) {
                            const QDBusPendingReply<bool, QString> reply = *done;
                            if (reply.isValid() && reply.argumentAt<0>())
                                acknowledged.append(url);
                        });
                calls.append(call);
                QTest::qWait(int(random.bounded(5, 120)));
            }
            endApplication(app, SIGKILL);
            // Calls cut short by the kill are not acknowledged.
            QTRY_VERIFY_WITH_TIMEOUT(
                std::all_of(calls.cbegin(), calls.cend(), [](auto* c) { return c->isFinished(); }),
                30000);
            qDeleteAll(calls);
            earlierLeftovers = home.leftovers();
        }
        QVERIFY(!acknowledged.isEmpty());

        // One more start: everything acknowledged downloads, byte-exact.
        QProcess app;
        QVERIFY(startApplication(app, home));
        QTRY_VERIFY_WITH_TIMEOUT(allDownloaded(home, acknowledged), 180000);
        endApplication(app, SIGTERM);
        for (const QString& url : std::as_const(acknowledged)) {
            const QString seed =
                QUrlQuery(QUrl(url).query()).queryItemValue(QStringLiteral("seed"));
            QFile file(downloads.filePath(QStringLiteral("f%1.bin").arg(seed)));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            QVERIFY2(file.readAll() == TestHttpServer::fileContent(size, seed.toULongLong()),
                     qPrintable(file.fileName()));
        }
        QVERIFY(home.leftovers().isEmpty());
    }

    // A burst much larger than the limit: the server never sees more transfers at once than
    // the limit allows, and the queue still fills every slot.
    void aBurstNeverExceedsTheLimit()
    {
        Home home;
        QTemporaryDir downloads;
        QVERIFY(writeSettingsFile(home.settings(),
                                  {{QStringLiteral("releaseNotes"), QStringLiteral("1.0.0")},
                                   {QStringLiteral("maxDownloads"), 5}}));
        QProcess app;
        QVERIFY(startApplication(app, home));
        serverStats(QStringLiteral("?reset=1"));
        QList<QDBusPendingCallWatcher*> calls;
        QStringList urls;
        for (int i = 0; i < 40; ++i) {
            const QString url =
                m_server
                    .url(QStringLiteral("/file?size=200000&seed=%1&drip=40000&interval=20")
                             .arg(100 + i))
                    .toString(QUrl::FullyEncoded);
            urls.append(url);
            calls.append(new QDBusPendingCallWatcher(
                QDBusConnection::sessionBus().asyncCall(
                    submitCall(record(url, downloads.path(), QStringLiteral("b%1.bin").arg(i)))),
                this));
        }
        QTRY_VERIFY_WITH_TIMEOUT(allDownloaded(home, urls), 60000);
        qDeleteAll(calls);
        const QJsonObject stats = QJsonDocument::fromJson(serverStats()).object();
        const int most = stats.value(QStringLiteral("maxConcurrent")).toInt();
        QVERIFY2(most <= 5, qPrintable(QString::number(most)));
        QVERIFY2(most >= 4, qPrintable(QString::number(most)));
        endApplication(app, SIGTERM);
    }

    // Values far too large to be a download are refused with a reason, before anything is
    // stored; a user of the session is told, the list stays as it was.
    void oversizedValuesAreRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("reason");
        QTest::newRow("address") << HandOffProtocol::urlKey() << 40000
                                 << "The address is longer than 32 KiB.";
        QTest::newRow("cookie") << HandOffProtocol::cookieKey() << 70000
                                << "The cookie is longer than 64 KiB.";
        QTest::newRow("file") << HandOffProtocol::fileKey() << 5000
                              << "The file name is longer than 4 KiB.";
    }

    void oversizedValuesAreRefused()
    {
        QFETCH(QString, key);
        QFETCH(int, length);
        QFETCH(QString, reason);
        Home home;
        QTemporaryDir downloads;
        QVERIFY(writeSettingsFile(home.settings(),
                                  {{QStringLiteral("releaseNotes"), QStringLiteral("1.0.0")}}));
        QProcess app;
        QVERIFY(startApplication(app, home));
        QMap<QString, QString> values =
            record(m_server.url(QStringLiteral("/file?size=10")).toString(), downloads.path(),
                   QStringLiteral("x.bin"));
        values.insert(key, key == HandOffProtocol::urlKey()
                               ? QStringLiteral("http://127.0.0.1/") + QString(length, u'a')
                               : QString(length, u'a'));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(submitCall(values));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.arguments().value(0).toBool(), false);
        QCOMPARE(reply.arguments().value(1).toString(), reason);
        endApplication(app, SIGTERM);
        QVERIFY(savedStates(home.settings()).isEmpty());
        QVERIFY(QDir(downloads.path()).isEmpty());
    }

    // A settings file nested far too deep once crashed every start: it is set aside and the
    // application starts on defaults.
    void aSettingsFileNestedTooDeepIsSetAside()
    {
        Home home;
        QVERIFY(QDir().mkpath(QFileInfo(home.settings()).absolutePath()));
        QFile file(home.settings());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"Files\": " + QByteArray(50000, '[') + QByteArray(50000, ']') + "}");
        file.close();
        QProcess app;
        QVERIFY(startApplication(app, home));
        // Past its start-up, which the file once ended.
        QTest::qWait(1500);
        QCOMPARE(app.state(), QProcess::Running);
        const QStringList kept = QDir(QFileInfo(home.settings()).absolutePath())
                                     .entryList({QStringLiteral("settings.json.unreadable-*")});
        QCOMPARE(kept.size(), 1);
        endApplication(app, SIGTERM);
        QCOMPARE(app.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(HandOffGuaranteesTest)
#include "HandOffGuaranteesTest.moc"
