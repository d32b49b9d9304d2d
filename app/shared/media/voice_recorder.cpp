/*
 * Wraps Qt's capture classes as a coroutine recorder that writes AAC in an MPEG-4 file. start()
 * and stop() each wait on a pending result that the recorder's signals resolve: started_ carries
 * an error text, empty on success, and stopped_ just says that recording is over. path_ is set by
 * start() and doubles as the mark of a recording that stop() still has to collect.
 */
#include "app/shared/media/voice_recorder.h"

#include "app/shared/utils/pending_result.h"
#include "platform/core/service_error.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QUrl>

namespace orvello {

namespace {

platform::ServiceError recorderError(const QString& code, const QString& message)
{
    return platform::ServiceError(code, message);
}

class QtVoiceRecorder final : public VoiceRecorder {
public:
    QtVoiceRecorder()
    {
        session_.setAudioInput(&input_);
        session_.setRecorder(&recorder_);
        QObject::connect(&recorder_, &QMediaRecorder::recorderStateChanged, &recorder_,
            [this](QMediaRecorder::RecorderState state) {
                if (state == QMediaRecorder::RecordingState)
                    started_.resolve(QString());
                // Releases a start() whose recording ended without ever running, as well as a
                // waiting stop().
                if (state == QMediaRecorder::StoppedState) {
                    started_.resolve(QStringLiteral("The recording stopped before it began"));
                    stopped_.resolve(true);
                }
            });
        QObject::connect(&recorder_, &QMediaRecorder::errorOccurred, &recorder_,
            [this](QMediaRecorder::Error, const QString& text) {
                // An empty string would read as success in start(), so an error without text gets
                // a message of its own.
                started_.resolve(text.isEmpty() ? QStringLiteral("The recorder failed") : text);
                stopped_.resolve(true);
            });
    }

    ~QtVoiceRecorder() override
    {
        // Ends a recording in progress; the file is the caller's to remove.
        recorder_.stop();
    }

    MicrophoneAccess microphoneAccess() const override
    {
        // A refused permission is not seen here; it surfaces when start() fails.
        return QMediaDevices::audioInputs().isEmpty() ? MicrophoneAccess::noMicrophone : MicrophoneAccess::granted;
    }

    QCoro::Task<> start(QString path, VoiceRecordingSettings settings) override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            throw recorderError(QStringLiteral("no-microphone"), QStringLiteral("No microphone found"));
        // Chosen at each start, so a changed default microphone is picked up.
        input_.setDevice(device);
        QMediaFormat format(QMediaFormat::Mpeg4Audio);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        recorder_.setMediaFormat(format);
        recorder_.setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
        recorder_.setAudioBitRate(settings.bitRate);
        recorder_.setAudioSampleRate(settings.sampleRate);
        recorder_.setAudioChannelCount(settings.channels);
        recorder_.setOutputLocation(QUrl::fromLocalFile(path));
        path_ = path;
        // Renewed before record(), so that outcomes of the last recording are gone and a signal
        // sent during record() finds the new results.
        started_ = PendingResult<QString>();
        stopped_ = PendingResult<bool>();
        const PendingResult<QString> started = started_;
        recorder_.record();
        const std::optional<QString> failure = co_await started.wait();
        if (failure && !failure->isEmpty()) {
            path_.clear();
            // Matches both "Permission" and "permission" in the recorder's message; any other
            // failure becomes "recorder-failed".
            const bool denied = failure->contains(QLatin1String("ermission"));
            throw recorderError(denied ? QStringLiteral("permission-denied") : QStringLiteral("recorder-failed"), *failure);
        }
    }

    QCoro::Task<std::optional<QString>> stop() override
    {
        if (path_.isEmpty())
            co_return std::nullopt;
        const PendingResult<bool> stopped = stopped_;
        // A recorder that has already stopped, after an error for example, sends no further state
        // change to wait for.
        if (recorder_.recorderState() != QMediaRecorder::StoppedState) {
            recorder_.stop();
            static_cast<void>(co_await stopped.wait());
        }
        // The recorder may settle on another file name than the one asked for; the requested path
        // serves when it reports none.
        QString written = recorder_.actualLocation().toLocalFile();
        if (written.isEmpty())
            written = path_;
        path_.clear();
        if (!QFileInfo(written).isFile() || QFileInfo(written).size() == 0)
            co_return std::nullopt;
        co_return written;
    }

private:
    QMediaCaptureSession session_;
    QAudioInput input_;
    QMediaRecorder recorder_;
    QString path_;
    PendingResult<QString> started_;
    PendingResult<bool> stopped_;
};

} // namespace

std::unique_ptr<VoiceRecorder> makeVoiceRecorder() { return std::make_unique<QtVoiceRecorder>(); }

} // namespace orvello
