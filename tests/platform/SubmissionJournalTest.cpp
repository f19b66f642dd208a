/*
 * Exercises the submission journal on disk: a test appends records, waits for their confirmations
 * or destroys the journal, then opens another journal on the same folder and compares what is
 * replayed. The confirmations collect in m_confirmed through the append() helper, across all
 * journals a test opens, so the expected counts are running totals. The second constructor
 * argument is the id up to which the saved list already holds the records: 0 replays all that is
 * on disk, and numbering goes on after the highest id known.
 */
#include "platform/SubmissionJournal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <limits>
#include <memory>

namespace {
// What one callback of the journal reported. onOwnerThread is true if the callback ran on the
// thread that had called append().
struct Confirmation {
    quint64 id = 0;
    bool durable = false;
    QString error;
    bool onOwnerThread = false;
};

// Sorted by name. The journal pads the number in the name with zeros, so this is also the order of
// the ids.
QStringList journalFiles(const QString& folder)
{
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
} // namespace

// The journal on real files in a temporary folder: what is confirmed comes back after a
// restart, a record cut short does not take the others with it, and folded records go.
class SubmissionJournalTest : public QObject {
    Q_OBJECT

private:
    QList<Confirmation> m_confirmed;

    // The callback needs the id, but append() returns it only after taking the callback. The
    // shared value bridges that: it is filled in here and read when the confirmation comes. A
    // confirmation from inside append() would record id 0 and fail the id comparison.
    quint64 append(SubmissionJournal& journal, const QVariantMap& values)
    {
        auto id = std::make_shared<quint64>(0);
        *id = journal.append(values, [this, id, thread = QThread::currentThread()](
                                         bool durable, const QString& error) {
            m_confirmed.append({*id, durable, error, QThread::currentThread() == thread});
        });
        return *id;
    }

    // The number n is stored both in the url and on its own, so a replayed record can be told from
    // its neighbours.
    static QVariantMap submission(int n)
    {
        return {{QStringLiteral("url"), QStringLiteral("http://127.0.0.1/file-%1").arg(n)},
                {QStringLiteral("n"), n}};
    }

private slots:
    // One test object serves all the test functions, so confirmations left by the one before would
    // spoil the counts.
    void init() { m_confirmed.clear(); }

    void confirmedRecordsComeBackAfterARestart()
    {
        QTemporaryDir dir;
        // Values that a text format easily loses: non-ASCII letters, quotes, a line break, a
        // negative number, and a quint64 beyond 2^53, which a double could not hold exactly.
        const QVariantMap awkward{
            {QStringLiteral("url"), QStringLiteral("https://127.0.0.1/\u00e9t\u00e9?a=\"1\"\n")},
            {QStringLiteral("size"), QVariant::fromValue(std::numeric_limits<quint64>::max())},
            {QStringLiteral("offset"), QVariant::fromValue(qint64(-5))},
            {QStringLiteral("autoStart"), true},
            {QStringLiteral("empty"), QString()},
        };
        QList<quint64> ids;
        {
            // The block ends the first journal before the folder is opened again, as a restart
            // would.
            SubmissionJournal journal(dir.path(), 0);
            QVERIFY(journal.unfoldedRecords().isEmpty());
            ids.append(append(journal, awkward));
            // The awkward record and n = 1 to 49 make 50 records.
            for (int n = 1; n < 50; ++n)
                ids.append(append(journal, submission(n)));
            QTRY_COMPARE(m_confirmed.size(), 50);
        }
        for (qsizetype i = 0; i < ids.size(); ++i) {
            QCOMPARE(m_confirmed.at(i).id, ids.at(i)); // confirmed in the order appended
            QVERIFY(m_confirmed.at(i).durable);
            QVERIFY(m_confirmed.at(i).onOwnerThread);
            if (i > 0)
                QCOMPARE(ids.at(i), ids.at(i - 1) + 1);
        }

        const SubmissionJournal reopened(dir.path(), 0);
        QCOMPARE(idsOf(reopened.unfoldedRecords()), ids);
        const QVariantMap first = reopened.unfoldedRecords().first().values;
        QCOMPARE(first.value("url").toString(), awkward.value("url").toString());
        // A detour through double would turn 18446744073709551615 into a rounded value.
        QCOMPARE(first.value("size").toULongLong(), std::numeric_limits<quint64>::max());
        QCOMPARE(first.value("offset").toLongLong(), qint64(-5));
        QCOMPARE(first.value("autoStart").toBool(), true);
        QCOMPARE(first.value("empty").toString(), QString());
        QCOMPARE(reopened.unfoldedRecords().last().values.value("n").toInt(), 49);
        QVERIFY(reopened.problems().isEmpty());
    }

    void theDestructorConfirmsEveryRecordHandedOver()
    {
        // Nothing runs the event loop between the last append and the end of the block, and the
        // count is checked without waiting. So the destructor itself has to write what is pending
        // and call the callbacks on this thread before it returns.
        QTemporaryDir dir;
        {
            SubmissionJournal journal(dir.path(), 0);
            for (int n = 0; n < 100; ++n)
                append(journal, submission(n));
        }
        QCOMPARE(m_confirmed.size(), 100);
        for (const Confirmation& confirmation : std::as_const(m_confirmed))
            QVERIFY(confirmation.durable && confirmation.onOwnerThread);
        QCOMPARE(SubmissionJournal(dir.path(), 0).unfoldedRecords().size(), 100);
    }

    // Each row damages the end of a file with five records, n = 0 to 4. For the changed byte, the
    // last three bytes are replaced by three others: the url ending in file-4 becomes file-5, and
    // the length stays the same.
    void aRecordCutShortLeavesTheEarlierOnes_data()
    {
        QTest::addColumn<int>("cut");            // bytes taken off the end of the file
        QTest::addColumn<QByteArray>("garbage"); // then appended
        QTest::newRow("cut in the header") << 60 - 7 << QByteArray();
        QTest::newRow("cut in the values") << 10 << QByteArray();
        QTest::newRow("one byte missing") << 1 << QByteArray();
        // Still valid JSON: only the checksum can tell.
        QTest::newRow("a changed byte") << 3 << QByteArray("5\"}");
        // Nothing is cut here, so all five records survive and just the tail is reported.
        QTest::newRow("zeros after the last record") << 0 << QByteArray(4096, '\0');
    }

    void aRecordCutShortLeavesTheEarlierOnes()
    {
        QFETCH(int, cut);
        QFETCH(QByteArray, garbage);
        QTemporaryDir dir;
        {
            // The destructor at the end of the block has all five records written, so the size
            // read below is final.
            SubmissionJournal journal(dir.path(), 0);
            for (int n = 0; n < 5; ++n)
                append(journal, submission(n));
        }
        const QStringList files = journalFiles(dir.path());
        QCOMPARE(files.size(), 1);
        QFile file(dir.filePath(files.first()));
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        QVERIFY(file.resize(size - cut));
        // resize() does not move the position, which is still 0 after open(). Without the seek the
        // garbage would overwrite the first record.
        QVERIFY(file.seek(size - cut));
        file.write(garbage);
        file.close();

        SubmissionJournal reopened(dir.path(), 0);
        // A cut costs the last record, whether or not bytes are put back: 4 remain. The zeros come
        // with cut 0 and leave all 5.
        const int whole = garbage.isEmpty() || cut > 0 ? 4 : 5;
        QCOMPARE(reopened.unfoldedRecords().size(), whole);
        QCOMPARE(reopened.unfoldedRecords().last().values.value("n").toInt(), whole - 1);
        QCOMPARE(reopened.problems().size(), 1);
        QVERIFY(reopened.problems().first().contains(QStringLiteral("not a whole record")));

        // The next records go to a file of their own, after the damaged one.
        const quint64 next = append(reopened, submission(99));
        // Five confirmations came from the first journal, the sixth is for this record.
        QTRY_COMPARE(m_confirmed.size(), 6);
        // Numbering follows the last whole record: after a cut the new record gets 5, the id of
        // the lost one; after the zeros it gets 6.
        QCOMPARE(next, quint64(whole) + 1);
        QCOMPARE(journalFiles(dir.path()).size(), 2);
        const SubmissionJournal again(dir.path(), 0);
        // The damage ends the reading of its own file only; the file after it is still replayed.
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
            SubmissionJournal journal(dir.path(), 0);
            for (int n = 0; n < 3; ++n)
                append(journal, submission(n));
            // Ids 1 to 3 are covered by this fold. The next record, id 4, starts a second file, so
            // the first can later be deleted as a whole.
            folded = journal.beginFold();
            QCOMPARE(folded, 3u);
            later = append(journal, submission(3));
            QTRY_COMPARE(m_confirmed.size(), 4);
            QCOMPARE(journalFiles(dir.path()).size(), 2);
            // A save that failed keeps everything.
            journal.discardWhenWritten(folded)(false);
        }
        // Beginning a fold changes nothing for a restart: with 0 as the folded id, both files are
        // replayed in order.
        QCOMPARE(idsOf(SubmissionJournal(dir.path(), 0).unfoldedRecords()),
                 (QList<quint64>{1, 2, 3, 4}));
        {
            SubmissionJournal journal(dir.path(), 0);
            QCOMPARE(journal.beginFold(), 4u); // the replayed records are covered
            // Discards up to 3, not up to the 4 that beginFold() just returned, so the file
            // holding record 4 has to stay.
            journal.discardWhenWritten(folded)(true);
        }
        // Only the file with the record after the fold is left.
        QCOMPARE(journalFiles(dir.path()).size(), 1);
        QCOMPARE(idsOf(SubmissionJournal(dir.path(), folded).unfoldedRecords()),
                 QList<quint64>{later});

        // A start whose saved list holds everything deletes every file; new ids come after.
        SubmissionJournal journal(dir.path(), later);
        QVERIFY(journal.unfoldedRecords().isEmpty());
        QVERIFY(journalFiles(dir.path()).isEmpty());
        // No file is left to take the numbering from, so the 5 comes from the id given to the
        // constructor. Starting again at 1 would put new records below the folded id, and a
        // restart would skip them.
        QCOMPARE(append(journal, submission(4)), later + 1);
        QTRY_COMPARE(m_confirmed.size(), 5);
    }

    void aFoldWithoutNewRecordsStartsNoFile()
    {
        QTemporaryDir dir;
        SubmissionJournal journal(dir.path(), 7);
        // With no records the fold returns the id the journal was opened with, and repeating it
        // changes nothing.
        QCOMPARE(journal.beginFold(), 7u);
        QCOMPARE(journal.beginFold(), 7u);
        journal.discardWhenWritten(7)(true);
        QCOMPARE(append(journal, submission(0)), 8u);
        QTRY_COMPARE(m_confirmed.size(), 1);
        // A file is named after the first id in it, padded to 20 digits, and appears with the
        // first record, not with the fold.
        QCOMPARE(journalFiles(dir.path()), QStringList{"submissions-00000000000000000008.journal"});
    }

    void aDiscardAfterTheJournalIsGoneDoesNothing()
    {
        QTemporaryDir dir;
        // Declared outside the block so that it outlives the journal, as the callback of a
        // background save may.
        std::function<void(bool)> discard;
        {
            SubmissionJournal journal(dir.path(), 0);
            append(journal, submission(0));
            discard = journal.discardWhenWritten(journal.beginFold());
        }
        discard(true);
        // The record was folded and the save reported success, yet its file stays. That loses
        // nothing: a start with the saved folded id removes it.
        QCOMPARE(journalFiles(dir.path()).size(), 1);
    }

    void aRecordThatCannotBeWrittenIsReportedAndNotReplayed()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("settings"));
        {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder belongs
        }
        {
            SubmissionJournal journal(folder, 0);
            append(journal, submission(0));
            // A failure arrives through the same callback as a success, with durable false and a
            // message naming the folder.
            QTRY_COMPARE(m_confirmed.size(), 1);
            QVERIFY(!m_confirmed.first().durable);
            QVERIFY2(m_confirmed.first().error.contains(folder),
                     qPrintable(m_confirmed.first().error));

            // Once the folder can be made, the next record is written.
            QVERIFY(QFile::remove(folder));
            append(journal, submission(1));
            QTRY_COMPARE(m_confirmed.size(), 2);
            QVERIFY(m_confirmed.last().durable);
        }
        const SubmissionJournal reopened(folder, 0);
        // The failed record was reported once and is not written later along with the next one, so
        // n = 1 stands alone.
        QCOMPARE(reopened.unfoldedRecords().size(), 1);
        QCOMPARE(reopened.unfoldedRecords().first().values.value("n").toInt(), 1);
    }

    void otherFilesInTheFolderAreLeftAlone()
    {
        QTemporaryDir dir;
        // Near misses of the journal's naming: too few digits, and a further suffix. The folded id
        // 100 lies above both numbers, so a looser match would take them for finished journals and
        // delete them.
        const QStringList others{"settings.json", "submissions-12.journal",
                                 "submissions-00000000000000000001.journal.bak"};
        for (const QString& name : others) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        {
            SubmissionJournal journal(dir.path(), 100);
            QVERIFY(journal.problems().isEmpty());
        }
        for (const QString& name : others)
            QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
    }
};

QTEST_GUILESS_MAIN(SubmissionJournalTest)
#include "SubmissionJournalTest.moc"
