#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QSlider;

namespace orvello {

// The square of a picture that a 1:1 crop keeps, in the picture's pixels.
// At zoom 1 it is as wide as the picture's shorter side; zooming in makes it
// smaller. It always lies inside the picture: a zoom or a pan that would
// leave the picture is held at its edge.
class CropFrame {
public:
    static constexpr double kMaxZoom = 5.0;

    explicit CropFrame(QSize imageSize = {});

    QSize imageSize() const { return imageSize_; }
    double zoom() const { return zoom_; }
    // Limited to 1 … kMaxZoom; the centre stays where it can.
    void setZoom(double zoom);
    QPointF centre() const { return centre_; }
    void setCentre(QPointF centre);
    void panBy(QPointF delta) { setCentre(centre_ + delta); }
    // The square's side, in picture pixels.
    double side() const;
    // The square in whole pixels, inside the picture.
    QRect region() const;

private:
    void clampCentre();

    QSize imageSize_;
    double zoom_ = 1.0;
    QPointF centre_;
};

// `region` of `image` as a square JPEG at `quality`, at most `maxSide`
// pixels wide; a transparent picture is flattened onto white. Empty when
// nothing can be encoded.
QByteArray croppedJpeg(const QImage& image, QRect region, int quality, int maxSide);

// The picture under a circular frame: dragging moves the picture, the wheel
// zooms about the pointer. What stands inside the circle is the crop.
class ImageCropView : public QWidget {
    Q_OBJECT
public:
    explicit ImageCropView(QImage image, QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    CropFrame& frame() { return frame_; }
    const CropFrame& frame() const { return frame_; }
    void setZoom(double zoom);
    // The frame circle's diameter in the view.
    double circleDiameter() const;
    QSize sizeHint() const override { return QSize(360, 360); }
    QSize minimumSizeHint() const override { return QSize(200, 200); }

signals:
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // View pixels per picture pixel.
    double scale() const;

    QImage image_;
    CropFrame frame_;
    std::optional<QPointF> dragFrom_;
};

struct ImageCropOptions {
    QString title = QStringLiteral("Position Photo");
    int quality = 90;
    // Larger crops are scaled down to this side.
    int maxSide = 1024;
    QWidget* parent = nullptr; // the navigator's window when null
};

// One picture cropped to a 1:1 square under a circular frame (zoom with the
// slider or the wheel, pan by dragging): the JPEG bytes, or none when the
// person cancels. The dialog is an app dialog, so tests answer it through
// the dialog responder ("imageCropView", "cropZoomSlider", "cropButton").
QCoro::Task<std::optional<QByteArray>> cropImage(QImage image, ImageCropOptions options = {});

// Asks for one picture file (an open-file dialog filtered to images) and
// crops it; none when no file is chosen, when it is no picture (a banner
// says so) or when the crop is cancelled.
QCoro::Task<std::optional<QByteArray>> pickAndCropImage(ImageCropOptions options = {});

inline const QString kNotAPictureText = QStringLiteral("That file is not a picture that can be used.");

// Test seam: while set, pickAndCropImage asks this for the file's path
// (empty: cancelled) instead of showing the file dialog.
using ImageFileChooser = std::function<QString()>;
void setImageFileChooser(ImageFileChooser chooser);

} // namespace orvello
