#include "app/support/LogText.h"

#include <QTest>

class LogTextTest : public QObject {
    Q_OBJECT

private slots:
    // What an address may carry that is nobody's business in a log: a query (tokens,
    // signatures), a fragment, a user and a password. Unusable texts lose the same parts.
    void anAddressLosesWhatMayBeSecret_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("logged");
        QTest::newRow("plain") << "http://example.org/pub/a.iso"
                               << "http://example.org/pub/a.iso";
        QTest::newRow("query") << "https://example.org/a.iso?token=s3cret&x=1"
                               << "https://example.org/a.iso";
        QTest::newRow("fragment") << "https://example.org/a.iso#key=s3cret"
                                  << "https://example.org/a.iso";
        QTest::newRow("login") << "https://anne:pa55@example.org:8443/a.iso?t=1"
                               << "https://example.org:8443/a.iso";
        QTest::newRow("user only") << "ftp://anne@example.org/a.iso"
                                   << "ftp://example.org/a.iso";
        QTest::newRow("encoded path kept") << "http://example.org/a%20b.iso?q=%41"
                                           << "http://example.org/a%20b.iso";
        QTest::newRow("empty query") << "http://example.org/a.iso?"
                                     << "http://example.org/a.iso";
        QTest::newRow("no host") << "http:///a.iso?token=s3cret"
                                 << "http:///a.iso";
        QTest::newRow("not an address") << "not an address?token=s3cret"
                                        << "not an address";
        QTest::newRow("unusable with a login") << "http://anne:pa55@exa mple.org/a.iso?token=s3cret"
                                               << "http://exa mple.org/a.iso";
        QTest::newRow("empty") << ""
                               << "";
    }

    void anAddressLosesWhatMayBeSecret()
    {
        QFETCH(QString, address);
        QFETCH(QString, logged);
        QCOMPARE(LogText::address(address), logged);
    }
};

QTEST_GUILESS_MAIN(LogTextTest)
#include "LogTextTest.moc"
