#include "platform/SettingsStore.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

// Kills a process that flushes the settings file in a loop at random moments, and reads the
// file back after each kill: it must always be one complete generation, and the temporary
// file of a save cut short is gone once the store is opened.
class SettingsCrashTest : public QObject {
    Q_OBJECT

private slots:
    void killedWriterNeverLeavesATornFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        const QString writer = QStringLiteral(VORNAKEL_BINARY_DIR "/bin/settings-crash-writer");
        QRandomGenerator random(20261218);
        quint64 lastGeneration = 0;
        int roundsWithLeftovers = 0;
        const auto leftovers = [&dir] {
            return QDir(dir.path()).entryList({QStringLiteral("settings.json.tmp-*")}, QDir::Files);
        };

        for (int round = 0; round < 40; ++round) {
            QProcess process;
            process.start(writer, {path});
            QVERIFY(process.waitForStarted());
            QVERIFY(process.waitForReadyRead(10000)); // the first flush of this round is done
            QThread::usleep(random.bounded(1000, 60000));
            ::kill(pid_t(process.processId()), SIGKILL);
            QVERIFY(process.waitForFinished());
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);

            if (!leftovers().isEmpty())
                ++roundsWithLeftovers;
            const SettingsStore store(path);
            QCOMPARE(leftovers(), QStringList());
            QVERIFY2(!store.recoveryNotice(),
                     qPrintable(store.recoveryNotice().value_or(QString())));
            const auto generation = store.unsignedInteger(QStringLiteral("generation"));
            QVERIFY(generation);
            const auto files = store.array(QStringLiteral("Files"));
            QVERIFY(files);
            QCOMPARE(files->size(), qsizetype(*generation % 400) + 1);
            for (qsizetype i = 0; i < files->size(); ++i) {
                const QVariantMap entry = files->at(i).toMap();
                QCOMPARE(entry.value(QStringLiteral("size")).toULongLong(),
                         *generation * 1048576 + quint64(i));
            }
            // Each round starts over from generation 1, so only the file's integrity is
            // comparable across rounds; make sure rounds did get past their first flush.
            lastGeneration = std::max(lastGeneration, *generation);
        }
        QVERIFY2(lastGeneration > 1, "the writer was always killed before its second flush");
        QVERIFY2(roundsWithLeftovers > 0, "no kill came in the middle of a save");
    }
};

QTEST_GUILESS_MAIN(SettingsCrashTest)
#include "SettingsCrashTest.moc"
