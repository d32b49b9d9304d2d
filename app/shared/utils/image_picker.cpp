/*
 * Gets a photo from a file or the camera and returns it as JPEG bytes within the size and quality
 * limits of the options. pickImage() chooses the path: a test handler if one is set, the file
 * dialog with imageFileToJpeg(), or the capture dialog. Both real paths end in fitJpeg(), which
 * shrinks, flattens and encodes the picture and signals failure with an empty array. To the
 * caller, a cancel, an unreadable file and a missing camera all look the same: nullopt.
 */
#include "app/shared/utils/image_picker.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/image_crop_dialog.h"

#include <QBuffer>
#include <QCamera>
#include <QFileDialog>
#include <QImageCapture>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>

namespace orvello {

namespace {

// Internal to this unit, and separate from the function of the same name in file_share.cpp.
ImagePickHandler& pickOverride()
{
    static ImagePickHandler handler;
    return handler;
}

// The camera's live picture with a shutter button. It closes with the
// captured frame as JPEG bytes, or with nothing when cancelled.
AppDialog* makeCaptureDialog(QWidget* parent, const ImagePickOptions& options)
{
    auto* dialog = new AppDialog(QStringLiteral("Take photo"), parent);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* viewfinder = new QVideoWidget(body);
    viewfinder->setObjectName(QStringLiteral("cameraViewfinder"));
    viewfinder->setMinimumSize(480, 360);
    column->addWidget(viewfinder);
    auto* problem = new QLabel(body);
    problem->setObjectName(QStringLiteral("cameraProblem"));
    problem->setTextFormat(Qt::PlainText);
    problem->setWordWrap(true);
    setTextTone(problem, TextTone::error);
    problem->hide();
    column->addWidget(problem);
    dialog->setBody(body);

    // Owned by the dialog, so the camera is released when it closes.
    auto* camera = new QCamera(QMediaDevices::defaultVideoInput(), dialog);
    auto* capture = new QImageCapture(dialog);
    auto* session = new QMediaCaptureSession(dialog);
    // The session joins the three: the one camera feeds both the viewfinder and the still capture.
    session->setCamera(camera);
    session->setImageCapture(capture);
    session->setVideoOutput(viewfinder);

    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt)
        ->setObjectName(QStringLiteral("cameraCancel"));
    QPushButton* shoot = dialog->addButton(QStringLiteral("Take photo"), ButtonVariant::filled, [capture] {
        // Checked again at the click, because capture() reports an error when the camera is not
        // ready.
        if (capture->isReadyForCapture())
            capture->capture();
    });
    shoot->setObjectName(QStringLiteral("cameraShoot"));
    // The button starts disabled and follows the capture's ready signal. After a failure has
    // disabled it, a later ready signal enables it again.
    shoot->setEnabled(false);
    QObject::connect(capture, &QImageCapture::readyForCaptureChanged, shoot, &QPushButton::setEnabled);

    // Copied into each connection below. It captures widgets that live inside the dialog, and the
    // dialog is the context of those connections, so they end with it.
    auto fail = [problem, shoot](const QString& message) {
        problem->setText(QStringLiteral("The camera could not take a photo: ") + message);
        problem->show();
        shoot->setEnabled(false);
    };
    QObject::connect(camera, &QCamera::errorOccurred, dialog, [fail](QCamera::Error, const QString& message) { fail(message); });
    QObject::connect(capture, &QImageCapture::errorOccurred, dialog,
        [fail](int, QImageCapture::Error, const QString& message) { fail(message); });
    QObject::connect(capture, &QImageCapture::imageCaptured, dialog, [dialog, options, fail](int, const QImage& frame) {
        // Encoding happens before the dialog closes, so a failure can still be shown in it and the
        // photo taken again.
        const QByteArray bytes = fitJpeg(frame, options);
        if (bytes.isEmpty())
            fail(QStringLiteral("the picture could not be saved."));
        else
            dialog->finishWith(bytes);
    });
    // Started only once the signals are connected, so that an error during start-up is shown as
    // well.
    camera->start();
    return dialog;
}

} // namespace

QByteArray fitJpeg(const QImage& image, const ImagePickOptions& options)
{
    if (image.isNull())
        return {};
    QImage fitted = image;
    // Raises limits of zero or less to one pixel, so the scaled size stays usable.
    const QSize bounds(std::max(1, options.maxWidth), std::max(1, options.maxHeight));
    // Only shrinks: with limits of 1024x1024, a 4000x3000 picture becomes 1024x768, while an
    // 800x600 one keeps its size.
    if (image.width() > bounds.width() || image.height() > bounds.height())
        fitted = image.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG keeps no transparency: what was see-through becomes white, not black.
    QImage flat(fitted.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The block ends the painter before the image is encoded, so all drawing is finished by
        // then.
        QPainter painter(&flat);
        painter.drawImage(0, 0, fitted);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file name to infer a format from, so the format is named here.
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(std::clamp(options.jpegQuality, 0, 100));
    // Drops whatever was written before the failure, so callers need only test for an empty array.
    if (!writer.write(flat))
        return {};
    return bytes;
}

std::optional<QByteArray> imageFileToJpeg(const QString& path, const ImagePickOptions& options)
{
    QImageReader reader(path);
    // A camera's picture is stored sideways with a note to turn it.
    reader.setAutoTransform(true);
    // A file that cannot be decoded gives a null image, which fitJpeg() turns into empty bytes and
    // the check below into nullopt.
    const QImage image = reader.read();
    const QByteArray bytes = fitJpeg(image, options);
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

bool cameraAvailable() { return !QMediaDevices::videoInputs().isEmpty(); }

QCoro::Task<std::optional<QByteArray>> pickImage(QWidget* parent, ImageSource source, ImagePickOptions options)
{
    // The handler gets only the source; the options are not applied to what it returns.
    if (pickOverride())
        co_return pickOverride()(source);
    if (source == ImageSource::gallery) {
        const QString path = QFileDialog::getOpenFileName(defaultDialogParent(parent), QStringLiteral("Choose a photo"),
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
            QStringLiteral("Images (*.jpg *.jpeg *.png *.bmp *.gif *.webp)"));
        if (path.isEmpty())
            co_return std::nullopt;
        // The dialog's filter goes by name alone; decoding decides whether the file really is a
        // picture.
        const std::optional<QByteArray> bytes = imageFileToJpeg(path, options);
        // A cancel says nothing; a file that is no picture is worth a word.
        if (!bytes)
            BannerQueue::instance().show(kNotAPictureText);
        co_return bytes;
    }
    // Gives the same result as a cancel and shows no message, so a caller that must tell them
    // apart asks cameraAvailable() first.
    if (!cameraAvailable())
        co_return std::nullopt;
    AppDialog* dialog = makeCaptureDialog(parent, options);
    // The task is a named local moved into co_await, since GCC 12 may destroy a temporary there
    // twice (see async.h).
    QCoro::Task<std::optional<QByteArray>> shown = showAppDialog<QByteArray>(dialog);
    const std::optional<QByteArray> bytes = co_await std::move(shown);
    co_return bytes;
}

// An empty handler brings the real dialogs back.
void setImagePickHandlerForTesting(ImagePickHandler handler) { pickOverride() = std::move(handler); }

} // namespace orvello
