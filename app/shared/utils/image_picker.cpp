#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "app/shared/utils/image_picker.h"

// Stub: the fields helper replaces this file.
namespace orvello {
bool cameraAvailable() { return false; }
QCoro::Task<std::optional<QByteArray>> pickImage(QWidget*, ImageSource, ImagePickOptions) { co_return std::nullopt; }
void setImagePickHandlerForTesting(ImagePickHandler) {}
} // namespace orvello
