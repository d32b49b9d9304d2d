#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <stdexcept>

namespace orvello {

// Recognition could not run or could not read the picture; what() is the
// reason in words a person can read.
class TextRecognitionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The Latin-script text of a picture, read with tesseract's English data.
// The library is opened the first time a picture is read, so that the app
// starts without it.
class RecipeTextRecognition {
public:
    // The text in `imageBytes` (an encoded picture: JPEG, PNG…), possibly
    // empty; read on a worker thread. Throws TextRecognitionError when the
    // library or its English data is missing or the bytes are no picture.
    static QCoro::Task<QString> recognise(QByteArray imageBytes);

    // Runs on the worker in place of tesseract; an empty function restores
    // it. A recogniser may throw to fail.
    using Recogniser = std::function<QString(const QByteArray& imageBytes)>;
    static void setRecogniserForTesting(Recogniser recogniser);

    // What recognise() runs when no test recogniser is set: blocking.
    static QString recogniseWithTesseract(const QByteArray& imageBytes);
};

} // namespace orvello
