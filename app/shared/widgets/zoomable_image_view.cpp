/*
 * Shows one picture in a graphics scene and computes the view's scale as the fitted scale times a
 * relative zoom. A new picture, a new zoom and a resize all end in applyTransform(), so a resize
 * fits the picture again and keeps the relative zoom. Wheel and pinch input passes through
 * zoomBy() to setZoom(), which applies the limits. A separate function builds the panel shown in
 * place of a picture that failed to load.
 */
#include "app/shared/widgets/zoomable_image_view.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace orvello {

ZoomableImageView::ZoomableImageView(QWidget* parent)
    : QGraphicsView(parent)
{
    setScene(new QGraphicsScene(this));
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::NoFrame);
    setRenderHint(QPainter::SmoothPixmapTransform);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundBrush(Qt::black);
}

void ZoomableImageView::setImage(const QImage& image)
{
    image_ = image;
    scene()->clear();
    // clear() deletes the pixmap item, so the pointer is dropped at once. For a null image it
    // stays null, and applyTransform() then just resets the scale.
    item_ = nullptr;
    if (!image_.isNull()) {
        item_ = scene()->addPixmap(QPixmap::fromImage(image_));
        item_->setTransformationMode(Qt::SmoothTransformation);
        scene()->setSceneRect(item_->boundingRect());
    }
    zoom_ = 1.0;
    applyTransform();
}

void ZoomableImageView::setZoom(double zoom)
{
    zoom_ = std::clamp(zoom, kMinZoom, maxZoom_);
    applyTransform();
}

void ZoomableImageView::setMaxZoom(double maxZoom)
{
    // The upper limit may not fall below the lower one, as std::clamp needs ordered bounds: a
    // request for 0.2 becomes 0.5. The current zoom is then limited again.
    maxZoom_ = std::max(kMinZoom, maxZoom);
    setZoom(zoom_);
}

void ZoomableImageView::applyTransform()
{
    if (!item_ || image_.width() <= 0 || image_.height() <= 0 || viewport()->width() <= 0) {
        resetTransform();
        return;
    }
    // Fitted: the whole picture inside the view, as large as that allows.
    const QSizeF area = viewport()->size();
    // The smaller ratio wins, so both sides fit: a 1600 x 900 picture in an 800 x 600 view gives
    // min(0.5, 0.667) = 0.5, and zoom 2 then draws it at scale 1.
    const double fit = std::min(area.width() / image_.width(), area.height() / image_.height());
    QTransform t;
    t.scale(fit * zoom_, fit * zoom_);
    setTransform(t);
}

void ZoomableImageView::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y();
    if (steps == 0) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    // A usual wheel notch of 120 gives a factor of about 1.2 and a notch back gives its inverse,
    // so the two cancel out unless a limit was hit. Small touchpad deltas multiply up to the same
    // result.
    zoomBy(std::pow(1.0015, steps));
    event->accept();
}

bool ZoomableImageView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture reports a change in scale, not a total: 0.05 means 5 percent larger than
            // now.
            zoomBy(1.0 + gesture->value());
            return true;
        }
    }
    return QGraphicsView::viewportEvent(event);
}

void ZoomableImageView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    applyTransform();
}

} // namespace orvello

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orvello {

QWidget* makeImageErrorPanel(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("imageError"));
    auto* layout = new QVBoxLayout(panel);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(12);
    const QColor grey(0x9e, 0x9e, 0x9e);
    QLabel* glyph = iconLabel(QStringLiteral("broken_image"), 64, grey, panel);
    glyph->setAlignment(Qt::AlignCenter);
    auto* text = new QLabel(QStringLiteral("Could not load image"), panel);
    text->setObjectName(QStringLiteral("imageErrorText"));
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(grey)));
    layout->addWidget(glyph);
    layout->addWidget(text);
    return panel;
}

} // namespace orvello
