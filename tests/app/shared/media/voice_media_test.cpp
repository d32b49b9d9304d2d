// The app's own recorder, player and recogniser on a machine without audio
// devices, as CI is: they say so instead of failing later.
#include "app/shared/media/audio_player.h"
#include "app/shared/media/speech_recogniser.h"
#include "app/shared/media/voice_recorder.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaFormat>

using namespace orvello;
using testing_support::await;

namespace {

TEST(VoiceMediaTest, VoiceNotesCanBeEncodedAsAacInMpeg4Here)
{
    // The GStreamer plugins of the install script give the encoder and the
    // container; without them recording fails only once it starts.
    QMediaFormat format(QMediaFormat::Mpeg4Audio);
    EXPECT_TRUE(format.supportedAudioCodecs(QMediaFormat::Encode).contains(QMediaFormat::AudioCodec::AAC));
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    EXPECT_TRUE(format.isSupported(QMediaFormat::Encode));
}

TEST(VoiceMediaTest, WithoutAMicrophoneRecordingAndDictationSaySo)
{
    if (!QMediaDevices::audioInputs().isEmpty())
        GTEST_SKIP() << "this machine has a microphone";
    const std::unique_ptr<VoiceRecorder> recorder = makeVoiceRecorder();
    EXPECT_EQ(recorder->microphoneAccess(), MicrophoneAccess::noMicrophone);
    EXPECT_EQ(testing_support::errorCodeOf(recorder->start(QStringLiteral("/nonexistent/x.m4a"), {})), "no-microphone");
    EXPECT_EQ(await(recorder->stop()), std::nullopt);

    const std::unique_ptr<SpeechRecogniser> recogniser = makeSpeechRecogniser();
    EXPECT_FALSE(await(recogniser->initialise({}, {})));
}

TEST(VoiceMediaTest, APlayerRefusesAnAddressItCannotLoad)
{
    const std::unique_ptr<AudioPlayer> player = makeAudioPlayer();
    EXPECT_EQ(player->state(), AudioPlayerState::stopped);
    EXPECT_FALSE(testing_support::errorCodeOf(player->play(QStringLiteral("file:///etc/passwd"))).isEmpty());
    await(player->stop());
}

} // namespace
