/*
 * Plays sounds on a pool of media players. play() takes an idle player or makes one and lists it
 * in m_playing; the player's signals lead to end(), which moves it to m_idle or discards it and
 * then emits finished().
 */
#include "platform/services/SoundPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

SoundPlayer::SoundPlayer(QObject* parent)
    : QObject(parent)
{}

void SoundPlayer::play(const QString& path)
{
    QMediaPlayer* player = m_idle.isEmpty() ? newPlayer() : m_idle.takeLast();
    // Listed before setSource(), because end() ignores a player that is not listed and an error
    // raised while loading would be lost.
    m_playing.insert(player, path);
    player->setSource(QUrl::fromLocalFile(path));
    player->play();
}

QMediaPlayer* SoundPlayer::newPlayer()
{
    auto* player = new QMediaPlayer(this);
    player->setAudioOutput(new QAudioOutput(player));
    connect(player, &QMediaPlayer::mediaStatusChanged, this,
            [this, player](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::EndOfMedia) {
                    end(player, true);
                } else if (status == QMediaPlayer::InvalidMedia) {
                    end(player, false);
                }
            });
    connect(player, &QMediaPlayer::errorOccurred, this, [this, player] { end(player, false); });
    return player;
}

void SoundPlayer::end(QMediaPlayer* player, bool reachedEnd)
{
    // A failing pipeline reports several errors in a row; the first end counts.
    const auto playing = m_playing.constFind(player);
    if (playing == m_playing.constEnd()) {
        return;
    }
    // Copied before erase() invalidates the iterator.
    const QString path = *playing;
    m_playing.erase(playing);
    if (reachedEnd) {
        m_idle.append(player);
    } else {
        // The rest of a failure could still arrive and would end the next sound early.
        disconnect(player, nullptr, this, nullptr);
        // Deletion is deferred because end() runs inside a signal of this same player.
        player->deleteLater();
    }
    // Emitted last, so a slot that calls play() again can already reuse this player.
    emit finished(path, reachedEnd);
}
