#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QMediaPlayer;

// Plays sound files once each, through Qt Multimedia. A sound started while another plays gets
// a player of its own and does not cut the other off; a player whose sound ended is kept for
// the next sound, since making one costs the caller tens of milliseconds and reusing one a few.
// Without an audio device the sounds play to nothing and end as usual; a file that cannot be
// played ends at once.
class SoundPlayer : public QObject {
    Q_OBJECT

public:
    explicit SoundPlayer(QObject* parent = nullptr);

    // Starts the sound and returns at once.
    void play(const QString& path);

signals:
    // The sound of path is over: played to its end (reachedEnd), or given up on an error.
    void finished(const QString& path, bool reachedEnd);

private:
    QMediaPlayer* newPlayer();
    void end(QMediaPlayer* player, bool reachedEnd);

    QHash<QMediaPlayer*, QString> m_playing;
    QList<QMediaPlayer*> m_idle;
};
