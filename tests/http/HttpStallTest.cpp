#include "tests/fixtures/TestHttpServer.h"
#include "tests/http/ConnectionRecorder.h"

#include <QTest>

#include <curl/curl.h>
#include <memory>

// Kept apart from the other connection tests because it waits out a full minute of silence;
// the cases run side by side so that the minute is spent once.
class HttpStallTest : public QObject {
    Q_OBJECT

private slots:
    void silentServerTimesOut()
    {
        TestHttpServer server;
        QVERIFY(server.start());
        const QList<std::pair<QString, QStringList>> cases{
            {"/hang", {"fail"}},
            {"/file?size=20&drip=10&interval=100000", {"response", "data", "fail"}},
        };
        std::vector<std::unique_ptr<Recorder>> recorders;
        std::vector<std::unique_ptr<HttpConnection>> connections;
        for (const auto& [path, events] : cases) {
            recorders.push_back(std::make_unique<Recorder>());
            connections.push_back(
                std::make_unique<HttpConnection>(get(server.url(path)), recorders.back().get()));
        }
        for (size_t i = 0; i < recorders.size(); ++i) {
            waitForEnd(*recorders[i], 120000);
            QCOMPARE(recorders[i]->events, cases[i].second);
            QCOMPARE(recorders[i]->failure.code, int(CURLE_OPERATION_TIMEDOUT));
        }
    }
};

QTEST_GUILESS_MAIN(HttpStallTest)
#include "HttpStallTest.moc"
