#pragma once

#include <QGraphicsView>
#include <QImage>

class QGraphicsPixmapItem;

namespace orvello {

// A picture fitted inside the view and centred, which the user zooms with
// the wheel (or a pinch) between kMinZoom and kMaxZoom times the fitted size
// and pans by dragging. A resize fits it again.
class ZoomableImageView : public QGraphicsView {
    Q_OBJECT
public:
    static constexpr double kMinZoom = 0.5;
    static constexpr double kMaxZoom = 5.0;

    explicit ZoomableImageView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    bool hasImage() const { return !image_.isNull(); }
    QSize imageSize() const { return image_.size(); }

    // Relative to the fitted size; limited to kMinZoom … kMaxZoom.
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    void zoomBy(double factor) { setZoom(zoom_ * factor); }
    // A narrower upper limit for a view that allows less than kMaxZoom.
    void setMaxZoom(double maxZoom);
    double maxZoom() const { return maxZoom_; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void applyTransform();

    QImage image_;
    QGraphicsPixmapItem* item_ = nullptr;
    double zoom_ = 1.0;
    double maxZoom_ = kMaxZoom;
};

} // namespace orvello

namespace orvello {

// What a viewer shows in place of a picture it could not load or decode: a
// grey broken-picture icon of size 64 above the grey "Could not load image".
QWidget* makeImageErrorPanel(QWidget* parent = nullptr);

} // namespace orvello
