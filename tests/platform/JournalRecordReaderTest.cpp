/*
 * Feeds hand-built journal bytes to a reader and checks which ids it keeps, how many records it
 * counts as dropped, and how many bytes it counts as damaged or left at the end. Tests frame
 * numbered records, may alter chosen bytes, pass them on in stream order and call finish() before
 * they read any result. The results are gathered into one comparable value, so two ways of
 * delivering the same bytes can be checked against each other. The values of a record repeat its
 * id, which exposes values that end up under the wrong id.
 */
#include "platform/JournalRecordReader.h"

#include <QTest>

// The reader of journal records on bytes in memory: what it keeps and counts does not depend
// on how the bytes arrive, a hole is zeros, and the largest record is kept.
namespace {
// Limit on the values of a record in bytes, without its header. The false lengths below lie on
// both sides of it: 150 and 0x7F000000.
constexpr qsizetype largest = 200;

QByteArray values(int n)
{
    return QByteArrayLiteral("{\"n\":") + QByteArray::number(n) + '}';
}

// Both ends are included, and first > last gives no bytes. Ids with the same number of digits give
// records of the same size, so the tests can find a record by multiplying.
QByteArray records(int first, int last)
{
    QByteArray bytes;
    for (int n = first; n <= last; ++n)
        bytes += JournalRecordReader::frame(quint64(n), values(n));
    return bytes;
}

// The defaulted == compares all four fields, so a delivery that keeps the same ids but counts one
// byte differently still fails.
struct Outcome {
    QList<quint64> ids;
    quint64 dropped = 0;
    qint64 damaged = 0;
    qint64 tail = 0;

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// A record whose values disagree with its id adds a 0 behind that id, so the list cannot match the
// expected one: ids 1 and 2 with foreign values in 2 give 1, 2, 0.
Outcome outcomeOf(JournalRecordReader& reader)
{
    Outcome outcome{{}, reader.droppedRecords(), reader.damagedBytes(), reader.tailBytes()};
    for (const auto& record : reader.records()) {
        outcome.ids.append(record.id);
        if (record.values.value(QStringLiteral("n")).toULongLong() != record.id)
            outcome.ids.append(0); // values that are not the record's own
    }
    return outcome;
}

// The last piece is shorter when the size does not divide evenly: 10 bytes in pieces of 7 go in as
// 7 and 3. pieceSize must be above 0, or the loop would not advance. Empty bytes mean no feed() at
// all, only finish().
Outcome readInPieces(const QByteArray& bytes, qsizetype pieceSize)
{
    JournalRecordReader reader(largest, 1);
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
        reader.feed(QByteArrayView(bytes).sliced(at, std::min(pieceSize, bytes.size() - at)));
    reader.finish();
    return outcomeOf(reader);
}

char* describe(const Outcome& outcome)
{
    QStringList ids;
    for (const quint64 id : outcome.ids)
        ids.append(QString::number(id));
    // The caller owns this text: qstrdup() allocates it with new[], and QTest releases it with
    // delete[].
    return qstrdup(
        qPrintable(QStringLiteral("ids %1, dropped %2, damaged %3, tail %4")
                       .arg(ids.join(u','), QString::number(outcome.dropped),
                            QString::number(outcome.damaged), QString::number(outcome.tail))));
}
} // namespace

namespace QTest {
// QCOMPARE picks this specialization to print a mismatch. It has to stand before the first
// comparison of two outcomes.
template <> char* toString(const Outcome& outcome)
{
    return describe(outcome);
}
} // namespace QTest

class JournalRecordReaderTest : public QObject {
    Q_OBJECT

private slots:
    void theOutcomeDoesNotDependOnHowTheBytesArrive_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<quint64>>("ids");
        QTest::addColumn<int>("dropped");
        QTest::addColumn<int>("damaged");
        QTest::addColumn<int>("tail");
        const int recordSize = int(records(1, 1).size());
        // Overwrites the length of record 3, four little-endian bytes at offset 4 of the record,
        // and leaves its other bytes alone: 150 is stored as 96 00 00 00.
        const auto withLengthOf3 = [recordSize](quint32 length) {
            QByteArray bytes = records(1, 5);
            for (int i = 0; i < 4; ++i)
                bytes[2 * recordSize + 4 + i] = char((length >> (8 * i)) & 0xFF);
            return bytes;
        };
        QByteArray flipped = records(1, 6);
        flipped[2 * recordSize + 22] = char(flipped[2 * recordSize + 22] ^ 0x04);
        const QByteArray garbage("VKJ1VKJ1VKJVKJ1\x05");

        QTest::newRow("whole records")
            << records(1, 5) << QList<quint64>{1, 2, 3, 4, 5} << 0 << 0 << 0;
        QTest::newRow("record 3 damaged")
            << flipped << QList<quint64>{1, 2, 4, 5, 6} << 1 << recordSize << 0;
        QTest::newRow("a length within the largest, reaching into the next records")
            << withLengthOf3(150) << QList<quint64>{1, 2, 4, 5} << 1 << recordSize << 0;
        QTest::newRow("a length beyond the largest")
            << withLengthOf3(0x7F000000) << QList<quint64>{1, 2, 4, 5} << 1 << recordSize << 0;
        // Ids 2 and 3 still follow each other, so no record counts as dropped although 16 bytes
        // are damaged. The two counts are independent.
        QTest::newRow("magic in the garbage")
            << records(1, 2) + garbage + records(3, 4) << QList<quint64>{1, 2, 3, 4} << 0
            << int(garbage.size()) << 0;
        // Bytes with no whole record after them are tail, not damage, and the unfinished record 4
        // does not count as dropped.
        QTest::newRow("a cut-short record at the end")
            << records(1, 3) + records(4, 4).chopped(3) << QList<quint64>{1, 2, 3} << 0 << 0
            << recordSize - 3;
        QTest::newRow("only garbage") << QByteArray(300, 'V') << QList<quint64>{} << 0 << 0 << 300;
        QTest::newRow("nothing") << QByteArray() << QList<quint64>{} << 0 << 0 << 0;
    }

    void theOutcomeDoesNotDependOnHowTheBytesArrive()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<quint64>, ids);
        QFETCH(int, dropped);
        QFETCH(int, damaged);
        QFETCH(int, tail);
        const Outcome atOnce = readInPieces(bytes, std::max<qsizetype>(bytes.size(), 1));
        QCOMPARE(atOnce, (Outcome{ids, quint64(dropped), damaged, tail}));
        for (const qsizetype piece : {1, 3, 7, 20, 64})
            QCOMPARE(readInPieces(bytes, piece), atOnce);
    }

    // A hole is skipped without being read, with the outcome of reading its zeros.
    void aHoleIsReadAsZeros_data()
    {
        QTest::addColumn<qint64>("hole");
        QTest::addColumn<int>("cutBeforeHole");    // bytes of record 3 left out before the hole
        QTest::addColumn<QByteArray>("lengthOf1"); // the start of record 1's length, if changed
        const int recordSize = int(records(3, 3).size());
        for (const qint64 hole : {1, 3, 19, 20, 500, 100000}) {
            const auto row = [hole](const char* what) -> QTestData& {
                return QTest::addRow("%lld bytes after %s", static_cast<long long>(hole), what);
            };
            row("whole records") << hole << 0 << QByteArray();
            row("half a record") << hole << 6 << QByteArray();
            // Leaves the first 4 bytes of record 3. The next row leaves 3, so the first zero of
            // the hole stands where the fourth byte would be.
            row("a magic") << hole << recordSize - 4 << QByteArray();
            row("part of a magic") << hole << recordSize - 3 << QByteArray();
            // Record 1 claims 100 bytes: records 2 and 3 are still found inside them.
            row("a header claiming more") << hole << 0 << QByteArray("\x64\x00", 2);
        }
    }

    void aHoleIsReadAsZeros()
    {
        QFETCH(qint64, hole);
        QFETCH(int, cutBeforeHole);
        QFETCH(QByteArray, lengthOf1);
        QByteArray before = records(1, 3).chopped(cutBeforeHole);
        // 64 00 in the low bytes makes the length 100, which is within the limit of 200. An empty
        // lengthOf1 replaces zero bytes with nothing.
        before.replace(4, lengthOf1.size(), lengthOf1);
        const QByteArray after = records(4, 5);

        JournalRecordReader zeros(largest, 1);
        zeros.feed(before);
        zeros.feed(QByteArray(hole, '\0'));
        zeros.feed(after);
        zeros.finish();
        JournalRecordReader skipped(largest, 1);
        skipped.feed(before);
        skipped.skipHole(hole);
        skipped.feed(after);
        skipped.finish();
        QCOMPARE(outcomeOf(skipped), outcomeOf(zeros));
        // Two equal outcomes could both be poor, so reading must also recover after the hole and
        // keep record 2, which no row cuts.
        QCOMPARE(outcomeOf(skipped).ids.last(), 5u);
        QVERIFY(outcomeOf(skipped).ids.contains(2));
    }

    // Exactly the largest values are a record; one byte more is not, whatever its checksum.
    void theLargestRecordIsKept()
    {
        const auto padded = [](int n, qsizetype size) {
            QByteArray text = QByteArrayLiteral("{\"n\":") + QByteArray::number(n) +
                              QByteArrayLiteral(",\"pad\":\"");
            // Leaves room for the two closing characters. For n = 1 the text so far has 14 bytes,
            // so a size of 200 takes 184 x's.
            text += QByteArray(size - text.size() - 2, 'x');
            return text + QByteArrayLiteral("\"}");
        };
        JournalRecordReader reader(largest, 1);
        reader.feed(JournalRecordReader::frame(1, padded(1, largest)) +
                    JournalRecordReader::frame(2, padded(2, largest + 1)) + records(3, 3));
        reader.finish();
        QCOMPARE(outcomeOf(reader).ids, (QList<quint64>{1, 3}));
        QCOMPARE(reader.droppedRecords(), 1u);
        QCOMPARE(reader.damagedBytes(), qint64(JournalRecordReader::headerSize + largest + 1));
        QCOMPARE(reader.tailBytes(), 0);
    }

    // Records lost among those kept elsewhere are not counted, nor ids before the file's first.
    void onlyLostRecordsAfterTheFoldCount()
    {
        QByteArray bytes = records(5, 12);
        // Records 5 to 9 have this size, so record 10 starts at five times it. From 10 on a record
        // is one byte longer.
        const qsizetype recordSize = records(5, 5).size();
        bytes[1 * recordSize + 25] ^= 0x01; // 6
        bytes[5 * recordSize + 25] ^= 0x01; // 10
        // Records 6 and 10 are lost. With 0 both count, with 6 only record 10 does, and with 10
        // neither, while the six intact records are kept each time.
        for (const auto& [keptThrough, dropped] :
             {std::pair{0u, 2u}, std::pair{6u, 1u}, std::pair{10u, 0u}}) {
            JournalRecordReader reader(largest, 5, keptThrough);
            reader.feed(bytes);
            reader.finish();
            QCOMPARE(reader.records().size(), 6);
            QCOMPARE(reader.droppedRecords(), quint64(dropped));
        }
    }
};

QTEST_GUILESS_MAIN(JournalRecordReaderTest)
#include "JournalRecordReaderTest.moc"
