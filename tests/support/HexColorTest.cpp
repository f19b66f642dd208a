/*
 * Checks colorWithHex, which drops hashes, accepts three or six remaining characters and reads
 * them as pairs for red, green and blue. The first table also fixes what unreadable digits and NUL
 * characters give; the second covers wrong lengths, which raise InvalidHexException.
 */
#include "app/support/HexColor.h"

#include <QTest>

using namespace DownloadManager;

class HexColorTest : public QObject {
    Q_OBJECT

private slots:
    void colour_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::newRow("three digits with hash") << "#FFF" << 255 << 255 << 255;
        QTest::newRow("three digits") << "FFF" << 255 << 255 << 255;
        QTest::newRow("six lower-case digits") << "#ffffff" << 255 << 255 << 255;
        QTest::newRow("six digits") << "FFFFFF" << 255 << 255 << 255;
        // CC is 12 * 16 + 12 = 204 and 33 is 3 * 16 + 3 = 51.
        QTest::newRow("row colour") << "#CC3333" << 204 << 51 << 51;
        // Each of three digits is doubled: a1c is read as aa, 11, cc.
        QTest::newRow("digits doubled") << "#a1c" << 0xaa << 0x11 << 0xcc;
        QTest::newRow("two hashes") << "##A1B2C3" << 0xa1 << 0xb2 << 0xc3;
        // Hashes go wherever they stand and before the length is checked, so these eight
        // characters count as six.
        QTest::newRow("hash inside") << "#A1#B2C3" << 0xa1 << 0xb2 << 0xc3;
        QTest::newRow("hash at the end") << "A1B2C3#" << 0xa1 << 0xb2 << 0xc3;
        // A pair that does not begin with a digit adds nothing; the later ones move up.
        QTest::newRow("unreadable first pair, black") << "#GG0000" << 0 << 0 << 0;
        QTest::newRow("unreadable first pair, red") << "#ZZFF00" << 255 << 0 << 0;
        // GG gives no component, so 80 moves up to red and 40 to green, and blue stays 0.
        QTest::newRow("unreadable first pair shifts") << "#GG8040" << 0x80 << 0x40 << 0;
        QTest::newRow("unreadable middle pair") << "#80zz40" << 0x80 << 0x40 << 0;
        // Doubling gives 88, gg, 44; the middle pair drops out and 44 becomes green.
        QTest::newRow("unreadable three digits") << "#8g4" << 0x88 << 0x44 << 0;
        // A pair is read by its leading digits, one or two.
        QTest::newRow("one leading digit") << "#F-8040" << 0x0f << 0x80 << 0x40;
        // The pair 0x has a leading digit, so it counts as 0 and the later pairs keep their
        // places, unlike after GG.
        QTest::newRow("one leading zero") << "#0x8040" << 0 << 0x80 << 0x40;
        // Reading ends at a NUL.
        QTest::newRow("NUL starts a pair") << QString::fromUtf16(u"AB\0DEF", 6) << 0xab << 0 << 0;
        // The pairs are AB, C with NUL, and EF: the second gives 0x0c and EF is no longer read.
        // The explicit length keeps the NUL in the string.
        QTest::newRow("NUL inside a pair")
            << QString::fromUtf16(u"ABC\0EF", 6) << 0xab << 0x0c << 0;
        QTest::newRow("NUL in three digits") << QString::fromUtf16(u"A\0B", 3) << 0xaa << 0 << 0;
    }
    void colour()
    {
        QFETCH(QString, hex);
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        // n / 255 is exact in QColor's 16-bit components (65535 = 255 * 257), so the colour is
        // compared whole: RGB colour model, components and alpha 1.0.
        QCOMPARE(colorWithHex(hex), QColor::fromRgba64(red * 257, green * 257, blue * 257, 65535));
    }

    void wrongLength_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::newRow("empty") << "";
        QTest::newRow("lone hash") << "#";
        QTest::newRow("only hashes") << "###";
        QTest::newRow("five digits") << "#12345";
        QTest::newRow("seven digits") << "#1234567";
        // Eight characters, but only four are left without the hashes.
        QTest::newRow("four digits between hashes") << "#1#2#3#4";
        QTest::newRow("two digits") << "12";
    }
    void wrongLength()
    {
        QFETCH(QString, hex);
        try {
            colorWithHex(hex);
            QFAIL("no exception");
        } catch (const InvalidHexException& e) {
            QCOMPARE(e.name(), QStringLiteral("InvalidHexException"));
            QCOMPARE(e.reason(),
                     QStringLiteral("Hex color not three or six characters excluding hash"));
        }
    }
};

QTEST_APPLESS_MAIN(HexColorTest)
#include "HexColorTest.moc"
