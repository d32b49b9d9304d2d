#pragma once

#include <QByteArray>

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
