#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace orvello {

// What a voice note is recorded with: AAC-LC in an MPEG-4 file (.m4a).
struct VoiceRecordingSettings {
    int bitRate = 128000;
    int sampleRate = 44100;
    int channels = 2;
};

enum class MicrophoneAccess { granted, noMicrophone, denied };

// Records the microphone into a file. Only one recording at a time; the
// recorder that is destroyed while recording ends it (the file stays where
// it is: whoever chose the path removes it).
class VoiceRecorder {
public:
    virtual ~VoiceRecorder() = default;

    // Whether start() may be tried: a machine without any audio input says
    // noMicrophone before anything is opened.
    virtual MicrophoneAccess microphoneAccess() const = 0;
    // Resumes once the recording runs; fails with a platform::ServiceError
    // ("permission-denied", "no-microphone", "recorder-failed").
    virtual QCoro::Task<> start(QString path, VoiceRecordingSettings settings) = 0;
    // Ends the recording; the file written, or none when nothing was.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
};

// QtMultimedia's recorder on the default audio input.
std::unique_ptr<VoiceRecorder> makeVoiceRecorder();

} // namespace orvello
