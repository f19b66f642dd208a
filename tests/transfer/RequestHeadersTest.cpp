// The header fields of an item's request: its user agent and its cookie, each sent as one
// field or not at all, and the version a resume asks for.
#include "app/download/DMFile.h"
#include "tests/fixtures/HostileHttpServer.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/transfer/TransferProbe.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class RequestHeadersTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    void requestCarriesTheItemsFields_data()
    {
        QTest::addColumn<QVariant>("userAgent"); // invalid: absent
        QTest::addColumn<QVariant>("cookie");    // invalid: absent (a restored item)
        QTest::addColumn<QVariant>("sentAgent"); // invalid: none sent
        QTest::addColumn<QVariant>("sentCookie");

        // An invalid QVariant differs from one holding "", so a row can tell a cookie that was
        // never set from an empty one.
        const QVariant none;
        QTest::newRow("agent and cookie") << QVariant("Agent/1.0") << QVariant("a=1; b=2")
                                          << QVariant("Agent/1.0") << QVariant("a=1; b=2");
        QTest::newRow("cookie None")
            << QVariant("Agent/1.0") << QVariant("None") << QVariant("Agent/1.0") << none;
        QTest::newRow("no cookie")
            << QVariant("Agent/1.0") << none << QVariant("Agent/1.0") << none;
        QTest::newRow("empty cookie")
            << QVariant("Agent/1.0") << QVariant("") << QVariant("Agent/1.0") << none;
        // The carriage return and the line feed are each expected to become a space, hence two
        // spaces, with the rest of the text staying inside the same field.
        QTest::newRow("line break cannot add a field")
            << QVariant("Agent/1.0\r\nX-Injected: 1") << QVariant("a=1\r\nX-Injected: 2")
            << QVariant("Agent/1.0  X-Injected: 1") << QVariant("a=1  X-Injected: 2");
    }

    void requestCarriesTheItemsFields()
    {
        QFETCH(QVariant, userAgent);
        QFETCH(QVariant, cookie);
        QFETCH(QVariant, sentAgent);
        QFETCH(QVariant, sentCookie);

        QTemporaryDir dir;
        const auto file =
            makeItem(m_server.url("/file?size=100").toString(), dir.filePath("a.data"));
        if (userAgent.isValid())
            file->setUserAgent(userAgent.toString());
        file->setCookie(cookie.isValid() ? std::optional(cookie.toString()) : std::nullopt);
        const qsizetype before = m_server.requests().size();
        TransferProbe probe(*file);
        file->start();
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 30000);
        QCOMPARE(probe.events, QStringList({"Begin", "Finish"}));

        const TestHttpRequestRecord request = m_server.requests().at(before);
        QVERIFY(!request.header("X-Injected"));
        // An invalid sentAgent skips this comparison, whereas a missing cookie is itself asserted
        // below.
        if (sentAgent.isValid())
            QCOMPARE(request.header("User-Agent").value_or(""), sentAgent.toByteArray());
        QCOMPARE(request.header("Cookie").has_value(), sentCookie.isValid());
        if (sentCookie.isValid())
            QCOMPARE(*request.header("Cookie"), sentCookie.toByteArray());
    }

    // A resume asks for the rest only of the version on disk: If-Range carries the strong
    // entity tag of the answer that began the file, else its Last-Modified date, never a weak
    // tag (which cannot promise the same bytes), and is left out when there is nothing better.
    void ifRangeCarriesAStrongValidator_data()
    {
        QTest::addColumn<QList<QByteArray>>("fields"); // of the answer that began the file
        QTest::addColumn<QString>("restored");         // a saved validator instead; empty: none
        QTest::addColumn<QByteArray>("ifRange");       // empty: none sent

        const QByteArray date = "Mon, 01 Jan 2024 10:00:00 GMT";
        const QString none;
        QTest::newRow("strong tag")
            << QList<QByteArray>{"ETag: \"v1\""} << none << QByteArray("\"v1\"");
        QTest::newRow("strong tag and date")
            << QList<QByteArray>{"ETag: \"v1\"", "Last-Modified: " + date} << none
            << QByteArray("\"v1\"");
        QTest::newRow("date") << QList<QByteArray>{"Last-Modified: " + date} << none << date;
        QTest::newRow("weak tag and date")
            << QList<QByteArray>{"ETag: W/\"v1\"", "Last-Modified: " + date} << none << date;
        QTest::newRow("weak tag") << QList<QByteArray>{"ETag: W/\"v1\""} << none << QByteArray();
        QTest::newRow("nothing") << QList<QByteArray>{} << none << QByteArray();
        QTest::newRow("restored strong tag")
            << QList<QByteArray>{} << QStringLiteral("\"v1\"") << QByteArray("\"v1\"");
        QTest::newRow("restored weak tag")
            << QList<QByteArray>{} << QStringLiteral("W/\"v1\"") << QByteArray();
    }

    void ifRangeCarriesAStrongValidator()
    {
        QFETCH(QList<QByteArray>, fields);
        QFETCH(QString, restored);
        QFETCH(QByteArray, ifRange);

        const QByteArray content = TestHttpServer::fileContent(3000000, 6);
        // The first answer ends after two pieces; the second is a correct one.
        HostileHttpServer server([&](const HostileRequest& request) {
            if (request.index > 0 || !restored.isEmpty())
                return serveCorrectly(request, content);
            QList<QByteArray> head = fields;
            head.append("Content-Length: " + QByteArray::number(content.size()));
            return QList<HostileStep>{
                HostileStep::write(hostileHead("HTTP/1.1 200 OK", head) + content.left(2500000)),
                HostileStep::close()};
        });
        QVERIFY(server.listen());
        QTemporaryDir dir;
        const QString path = dir.filePath("a.data");
        const auto file = makeItem(server.url().toString(), path);
        file->setRetryLimit(0);
        TransferProbe probe(*file);
        if (restored.isEmpty()) {
            file->start();
            QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 30000);
            QCOMPARE(probe.events, QStringList({"Begin", "Abort"}));
        } else {
            writeContent(path, content.left(2097152));
            file->stat().recv().setSize(quint64(content.size()));
            file->setValidator(restored);
        }
        QTRY_VERIFY(QFileInfo(path).size() >= 2097152);

        probe.events.clear();
        const qsizetype before = server.requests.size();
        file->start();
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 30000);
        QCOMPARE(server.requests.size(), before + 1);
        const HostileRequest& resume = server.requests.last();
        QVERIFY(resume.rangeStart().value_or(0) >= 2097152);
        QCOMPARE(resume.header("If-Range").value_or(QByteArray()), ifRange);
        QCOMPARE(contentOf(path), content);
    }

private:
    TestHttpServer m_server;
};

QTEST_GUILESS_MAIN(RequestHeadersTest)
#include "RequestHeadersTest.moc"
