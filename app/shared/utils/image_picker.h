#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace orvello {

enum class ImageSource { camera, gallery };

struct ImagePickOptions {
    int maxWidth = 800;
    int maxHeight = 800;
    int jpegQuality = 85;
};

// `image` scaled down (never up) to fit the bounds, its proportions kept,
// and encoded as JPEG at the quality asked for; a transparent picture is
// flattened onto white. Empty for a null image or a failed encoding.
QByteArray fitJpeg(const QImage& image, const ImagePickOptions& options);
// The picture in the file at `path`, turned upright as the camera noted and
// passed through fitJpeg; nothing when the file cannot be read or is no
// picture.
std::optional<QByteArray> imageFileToJpeg(const QString& path, const ImagePickOptions& options);

// True when the desktop has a camera QtMultimedia can open.
bool cameraAvailable();

// A photo from the camera (a capture dialog) or the gallery (the file
// dialog), scaled to fit the bounds and saved as JPEG; nothing when the
// user cancels, there is no camera, or the file is no image.
QCoro::Task<std::optional<QByteArray>> pickImage(QWidget* parent, ImageSource source, ImagePickOptions options = {});

// Tests answer in place of the dialogs; an empty function restores them.
using ImagePickHandler = std::function<std::optional<QByteArray>(ImageSource)>;
void setImagePickHandlerForTesting(ImagePickHandler handler);

} // namespace orvello
