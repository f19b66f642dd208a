/*
 * Tests the journal through real files: most tests append records, destroy the journal and open a
 * new one on the same folder to see what is replayed. Helpers build records and damage files byte
 * by byte without the journal's own writer, so reader and writer cannot agree on a wrong format
 * unnoticed. Confirmations gather in one member list that the tests wait on, and its count runs on
 * across every journal a test opens. The inner scopes matter: leaving one runs the journal's
 * destructor, which finishes the pending records before the files are looked at.
 */
#include "platform/SubmissionJournal.h"

#include "common/SubmissionLimits.h"
#include "platform/JournalRecordReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <limits>
#include <memory>
#include <unistd.h>

namespace {
qsizetype largestSubmission()
{
    return HandOffProtocol::largestSubmissionBytes();
}

// What one callback of the journal reported, with the id that append() had returned for that
// record. A record refused for its size carries id 0.
struct Confirmation {
    quint64 id = 0;
    bool durable = false;
    QString error;
    bool onOwnerThread = false;
};

QStringList journalFiles(const QString& folder)
{
    // The names hold ids padded with zeros to 20 digits, so sorting by name sorts by id. The
    // pattern must match to the end of the name, so files moved aside as ".journal.damaged-" or
    // ".journal.blocked-" are not counted.
    return QDir(folder).entryList({QStringLiteral("submissions-*.journal")}, QDir::Files,
                                  QDir::Name);
}

QList<quint64> idsOf(const QList<SubmissionJournal::Record>& records)
{
    QList<quint64> ids;
    for (const auto& record : records)
        ids.append(record.id);
    return ids;
}

QList<int> numbersOf(const QList<SubmissionJournal::Record>& records)
{
    // Reads back the "n" that submission() stored, which tells which submission survived even
    // where ids are not the point. A record without "n" would show up as 0.
    QList<int> numbers;
    for (const auto& record : records)
        numbers.append(record.values.value(QStringLiteral("n")).toInt());
    return numbers;
}

// Written here bit by bit, apart from the journal's own table, from what docs/settings.md says
// of a record: so that a file of the documented form is what the tests read.
quint32 documentedCrc32(QByteArrayView bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is mixed in exactly when the bit shifted out was 1. With no bytes at all the
        // result is 0.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Lowest byte first: 0x0102 in 4 bytes becomes 02 01 00 00. Bits above the asked width are
// dropped.
QByteArray littleEndian(quint64 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

QByteArray documentedRecord(quint64 id, const QByteArray& payload)
{
    // The checksum covers length, id and payload but not the four bytes of magic before them. The
    // header is 4 + 4 + 8 + 4 = 20 bytes, so the payload "[4]" makes a record of 23 bytes.
    const QByteArray fields = littleEndian(quint64(payload.size()), 4) + littleEndian(id, 8);
    return "VKJ1" + fields + littleEndian(documentedCrc32(fields + payload), 4) + payload;
}

QByteArray bytesOf(const QString& path)
{
    // A file that cannot be opened gives the same empty result as an empty one.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Where each record of a file of whole records starts, and the end of the file last.
QList<qsizetype> recordStarts(const QByteArray& bytes)
{
    QList<qsizetype> starts;
    qsizetype at = 0;
    // Steps from header to header by the stored length without checking magic or checksum, so the
    // bytes must be undamaged. Three of the four length bytes are read, enough for payloads below
    // 16 MiB. Two records with 40 bytes of values give 0, 60 and 120.
    while (at + 20 <= bytes.size()) {
        starts.append(at);
        at += 20 + qsizetype(quint8(bytes[at + 4])) + (qsizetype(quint8(bytes[at + 5])) << 8) +
              (qsizetype(quint8(bytes[at + 6])) << 16);
    }
    starts.append(bytes.size());
    return starts;
}

// How a test damages a journal of ten whole records, ids and "n" 1 to 10.
enum class Damage {
    FlippedValueByte,
    FlippedLengthByte,
    FlippedMagic,
    HugeLength,
    RepeatedId,
    DecreasingId,
    ValuesNotAnObject,
    ValuesNotJson,
    GarbageBetweenRecords,
    HoleBetweenRecords,
    FirstRecordFlipped,
    TwoRecordsFlipped,
    ThreeRecordsZeroed,
    LastRecordFlipped,
};

// The ten records with the damage done; for a hole, the bytes before and after it.
struct DamagedBytes {
    QByteArray before;
    // Zero means that "before" is the whole file and "after" is empty.
    qint64 hole = 0;
    QByteArray after;
};

DamagedBytes damaged(const QByteArray& whole, Damage damage)
{
    // Ten records give eleven entries, the last being the end of the file. This is why the lambdas
    // below can take records counted from 1 and still find the end of record 10.
    const QList<qsizetype> starts = recordStarts(whole);
    const auto record = [&](int n) { return whole.mid(starts[n - 1], starts[n] - starts[n - 1]); };
    const auto records = [&](int first, int last) {
        return whole.mid(starts[first - 1], starts[last] - starts[first - 1]);
    };
    QByteArray bytes = whole;
    // Changes the lowest bit of one byte, counted from the start of record n. Offsets 0 to 3 are
    // the magic, 4 to 7 the length, 8 to 15 the id, 16 to 19 the checksum, and the values start at
    // 20.
    const auto flip = [&bytes, &starts](int n, qsizetype offset) {
        bytes[starts[n - 1] + offset] = char(bytes[starts[n - 1] + offset] ^ 0x01);
    };
    switch (damage) {
    case Damage::FlippedValueByte:
        flip(4, 30);
        break;
    case Damage::FlippedLengthByte:
        // The low byte of the length changes by one, so the checksum fails and the place where the
        // next record seems to start is wrong too. Record 5 must still be found.
        flip(4, 4);
        break;
    case Damage::FlippedMagic:
        bytes[starts[3]] = 'X';
        break;
    case Damage::HugeLength:
        // A length of nearly 4 GiB, far past the end of the file. A reader that skipped ahead by
        // it would lose records 5 to 10.
        bytes.replace(starts[3] + 4, 4, littleEndian(0xFFFFFF00u, 4));
        break;
    case Damage::RepeatedId:
        // The second copy of record 4 is whole and its checksum is right; its id alone gives it
        // away.
        bytes = records(1, 4) + record(4) + records(5, 10);
        break;
    case Damage::DecreasingId:
        // After 6 comes a whole copy of record 2, so the ids run 1 to 6, 2, 7 to 10. The copy must
        // go without taking 7 with it.
        bytes = records(1, 6) + record(2) + records(7, 10);
        break;
    case Damage::ValuesNotAnObject:
        // The checksum is computed for the bad values, so the record passes every check but that
        // of its contents. The same holds for the broken JSON in the next case.
        bytes = records(1, 3) + documentedRecord(4, "[4]") + records(5, 10);
        break;
    case Damage::ValuesNotJson:
        bytes = records(1, 3) + documentedRecord(4, "{\"n\":") + records(5, 10);
        break;
    case Damage::GarbageBetweenRecords: {
        // Holds the magic twice, so finding it must not be enough to accept a record. After the
        // second one the bytes 00 25 4A 6F stand where a length would be, which is more than the
        // file holds.
        QByteArray garbage = "VKJ1 not a record, VKJ1";
        for (int i = 0; i < 1000; ++i)
            garbage.append(char((i * 37) & 0xFF));
        bytes = records(1, 4) + garbage + records(5, 10);
        break;
    }
    case Damage::HoleBetweenRecords:
        // Handed back in parts, so that the 64 MiB of zeros are made by growing the file and not
        // by building them in memory here.
        return {records(1, 5), 64 * 1024 * 1024, records(6, 10)};
    case Damage::FirstRecordFlipped:
        flip(1, 25);
        break;
    case Damage::TwoRecordsFlipped:
        flip(3, 25);
        flip(7, 25);
        break;
    case Damage::ThreeRecordsZeroed:
        // Covers records 4, 5 and 6 from the first byte of 4 to the first byte of 7, leaving no
        // magic between 3 and 7. The jump in the ids is what shows that three are missing.
        bytes.replace(starts[3], starts[6] - starts[3], QByteArray(starts[6] - starts[3], '\0'));
        break;
    case Damage::LastRecordFlipped:
        flip(10, 25);
        break;
    }
    return {bytes, 0, {}};
}
} // namespace

// Lets the test data table hold Damage values, for addColumn and QFETCH.
Q_DECLARE_METATYPE(Damage)

// The journal on real files in a temporary folder: what is confirmed comes back after a
// restart, a record cut short does not take the others with it, and folded records go.
class SubmissionJournalTest : public QObject {
    Q_OBJECT

private:
    // Filled by the callbacks in the order they arrive. Tests wait for its size to reach the
    // number of records appended so far, refused ones included.
    QList<Confirmation> m_confirmed;

    quint64 append(SubmissionJournal& journal, const QVariantMap& values)
    {
        // The callback is handed over before append() has returned the id, so both share this
        // place for it. It is filled as soon as append() returns, and a callback that runs later
        // reads the final value.
        auto id = std::make_shared<quint64>(0);
        *id = journal.append(values, [this, id, thread = QThread::currentThread()](
                                         bool durable, const QString& error) {
            m_confirmed.append({*id, durable, error, QThread::currentThread() == thread});
        });
        return *id;
    }

    static QVariantMap submission(int n)
    {
        return {{QStringLiteral("url"), QStringLiteral("http://127.0.0.1/file-%1").arg(n)},
                {QStringLiteral("n"), n}};
    }

    // Ten records, ids and "n" 1 to 10, in one file of folder, then damaged; the file's path.
    QString writeDamagedJournal(const QString& folder, Damage damage)
    {
        {
            // Leaving this scope destroys the journal, which writes out what is still pending;
            // reading the file earlier could find fewer than ten records.
            SubmissionJournal journal(folder, 0, largestSubmission());
            for (int n = 1; n <= 10; ++n)
                append(journal, submission(n));
        }
        // The ten confirmations belong to the setup, and the tests count from their own first
        // append.
        m_confirmed.clear();
        const QString path = QDir(folder).filePath(journalFiles(folder).value(0));
        const DamagedBytes bytes = damaged(bytesOf(path), damage);
        writeBytes(path, bytes.before);
        if (bytes.hole > 0) {
            QFile file(path);
            // Growing the file leaves a gap that reads as zeros, and the remaining records are
            // written after it.
            if (file.open(QIODevice::ReadWrite) && file.resize(file.size() + bytes.hole) &&
                file.seek(file.size()))
                file.write(bytes.after);
        }
        return path;
    }

private slots:
    // QTest calls this before each test function and each row of its data, so counts start from
    // zero every time.
    void init() { m_confirmed.clear(); }

    void confirmedRecordsComeBackAfterARestart()
    {
        QTemporaryDir dir;
        // Values that a careless trip through JSON would spoil: quotes, a newline and letters
        // outside ASCII, a number too large for a double to hold exactly, a negative one, and an
        // empty string.
        const QVariantMap awkward{
            {QStringLiteral("url"), QStringLiteral("https://127.0.0.1/\u00e9t\u00e9?a=\"1\"\n")},
            {QStringLiteral("size"), QVariant::fromValue(std::numeric_limits<quint64>::max())},
            {QStringLiteral("offset"), QVariant::fromValue(qint64(-5))},
            {QStringLiteral("autoStart"), true},
            {QStringLiteral("empty"), QString()},
        };
        QList<quint64> ids;
        {
            SubmissionJournal journal(dir.path(), 0, largestSubmission());
            QVERIFY(journal.unfoldedRecords().isEmpty());
            ids.append(append(journal, awkward));
            for (int n = 1; n < 50; ++n)
                ids.append(append(journal, submission(n)));
            // Runs the event loop while it waits, which lets confirmations reach this thread.
            QTRY_COMPARE(m_confirmed.size(), 50);
        }
        for (qsizetype i = 0; i < ids.size(); ++i) {
            QCOMPARE(m_confirmed.at(i).id, ids.at(i)); // confirmed in the order appended
            QVERIFY(m_confirmed.at(i).durable);
            QVERIFY(m_confirmed.at(i).onOwnerThread);
            if (i > 0)
                QCOMPARE(ids.at(i), ids.at(i - 1) + 1);
        }

        const SubmissionJournal reopened(dir.path(), 0, largestSubmission());
        QCOMPARE(idsOf(reopened.unfoldedRecords()), ids);
        const QVariantMap first = reopened.unfoldedRecords().first().values;
        QCOMPARE(first.value("url").toString(), awkward.value("url").toString());
        // 2^64 - 1 as a double would come back as 2^64, so this fails if the number is not kept as
        // an integer.
        QCOMPARE(first.value("size").toULongLong(), std::numeric_limits<quint64>::max());
        QCOMPARE(first.value("offset").toLongLong(), qint64(-5));
        QCOMPARE(first.value("autoStart").toBool(), true);
        QCOMPARE(first.value("empty").toString(), QString());
        QCOMPARE(reopened.unfoldedRecords().last().values.value("n").toInt(), 49);
        QVERIFY(reopened.problems().isEmpty());
    }

    void theDestructorConfirmsEveryRecordHandedOver()
    {
        QTemporaryDir dir;
        {
            SubmissionJournal journal(dir.path(), 0, largestSubmission());
            for (int n = 0; n < 100; ++n)
                append(journal, submission(n));
        }
        // No event loop ran since the records were appended, so those confirmations still pending
        // at the end of the scope had to be made by the destructor itself, on this thread.
        QCOMPARE(m_confirmed.size(), 100);
        for (const Confirmation& confirmation : std::as_const(m_confirmed))
            QVERIFY(confirmation.durable && confirmation.onOwnerThread);
        QCOMPARE(SubmissionJournal(dir.path(), 0, largestSubmission()).unfoldedRecords().size(),
                 100);
    }

    void aRecordCutShortLeavesTheEarlierOnes_data()
    {
        QTest::addColumn<int>("cut");            // bytes taken off the end of the file
        QTest::addColumn<QByteArray>("garbage"); // then appended
        // A record here is about 60 bytes, 20 of them header. Taking off 53 leaves the first few
        // bytes of the header and nothing of the values.
        QTest::newRow("cut in the header") << 60 - 7 << QByteArray();
        QTest::newRow("cut in the values") << 10 << QByteArray();
        QTest::newRow("one byte missing") << 1 << QByteArray();
        // Still valid JSON: only the checksum can tell.
        QTest::newRow("a changed byte") << 3 << QByteArray("5\"}");
        QTest::newRow("zeros after the last record") << 0 << QByteArray(4096, '\0');
    }

    void aRecordCutShortLeavesTheEarlierOnes()
    {
        QFETCH(int, cut);
        QFETCH(QByteArray, garbage);
        QTemporaryDir dir;
        {
            SubmissionJournal journal(dir.path(), 0, largestSubmission());
            for (int n = 0; n < 5; ++n)
                append(journal, submission(n));
        }
        const QStringList files = journalFiles(dir.path());
        QCOMPARE(files.size(), 1);
        QFile file(dir.filePath(files.first()));
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        QVERIFY(file.resize(size - cut));
        QVERIFY(file.seek(size - cut));
        file.write(garbage);
        file.close();

        SubmissionJournal reopened(dir.path(), 0, largestSubmission());
        // Four records stay whole when the last one was cut or changed; five when nothing was cut
        // and zeros were merely added. The "changed byte" row has garbage but also a cut, so it
        // expects 4.
        const int whole = garbage.isEmpty() || cut > 0 ? 4 : 5;
        QCOMPARE(reopened.unfoldedRecords().size(), whole);
        QCOMPARE(reopened.unfoldedRecords().last().values.value("n").toInt(), whole - 1);
        QCOMPARE(reopened.problems().size(), 1);
        QVERIFY(reopened.problems().first().contains(QStringLiteral("not a whole record")));

        // The next records go to a file of their own, after the damaged one.
        const quint64 next = append(reopened, submission(99));
        // Five confirmations came from the first journal and one from this append.
        QTRY_COMPARE(m_confirmed.size(), 6);
        // Ids go on from the last whole record: with four whole ones the new record gets 5, the id
        // that the broken record had.
        QCOMPARE(next, quint64(whole) + 1);
        QCOMPARE(journalFiles(dir.path()).size(), 2);
        const SubmissionJournal again(dir.path(), 0, largestSubmission());
        QCOMPARE(again.unfoldedRecords().size(), whole + 1);
        QCOMPARE(again.unfoldedRecords().last().values.value("n").toInt(), 99);
    }

    // The whole protocol with a save: records folded into a save that is on disk go, later
    // ones stay, and the ids go on growing.
    void foldedRecordsAreDroppedOnceTheSaveIsOnDisk()
    {
        QTemporaryDir dir;
        quint64 folded = 0;
        quint64 later = 0;
        {
            SubmissionJournal journal(dir.path(), 0, largestSubmission());
            for (int n = 0; n < 3; ++n)
                append(journal, submission(n));
            // Returns the last id given out so far and makes later records go to another file.
            // Files are dropped whole, so without the change of file record 4 would go along with
            // records 1 to 3.
            folded = journal.beginFold();
            QCOMPARE(folded, 3u);
            later = append(journal, submission(3));
            QTRY_COMPARE(m_confirmed.size(), 4);
            QCOMPARE(journalFiles(dir.path()).size(), 2);
            // A save that failed keeps everything.
            journal.discardWhenWritten(folded)(false);
        }
        // Opened with 0 as the folded-through id, so all that is still on disk comes back.
        QCOMPARE(idsOf(SubmissionJournal(dir.path(), 0, largestSubmission()).unfoldedRecords()),
                 (QList<quint64>{1, 2, 3, 4}));
        {
            SubmissionJournal journal(dir.path(), 0, largestSubmission());
            QCOMPARE(journal.beginFold(), 4u); // the replayed records are covered
            // Discards up to 3, the earlier fold, and not up to the 4 just returned. The file with
            // record 4 must therefore stay.
            journal.discardWhenWritten(folded)(true);
        }
        // Only the file with the record after the fold is left.
        QCOMPARE(journalFiles(dir.path()).size(), 1);
        QCOMPARE(
            idsOf(SubmissionJournal(dir.path(), folded, largestSubmission()).unfoldedRecords()),
            QList<quint64>{later});

        // A start whose saved list holds everything deletes every file; new ids come after.
        SubmissionJournal journal(dir.path(), later, largestSubmission());
        QVERIFY(journal.unfoldedRecords().isEmpty());
        QVERIFY(journalFiles(dir.path()).isEmpty());
        // The folder is empty by now, so the next id can come only from the folded-through id
        // given to the constructor.
        QCOMPARE(append(journal, submission(4)), later + 1);
        QTRY_COMPARE(m_confirmed.size(), 5);
    }

    void aFoldWithoutNewRecordsStartsNoFile()
    {
        QTemporaryDir dir;
        // An empty folder and a saved list that already covers ids up to 7.
        SubmissionJournal journal(dir.path(), 7, largestSubmission());
        QCOMPARE(journal.beginFold(), 7u);
        QCOMPARE(journal.beginFold(), 7u);
        journal.discardWhenWritten(7)(true);
        QCOMPARE(append(journal, submission(0)), 8u);
        QTRY_COMPARE(m_confirmed.size(), 1);
        // The file is named after its first record, 8, and neither fold left an empty file behind.
        QCOMPARE(journalFiles(dir.path()), QStringList{"submissions-00000000000000000008.journal"});
    }

    void aDiscardAfterTheJournalIsGoneDoesNothing()
    {
        QTemporaryDir dir;
        // Outlives the journal, as the callback of a background save may when the application
        // closes.
        std::function<void(bool)> discard;
        {
            SubmissionJournal journal(dir.path(), 0, largestSubmission());
            append(journal, submission(0));
            discard = journal.discardWhenWritten(journal.beginFold());
        }
        discard(true);
        // The fold covered the one record, so a discard that still worked would have deleted this
        // file.
        QCOMPARE(journalFiles(dir.path()).size(), 1);
    }

    void aRecordThatCannotBeWrittenIsReportedAndNotReplayed()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("settings"));
        {
            // Closing the blocker at the end of the scope leaves the file in place, so no folder
            // of that name can be made.
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder belongs
        }
        {
            SubmissionJournal journal(folder, 0, largestSubmission());
            append(journal, submission(0));
            QTRY_COMPARE(m_confirmed.size(), 1);
            QVERIFY(!m_confirmed.first().durable);
            // The message must name the folder that could not be used.
            QVERIFY2(m_confirmed.first().error.contains(folder),
                     qPrintable(m_confirmed.first().error));

            // Once the folder can be made, the next record is written.
            QVERIFY(QFile::remove(folder));
            append(journal, submission(1));
            QTRY_COMPARE(m_confirmed.size(), 2);
            QVERIFY(m_confirmed.last().durable);
        }
        const SubmissionJournal reopened(folder, 0, largestSubmission());
        // The record reported as not durable must not turn up later; the second one alone is
        // replayed.
        QCOMPARE(reopened.unfoldedRecords().size(), 1);
        QCOMPARE(reopened.unfoldedRecords().first().values.value("n").toInt(), 1);
    }

    // One damaged record costs that record, never the whole ones after it.
    void aDamagedJournalKeepsEveryWholeRecord_data()
    {
        QTest::addColumn<Damage>("damage");
        // The "n" of the records a start must replay, in order. Two whole records with the same
        // "n" would fail the comparison as well.
        QTest::addColumn<QList<int>>("kept");
        QTest::addColumn<int>("dropped"); // -1: not taken for damage
        const QList<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        const QList<int> withoutFour{1, 2, 3, 5, 6, 7, 8, 9, 10};
        QTest::newRow("flipped byte in the values of record 4 of 10")
            << Damage::FlippedValueByte << withoutFour << 1;
        QTest::newRow("flipped byte in the length of record 4")
            << Damage::FlippedLengthByte << withoutFour << 1;
        QTest::newRow("flipped magic of record 4") << Damage::FlippedMagic << withoutFour << 1;
        QTest::newRow("huge length in record 4") << Damage::HugeLength << withoutFour << 1;
        QTest::newRow("a repeated id") << Damage::RepeatedId << all << 1;
        QTest::newRow("a decreasing id") << Damage::DecreasingId << all << 1;
        QTest::newRow("values that are not an object")
            << Damage::ValuesNotAnObject << withoutFour << 1;
        QTest::newRow("values that are not JSON") << Damage::ValuesNotJson << withoutFour << 1;
        // Nothing lost (the ids follow one another), but the file is not what was written.
        QTest::newRow("garbage between records") << Damage::GarbageBetweenRecords << all << 0;
        QTest::newRow("a hole between records") << Damage::HoleBetweenRecords << all << 0;
        QTest::newRow("the first record damaged")
            << Damage::FirstRecordFlipped << QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10} << 1;
        QTest::newRow("two records damaged")
            << Damage::TwoRecordsFlipped << QList<int>{1, 2, 4, 5, 6, 8, 9, 10} << 2;
        QTest::newRow("three records zeroed")
            << Damage::ThreeRecordsZeroed << QList<int>{1, 2, 3, 7, 8, 9, 10} << 3;
        // At the end, damage looks like an append cut short by a crash: not whole, ignored.
        QTest::newRow("the last record damaged")
            << Damage::LastRecordFlipped << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9} << -1;
    }

    void aDamagedJournalKeepsEveryWholeRecord()
    {
        QFETCH(Damage, damage);
        QFETCH(QList<int>, kept);
        QFETCH(int, dropped);
        QTemporaryDir dir;
        const QString path = writeDamagedJournal(dir.path(), damage);
        const QByteArray damagedBytes = bytesOf(path);
        {
            SubmissionJournal reopened(dir.path(), 0, largestSubmission());
            QCOMPARE(numbersOf(reopened.unfoldedRecords()), kept);
            // Damage at the very end is reported as a problem but not as a damaged file, so there
            // is nothing to move aside and the rest of the test does not apply.
            if (dropped < 0) {
                QVERIFY(reopened.damagedFiles().isEmpty());
                QCOMPARE(reopened.problems().size(), 1);
                QVERIFY(reopened.problems().first().contains(QStringLiteral("not a whole record")));
                return;
            }
            QCOMPARE(reopened.damagedFiles().size(), 1);
            const SubmissionJournal::DamagedFile& report = reopened.damagedFiles().first();
            QCOMPARE(report.path, path);
            QCOMPARE(report.droppedRecords, quint64(dropped));
            // The name is settled and announced at the start, before the file is moved, so that
            // the message already says where it will be found.
            QVERIFY2(report.keptAs.startsWith(path + QStringLiteral(".damaged-")),
                     qPrintable(report.keptAs));
            QVERIFY2(reopened.problems().join(u'\n').contains(report.keptAs),
                     qPrintable(reopened.problems().join(u'\n')));
            // Until the saved list holds the whole records, they stay where a start finds them.
            QCOMPARE(bytesOf(path), damagedBytes);
            QVERIFY(!QFileInfo::exists(report.keptAs));
            // Plays a save that succeeded: the fold covers every replayed record, which allows the
            // damaged file to leave its place.
            reopened.discardWhenWritten(reopened.beginFold())(true);
        }
        // Then the file is kept aside as it was, never deleted, and a start finds it no more.
        QVERIFY(journalFiles(dir.path()).isEmpty());
        const QStringList aside =
            QDir(dir.path()).entryList({QStringLiteral("submissions-*.journal.damaged-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(bytesOf(dir.filePath(aside.first())), damagedBytes);
        // A start after that save, with 10 as the folded-through id. The file set aside must not
        // be reported a second time.
        const SubmissionJournal again(dir.path(), 10, largestSubmission());
        QVERIFY(again.unfoldedRecords().isEmpty());
        QVERIFY(again.damagedFiles().isEmpty());
        QVERIFY(again.problems().isEmpty());
    }

    // Damage among records that the saved list holds already loses nothing: the file goes
    // aside at once, and only records after the fold count as lost.
    void damageAmongSavedRecordsLosesNothing()
    {
        QTemporaryDir dir;
        const QString path = writeDamagedJournal(dir.path(), Damage::TwoRecordsFlipped);
        {
            const SubmissionJournal journal(dir.path(), 5, largestSubmission());
            // Records 3 and 7 are damaged. With 5 folded through, 6 is the first to replay and 7
            // the one loss; 3 is in the saved list.
            QCOMPARE(numbersOf(journal.unfoldedRecords()), (QList<int>{6, 8, 9, 10}));
            QCOMPARE(journal.damagedFiles().size(), 1);
            QCOMPARE(journal.damagedFiles().first().droppedRecords, 1u); // 7, not 3
        }
        // The file is still in its place here, because records after the fold had yet to be saved.
        const QByteArray damagedBytes = bytesOf(path);
        {
            const SubmissionJournal journal(dir.path(), 10, largestSubmission());
            QVERIFY(journal.unfoldedRecords().isEmpty());
            QCOMPARE(journal.damagedFiles().size(), 1);
            QCOMPARE(journal.damagedFiles().first().droppedRecords, 0u);
            // Checked while the journal is still open: with everything folded the constructor
            // moves the file itself and waits for no save.
            QVERIFY(journalFiles(dir.path()).isEmpty());
            QCOMPARE(bytesOf(journal.damagedFiles().first().keptAs), damagedBytes);
        }
    }

    // The largest record the submission limits allow is read back; one byte more is damage,
    // and the journal does not write it.
    void aRecordIsAtMostTheLargestASubmissionMakes()
    {
        QTemporaryDir dir;
        // Turns a limit on the submission, 100 here, into the most bytes its values may take in a
        // record.
        const qsizetype largest = JournalRecordReader::largestValuesFor(100);
        const auto valuesOf = [](int n, qsizetype size) {
            QByteArray text = QByteArrayLiteral("{\"n\":") + QByteArray::number(n) +
                              QByteArrayLiteral(",\"pad\":\"");
            // Pads the object to exactly "size" bytes, keeping 2 for the closing quote and brace.
            // For n = 3 and size 40 the start takes 14 bytes, so 24 letters follow: 14 + 24 + 2 =
            // 40. The size must be at least 16 for a number of one digit.
            text += QByteArray(size - text.size() - 2, 'x');
            return text + QByteArrayLiteral("\"}");
        };
        // Record 2 is whole and its checksum is right, so its length is the sole reason to drop
        // it. Record 3 shows that reading goes on after it.
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("submissions-00000000000000000001.journal")),
                           documentedRecord(1, valuesOf(1, largest)) +
                               documentedRecord(2, valuesOf(2, largest + 1)) +
                               documentedRecord(3, valuesOf(3, 40))));
        {
            SubmissionJournal journal(dir.path(), 0, 100);
            QCOMPARE(numbersOf(journal.unfoldedRecords()), (QList<int>{1, 3}));
            QCOMPARE(journal.damagedFiles().size(), 1);
            QCOMPARE(journal.damagedFiles().first().droppedRecords, 1u);

            // The text alone has "largest" letters, so with the key, quotes and braces around it
            // the values are over the limit.
            QVariantMap tooLarge{{QStringLiteral("pad"), QString(largest, u'x')}};
            // A refusal returns 0 and uses up no id: the next record gets 4, right after the 3
            // read from the file.
            QCOMPARE(append(journal, tooLarge), 0u);
            QCOMPARE(append(journal, submission(4)), 4u);
            QTRY_COMPARE(m_confirmed.size(), 2);
            QVERIFY(!m_confirmed.at(0).durable);
            QVERIFY2(m_confirmed.at(0).error.contains(QString::number(largest)),
                     qPrintable(m_confirmed.at(0).error));
            QVERIFY(m_confirmed.at(1).durable);
        }
        QCOMPARE(numbersOf(SubmissionJournal(dir.path(), 0, 100).unfoldedRecords()),
                 (QList<int>{1, 3, 4}));
    }

    // A record whose forcing failed is refused and not replayed; the next one is written.
    void aRecordThatCannotBeForcedIsRefusedAndNotReplayed()
    {
        QTemporaryDir dir;
        {
            SubmissionJournal journal(dir.path(), 0, largestSubmission());
            append(journal, submission(1));
            QTRY_COMPARE(m_confirmed.size(), 1);
            // Stands in for the call that forces a file to disk and fails as a disk error would.
            // It is set on the class and not on this journal, so it stays in force until it is put
            // back.
            SubmissionJournal::setForceCall([](int) {
                errno = EIO;
                return -1;
            });
            append(journal, submission(2));
            append(journal, submission(3));
            // Both refusals must have arrived before the real call returns; otherwise one of the
            // two records could still be forced with success.
            QTRY_COMPARE(m_confirmed.size(), 3);
            SubmissionJournal::setForceCall(nullptr);
            // Positions in the list of confirmations, not ids: these are submissions 2 and 3.
            for (const int refused : {1, 2}) {
                QVERIFY(!m_confirmed.at(refused).durable);
                QVERIFY2(m_confirmed.at(refused).error.contains(QStringLiteral("Cannot force")),
                         qPrintable(m_confirmed.at(refused).error));
            }
            append(journal, submission(4));
            QTRY_COMPARE(m_confirmed.size(), 4);
            QVERIFY(m_confirmed.last().durable);
        }
        const SubmissionJournal reopened(dir.path(), 0, largestSubmission());
        // A failed force says nothing about whether the bytes reached the file, so the refused
        // records must be gone from it, and without leaving anything that reads as damage.
        QCOMPARE(numbersOf(reopened.unfoldedRecords()), (QList<int>{1, 4}));
        QVERIFY(reopened.damagedFiles().isEmpty());
    }

    // A folder or a dangling link where the next file is to be made is moved aside; the
    // submission is taken.
    void aBlockedFileNameIsMovedAside_data()
    {
        QTest::addColumn<bool>("folder"); // else a dangling symbolic link
        QTest::newRow("a folder") << true;
        QTest::newRow("a dangling symbolic link") << false;
    }

    void aBlockedFileNameIsMovedAside()
    {
        QFETCH(bool, folder);
        QTemporaryDir dir;
        // The name the journal picks for its first file in an empty folder, as the first id is 1.
        const QString blocked =
            dir.filePath(QStringLiteral("submissions-00000000000000000001.journal"));
        // The folder has something in it, so its contents can be looked for after the move.
        if (folder)
            QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inside")));
        else
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), blocked));
        {
            SubmissionJournal journal(dir.path(), 0, largestSubmission());
            QVERIFY(journal.problems().isEmpty());
            QCOMPARE(append(journal, submission(1)), 1u);
            QTRY_COMPARE(m_confirmed.size(), 1);
            QVERIFY2(m_confirmed.first().durable, qPrintable(m_confirmed.first().error));
        }
        // isFile() follows links, so the second check is needed to tell a real file from a link to
        // one.
        QVERIFY(QFileInfo(blocked).isFile() && !QFileInfo(blocked).isSymLink());
        // A plain listing leaves out a link whose target does not exist; QDir::System brings it
        // in.
        const QStringList aside =
            QDir(dir.path())
                .entryList({QStringLiteral("submissions-*.journal.blocked-*")},
                           QDir::AllEntries | QDir::System | QDir::Hidden);
        QCOMPARE(aside.size(), 1);
        const QFileInfo kept(dir.filePath(aside.first()));
        QCOMPARE(kept.isSymLink(), !folder);
        if (folder)
            QVERIFY(QFileInfo::exists(kept.filePath() + QStringLiteral("/inside")));
        QCOMPARE(numbersOf(SubmissionJournal(dir.path(), 0, largestSubmission()).unfoldedRecords()),
                 QList<int>{1});
    }

    // Ids never wrap: a record after the largest id is refused, and nothing is written.
    void theIdAtTheTopIsRefused()
    {
        // 18446744073709551615 has 20 digits, which just fills the number in the file name.
        constexpr quint64 top = std::numeric_limits<quint64>::max();
        QTemporaryDir dir;
        {
            SubmissionJournal journal(dir.path(), top - 1, largestSubmission());
            // The last id there is. One more would wrap to 0, and later records would sort before
            // the earlier ones.
            QCOMPARE(append(journal, submission(1)), top);
            append(journal, submission(2));
            QTRY_COMPARE(m_confirmed.size(), 2);
            QVERIFY(m_confirmed.at(0).durable);
            QVERIFY(!m_confirmed.at(1).durable);
            QVERIFY2(m_confirmed.at(1).error.contains(QStringLiteral("no id")),
                     qPrintable(m_confirmed.at(1).error));
        }
        QCOMPARE(idsOf(SubmissionJournal(dir.path(), 0, largestSubmission()).unfoldedRecords()),
                 QList<quint64>{top});
        // Known only from the files, the top is refused as well.
        SubmissionJournal journal(dir.path(), 0, largestSubmission());
        append(journal, submission(3));
        QTRY_COMPARE(m_confirmed.size(), 3);
        QVERIFY(!m_confirmed.last().durable);
        // The file of the top id is still the one file; the refusal made no other.
        QCOMPARE(journalFiles(dir.path()).size(), 1);
    }

    void otherFilesInTheFolderAreLeftAlone()
    {
        QTemporaryDir dir;
        // Names close to a journal's: one with too few digits, one with an ending after
        // ".journal".
        const QStringList others{"settings.json", "submissions-12.journal",
                                 "submissions-00000000000000000001.journal.bak"};
        for (const QString& name : others) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        {
            // With 100 folded through, a journal file for id 1 or 12 would be due for deletion. If
            // these names were taken for journals, their files would be gone.
            SubmissionJournal journal(dir.path(), 100, largestSubmission());
            QVERIFY(journal.problems().isEmpty());
        }
        for (const QString& name : others)
            QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
    }
};

// Provides the event loop that the waiting tests need, without a display.
QTEST_GUILESS_MAIN(SubmissionJournalTest)
#include "SubmissionJournalTest.moc"
