#include "platform/services/SoundPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

SoundPlayer::SoundPlayer(QObject* parent)
    : QObject(parent)
{
}

void SoundPlayer::play(const QString& path)
{
    auto* player = new QMediaPlayer(this);
    player->setAudioOutput(new QAudioOutput(player));

    // A failing pipeline reports several errors in a row; the first end counts.
    const auto end = [this, player, path](bool reachedEnd) {
        disconnect(player, nullptr, this, nullptr);
        player->deleteLater();
        emit finished(path, reachedEnd);
    };
    connect(player, &QMediaPlayer::mediaStatusChanged, this,
            [end](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::EndOfMedia) {
                    end(true);
                } else if (status == QMediaPlayer::InvalidMedia) {
                    end(false);
                }
            });
    connect(player, &QMediaPlayer::errorOccurred, this, [end] { end(false); });

    player->setSource(QUrl::fromLocalFile(path));
    player->play();
}
