/*
 * Plays a recording through Qt's media player and turns the player's signals into AudioPlayerState
 * reports. An http(s) address goes straight to the player; any other is loaded as bytes, written
 * to a temporary file and played from there. pause(), resume() and stop() just command the player:
 * the state changes when its playbackStateChanged signal arrives, and report() stores it and
 * passes it to the handler.
 */
#include "app/shared/media/audio_player.h"

#include "app/shared/services/address_loader.h"
#include "platform/core/service_error.h"

#include <QAudioOutput>
#include <QDir>
#include <QMediaPlayer>
#include <QPointer>
#include <QTemporaryFile>
#include <QUrl>

namespace orvello {

namespace {

class QtAudioPlayer final : public AudioPlayer {
public:
    QtAudioPlayer()
    {
        player_.setAudioOutput(&output_);
        QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &player_, [this](QMediaPlayer::PlaybackState s) {
            switch (s) {
            case QMediaPlayer::PlayingState:
                report(AudioPlayerState::playing);
                break;
            case QMediaPlayer::PausedState:
                report(AudioPlayerState::paused);
                break;
            case QMediaPlayer::StoppedState:
                // Qt enters StoppedState both at the end of the media and on stop(), so the media
                // status tells a finished recording from an interrupted one.
                report(player_.mediaStatus() == QMediaPlayer::EndOfMedia ? AudioPlayerState::completed
                                                                         : AudioPlayerState::stopped);
                break;
            }
        });
    }

    ~QtAudioPlayer() override { player_.stop(); }

    void setStateHandler(StateHandler onState) override { onState_ = std::move(onState); }
    AudioPlayerState state() const override { return state_; }

    QCoro::Task<> play(QString address) override
    {
        const QUrl url(address);
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
            player_.setSource(url);
        } else {
            // Storage addresses are read through the storage, never opened
            // as the file a crafted address might name.
            QPointer<QMediaPlayer> alive(&player_);
            // The player can be destroyed while the bytes load; members may be touched after the
            // await only if `alive` still points to it.
            const QByteArray bytes = co_await loadAddressBytes(address);
            if (!alive)
                co_return;
            auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/voice_play_XXXXXX.m4a"));
            if (!file->open() || file->write(bytes) != bytes.size())
                throw platform::ServiceError(QStringLiteral("io-error"), QStringLiteral("Could not keep the recording to play it"));
            // The player opens the file by its name, so bytes still in this object's buffer must
            // reach the file first.
            file->flush();
            player_.setSource(QUrl::fromLocalFile(file->fileName()));
            // Replaced only after the source has moved on: dropping the old QTemporaryFile deletes
            // the previous recording from disk.
            local_ = std::move(file);
        }
        player_.setPosition(0);
        player_.play();
    }

    void pause() override { player_.pause(); }
    void resume() override { player_.play(); }

    QCoro::Task<> stop() override
    {
        player_.stop();
        co_return;
    }

private:
    void report(AudioPlayerState s)
    {
        state_ = s;
        if (onState_)
            onState_(s);
    }

    QMediaPlayer player_;
    QAudioOutput output_;
    std::unique_ptr<QTemporaryFile> local_;
    StateHandler onState_;
    AudioPlayerState state_ = AudioPlayerState::stopped;
};

} // namespace

std::unique_ptr<AudioPlayer> makeAudioPlayer() { return std::make_unique<QtAudioPlayer>(); }

} // namespace orvello
