/*
 * Offline dictation: microphone audio goes as 16 kHz mono 16-bit samples to a pocketsphinx
 * decoder, and the recognised text goes to the handlers. initialise() has to succeed before
 * listen(), since it opens the library and builds the decoder that later utterances reuse. While
 * listening, arriving audio drives feed(), which decodes it, publishes changed text and checks the
 * time limits. Stopping, restarting and destruction go through finish(), where a non-null source_
 * marks a running utterance.
 */
#include "app/shared/media/speech_recogniser.h"

#include "app/shared/utils/log.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIODevice>
#include <QLibrary>
#include <QMediaDevices>
#include <QPointer>

#include <pocketsphinx.h>

#include <optional>
#include <type_traits>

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

// The recogniser's library, opened the first time speech is asked for:
// linked to the app, it and the numeric libraries it brings were loaded
// at every start, before the first frame, for a feature most runs never use.
struct PocketsphinxApi {
    decltype(&::ps_args) psArgs = nullptr;
    decltype(&::cmd_ln_init) cmdLnInit = nullptr;
    decltype(&::cmd_ln_free_r) cmdLnFree = nullptr;
    decltype(&::ps_init) psInit = nullptr;
    decltype(&::ps_free) psFree = nullptr;
    decltype(&::ps_start_utt) psStartUtt = nullptr;
    decltype(&::ps_end_utt) psEndUtt = nullptr;
    decltype(&::ps_process_raw) psProcessRaw = nullptr;
    decltype(&::ps_get_in_speech) psGetInSpeech = nullptr;
    decltype(&::ps_get_hyp) psGetHyp = nullptr;
};

// Null when the library or one of its functions is missing; asked once.
const PocketsphinxApi* pocketsphinxApi()
{
    // A failure is kept as well as a success, so a library installed while the app runs is not
    // found until the next start.
    static const std::optional<PocketsphinxApi> api = []() -> std::optional<PocketsphinxApi> {
        // Debian's 0.8 release, whose interface this file is written to.
        QLibrary library(QStringLiteral("pocketsphinx"), 3);
        if (!library.load()) {
            qCWarning(log::ui) << "SpeechRecogniser: cannot load the speech library:" << library.errorString();
            return std::nullopt;
        }
        PocketsphinxApi found;
        bool complete = true;
        // Casts each address to the type of the field it fills, and carries on after a missing
        // name so that the log lists every one.
        const auto resolve = [&library, &complete](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            if (!function) {
                qCWarning(log::ui) << "SpeechRecogniser: the speech library has no" << name;
                complete = false;
            }
        };
        resolve(found.psArgs, "ps_args");
        resolve(found.cmdLnInit, "cmd_ln_init");
        resolve(found.cmdLnFree, "cmd_ln_free_r");
        resolve(found.psInit, "ps_init");
        resolve(found.psFree, "ps_free");
        resolve(found.psStartUtt, "ps_start_utt");
        resolve(found.psEndUtt, "ps_end_utt");
        resolve(found.psProcessRaw, "ps_process_raw");
        resolve(found.psGetInSpeech, "ps_get_in_speech");
        resolve(found.psGetHyp, "ps_get_hyp");
        if (!complete)
            return std::nullopt;
        // The pointers stay valid after `library` goes out of scope, because destroying a QLibrary
        // does not unload it.
        return found;
    }();
    return api ? &*api : nullptr;
}

class PocketsphinxRecogniser final : public SpeechRecogniser {
public:
    ~PocketsphinxRecogniser() override
    {
        // Closes an open utterance while the decoder still exists, and calls no handler.
        finish(false);
        if (decoder_)
            api_->psFree(decoder_);
        if (config_)
            api_->cmdLnFree(config_);
    }

    QCoro::Task<bool> initialise(TextHandler onError, TextHandler onStatus) override
    {
        onError_ = std::move(onError);
        onStatus_ = std::move(onStatus);
        if (decoder_)
            co_return true;
        // Checked before the library is opened, so a machine without the model or a microphone
        // does not load it.
        if (!modelPresent() || QMediaDevices::audioInputs().isEmpty())
            co_return false;
        api_ = pocketsphinxApi();
        if (!api_)
            co_return false;
        // Named variables keep the path bytes alive during the variadic call below, which sees
        // just their char pointers and reads up to the closing nullptr.
        const QByteArray hmm = modelFile(QStringLiteral("en-us")).toLocal8Bit();
        const QByteArray lm = modelFile(QStringLiteral("en-us.lm.bin")).toLocal8Bit();
        const QByteArray dict = modelFile(QStringLiteral("cmudict-en-us.dict")).toLocal8Bit();
        config_ = api_->cmdLnInit(nullptr, api_->psArgs(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
            dict.constData(), "-samprate", "16000", "-logfn", "/dev/null", nullptr);
        if (config_)
            decoder_ = api_->psInit(config_);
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
        // Has to agree with -samprate and with the int16 cast in feed(): the decoder gets bare
        // samples with no format attached.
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
        api_->psStartUtt(decoder_);
        heardSpeech_ = false;
        sinceStart_.start();
        // Silence counts from here too: with the default pause of 5 s, a user who says nothing is
        // cut off after about 5 s.
        sinceSpeech_.start();
        input_ = source_->start();
        if (!input_) {
            // With source_ gone finish() would return early, so the utterance started above has to
            // be closed here before the next listen() starts another.
            source_.reset();
            api_->psEndUtt(decoder_);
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
        // The decoder counts samples, not bytes: 3200 bytes are 1600 samples, or 0.1 s. The two
        // FALSE flags ask for the search to run now and say that this block is not the whole
        // utterance.
        if (pcm.size() >= 2)
            api_->psProcessRaw(decoder_, reinterpret_cast<const int16*>(pcm.constData()), size_t(pcm.size() / 2), FALSE, FALSE);
        if (api_->psGetInSpeech(decoder_)) {
            heardSpeech_ = true;
            sinceSpeech_.restart();
        }
        if (options_.partialResults)
            publish();
        // Limits are checked as audio arrives, not by a timer. Speech last heard at 3 s with a 5 s
        // pause ends on the first block at or after 8 s. qint64 keeps the product from overflowing
        // int.
        const bool tooLong = sinceStart_.elapsed() >= qint64(options_.listenForSeconds) * 1000;
        const bool quiet = sinceSpeech_.elapsed() >= qint64(options_.pauseForSeconds) * 1000;
        if (tooLong || quiet)
            finish(true);
    }

    // Sends the whole hypothesis, not the new words alone, and only when it differs from the last
    // one sent; no hypothesis counts as empty text.
    void publish()
    {
        int32 score = 0;
        const char* hyp = api_->psGetHyp(decoder_, &score);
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
        // Lets stop() return quietly when a time limit has already ended the utterance.
        if (!source_)
            return;
        source_->stop();
        // Points to a device that goes away with the source, so it is cleared before the source is
        // destroyed; feed() tests it.
        input_ = nullptr;
        source_.reset();
        api_->psEndUtt(decoder_);
        if (!tell)
            return;
        // Read after psEndUtt, so the last words are handed over even with partial results off.
        publish();
        lastText_.clear();
        report(onStatus_, QStringLiteral("done"));
    }

    const PocketsphinxApi* api_ = nullptr;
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
