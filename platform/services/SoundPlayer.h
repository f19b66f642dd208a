#pragma once

#include <QObject>
#include <QString>

// Plays sound files once each, through Qt Multimedia. Every sound gets its own player, so a
// sound started while another plays does not cut it off. Without an audio device the sounds
// play to nothing and end as usual; a file that cannot be played ends at once.
class SoundPlayer : public QObject {
    Q_OBJECT

public:
    explicit SoundPlayer(QObject* parent = nullptr);

    // Starts the sound and returns at once.
    void play(const QString& path);

signals:
    // The sound of path is over: played to its end (reachedEnd), or given up on an error.
    void finished(const QString& path, bool reachedEnd);
};
