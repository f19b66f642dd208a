#include "tests/fixtures/TestHttpServer.h"
#include "tests/http/ConnectionRecorder.h"

#include <QTest>

#include <curl/curl.h>
#include <memory>

// A server that goes silent: before its answer, and after some of the data. The request's
// limits for the answer and for a stall are a few seconds here instead of the usual minute; the
// cases run side by side.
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
            HttpRequest request = get(server.url(path));
            request.limits = {30, 3, 3};
            connections.push_back(
                std::make_unique<HttpConnection>(request, recorders.back().get()));
        }
        for (size_t i = 0; i < recorders.size(); ++i) {
            waitForEnd(*recorders[i], 30000);
            QCOMPARE(recorders[i]->events, cases[i].second);
            QCOMPARE(recorders[i]->failure.code, int(CURLE_OPERATION_TIMEDOUT));
        }
    }
};

QTEST_GUILESS_MAIN(HttpStallTest)
#include "HttpStallTest.moc"
