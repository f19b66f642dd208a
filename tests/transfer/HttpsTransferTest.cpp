// Downloads over HTTPS from a server whose certificate is made for the test: trusted, the file
// arrives whole; untrusted, the transfer fails as a connection failure.
#include "app/download/DMFile.h"
#include "tests/fixtures/TestCertificate.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/transfer/TransferProbe.h"

#include <QTemporaryDir>
#include <QTest>

class HttpsTransferTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_certificate.create());
        QVERIFY(m_server.start(m_certificate.certFile(), m_certificate.keyFile()));
    }

    void certificateDecides_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::newRow("trusted") << true;
        QTest::newRow("untrusted") << false;
    }

    void certificateDecides()
    {
        QFETCH(bool, trusted);
        // The connection trusts the bundle that CURL_CA_BUNDLE names instead of the system's.
        if (trusted)
            qputenv("CURL_CA_BUNDLE", m_certificate.certFile().toLocal8Bit());
        else
            qunsetenv("CURL_CA_BUNDLE");

        QTemporaryDir dir;
        const QString path = dir.filePath("a.data");
        const auto file = makeItem(m_server.url("/file?size=2500000&seed=9").toString(), path);
        QCOMPARE(file->url().left(8), "https://");
        TransferProbe probe(*file);
        file->start();
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 30000);
        if (trusted) {
            QCOMPARE(probe.states, QList<quint32>({0, 2, 3, 4}));
            QCOMPARE(contentOf(path), TestHttpServer::fileContent(2500000, 9));
            return;
        }
        QCOMPARE(probe.states, QList<quint32>({0, 2, 7, 7}));
        QCOMPARE(file->error()->domain, "CURLcode");
        QCOMPARE(file->error()->code, 60); // the peer's certificate cannot be verified
        QVERIFY(probe.abortDetails.isEmpty());
    }

private:
    TestCertificate m_certificate;
    TestHttpServer m_server;
};

QTEST_GUILESS_MAIN(HttpsTransferTest)
#include "HttpsTransferTest.moc"
