/*
 * Fakes a voice recorder, an audio player and a speech recogniser that share one log and keep no
 * other state. A test sets the log's switches before the code under test runs, and afterwards
 * reads the calls, paths and options left there. Player calls report state changes through the
 * registered handler at once, whereas the recogniser only stores its handlers, and the test
 * invokes them to play the part of speech or an error.
 */
#pragma once

// Stand-ins for the microphone, the speaker and dictation: tests and
// screenshots run where no audio device exists. Each writes down what it
// was asked and answers what the test sets.

#include "app/shared/media/audio_player.h"
#include "app/shared/media/speech_recogniser.h"
#include "app/shared/media/voice_recorder.h"
#include "platform/core/service_error.h"

#include <QFile>
#include <QStringList>

#include <memory>

namespace testing_support {

struct FakeMediaLog {
    // One sequence for all three fakes, so the order between them can be checked too, for example
    // that "stopPlayer" comes before "record".
    QStringList calls;

    // Recorder.
    orvello::MicrophoneAccess access = orvello::MicrophoneAccess::granted;
    // Makes start() throw after "record" is logged but before the path is kept and the file
    // written.
    bool startFails = false;
    // Makes stop() return no path; start() still creates its file.
    bool writesNothing = false;
    QString recordingPath;
    orvello::VoiceRecordingSettings settings;
    // Set by the recorder's destructor, so a test can see that its owner let go of it.
    bool recorderDestroyed = false;

    // Player.
    orvello::AudioPlayer::StateHandler onState;
    orvello::AudioPlayerState state = orvello::AudioPlayerState::stopped;
    // The last address given to play(); pausing or stopping doesn't clear it.
    QString playing;

    // Recogniser.
    bool speechAvailable = true;
    // These three are unset until initialise() stores the first two and listen() the third.
    orvello::SpeechRecogniser::TextHandler onError;
    orvello::SpeechRecogniser::TextHandler onStatus;
    orvello::SpeechRecogniser::TextHandler onResult;
    orvello::SpeechListenOptions listenOptions;

    // Stores the state before calling the handler, so a handler that asks the player for its state
    // sees the new one. A test can call this directly to act out a change nobody requested.
    void setPlayerState(orvello::AudioPlayerState s)
    {
        state = s;
        if (onState)
            onState(s);
    }
};

class FakeVoiceRecorder : public orvello::VoiceRecorder {
public:
    explicit FakeVoiceRecorder(std::shared_ptr<FakeMediaLog> log)
        : log_(std::move(log))
    {
    }
    ~FakeVoiceRecorder() override { log_->recorderDestroyed = true; }

    orvello::MicrophoneAccess microphoneAccess() const override { return log_->access; }
    QCoro::Task<> start(QString path, orvello::VoiceRecordingSettings settings) override
    {
        log_->calls << QStringLiteral("record");
        // Because this is a coroutine, the error is held in the task and reaches the caller when
        // it awaits it.
        if (log_->startFails)
            throw platform::ServiceError(QStringLiteral("permission-denied"), QStringLiteral("Microphone refused"));
        log_->recordingPath = path;
        log_->settings = settings;
        // A recording is a file from its start, as the real recorder's is.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("fake m4a bytes");
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        log_->calls << QStringLiteral("stopRecording");
        // An empty path means no start() has succeeded yet. The path isn't cleared here, so a
        // second stop() returns the same one again.
        if (log_->recordingPath.isEmpty() || log_->writesNothing)
            co_return std::nullopt;
        std::optional<QString> path = log_->recordingPath;
        co_return path;
    }

private:
    std::shared_ptr<FakeMediaLog> log_;
};

class FakeAudioPlayer : public orvello::AudioPlayer {
public:
    explicit FakeAudioPlayer(std::shared_ptr<FakeMediaLog> log)
        : log_(std::move(log))
    {
    }
    void setStateHandler(StateHandler onState) override { log_->onState = std::move(onState); }
    orvello::AudioPlayerState state() const override { return log_->state; }
    QCoro::Task<> play(QString address) override
    {
        log_->calls << QStringLiteral("play ") + address;
        log_->playing = address;
        log_->setPlayerState(orvello::AudioPlayerState::playing);
        co_return;
    }
    void pause() override
    {
        log_->calls << QStringLiteral("pause");
        log_->setPlayerState(orvello::AudioPlayerState::paused);
    }
    void resume() override
    {
        log_->calls << QStringLiteral("resume");
        log_->setPlayerState(orvello::AudioPlayerState::playing);
    }
    QCoro::Task<> stop() override
    {
        log_->calls << QStringLiteral("stopPlayer");
        // Only a playing or paused player reports a change; in other states the call is logged and
        // the handler stays quiet.
        if (log_->state == orvello::AudioPlayerState::playing || log_->state == orvello::AudioPlayerState::paused)
            log_->setPlayerState(orvello::AudioPlayerState::stopped);
        co_return;
    }

private:
    std::shared_ptr<FakeMediaLog> log_;
};

class FakeSpeechRecogniser : public orvello::SpeechRecogniser {
public:
    explicit FakeSpeechRecogniser(std::shared_ptr<FakeMediaLog> log)
        : log_(std::move(log))
    {
    }
    QCoro::Task<bool> initialise(TextHandler onError, TextHandler onStatus) override
    {
        log_->onError = std::move(onError);
        log_->onStatus = std::move(onStatus);
        // The handlers are kept even when speech is set as unavailable, and the answer is only
        // this flag.
        const bool available = log_->speechAvailable;
        co_return available;
    }
    QCoro::Task<> listen(orvello::SpeechListenOptions options, TextHandler onResult) override
    {
        log_->calls << QStringLiteral("listen");
        log_->listenOptions = options;
        log_->onResult = std::move(onResult);
        co_return;
    }
    QCoro::Task<> stop() override
    {
        log_->calls << QStringLiteral("stopListening");
        co_return;
    }

private:
    std::shared_ptr<FakeMediaLog> log_;
};

// The three stand-ins on one log, ready for the comments screen.
struct FakeMedia {
    // Held by the test and by each fake, so the log can still be read after the screen has
    // destroyed its recorder or player. Each factory call below makes a new fake on this same log.
    std::shared_ptr<FakeMediaLog> log = std::make_shared<FakeMediaLog>();

    std::unique_ptr<orvello::VoiceRecorder> recorder() const { return std::make_unique<FakeVoiceRecorder>(log); }
    std::unique_ptr<orvello::AudioPlayer> player() const { return std::make_unique<FakeAudioPlayer>(log); }
    std::unique_ptr<orvello::SpeechRecogniser> recogniser() const { return std::make_unique<FakeSpeechRecogniser>(log); }
};

} // namespace testing_support
