/*
 * Checks that SIGTERM and SIGINT reach the program as one requested() signal carrying the signal
 * number, instead of ending the process.
 */
#include "platform/TerminationRequests.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

class TerminationRequestsTest : public QObject {
    Q_OBJECT

private slots:
    void signalBecomesARequest_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void signalBecomesARequest()
    {
        QFETCH(int, signalNumber);
        TerminationRequests requests;
        QSignalSpy spy(&requests, &TerminationRequests::requested);
        // Handled: the process lives on and hears of it on its main loop.
        QCOMPARE(::raise(signalNumber), 0);
        // The request comes through the event loop, so it need not be there yet when raise()
        // returns.
        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toInt(), signalNumber);
    }
};

QTEST_GUILESS_MAIN(TerminationRequestsTest)
#include "TerminationRequestsTest.moc"
