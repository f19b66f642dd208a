/*
 * Starts the writer fifty times on one folder and kills it after a random pause each time. It then
 * opens the store and the journal itself and gathers the ids of both into one set for the round.
 * Confirmed ids pile up over all the rounds, so a record lost long after its confirmation is still
 * noticed. Each round goes on from the files the kill before it left.
 */
#include "common/SubmissionLimits.h"
#include "platform/SettingsStore.h"
#include "platform/SubmissionJournal.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

// Kills a process that appends submissions to the journal and folds them into background saves
// of the list, at random moments, again and again on the same folder. After each kill, what
// the next start would see (the saved list, plus the journal's records after the list's
// folded-through id) must hold every submission the journal had confirmed, each exactly once.
class SubmissionJournalCrashTest : public QObject {
    Q_OBJECT

private slots:
    void everyConfirmedSubmissionSurvivesAKill()
    {
        QTemporaryDir dir;
        const QString writer = QStringLiteral(VORNAKEL_BINARY_DIR "/bin/journal-crash-writer");
        // The fixed seed repeats the same pauses in every run; where a kill lands in the writer's
        // work still varies with scheduling.
        QRandomGenerator random(20261219);
        QSet<quint64> confirmed;
        int roundsWithSaves = 0;

        for (int round = 0; round < 50; ++round) {
            QProcess process;
            process.start(writer, {dir.path()});
            QVERIFY(process.waitForStarted());
            QVERIFY(process.waitForReadyRead(10000)); // "ready": the replay is done
            // From 2 ms to just under 120 ms. The writer saves every 5 ms, so a kill can come
            // before the round's first save or after many.
            QThread::usleep(random.bounded(2000, 120000));
            ::kill(pid_t(process.processId()), SIGKILL);
            QVERIFY(process.waitForFinished());
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);
            QVERIFY2(process.readAllStandardError().isEmpty(), "a record could not be written");
            for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
                // Skips the "ready" line and the empty piece that split() leaves after the last
                // newline.
                if (line.startsWith("ack "))
                    confirmed.insert(line.mid(4).toULongLong());
            }

            const SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
            QVERIFY2(!store.recoveryNotice(),
                     qPrintable(store.recoveryNotice().value_or(QString())));
            const quint64 folded =
                store.unsignedInteger(QStringLiteral("journalFolded")).value_or(0);
            if (folded > 0)
                ++roundsWithSaves;
            QSet<quint64> known;
            for (const QVariant& entry :
                 store.array(QStringLiteral("Files")).value_or(QVariantList())) {
                const quint64 id = entry.toMap().value(QStringLiteral("journalId")).toULongLong();
                QVERIFY2(id <= folded, "a listed submission is later than the fold");
                QVERIFY2(!known.contains(id), "a submission is listed twice");
                known.insert(id);
            }
            // Given the folded-through id, the journal should return later records alone; an id at
            // or below it would show up as a repeat here.
            const SubmissionJournal journal(dir.path(), folded,
                                            HandOffProtocol::largestSubmissionBytes());
            for (const auto& record : journal.unfoldedRecords()) {
                QVERIFY2(!known.contains(record.id), "a listed submission is replayed again");
                known.insert(record.id);
            }
            for (const quint64 id : std::as_const(confirmed))
                QVERIFY2(
                    known.contains(id),
                    qPrintable(
                        QStringLiteral("submission %1 was lost in round %2").arg(id).arg(round)));
            // Looked at after the store was opened, so a temporary file of an interrupted save
            // must be gone by then.
            QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("settings.json.tmp-*")}),
                     QStringList());
        }
        // Without these two checks the test would pass with nothing confirmed or nothing folded.
        QVERIFY2(confirmed.size() > 100, "the writer was killed before it confirmed anything");
        QVERIFY2(roundsWithSaves > 0, "the writer was killed before any save");
    }
};

QTEST_GUILESS_MAIN(SubmissionJournalCrashTest)
#include "SubmissionJournalCrashTest.moc"
