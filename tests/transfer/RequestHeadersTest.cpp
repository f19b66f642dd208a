// The header fields of an item's request: its user agent and its cookie, each sent as one
// field or not at all.
#include "app/download/DMFile.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/transfer/TransferProbe.h"

#include <QTemporaryDir>
#include <QTest>

// Downloads a small file from a local test server once per data row and then reads back the
// request that the server recorded. A row sets the user agent and cookie on an item, lets the
// transfer finish, and compares the recorded header fields with the expected ones. The rows share
// one server, so each row notes how many requests were recorded before its start and looks at the
// one that follows them.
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

private:
    TestHttpServer m_server;
};

QTEST_GUILESS_MAIN(RequestHeadersTest)
#include "RequestHeadersTest.moc"
