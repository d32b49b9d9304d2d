#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace orvello {

enum class AudioPlayerState { stopped, playing, paused, completed };

// Plays one recording at a time from a download address.
class AudioPlayer {
public:
    using StateHandler = std::function<void(AudioPlayerState)>;

    virtual ~AudioPlayer() = default;

    // Called on every change, from the event loop.
    virtual void setStateHandler(StateHandler onState) = 0;
    virtual AudioPlayerState state() const = 0;
    // Loads the address and plays it from its beginning. An address of the
    // app's object storage is fetched through it first; http(s) is streamed.
    // Fails with a platform::ServiceError when it cannot be loaded.
    virtual QCoro::Task<> play(QString address) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual QCoro::Task<> stop() = 0;
};

// QtMultimedia's player on the default audio output.
std::unique_ptr<AudioPlayer> makeAudioPlayer();

} // namespace orvello
