#include "app/features/cookbook/services/recipe_text_recognition.h"

#include "app/shared/utils/log.h"

#include <QImage>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <tesseract/capi.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The recogniser's library, opened at the first picture: linked to the app,
// it and leptonica were loaded at every start for a feature most runs never
// use.
struct TesseractApi {
    decltype(&::TessBaseAPICreate) create = nullptr;
    decltype(&::TessBaseAPIDelete) destroy = nullptr;
    decltype(&::TessBaseAPIInit3) init = nullptr;
    decltype(&::TessBaseAPISetVariable) setVariable = nullptr;
    decltype(&::TessBaseAPISetImage) setImage = nullptr;
    decltype(&::TessBaseAPISetSourceResolution) setSourceResolution = nullptr;
    decltype(&::TessBaseAPIGetUTF8Text) utf8Text = nullptr;
    decltype(&::TessDeleteText) deleteText = nullptr;
    decltype(&::TessBaseAPIEnd) end = nullptr;
};

// Null when the library or one of its functions is missing; asked once.
const TesseractApi* tesseractApi()
{
    static const std::optional<TesseractApi> api = []() -> std::optional<TesseractApi> {
        // Debian's 5 release, whose C interface this file is written to.
        QLibrary library(u"tesseract"_s, 5);
        if (!library.load()) {
            qCWarning(log::recipes) << "RecipeTextRecognition: cannot load the recognition library:"
                                    << library.errorString();
            return std::nullopt;
        }
        TesseractApi found;
        bool complete = true;
        const auto resolve = [&library, &complete](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            if (!function) {
                qCWarning(log::recipes) << "RecipeTextRecognition: the recognition library has no" << name;
                complete = false;
            }
        };
        resolve(found.create, "TessBaseAPICreate");
        resolve(found.destroy, "TessBaseAPIDelete");
        resolve(found.init, "TessBaseAPIInit3");
        resolve(found.setVariable, "TessBaseAPISetVariable");
        resolve(found.setImage, "TessBaseAPISetImage");
        resolve(found.setSourceResolution, "TessBaseAPISetSourceResolution");
        resolve(found.utf8Text, "TessBaseAPIGetUTF8Text");
        resolve(found.deleteText, "TessDeleteText");
        resolve(found.end, "TessBaseAPIEnd");
        if (!complete)
            return std::nullopt;
        return found;
    }();
    return api ? &*api : nullptr;
}

QMutex& recogniserMutex()
{
    static QMutex mutex;
    return mutex;
}

RecipeTextRecognition::Recogniser& testRecogniser()
{
    static RecipeTextRecognition::Recogniser recogniser;
    return recogniser;
}

QString runRecogniser(const QByteArray& imageBytes)
{
    RecipeTextRecognition::Recogniser recogniser;
    {
        QMutexLocker lock(&recogniserMutex());
        recogniser = testRecogniser();
    }
    return recogniser ? recogniser(imageBytes) : RecipeTextRecognition::recogniseWithTesseract(imageBytes);
}

} // namespace

void RecipeTextRecognition::setRecogniserForTesting(Recogniser recogniser)
{
    QMutexLocker lock(&recogniserMutex());
    testRecogniser() = std::move(recogniser);
}

QString RecipeTextRecognition::recogniseWithTesseract(const QByteArray& imageBytes)
{
    QImage image = QImage::fromData(imageBytes);
    if (image.isNull())
        throw TextRecognitionError("the picture cannot be read");
    const TesseractApi* api = tesseractApi();
    if (!api)
        throw TextRecognitionError("text recognition (tesseract) is not installed on this computer");
    // Grey levels are all the engine looks at; one byte a pixel halves what
    // it copies.
    image = image.convertToFormat(QImage::Format_Grayscale8);

    const auto release = [api](TessBaseAPI* handle) {
        // Closes the recogniser whatever happened, so that no engine stays
        // loaded between pictures.
        api->end(handle);
        api->destroy(handle);
    };
    const std::unique_ptr<TessBaseAPI, decltype(release)> handle(api->create(), release);
    if (!handle)
        throw TextRecognitionError("text recognition could not start");
    // Its own data folder (the package's); only English is asked for.
    if (api->init(handle.get(), nullptr, "eng") != 0)
        throw TextRecognitionError("the English text recognition data (tesseract-ocr-eng) is not installed");
    api->setVariable(handle.get(), "debug_file", "/dev/null");
    api->setImage(handle.get(), image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
    // Photos carry no trustworthy resolution; a page photographed to fit
    // reads best at the engine's usual 300 dpi.
    api->setSourceResolution(handle.get(), 300);
    char* text = api->utf8Text(handle.get());
    if (!text)
        throw TextRecognitionError("the picture could not be read as text");
    QString result = QString::fromUtf8(text);
    api->deleteText(text);
    return result;
}

QCoro::Task<QString> RecipeTextRecognition::recognise(QByteArray imageBytes)
{
    // The failure crosses back as a value: a future would wrap a plain
    // exception in one the caller cannot read.
    struct Outcome {
        QString text;
        std::exception_ptr failure;
    };
    QFuture<Outcome> future = QtConcurrent::run([bytes = std::move(imageBytes)] {
        Outcome outcome;
        try {
            outcome.text = runRecogniser(bytes);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await future;
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    co_return outcome.text;
}

} // namespace orvello
