#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace orvello {

struct SpeechListenOptions {
    QString locale;
    int listenForSeconds = 60;
    int pauseForSeconds = 5;
    bool partialResults = true;
};

// Dictation: the words heard so far, while the user speaks.
class SpeechRecogniser {
public:
    using TextHandler = std::function<void(const QString&)>;

    virtual ~SpeechRecogniser() = default;

    // Whether dictation can work here (a model and a microphone). `onStatus`
    // hears "listening", "notListening" and "done"; `onError` any failure
    // while listening.
    virtual QCoro::Task<bool> initialise(TextHandler onError, TextHandler onStatus) = 0;
    // Starts listening; `onResult` gets the whole text recognised so far.
    virtual QCoro::Task<> listen(SpeechListenOptions options, TextHandler onResult) = 0;
    virtual QCoro::Task<> stop() = 0;
};

// Pocketsphinx on the US-English model Debian ships, fed from the default
// audio input.
std::unique_ptr<SpeechRecogniser> makeSpeechRecogniser();

} // namespace orvello
