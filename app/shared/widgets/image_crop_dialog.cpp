/*
 * Lets the user choose a picture, frame a square of it and get that square as JPEG bytes.
 * pickAndCropImage() finds and reads the file, and cropImage() shows the dialog around an
 * ImageCropView. The view turns dragging and wheel movement into changes of a CropFrame, which
 * holds zoom and centre in picture pixels and keeps the square inside the picture. On "Crop", the
 * frame's region is cut from the full picture by croppedJpeg(), so the result does not depend on
 * the size of the view.
 */
#include "app/shared/widgets/image_crop_dialog.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"

#include <QBuffer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace orvello {

namespace {

// Space between the frame circle and the view's edge, so the picture
// outside the crop stays visible around it.
constexpr double kCircleMargin = 20.0;
// The slider works in hundredths of the zoom.
constexpr int kSliderSteps = 100;

ImageFileChooser& chooser()
{
    // Created on first use, so a chooser can be set at any time without relying on the order of
    // static initialisation.
    static ImageFileChooser instance;
    return instance;
}

} // namespace

// ---- CropFrame --------------------------------------------------------------

CropFrame::CropFrame(QSize imageSize)
    : imageSize_(imageSize)
    , centre_(imageSize.width() / 2.0, imageSize.height() / 2.0)
{
}

void CropFrame::setZoom(double zoom)
{
    // A zoom that is not finite counts as 1, since std::clamp would let NaN through. Zooming out
    // enlarges the square, so the centre may have to move back in.
    zoom_ = std::clamp(std::isfinite(zoom) ? zoom : 1.0, 1.0, kMaxZoom);
    clampCentre();
}

void CropFrame::setCentre(QPointF centre)
{
    if (std::isfinite(centre.x()) && std::isfinite(centre.y()))
        centre_ = centre;
    clampCentre();
}

double CropFrame::side() const
{
    // At zoom 1 the square spans the picture's shorter side; a 400 by 300 picture at zoom 2 gives
    // 150.
    return std::min(imageSize_.width(), imageSize_.height()) / zoom_;
}

void CropFrame::clampCentre()
{
    // The centre stays half a side away from each edge: with 400 by 300 and a side of 150, x runs
    // from 75 to 325 and y from 75 to 225. std::max keeps the upper bound from falling below the
    // lower one, which std::clamp requires.
    const double half = side() / 2.0;
    centre_.setX(std::clamp(centre_.x(), half, std::max(half, imageSize_.width() - half)));
    centre_.setY(std::clamp(centre_.y(), half, std::max(half, imageSize_.height() - half)));
}

QRect CropFrame::region() const
{
    if (imageSize_.isEmpty())
        return {};
    // Rounds to whole pixels, then clamps again because rounding may push the square over an edge.
    // A 400 by 300 picture at zoom 2, centred on (200, 150), gives s = 150 at (125, 75). The empty
    // check above ensures that the bounds 1 and the shorter side are in order.
    const int s = std::clamp(static_cast<int>(std::lround(side())), 1, std::min(imageSize_.width(), imageSize_.height()));
    const int x = std::clamp(static_cast<int>(std::lround(centre_.x() - s / 2.0)), 0, imageSize_.width() - s);
    const int y = std::clamp(static_cast<int>(std::lround(centre_.y() - s / 2.0)), 0, imageSize_.height() - s);
    return QRect(x, y, s, s);
}

QByteArray croppedJpeg(const QImage& image, QRect region, int quality, int maxSide)
{
    const QRect square = region.intersected(image.rect());
    if (image.isNull() || square.isEmpty())
        return {};
    QImage cropped = image.copy(square);
    // Happens only when the region was not square or ran past the picture: a 100 by 60 remainder
    // is cut to its leftmost 60 by 60.
    if (cropped.width() != cropped.height()) {
        const int s = std::min(cropped.width(), cropped.height());
        cropped = cropped.copy(0, 0, s, s);
    }
    // Only ever shrinks; a maxSide of 0 or less means no limit.
    if (maxSide > 0 && cropped.width() > maxSide)
        cropped = cropped.scaled(maxSide, maxSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // JPEG keeps no transparency: what was see-through becomes white, not black.
    QImage flat(cropped.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The inner scope ends the painter before the picture is handed to the writer.
        QPainter p(&flat);
        p.drawImage(0, 0, cropped);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    // Failure is reported as an empty array, which the "Crop" button checks for.
    if (!writer.write(flat))
        return {};
    return bytes;
}

// ---- ImageCropView ----------------------------------------------------------

ImageCropView::ImageCropView(QImage image, QWidget* parent)
    : QWidget(parent)
    , image_(std::move(image))
    , frame_(image_.size())
{
    setObjectName(QStringLiteral("imageCropView"));
    setCursor(Qt::OpenHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ImageCropView::setZoom(double zoom)
{
    const double before = frame_.zoom();
    frame_.setZoom(zoom);
    update();
    // Compares the zoom after clamping, so pushing against a limit sends no signal.
    if (frame_.zoom() != before)
        emit zoomChanged(frame_.zoom());
}

double ImageCropView::circleDiameter() const
{
    // At least 1, so that scale() stays above zero even in a tiny view; panning and the wheel
    // divide by it.
    return std::max(1.0, std::min(width(), height()) - 2 * kCircleMargin);
}

double ImageCropView::scale() const
{
    // View pixels per picture pixel: a 340 by 400 view has a 300-pixel circle, and a side of 150
    // makes the scale 2.
    const double side = frame_.side();
    return side > 0 ? circleDiameter() / side : 1.0;
}

void ImageCropView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), Qt::black);
    if (image_.isNull())
        return;
    const double s = scale();
    const QPointF mid(width() / 2.0, height() / 2.0);
    // Puts the frame's centre in the middle of the view. With the middle at (170, 200), the centre
    // at (200, 150) and scale 2, the picture starts at (-230, -100).
    const QPointF origin = mid - frame_.centre() * s;
    p.drawImage(QRectF(origin, QSizeF(image_.size()) * s), image_);

    // Dim what lies outside the circle; the circle itself shows the crop.
    const double d = circleDiameter();
    const QRectF circle(mid.x() - d / 2, mid.y() - d / 2, d, d);
    QPainterPath outside;
    // With odd-even filling the ellipse inside the rectangle becomes a hole. The crop is the whole
    // square around the circle, so its dimmed corners are part of the result too.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(rect());
    outside.addEllipse(circle);
    p.fillPath(outside, QColor(0, 0, 0, 150));
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);
}

void ImageCropView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Doubles as the sign that a drag is under way; the release handler resets it.
    dragFrom_ = event->position();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void ImageCropView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragFrom_)
        return QWidget::mouseMoveEvent(event);
    // Measured from the previous event, not from the press, because each step is applied to the
    // frame straight away. At scale 2, moving 20 pixels shifts the crop by 10 picture pixels.
    const QPointF moved = event->position() - *dragFrom_;
    dragFrom_ = event->position();
    // The picture follows the pointer, so the crop moves the other way.
    frame_.panBy(-moved / scale());
    update();
    event->accept();
}

void ImageCropView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragFrom_)
        return QWidget::mouseReleaseEvent(event);
    dragFrom_.reset();
    setCursor(Qt::OpenHandCursor);
    event->accept();
}

void ImageCropView::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y();
    if (steps == 0 || image_.isNull())
        return QWidget::wheelEvent(event);
    // The picture point under the pointer stays under it.
    const QPointF mid(width() / 2.0, height() / 2.0);
    const QPointF fromMid = event->position() - mid;
    // Has to be read before the zoom changes, because scale() changes with it.
    const QPointF under = frame_.centre() + fromMid / scale();
    const double before = frame_.zoom();
    // A usual wheel notch reports 120 and zooms by 1.1; finer devices report less and get a
    // matching fraction of that.
    frame_.setZoom(before * std::pow(1.1, steps / 120.0));
    // The same offset at the new scale: 60 pixels from the middle is 30 picture pixels at scale 2
    // but about 27.3 at 2.2. Near an edge clamping wins, and the point may slide.
    frame_.setCentre(under - fromMid / scale());
    update();
    if (frame_.zoom() != before)
        emit zoomChanged(frame_.zoom());
    event->accept();
}

// ---- The dialog -------------------------------------------------------------

QCoro::Task<std::optional<QByteArray>> cropImage(QImage image, ImageCropOptions options)
{
    if (image.isNull())
        co_return std::nullopt;
    auto* dialog = new AppDialog(options.title, options.parent);
    dialog->setObjectName(QStringLiteral("imageCropDialog"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* view = new ImageCropView(image, body);
    view->setMinimumSize(320, 320);
    column->addWidget(view, 1);

    auto* zoomRow = new QHBoxLayout;
    zoomRow->setSpacing(8);
    zoomRow->addWidget(iconLabel(QStringLiteral("zoom_out"), 20, QColor(), body));
    auto* slider = new QSlider(Qt::Horizontal, body);
    slider->setObjectName(QStringLiteral("cropZoomSlider"));
    slider->setRange(kSliderSteps, static_cast<int>(CropFrame::kMaxZoom * kSliderSteps));
    slider->setValue(kSliderSteps);
    slider->setToolTip(QStringLiteral("Zoom"));
    zoomRow->addWidget(slider, 1);
    zoomRow->addWidget(iconLabel(QStringLiteral("zoom_in"), 20, QColor(), body));
    column->addLayout(zoomRow);

    QObject::connect(slider, &QSlider::valueChanged, view, [view](int value) {
        view->setZoom(static_cast<double>(value) / kSliderSteps);
    });
    QObject::connect(view, &ImageCropView::zoomChanged, slider, [slider](double zoom) {
        // Without the blocker the slider's rounded value would come back as a new zoom: 1.331 from
        // the wheel would become 1.33.
        const QSignalBlocker quiet(slider);
        slider->setValue(static_cast<int>(std::lround(zoom * kSliderSteps)));
    });

    dialog->setBody(body);
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt)
        ->setObjectName(QStringLiteral("cancelButton"));
    const int quality = options.quality;
    const int maxSide = options.maxSide;
    QPushButton* crop = dialog->addButton(QStringLiteral("Crop"), ButtonVariant::filled, [dialog, view, quality, maxSide] {
        const QByteArray bytes = croppedJpeg(view->image(), view->frame().region(), quality, maxSide);
        // A failed encoding closes the dialog without a result, so the caller cannot tell it from
        // "Cancel".
        if (bytes.isEmpty())
            dialog->dismiss();
        else
            dialog->finishWith(bytes);
    });
    crop->setObjectName(QStringLiteral("cropButton"));
    const std::optional<QByteArray> result = co_await showAppDialog<QByteArray>(dialog);
    co_return result;
}

// An empty chooser brings the file dialog back.
void setImageFileChooser(ImageFileChooser c) { chooser() = std::move(c); }

QCoro::Task<std::optional<QByteArray>> pickAndCropImage(ImageCropOptions options)
{
    QString path;
    if (chooser()) {
        path = chooser()();
    } else {
        path = QFileDialog::getOpenFileName(defaultDialogParent(options.parent), QStringLiteral("Choose a photo"),
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
            QStringLiteral("Images (*.jpg *.jpeg *.png *.bmp *.gif *.webp)"));
    }
    // An empty path means that nothing was chosen, so this ends quietly, while an unreadable file
    // gets a banner.
    if (path.isEmpty())
        co_return std::nullopt;
    QImageReader reader(path);
    // A camera's picture is stored sideways with a note to turn it.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        BannerQueue::instance().show(kNotAPictureText);
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QByteArray>> crop = cropImage(image, options);
    const std::optional<QByteArray> bytes = co_await std::move(crop);
    co_return bytes;
}

} // namespace orvello
