#include "app/shared/media/speech_recogniser.h"

#include "app/shared/utils/log.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>

#include <pocketsphinx.h>

namespace orvello {

namespace {

// Debian ships the US-English acoustic model only.
const QString kModelDir = QStringLiteral("/usr/share/pocketsphinx/model/en-us");

QString modelFile(const QString& name) { return kModelDir + u'/' + name; }

bool modelPresent()
{
    return QFileInfo(modelFile(QStringLiteral("en-us/mdef"))).isFile()
        && QFileInfo(modelFile(QStringLiteral("en-us.lm.bin"))).isFile()
        && QFileInfo(modelFile(QStringLiteral("cmudict-en-us.dict"))).isFile();
}

class PocketsphinxRecogniser final : public SpeechRecogniser {
public:
    ~PocketsphinxRecogniser() override
    {
        finish(false);
        if (decoder_)
            ps_free(decoder_);
        if (config_)
            cmd_ln_free_r(config_);
    }

    QCoro::Task<bool> initialise(TextHandler onError, TextHandler onStatus) override
    {
        onError_ = std::move(onError);
        onStatus_ = std::move(onStatus);
        if (decoder_)
            co_return true;
        if (!modelPresent() || QMediaDevices::audioInputs().isEmpty())
            co_return false;
        const QByteArray hmm = modelFile(QStringLiteral("en-us")).toLocal8Bit();
        const QByteArray lm = modelFile(QStringLiteral("en-us.lm.bin")).toLocal8Bit();
        const QByteArray dict = modelFile(QStringLiteral("cmudict-en-us.dict")).toLocal8Bit();
        config_ = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
            dict.constData(), "-samprate", "16000", "-logfn", "/dev/null", nullptr);
        if (config_)
            decoder_ = ps_init(config_);
        if (!decoder_) {
            qCWarning(log::ui) << "SpeechRecogniser.initialise: the speech model could not be loaded";
            co_return false;
        }
        co_return true;
    }

    QCoro::Task<> listen(SpeechListenOptions options, TextHandler onResult) override
    {
        finish(false);
        if (!decoder_) {
            report(onError_, QStringLiteral("Speech recognition is not available"));
            co_return;
        }
        QAudioFormat format;
        format.setSampleRate(16000);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull() || !device.isFormatSupported(format)) {
            report(onError_, QStringLiteral("No microphone found"));
            co_return;
        }
        options_ = options;
        onResult_ = std::move(onResult);
        source_ = std::make_unique<QAudioSource>(device, format);
        ps_start_utt(decoder_);
        heardSpeech_ = false;
        sinceStart_.start();
        sinceSpeech_.start();
        input_ = source_->start();
        if (!input_) {
            source_.reset();
            ps_end_utt(decoder_);
            report(onError_, QStringLiteral("The microphone could not be opened"));
            co_return;
        }
        QObject::connect(input_, &QIODevice::readyRead, input_, [this] { feed(); });
        report(onStatus_, QStringLiteral("listening"));
    }

    QCoro::Task<> stop() override
    {
        finish(true);
        co_return;
    }

private:
    static void report(const TextHandler& handler, const QString& text)
    {
        if (handler)
            handler(text);
    }

    void feed()
    {
        if (!input_)
            return;
        const QByteArray pcm = input_->readAll();
        if (pcm.size() >= 2)
            ps_process_raw(decoder_, reinterpret_cast<const int16*>(pcm.constData()), size_t(pcm.size() / 2), FALSE, FALSE);
        if (ps_get_in_speech(decoder_)) {
            heardSpeech_ = true;
            sinceSpeech_.restart();
        }
        if (options_.partialResults)
            publish();
        const bool tooLong = sinceStart_.elapsed() >= qint64(options_.listenForSeconds) * 1000;
        const bool quiet = sinceSpeech_.elapsed() >= qint64(options_.pauseForSeconds) * 1000;
        if (tooLong || quiet)
            finish(true);
    }

    void publish()
    {
        int32 score = 0;
        const char* hyp = ps_get_hyp(decoder_, &score);
        const QString text = hyp ? QString::fromUtf8(hyp).trimmed() : QString();
        if (text != lastText_) {
            lastText_ = text;
            report(onResult_, text);
        }
    }

    // Ends the utterance; with `tell`, hands over its final words and says
    // "done".
    void finish(bool tell)
    {
        if (!source_)
            return;
        source_->stop();
        input_ = nullptr;
        source_.reset();
        ps_end_utt(decoder_);
        if (!tell)
            return;
        publish();
        lastText_.clear();
        report(onStatus_, QStringLiteral("done"));
    }

    cmd_ln_t* config_ = nullptr;
    ps_decoder_t* decoder_ = nullptr;
    std::unique_ptr<QAudioSource> source_;
    QIODevice* input_ = nullptr;
    SpeechListenOptions options_;
    TextHandler onError_;
    TextHandler onStatus_;
    TextHandler onResult_;
    QString lastText_;
    bool heardSpeech_ = false;
    QElapsedTimer sinceStart_;
    QElapsedTimer sinceSpeech_;
};

} // namespace

std::unique_ptr<SpeechRecogniser> makeSpeechRecogniser() { return std::make_unique<PocketsphinxRecogniser>(); }

} // namespace orvello
