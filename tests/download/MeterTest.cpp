/*
 * Checks the transfer meter, which turns counted bytes into percent, speed and remaining time, and
 * the functions that format those figures as text. Each chunk goes through addBytes, which adds to
 * the count and recomputes the figures once a second has passed since lastCall. Two conditions
 * change that: a stopped meter ignores chunks, and one at 100 percent goes on counting with its
 * figures frozen. CBStat pairs a receiving and a sending meter and stops or restarts them
 * together.
 */
#include "app/download/CBStat.h"

#include <QTest>

#include <cmath>
#include <limits>

// The meter reads the wall clock; the tests move start and lastCall into the past instead of
// waiting.
class MeterTest : public QObject {
    Q_OBJECT

private:
    // Builds a running meter with a chosen history. The start sets the time span over which speed
    // is averaged, and a lastCall more than a second old makes the next addBytes recompute. Both
    // are taken from one reading of the clock, so their distance is exact.
    static CBTransfert meterWithPast(quint64 size, int startSecondsAgo, int lastCallSecondsAgo)
    {
        CBTransfert meter;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        meter.setSize(size);
        meter.setStart(now.addSecs(-startSecondsAgo));
        meter.setLastCall(now.addSecs(-lastCallSecondsAgo));
        return meter;
    }

private slots:
    void chunkWithinASecondOnlyCounts()
    {
        // A new meter has lastCall set to now, so this chunk falls within the first second. The
        // count is 500 of 1000, yet percent stays 0 instead of 50.
        CBTransfert meter;
        meter.setSize(1000);
        meter.addBytes(500);
        QCOMPARE(meter.bytes(), quint64(500));
        QCOMPARE(meter.percent(), 0.0);
        QCOMPARE(meter.speed(), 0.0);
        QCOMPARE(meter.eta(), 0.0);
    }

    void recomputesAfterASecond_data()
    {
        QTest::addColumn<quint64>("size");
        QTest::addColumn<quint64>("startBytes");
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("eta");
        // 500 bytes in 10 seconds give 50 bytes per second, and the 500 still to come take 10 more
        // seconds.
        QTest::newRow("fresh") << quint64(1000) << quint64(0) << 50.0 << 50.0 << 10.0;
        // The bytes already on disk are counted but left out of the speed.
        QTest::newRow("resumed") << quint64(1000) << quint64(400) << 90.0 << 50.0 << 2.0;
        // No total: percent and eta stay as they were, the speed is still computed.
        QTest::newRow("unknown size") << quint64(0) << quint64(0) << 0.0 << 50.0 << 0.0;
    }

    void recomputesAfterASecond()
    {
        QFETCH(quint64, size);
        QFETCH(quint64, startBytes);
        QFETCH(double, percent);
        QFETCH(double, speed);
        QFETCH(double, eta);
        CBTransfert meter = meterWithPast(size, 10, 2);
        // Both values are needed for a resumed transfer: startBytes is what the speed leaves out,
        // and bytes is where the count goes on from.
        meter.setStartBytes(startBytes);
        meter.setBytes(startBytes);
        const QDateTime before = QDateTime::currentDateTimeUtc();
        meter.addBytes(500);
        QCOMPARE(meter.bytes(), startBytes + 500);
        QCOMPARE(meter.percent(), percent);
        // Real time passes between building the meter and the chunk, so the span is slightly over
        // 10 seconds: at 10.01 seconds the speed is about 49.95. Percent does not depend on time
        // and is compared directly.
        QVERIFY(std::fabs(meter.speed() - speed) < 0.1);
        QVERIFY(std::fabs(meter.eta() - eta) < 0.1);
        // Recomputing moves lastCall to the present, which begins the next one-second wait.
        QVERIFY(meter.lastCall() >= before);
    }

    void figuresFreezeAtOneHundredPercent()
    {
        CBTransfert meter = meterWithPast(1000, 10, 2);
        meter.addBytes(1000);
        QCOMPARE(meter.percent(), 100.0);
        const double speed = meter.speed();
        const double eta = meter.eta();
        // Puts lastCall back so that the one-second limit cannot be what keeps the figures
        // unchanged. Only the 100 percent rule is left to explain it.
        meter.setLastCall(QDateTime::currentDateTimeUtc().addSecs(-5));
        meter.addBytes(300);
        // The count may pass the size: 1000 + 300 is kept as 1300, while percent stays at 100.
        QCOMPARE(meter.bytes(), quint64(1300));
        QCOMPARE(meter.percent(), 100.0);
        QCOMPARE(meter.speed(), speed);
        QCOMPARE(meter.eta(), eta);
    }

    void stoppedMeterIgnoresChunksUntilRestart()
    {
        CBStat stat;
        stat.recv() = meterWithPast(1000, 10, 2);
        stat.recv().setBytes(100);
        // Stopping the pair stops both directions, though only the receiving one has been used.
        stat.stop();
        QVERIFY(stat.send().stop());
        stat.recv().addBytes(500);
        // The 500 bytes that arrived while stopped are dropped, not held back: after the restart
        // the count is still 100.
        QCOMPARE(stat.recv().bytes(), quint64(100));
        QCOMPARE(stat.recv().percent(), 0.0);

        const QDateTime lastCall = stat.recv().lastCall();
        stat.restart();
        QVERIFY(!stat.recv().stop());
        QVERIFY(!stat.send().stop());
        QCOMPARE(stat.recv().bytes(), quint64(100));
        QCOMPARE(stat.recv().lastCall(), lastCall);
        // Restarting moves start to now but leaves lastCall two seconds in the past, so for a
        // while start is the later of the two.
        QVERIFY(stat.recv().start() > lastCall);
        stat.recv().addBytes(1);
        QCOMPARE(stat.recv().bytes(), quint64(101));
    }

    void newMeterStartsAtZeroNow()
    {
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const CBTransfert meter = CBTransfert::instance();
        QCOMPARE(meter.bytes(), quint64(0));
        QCOMPARE(meter.size(), quint64(0));
        QVERIFY(!meter.stop());
        QVERIFY(meter.start() >= before);
        // The two times are equal, not merely close, so the one-second wait of a new meter runs
        // from its start.
        QCOMPARE(meter.lastCall(), meter.start());
    }

    void formatPercent_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // A negative value and a NaN both stand for an unknown percentage. NaN needs its own row
        // because every ordering comparison with it is false.
        QTest::newRow("-1") << -1.0 << QStringLiteral("---");
        QTest::newRow("nan") << std::nan("") << QStringLiteral("---");
        QTest::newRow("0") << 0.0 << QStringLiteral("  0%");
        QTest::newRow("5") << 5.0 << QStringLiteral("  5%");
        QTest::newRow("50") << 50.0 << QStringLiteral(" 50%");
        // The shorter numbers are padded to four characters including the sign, but 100 keeps a
        // leading space and takes five.
        QTest::newRow("100") << 100.0 << QStringLiteral(" 100%");
    }

    void formatPercent()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(CBStat::formatPercent(value), text);
    }

    void formatTime_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << QStringLiteral("00s");
        QTest::newRow("nan") << std::nan("") << QStringLiteral("00s");
        QTest::newRow("1") << 1.0 << QStringLiteral("01s");
        // Fractions of a second are cut off, not rounded: 59.9 stays 59s and does not become a
        // minute.
        QTest::newRow("59.9") << 59.9 << QStringLiteral("59s");
        QTest::newRow("60") << 60.0 << QStringLiteral("01m00s");
        // Minutes run up to 99 before hours appear: 5999 is 99 * 60 + 59, and one second more
        // gives 1 hour and 40 minutes.
        QTest::newRow("5999") << 5999.0 << QStringLiteral("99m59s");
        QTest::newRow("6000") << 6000.0 << QStringLiteral("01h40m00s");
        QTest::newRow("86400") << 86400.0 << QStringLiteral("24h00m00s");
        // Hours likewise run on to 24h59m59s. Days begin at 90000 = 86400 + 3600, that is 25
        // hours.
        QTest::newRow("89999") << 89999.0 << QStringLiteral("24h59m59s");
        QTest::newRow("90000") << 90000.0 << QStringLiteral("1d 01h00m00s");
        // Infinity gets dashes, unlike NaN, which is shown as zero seconds.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity()
                                  << QStringLiteral("---");
    }

    void formatTime()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(CBStat::formatTime(seconds), text);
    }

    void formatBytes_data()
    {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << 0 << QStringLiteral("0B");
        QTest::newRow("1") << 1.0 << 0 << QStringLiteral("1B");
        QTest::newRow("1023") << 1023.0 << 0 << QStringLiteral("1023B");
        // Plain bytes are whole, so the requested decimals are not applied to them.
        QTest::newRow("1023 with decimals") << 1023.0 << 2 << QStringLiteral("1023B");
        QTest::newRow("1024") << 1024.0 << 0 << QStringLiteral("1KiB");
        QTest::newRow("1536") << 1536.0 << 0 << QStringLiteral("2KiB");
        QTest::newRow("1536 with decimals") << 1536.0 << 2 << QStringLiteral("1.50KiB");
        // The unit is chosen before rounding: 1048575 is below one MiB, and 1023.999 KiB then
        // rounds up to 1024KiB.
        QTest::newRow("1048575") << 1048575.0 << 0 << QStringLiteral("1024KiB");
        QTest::newRow("1048576") << 1048576.0 << 0 << QStringLiteral("1MiB");
        QTest::newRow("10485760") << 10485760.0 << 0 << QStringLiteral("10MiB");
        // As a double, 2^64-1 becomes 2^64, and divided by 2^60 that is 16.
        QTest::newRow("2^64-1") << double(std::numeric_limits<quint64>::max()) << 0
                                << QStringLiteral("16EiB");
    }

    void formatBytes()
    {
        QFETCH(double, bytes);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(CBStat::formatBytes(bytes, decimals), text);
        // The decimals argument may be left out and then counts as 0.
        if (decimals == 0)
            QCOMPARE(CBStat::formatBytes(bytes), text);
    }

    void formatSpeed()
    {
        QCOMPARE(CBStat::formatSpeed(0), QStringLiteral("0B/s"));
        QCOMPARE(CBStat::formatSpeed(1536), QStringLiteral("2KiB/s"));
        QCOMPARE(CBStat::formatSpeed(1536, 1), QStringLiteral("1.5KiB/s"));
    }
};

QTEST_GUILESS_MAIN(MeterTest)
#include "MeterTest.moc"
