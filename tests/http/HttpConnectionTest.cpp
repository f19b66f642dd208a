/*
 * Runs HttpConnection against local servers and checks what it reports to a Recorder: a response,
 * then body data, then either a finish or a failure. In a typical test, get() builds a request
 * from a server URL, run() carries it out, and the recorder's event list, response, body or
 * failure is compared with the expected values. The head-length test needs no server and feeds
 * HttpHeaderBlock directly. The later tests act from inside the recorder's onEvent hook, where
 * they cancel, destroy, pause or start connections while one is still delivering an event. The
 * plain server is shared by the whole class, while the HTTPS test starts its own pair for each
 * row.
 */
#include "platform/http/HttpHeaderBlock.h"
#include "tests/fixtures/TestCertificate.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/http/ConnectionRecorder.h"

#include <QCryptographicHash>
#include <QTest>

#include <curl/curl.h>

namespace {

QByteArray encoded(const QUrl& url)
{
    return QUrl::toPercentEncoding(url.toString());
}

} // namespace

// Qt Test calls a slot named X_data before X and then runs X once for each row it added.
class HttpConnectionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void responses_data();
    void responses();
    void headLengths_data();
    void headLengths();
    void failures_data();
    void failures();
    void sendsRequestHeaders();
    void https_data();
    void https();
    void authentication_data();
    void authentication();
    void nothingAfterCancel_data();
    void nothingAfterCancel();
    void startsFromInsideAnotherConnectionsEvent();
    void survivesNestedEventLoopInsideAnEvent();
    void pausedDeliveryKeepsEveryByte_data();
    void pausedDeliveryKeepsEveryByte();

private:
    // Keeps its request log across tests, so a test that looks for its own request must mark it in
    // the path.
    TestHttpServer m_server;
};

void HttpConnectionTest::initTestCase()
{
    // This comes before any data slot runs, which matters because failures_data() already builds
    // its rows from the server's address and port.
    QVERIFY(m_server.start());
}

// A length of -1 stands for a response whose size isn't known from its head. HTTP error statuses
// belong here and not among the failures: the connection delivers them as ordinary responses with
// their bodies.
void HttpConnectionTest::responses_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QByteArray>("body");

    // One content serves nearly all rows: the shorter files with the same seed are expected to be
    // its beginning, hence file.first(n) below.
    const QByteArray file = TestHttpServer::fileContent(300000, 7);
    QTest::newRow("200") << "/file?size=300000&seed=7" << QByteArray() << 200 << "OK"
                         << qint64(300000) << file;
    // Skipping 1000 of 300000 bytes leaves 299000, and the length is that of the part sent, not of
    // the whole file.
    QTest::newRow("206") << "/file?size=300000&seed=7" << QByteArray("bytes=1000-") << 206
                         << "Partial Content" << qint64(299000) << file.mid(1000);
    // The last valid offset is 299999, so a range from 300000 starts just past the end.
    QTest::newRow("416") << "/file?size=300000&seed=7" << QByteArray("bytes=300000-") << 416
                         << "Requested Range Not Satisfiable" << qint64(0) << QByteArray();
    // A range was asked for but the whole file comes with status 200. The body has to arrive from
    // byte 0, so the caller can tell from the status that its range wasn't honoured.
    QTest::newRow("200 ignoring range")
        << "/file?size=300000&seed=7&status=200" << QByteArray("bytes=1000-") << 200 << "OK"
        << qint64(300000) << file;
    QTest::newRow("404 with body") << "/file?size=100&seed=7&status=404" << QByteArray() << 404
                                   << "Not Found" << qint64(100) << file.first(100);
    QTest::newRow("no reason phrase") << "/file?size=10&seed=7&status=599&reason=" << QByteArray()
                                      << 599 << "" << qint64(10) << file.first(10);
    QTest::newRow("empty") << "/file?size=0" << QByteArray() << 200 << "OK" << qint64(0)
                           << QByteArray();
    QTest::newRow("chunked") << "/file?size=300000&seed=7&chunked=1" << QByteArray() << 200 << "OK"
                             << qint64(-1) << file;
    QTest::newRow("unannounced length") << "/file?size=300000&seed=7&length=none" << QByteArray()
                                        << 200 << "OK" << qint64(-1) << file;
    QTest::newRow("slow drip") << "/file?size=2000&seed=7&drip=500&interval=20" << QByteArray()
                               << 200 << "OK" << qint64(2000) << file.first(2000);
    // The target is encoded, so "seed" belongs to the file's query and not to the redirect's.
    QTest::newRow("redirected") << "/redirect?to=%2Ffile%3Fsize%3D300000%26seed%3D7" << QByteArray()
                                << 200 << "OK" << qint64(300000) << file;
    // 19 hops plus the step to the file make 20 redirects, the most that are followed. The "21
    // redirects" row in failures_data() is one more and fails.
    QTest::newRow("20 redirects") << "/redirect?hops=19&to=%2Ffile%3Fsize%3D10%26seed%3D7"
                                  << QByteArray() << 200 << "OK" << qint64(10) << file.first(10);
    QTest::newRow("redirect without location is final")
        << "/file?size=10&seed=7&status=300" << QByteArray() << 300 << "Multiple Choices"
        << qint64(10) << file.first(10);
}

void HttpConnectionTest::responses()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(QString, reason);
    QFETCH(qint64, length);
    QFETCH(QByteArray, body);

    Recorder recorder;
    QList<HttpHeader> headers;
    // Without a range no header is added at all, rather than an empty one.
    if (!range.isEmpty())
        headers.append({"Range", range});
    run(get(m_server.url(path), headers), recorder);

    // An empty body brings no "data" event. Otherwise "data" is expected once in the list, however
    // many pieces the body came in.
    const QStringList expected = body.isEmpty() ? QStringList{"response", "finish"}
                                                : QStringList{"response", "data", "finish"};
    QCOMPARE(recorder.events, expected);
    QCOMPARE(recorder.response.statusCode, status);
    QCOMPARE(recorder.response.reasonPhrase, reason);
    QCOMPARE(recorder.response.expectedContentLength, length);
    QCOMPARE(recorder.response.authenticationRefused, false);
    QCOMPARE(recorder.body, body);
}

// The head's lengths straight from its lines, as libcurl hands them to the connection.
void HttpConnectionTest::headLengths_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("conflicting");

    QTest::newRow("one length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n")
                                << qint64(12) << false;
    // Repeats that agree count as one length, across fields, within a comma-separated value and
    // whatever the case of the field name.
    QTest::newRow("the same twice")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 12\r\ncontent-length: 12, 12\r\n\r\n")
        << qint64(12) << false;
    QTest::newRow("two lengths")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 12\r\nContent-Length: 13\r\n\r\n")
        << qint64(-1) << true;
    // A value that isn't a number is reported like two different lengths: no length, and the
    // conflict flag set.
    QTest::newRow("no number") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\n")
                               << qint64(-1) << true;
    // Chunked coding overrides Content-Length, so the 5 is dropped without being called a
    // conflict.
    QTest::newRow("chunked")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n")
        << qint64(-1) << false;
    // Fields after the blank line (a body's trailers) count with the others once the head
    // ends again, whatever the first end found.
    QTest::newRow("a conflicting length after the end")
        << QByteArray("HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\nContent-Length: 12\r\n\r\n")
        << qint64(-1) << true;
}

void HttpConnectionTest::headLengths()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, length);
    QFETCH(bool, conflicting);

    HttpHeaderBlock block;
    // Splitting at "\n" leaves the "\r" in place, so the blank line that ends a head is the piece
    // "\r" and still reaches addLine() as "\r\n". The empty piece skipped here is the one after
    // the final "\n".
    for (const QByteArray& line : head.split('\n')) {
        if (!line.isEmpty())
            block.addLine(line + '\n');
    }
    QCOMPARE(block.response().expectedContentLength, length);
    QCOMPARE(block.response().conflictingLengths, conflicting);
}

void HttpConnectionTest::failures_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("code");

    const QString base = m_server.url("").toString();
    const QStringList failOnly{"fail"};
    const QStringList midBody{"response", "data", "fail"};
    // What arrived before the cut is still delivered, so "response" and "data" come ahead of
    // "fail". In the rows with failOnly nothing is reported before the failure, not even the
    // redirects that were followed.
    QTest::newRow("cut mid-body") << base + "/file?size=300000&cut=100000" << midBody
                                  << int(CURLE_PARTIAL_FILE);
    QTest::newRow("cut mid-chunk")
        << base + "/file?size=300000&cut=100000&chunked=1" << midBody << int(CURLE_PARTIAL_FILE);
    QTest::newRow("21 redirects") << base + "/redirect?hops=20" << failOnly
                                  << int(CURLE_TOO_MANY_REDIRECTS);
    QTest::newRow("file scheme") << "file:///etc/hostname" << failOnly
                                 << int(CURLE_UNSUPPORTED_PROTOCOL);
    // The port is the running server's, so the attempt can't end merely because nobody listens
    // there.
    QTest::newRow("ftp scheme") << "ftp://127.0.0.1:" + QString::number(m_server.port()) + "/"
                                << failOnly << int(CURLE_UNSUPPORTED_PROTOCOL);
    // The limit on schemes holds for redirect targets as well as for the first URL.
    QTest::newRow("redirect to file scheme") << base + "/redirect?to=file%3A%2F%2F%2Fetc%2Fhostname"
                                             << failOnly << int(CURLE_UNSUPPORTED_PROTOCOL);
    // Relies on port 1 of the loopback address being closed.
    QTest::newRow("nobody listening")
        << "http://127.0.0.1:1/" << failOnly << int(CURLE_COULDNT_CONNECT);
}

void HttpConnectionTest::failures()
{
    QFETCH(QString, url);
    QFETCH(QStringList, events);
    QFETCH(int, code);

    Recorder recorder;
    run(get(QUrl(url)), recorder);
    QCOMPARE(recorder.events, events);
    // The domain tells which set of codes the number belongs to; here that is libcurl's CURLcode.
    QCOMPARE(recorder.failure.domain, "CURLcode");
    QCOMPARE(recorder.failure.code, code);
    QVERIFY(!recorder.failure.message.isEmpty());
}

void HttpConnectionTest::sendsRequestHeaders()
{
    Recorder recorder;
    run(get(m_server.url("/file?size=100&probe=headers"), {{"User-Agent", "Prober/2.0"},
                                                           {"Cookie", "session=abc; theme=dark"},
                                                           {"Range", "bytes=40-"}}),
        recorder);
    // Bytes 40 to 99 of 100 show that the Range header reached the server and took effect.
    QCOMPARE(recorder.response.statusCode, 206);
    QCOMPARE(recorder.response.header("content-range"), QByteArray("bytes 40-99/100"));

    const QList<TestHttpRequestRecord> requests = m_server.requests();
    // The shared server may have logged other tests' requests, so the probe marker in the path
    // picks out this one.
    const auto sent = std::find_if(requests.begin(), requests.end(), [](const auto& request) {
        return request.path.contains("probe=headers");
    });
    // Must precede the checks below, which dereference the iterator.
    QVERIFY(sent != requests.end());
    QCOMPARE(sent->method, "GET");
    QCOMPARE(sent->header("User-Agent"), QByteArray("Prober/2.0"));
    QCOMPARE(sent->header("Cookie"), QByteArray("session=abc; theme=dark"));
    QCOMPARE(sent->header("Range"), QByteArray("bytes=40-"));
}

void HttpConnectionTest::https_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("route"); // {plain} and {secure} stand for the two servers
    QTest::addColumn<int>("code");      // 0: the download succeeds

    QTest::newRow("trusted") << true << "{secure}/file?size=300000" << 0;
    QTest::newRow("untrusted") << false << "{secure}/file?size=300000"
                               << int(CURLE_PEER_FAILED_VERIFICATION);
    // Moving from http to https is followed; the two rows after it expect the opposite direction
    // to be refused, even where the chain itself began in http.
    QTest::newRow("to https") << true << "{plain}/redirect?to={secure}/file?size=300000" << 0;
    QTest::newRow("to http") << true << "{secure}/redirect?to={plain}/file?size=300000"
                             << int(CURLE_UNSUPPORTED_PROTOCOL);
    QTest::newRow("to http after https")
        << true << "{plain}/redirect?to={secure}/redirect?to={plain}/file?size=300000"
        << int(CURLE_UNSUPPORTED_PROTOCOL);
}

void HttpConnectionTest::https()
{
    QFETCH(bool, trusted);
    QFETCH(QString, route);
    QFETCH(int, code);

    TestCertificate certificate;
    QVERIFY(certificate.create());
    TestHttpServer secure;
    QVERIFY(secure.start(certificate.certFile(), certificate.keyFile()));
    // A fresh plain server starts with no requests from other rows, which the check of its log at
    // the end depends on.
    TestHttpServer plain;
    QVERIFY(plain.start());

    // The route nests URLs: the innermost comes last and is encoded once per level.
    const QStringList parts = route.split("?to=");
    QString url;
    // Builds from the last part outwards. For plain, secure, plain, the url is first the file's
    // address, then the secure redirect with that address encoded, then the plain redirect with
    // the result encoded again, so each server decodes one level.
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        QString level = *part;
        level.replace("{plain}", plain.url("").toString());
        level.replace("{secure}", secure.url("").toString());
        url = url.isEmpty() ? level : level + "?to=" + QString::fromLatin1(encoded(QUrl(url)));
    }

    // The certificate is made for this row, so it is accepted only if this variable names it. The
    // untrusted row leaves it unset and expects the verification to fail.
    if (trusted)
        qputenv("CURL_CA_BUNDLE", certificate.certFile().toLocal8Bit());
    Recorder recorder;
    run(get(QUrl(url)), recorder);
    // Comes before the first check, because a failing QCOMPARE returns from the function and would
    // leave the variable set for later rows.
    qunsetenv("CURL_CA_BUNDLE");

    if (code == 0) {
        QCOMPARE(recorder.events, (QStringList{"response", "data", "finish"}));
        QCOMPARE(recorder.body, TestHttpServer::fileContent(300000));
        return;
    }
    QCOMPARE(recorder.events, QStringList{"fail"});
    QCOMPARE(recorder.failure.code, code);
    // A refused downgrade sends nothing in clear after the secure hop.
    if (route.endsWith("to={plain}/file?size=300000")) {
        // The plain server may rightly have seen the first /redirect of a longer route, so the
        // check looks for /file requests alone.
        const QList<TestHttpRequestRecord> requests = plain.requests();
        QVERIFY(std::none_of(requests.begin(), requests.end(),
                             [](const auto& request) { return request.path.startsWith("/file"); }));
    }
}

void HttpConnectionTest::authentication_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("refused");

    // %C3%A9 is "é" in UTF-8, so the first row also shows that a password beyond ASCII reaches the
    // server in that encoding.
    const QString guarded = "/file?size=1000&user=ana&password=s%C3%A9same";
    QTest::newRow("right credentials") << guarded << "ana"
                                       << "sésame" << 200 << false;
    QTest::newRow("wrong password") << guarded << "ana"
                                    << "open" << 401 << true;
    QTest::newRow("no credentials") << guarded << ""
                                    << "" << 401 << true;
    // The credentials are the right ones, yet the answer is 401 with no challenge. That must not
    // count as refused authentication: the flag takes more than the status code.
    QTest::newRow("no challenge") << guarded + "&challenge=0"
                                  << "ana"
                                  << "sésame" << 401 << false;
}

void HttpConnectionTest::authentication()
{
    QFETCH(QString, query);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(bool, refused);

    HttpRequest request = get(m_server.url(query));
    // With no user the request's credentials stay untouched, instead of being set to empty
    // strings.
    if (!user.isEmpty()) {
        request.user = user;
        request.password = password;
    }
    Recorder recorder;
    run(request, recorder);
    // A 401 ends like any other response, with a body and "finish", and a challenge answered along
    // the way adds no second "response".
    QCOMPARE(recorder.events, (QStringList{"response", "data", "finish"}));
    QCOMPARE(recorder.response.statusCode, status);
    QCOMPARE(recorder.response.authenticationRefused, refused);
    QCOMPARE(recorder.body.size(), status == 200 ? 1000 : 12);
}

void HttpConnectionTest::nothingAfterCancel_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("destroy");

    // Chunked, so that libcurl has many pieces to hand over within one read.
    const QString big = "/file?size=20000000&chunked=1";
    QTest::newRow("cancel in response") << big << "response" << false;
    QTest::newRow("destroy in response") << big << "response" << true;
    QTest::newRow("cancel in data") << big << "data" << false;
    QTest::newRow("destroy in data") << big << "data" << true;
    QTest::newRow("destroy in finish") << "/file?size=1000"
                                       << "finish" << true;
    QTest::newRow("destroy in failure") << "/file?size=1000&cut=10"
                                        << "fail" << true;
}

// Ends a connection from inside one of its own events, by cancel() or by deleting it, and checks
// that the recorder hears nothing more.
void HttpConnectionTest::nothingAfterCancel()
{
    QFETCH(QString, path);
    QFETCH(QString, event);
    QFETCH(bool, destroy);

    Recorder recorder;
    // A raw pointer, so that the handler can delete the object and set the pointer to null as a
    // sign for the code outside. The handler is installed after construction, which relies on
    // events arriving later, from the event loop.
    auto* connection = new HttpConnection(get(m_server.url(path)), &recorder);
    recorder.onEvent = [&](HttpConnection& current, const QString& name) {
        // Lets other events pass, and does nothing once the connection has been deleted.
        if (name != event || !connection)
            return;
        QCOMPARE(&current, connection);
        if (destroy) {
            delete connection;
            connection = nullptr;
        } else {
            connection->cancel();
        }
    };
    QTRY_VERIFY_WITH_TIMEOUT(!connection || connection->isCancelled(), 30000);
    // Snapshots taken right after the end. The 300 ms wait then keeps the event loop running,
    // giving any late delivery the chance to show up as a difference.
    const QStringList seen = recorder.events;
    const qsizetype received = recorder.body.size();
    QTest::qWait(300);
    QCOMPARE(recorder.events, seen);
    // Compared separately, since further body bytes need not add another entry to the event list.
    QCOMPARE(recorder.body.size(), received);
    QCOMPARE(seen.last(), event);
    // Frees the connection in the cancel rows; in the destroy rows the pointer is null and this
    // does nothing.
    delete connection;
}

void HttpConnectionTest::startsFromInsideAnotherConnectionsEvent()
{
    // As when a refused download is given up and the next one starts in the same notification.
    Recorder first;
    Recorder second;
    // Declared after the recorders, so both connections are destroyed before the recorders they
    // report to.
    std::unique_ptr<HttpConnection> next;
    first.onEvent = [&](HttpConnection& connection, const QString&) {
        // The first event is the 404's "response". Cancelling there keeps its body and its finish
        // from being reported, so the first recorder ends with that single entry and the handler
        // runs once.
        connection.cancel();
        next =
            std::make_unique<HttpConnection>(get(m_server.url("/file?size=5000&seed=4")), &second);
    };
    HttpConnection refused(get(m_server.url("/file?size=10&status=404")), &first);
    waitForEnd(second);
    QCOMPARE(first.events, QStringList{"response"});
    QCOMPARE(second.events, (QStringList{"response", "data", "finish"}));
    QCOMPARE(second.body, TestHttpServer::fileContent(5000, 4));
}

void HttpConnectionTest::survivesNestedEventLoopInsideAnEvent()
{
    // As when a notification handler shows a modal dialog: libcurl is not re-entered, and the
    // transfers carry on once the handler returns.
    Recorder recorder;
    Recorder other;
    HttpConnection parallel(get(m_server.url("/file?size=3000000&seed=6")), &other);
    recorder.onEvent = [](HttpConnection&, const QString& event) {
        static bool nested = false;
        // std::exchange returns the old value, so the first "data" event opens the nested loop and
        // later ones return at once, including any that arrive while that loop runs. Other events
        // don't use up the flag, because the test for "data" comes first.
        if (event != "data" || std::exchange(nested, true))
            return;
        QEventLoop loop;
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
    };
    run(get(m_server.url("/file?size=3000000&seed=5")), recorder);
    waitForEnd(other);
    QCOMPARE(recorder.body, TestHttpServer::fileContent(3000000, 5));
    // The two transfers have different seeds, so bytes that strayed from one into the other would
    // show up here.
    QCOMPARE(other.body, TestHttpServer::fileContent(3000000, 6));
    QCOMPARE(other.events, (QStringList{"response", "data", "finish"}));
}

void HttpConnectionTest::pausedDeliveryKeepsEveryByte_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("announced") << "/file?size=6000000&seed=3"
                               << TestHttpServer::fileContent(6000000, 3);
    // Expects the same bytes as the announced row, so pausing must lose nothing when the body is
    // chunked either.
    QTest::newRow("chunked") << "/file?size=6000000&seed=3&chunked=1"
                             << TestHttpServer::fileContent(6000000, 3);
}

void HttpConnectionTest::pausedDeliveryKeepsEveryByte()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, expected);

    // A consumer that takes a break after every chunk, as a writer behind the network would.
    Recorder recorder;
    recorder.onEvent = [&recorder](HttpConnection& connection, const QString& event) {
        if (event != "data")
            return;
        connection.pauseReceiving();
        // Tells the recorder that data is unwelcome from now on; the test later reads
        // deliveredWhilePaused to see whether some came anyway.
        recorder.paused = true;
        // The connection is the timer's context object, so if it is destroyed first the lambda
        // isn't called with a dangling reference.
        QTimer::singleShot(2, &connection, [&recorder, &connection] {
            // Cleared before resuming, so that data handed over during resumeReceiving() itself
            // isn't taken for a delivery while paused.
            recorder.paused = false;
            connection.resumeReceiving();
        });
    };
    run(get(m_server.url(path)), recorder);
    QCOMPARE(recorder.events, (QStringList{"response", "data", "finish"}));
    QVERIFY(!recorder.deliveredWhilePaused);
    // Comparing digests keeps a mismatch report to 32 bytes a side instead of six million.
    QCOMPARE(QCryptographicHash::hash(recorder.body, QCryptographicHash::Sha256),
             QCryptographicHash::hash(expected, QCryptographicHash::Sha256));
}

// Runs the tests with a QCoreApplication, which supplies the event loop that the timers and waits
// need without a display.
QTEST_GUILESS_MAIN(HttpConnectionTest)
#include "HttpConnectionTest.moc"
