/*
 * Plays a real sound file through SoundPlayer and follows its finished signal, which carries the
 * path and whether the sound played. Playback goes on in the event loop, so the tests poll for the
 * signal after each play(). The number of QMediaPlayer children shows what the player keeps: one
 * after sounds that played, none after a failure.
 */
#include "platform/services/SoundPlayer.h"

#include <QDir>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString bell = QStringLiteral(VORNAKEL_BUNDLE_DIR "/Contents/Resources/Bell Transition.mp3");

// The limit for waiting, not a delay: polling ends as soon as the expected signals are there.
constexpr int playedThroughMs = 20000;
} // namespace

class SoundPlayerTest : public QObject {
    Q_OBJECT

private slots:
    void playsToTheEnd()
    {
        QVERIFY(QFile::exists(bell));
        SoundPlayer sounds;
        QSignalSpy finished(&sounds, &SoundPlayer::finished);
        sounds.play(bell);
        // The call only starts the sound: it has not played through when the call returns.
        QVERIFY(finished.isEmpty());

        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, playedThroughMs);
        QCOMPARE(finished.first().at(0).toString(), bell);
        QVERIFY(finished.first().at(1).toBool());
    }

    void keepsOnePlayerForSoundsInTurn()
    {
        SoundPlayer sounds;
        QSignalSpy finished(&sounds, &SoundPlayer::finished);
        // The spy is never cleared, so round n waits for n signals in total, and the next play()
        // comes only after the sound before it has finished.
        for (int round = 1; round <= 3; ++round) {
            sounds.play(bell);
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), round, playedThroughMs);
            QVERIFY(finished.last().at(1).toBool());
        }
        QCOMPARE(sounds.findChildren<QMediaPlayer*>().size(), 1);
    }

    void playsAgainWhilePlaying()
    {
        SoundPlayer sounds;
        QSignalSpy finished(&sounds, &SoundPlayer::finished);
        sounds.play(bell);
        QTest::qWait(100);
        // The first sound is still playing here. Two signals are expected in the end, one for each
        // play(), both reporting success.
        sounds.play(bell);
        QCOMPARE(finished.size(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, playedThroughMs);
        QVERIFY(finished.at(0).at(1).toBool());
        QVERIFY(finished.at(1).at(1).toBool());
    }

    void givesUpOnWhatCannotPlay_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Empty content means that no file is written, so the path leads nowhere.
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("not a sound") << QByteArray("plain text, no sound at all\n");
    }
    void givesUpOnWhatCannotPlay()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Broken.mp3"));
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        SoundPlayer sounds;
        QSignalSpy finished(&sounds, &SoundPlayer::finished);
        sounds.play(path);

        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, playedThroughMs);
        QVERIFY(!finished.first().at(1).toBool());
        // Polled, because the failed player may go away only after the signal.
        QTRY_VERIFY(sounds.findChildren<QMediaPlayer*>().isEmpty());
        // Later errors of the same pipeline are not reported twice, nor do they end the next
        // sound.
        QTest::qWait(200);
        QCOMPARE(finished.size(), 1);
        sounds.play(bell);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, playedThroughMs);
        QVERIFY(finished.last().at(1).toBool());
    }
};

QTEST_MAIN(SoundPlayerTest)
#include "SoundPlayerTest.moc"
