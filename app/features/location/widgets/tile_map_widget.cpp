/*
 * Paints a map of tiles, circles, markers and an attribution, and turns mouse input into a moved
 * view or a tap. Buttons, wheel, drags and fitPoints end in setView, which bounds centre and zoom,
 * schedules a repaint and emits viewChanged. Painting and hit testing share pixelFor, markerRect
 * and labelBox, so that clicks match what is drawn. paintEvent asks the source for the tiles in
 * view; a missing one leaves the background showing until tileChanged brings a repaint.
 */
#include "app/features/location/widgets/tile_map_widget.h"

#include "app/shared/themes/scaled_font.h"
#include "app/shared/utils/icons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace orvello {

namespace {

// Pixels, summed over both axes: a press that moves by (2, 1) is still a tap, one that moves by
// (3, 1) is a drag.
constexpr double kDragThreshold = 4;
constexpr double kMarkerRadius = 9;
// A person: a round avatar with a white rim on a small pointer.
constexpr double kAvatarRadius = 18;
constexpr double kAvatarBorder = 2;
constexpr double kPointerWidth = 10;
constexpr double kPointerHeight = 6;
// A place: its pin over a small label.
constexpr int kPinSize = 28;
const QColor kPinColour(0x21, 0x96, 0xf3);

// Leaves 4 pixels on either side of the text. The metrics must be those of labelFont(), or the box
// does not fit what is drawn.
QRectF labelBox(const QFontMetricsF& fm, const QString& label, QPointF topCentre)
{
    const double w = fm.horizontalAdvance(label) + 8;
    return QRectF(topCentre.x() - w / 2, topCentre.y(), w, fm.height() + 2);
}

// The result runs from -180 up to but not including 180. 190 leaves a remainder of 10 and gives
// -170; -190 leaves -10, raised to 350, and gives 170.
double wrapLongitude(double lng)
{
    double wrapped = std::fmod(lng + 180.0, 360.0);
    if (wrapped < 0)
        wrapped += 360.0;
    return wrapped - 180.0;
}

} // namespace

TileMapWidget::TileMapWidget(MapTileSource* source, QWidget* parent)
    : QWidget(parent)
    , source_(source)
{
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    // Qt then does not clear the widget before a paint, so paintEvent has to fill all of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    zoomIn_ = new QToolButton(this);
    zoomIn_->setText(QStringLiteral("+"));
    zoomIn_->setToolTip(tr("Zoom in"));
    zoomOut_ = new QToolButton(this);
    zoomOut_->setText(QStringLiteral("−"));
    zoomOut_->setToolTip(tr("Zoom out"));
    for (QToolButton* b : {zoomIn_, zoomOut_}) {
        b->setFixedSize(32, 32);
        b->setCursor(Qt::PointingHandCursor);
    }
    connect(zoomIn_, &QToolButton::clicked, this, [this] { setZoom(zoom_ + 1); });
    connect(zoomOut_, &QToolButton::clicked, this, [this] { setZoom(zoom_ - 1); });
    if (source_)
        connect(source_, &MapTileSource::tileChanged, this, [this](TileKey key) {
            if (key.z == zoom_)
                update();
        });
    placeButtons();
}

void TileMapWidget::setCentre(GeoPoint centre)
{
    setView(centre, zoom_);
}

void TileMapWidget::setZoom(int zoom)
{
    setView(centre_, zoom);
}

void TileMapWidget::setView(GeoPoint centre, int zoom)
{
    const GeoPoint next {std::clamp(centre.lat, -web_mercator::kMaxLatitude, web_mercator::kMaxLatitude),
                         wrapLongitude(centre.lng)};
    const int z = std::clamp(zoom, kMinZoom, kMaxZoom);
    // Set before the early return, so the buttons are right even when the view stays the same.
    zoomIn_->setEnabled(z < kMaxZoom);
    zoomOut_->setEnabled(z > kMinZoom);
    // A slot of viewChanged that sets the same view again stops here instead of looping.
    if (next == centre_ && z == zoom_)
        return;
    centre_ = next;
    zoom_ = z;
    update();
    emit viewChanged();
}

// Takes the closest zoom whose box fits, or kMinZoom if none does. The box doubles with each zoom:
// longitudes 0 and 90 are 512 pixels apart at zoom 3 and 1024 at zoom 4, so a room 600 wide allows
// 3 but not 4. Several points at the same spot give a box without size, which fits at kMaxZoom.
void TileMapWidget::fitPoints(const std::vector<GeoPoint>& points, int margin)
{
    if (points.empty())
        return;
    // A single point has no extent to fit, so the zoom is kept.
    if (points.size() == 1) {
        setCentre(points.front());
        return;
    }
    // QRectF::united skips empty rectangles, and a point is one: the bounds
    // are kept by hand.
    const auto bounds = [&points](int z) {
        double left = 0, top = 0, right = 0, bottom = 0;
        bool first = true;
        for (const GeoPoint& p : points) {
            const QPointF px = web_mercator::toPixel(p, z);
            left = first ? px.x() : std::min(left, px.x());
            right = first ? px.x() : std::max(right, px.x());
            top = first ? px.y() : std::min(top, px.y());
            bottom = first ? px.y() : std::max(bottom, px.y());
            first = false;
        }
        return QRectF(QPointF(left, top), QPointF(right, bottom));
    };
    // At least 1 pixel, as a small widget can be narrower than its two margins.
    const QSizeF room(std::max(1, width() - 2 * margin), std::max(1, height() - 2 * margin));
    int best = kMinZoom;
    for (int z = kMaxZoom; z >= kMinZoom; --z) {
        const QRectF box = bounds(z);
        if (box.width() <= room.width() && box.height() <= room.height()) {
            best = z;
            break;
        }
    }
    // The middle of the box in projected pixels, so the points sit evenly
    // even where Mercator stretches latitude.
    const QRectF box = bounds(best);
    setView(web_mercator::fromPixel(box.center(), best), best);
}

void TileMapWidget::setMarkers(std::vector<MapMarker> markers)
{
    markers_ = std::move(markers);
    update();
}

void TileMapWidget::setCircles(std::vector<MapCircle> circles)
{
    circles_ = std::move(circles);
    update();
}

void TileMapWidget::setAttribution(QString text)
{
    attribution_ = std::move(text);
    update();
}

// The corner can lie outside the world: a 400 by 300 widget centred on (0, 0) at zoom 0 starts at
// (-72, -22).
QPointF TileMapWidget::topLeftWorld() const
{
    return web_mercator::toPixel(centre_, zoom_) - QPointF(width() / 2.0, height() / 2.0);
}

QPointF TileMapWidget::pixelFor(GeoPoint point) const
{
    const double world = web_mercator::kTileSize * std::ldexp(1.0, zoom_);
    QPointF px = web_mercator::toPixel(point, zoom_) - topLeftWorld();
    // The copy of the world nearest the centre, so that a point just across
    // the date line shows beside the centre rather than a world away.
    const double centreX = width() / 2.0;
    while (px.x() - centreX > world / 2)
        px.rx() -= world;
    // With the centre at longitude 179 and a point at -179, zoom 0 first puts the point 254.6
    // pixels to the left; one world of 256 more puts it 1.4 to the right.
    while (centreX - px.x() > world / 2)
        px.rx() += world;
    return px;
}

GeoPoint TileMapWidget::coordinateAt(QPointF pixel) const
{
    const GeoPoint p = web_mercator::fromPixel(topLeftWorld() + pixel, zoom_);
    return {p.lat, wrapLongitude(p.lng)};
}

// Uses the scale at the centre for the whole circle: 1000 m at the equator is about 6.5 pixels at
// zoom 10.
double TileMapWidget::circleRadiusPixels(const MapCircle& circle) const
{
    return circle.radiusMetres / web_mercator::metresPerPixel(circle.centre.lat, zoom_);
}

void TileMapWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xe8, 0xe6, 0xe1));
    const int size = web_mercator::kTileSize;
    const int count = 1 << zoom_;
    const QPointF origin = topLeftWorld();
    // Columns may run past either edge and are wrapped below, so the world repeats sideways. Rows
    // are cut to the world, as no tiles exist north or south of it.
    const int firstX = int(std::floor(origin.x() / size));
    const int lastX = int(std::floor((origin.x() + width() - 1) / size));
    const int firstY = std::max(0, int(std::floor(origin.y() / size)));
    const int lastY = std::min(count - 1, int(std::floor((origin.y() + height() - 1) / size)));
    for (int ty = firstY; ty <= lastY; ++ty) {
        for (int tx = firstX; tx <= lastX; ++tx) {
            const QPointF at(tx * double(size) - origin.x(), ty * double(size) - origin.y());
            // In C++ the remainder of a negative number is not positive, hence the added count:
            // with 4 columns, -1 becomes 3.
            const TileKey key {zoom_, ((tx % count) + count) % count, ty};
            const QImage image = source_ ? source_->tile(key) : QImage();
            if (!image.isNull())
                p.drawImage(QRectF(at, QSizeF(size, size)), image);
        }
    }

    p.setRenderHint(QPainter::Antialiasing);
    for (const MapCircle& c : circles_) {
        const double r = circleRadiusPixels(c);
        p.setPen(QPen(c.stroke, c.strokeWidth));
        p.setBrush(c.fill);
        p.drawEllipse(pixelFor(c.centre), r, r);
    }

    const QFont labels = labelFont();
    // paintLabel draws with the painter's current font, so it must be the one fm measures.
    p.setFont(labels);
    const QFontMetricsF fm(labels);
    for (const MapMarker& m : markers_)
        paintMarker(p, m, fm);

    if (!attribution_.isEmpty()) {
        const QRectF box(width() - fm.horizontalAdvance(attribution_) - 12, height() - fm.height() - 4,
                         fm.horizontalAdvance(attribution_) + 12, fm.height() + 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawRect(box);
        p.setPen(QColor(0x33, 0x33, 0x33));
        p.drawText(box, Qt::AlignCenter, attribution_);
    }
}

// The box is centred on the point: an avatar's is 36 by 42 pixels, so its pointer ends 21 below
// the point. A dot's label is left out of its box.
QRectF TileMapWidget::markerRect(const MapMarker& marker) const
{
    const QPointF at = pixelFor(marker.point);
    switch (marker.kind) {
    case MapMarkerKind::avatar: {
        // Avatar and pointer together are centred on the point.
        const double h = 2 * kAvatarRadius + kPointerHeight;
        return QRectF(at.x() - kAvatarRadius, at.y() - h / 2, 2 * kAvatarRadius, h);
    }
    case MapMarkerKind::placePin: {
        const QFontMetricsF fm(labelFont());
        const double w = std::max<double>(kPinSize, fm.horizontalAdvance(marker.label) + 8);
        const double h = kPinSize + (marker.label.isEmpty() ? 0 : fm.height() + 2);
        return QRectF(at.x() - w / 2, at.y() - h / 2, w, h);
    }
    case MapMarkerKind::dot:
        break;
    }
    const double r = kMarkerRadius + 3;
    return QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r);
}

void TileMapWidget::paintMarker(QPainter& p, const MapMarker& m, const QFontMetricsF& fm) const
{
    const QPointF at = pixelFor(m.point);
    if (m.kind == MapMarkerKind::avatar) {
        const QRectF box = markerRect(m);
        const QPointF centre(at.x(), box.top() + kAvatarRadius);
        // A soft shadow: rings of fading grey just below the avatar.
        p.setPen(Qt::NoPen);
        for (int i = 4; i >= 1; --i) {
            p.setBrush(QColor(0, 0, 0, 14));
            p.drawEllipse(centre + QPointF(0, 2), kAvatarRadius + i, kAvatarRadius + i);
        }
        QPainterPath pointer;
        // The base lies one pixel inside the circle, which is painted afterwards and covers it, so
        // no gap shows between them.
        pointer.moveTo(centre.x() - kPointerWidth / 2, box.bottom() - kPointerHeight - 1);
        pointer.lineTo(centre.x() + kPointerWidth / 2, box.bottom() - kPointerHeight - 1);
        pointer.lineTo(centre.x(), box.bottom());
        pointer.closeSubpath();
        p.setBrush(m.colour);
        p.drawPath(pointer);
        p.setPen(QPen(Qt::white, kAvatarBorder));
        // A pen is centred on its outline, so radius 17 with a rim 2 wide reaches exactly 18. The
        // brush is still the marker's colour, set for the pointer.
        p.drawEllipse(centre, kAvatarRadius - kAvatarBorder / 2, kAvatarRadius - kAvatarBorder / 2);
        const double inner = kAvatarRadius - kAvatarBorder;
        if (!m.photo.isNull()) {
            // Saved so that the clip does not cut what is painted later.
            p.save();
            QPainterPath clip;
            clip.addEllipse(centre, inner, inner);
            p.setClipPath(clip);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner), m.photo);
            p.restore();
        } else {
            QFont letter = font();
            letter.setBold(true);
            letter.setPixelSize(16);
            p.save();
            p.setFont(letter);
            p.setPen(Qt::white);
            p.drawText(QRectF(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner), Qt::AlignCenter,
                m.initial.isEmpty() ? QStringLiteral("?") : m.initial);
            p.restore();
        }
        return;
    }
    if (m.kind == MapMarkerKind::placePin) {
        const QRectF box = markerRect(m);
        const QRectF pin(at.x() - kPinSize / 2.0, box.top(), kPinSize, kPinSize);
        p.save();
        p.setFont(iconFont(kPinSize));
        p.setPen(kPinColour);
        p.drawText(pin, Qt::AlignCenter, iconGlyph(QStringLiteral("place")));
        // Brings back the label font, which paintLabel relies on.
        p.restore();
        if (m.label.isEmpty())
            return;
        paintLabel(p, labelBox(fm, m.label, QPointF(at.x(), pin.bottom())), m.label, Qt::white);
        return;
    }
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(at + QPointF(0, 1.5), kMarkerRadius + 1, kMarkerRadius + 1);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(m.colour);
    p.drawEllipse(at, kMarkerRadius, kMarkerRadius);
    if (m.label.isEmpty())
        return;
    paintLabel(p, labelBox(fm, m.label, at + QPointF(0, kMarkerRadius + 3)), m.label, QColor(255, 255, 255, 220));
}

QFont TileMapWidget::labelFont() const
{
    return scaledFont(font(), 0.9);
}

void TileMapWidget::paintLabel(QPainter& p, const QRectF& box, const QString& text, const QColor& background)
{
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(box, 3, 3);
    p.setPen(QColor(0x21, 0x21, 0x21));
    p.drawText(box, Qt::AlignCenter, text);
}

// Returns an index into markers_, the number markerTapped carries, or -1 when no marker is hit.
// The label under a dot does not count as part of it.
int TileMapWidget::markerAt(QPointF pixel) const
{
    // The top marker is drawn last, so it is the one a click reaches.
    for (int i = int(markers_.size()) - 1; i >= 0; --i) {
        const MapMarker& m = markers_[size_t(i)];
        if (m.kind == MapMarkerKind::dot) {
            const QPointF d = pixelFor(m.point) - pixel;
            if (std::hypot(d.x(), d.y()) <= kMarkerRadius + 3)
                return i;
        } else if (m.kind == MapMarkerKind::placePin) {
            // The pin and the label under it, not the box around both: a
            // label wider than its pin must not take clicks beside the pin.
            const QRectF box = markerRect(m);
            const QRectF pin(pixelFor(m.point).x() - kPinSize / 2.0, box.top(), kPinSize, kPinSize);
            const QFontMetricsF fm(labelFont());
            const bool onLabel = !m.label.isEmpty()
                && labelBox(fm, m.label, QPointF(pin.center().x(), pin.bottom())).contains(pixel);
            if (pin.contains(pixel) || onLabel)
                return i;
        } else if (markerRect(m).contains(pixel)) {
            return i;
        }
    }
    return -1;
}

void TileMapWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressed_ = true;
    dragging_ = false;
    // lastPos_ starts at the press, so the first step of a drag includes the pixels spent on
    // reaching the threshold.
    pressPos_ = lastPos_ = event->position();
}

void TileMapWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return QWidget::mouseMoveEvent(event);
    const QPointF pos = event->position();
    if (!dragging_ && (pos - pressPos_).manhattanLength() < kDragThreshold)
        return;
    // Stays set until the release, so a drag that returns to its start is not taken for a tap.
    dragging_ = true;
    setCursor(Qt::ClosedHandCursor);
    const QPointF delta = pos - lastPos_;
    lastPos_ = pos;
    // The centre moves against the pointer, so the ground follows it.
    setCentre(web_mercator::fromPixel(web_mercator::toPixel(centre_, zoom_) - delta, zoom_));
}

void TileMapWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    unsetCursor();
    if (dragging_) {
        dragging_ = false;
        return;
    }
    const int marker = markerAt(event->position());
    if (marker >= 0)
        emit markerTapped(marker);
    else
        emit tapped(coordinateAt(event->position()));
}

void TileMapWidget::wheelEvent(QWheelEvent* event)
{
    // One zoom step per event, however far the wheel turned; a purely sideways turn changes
    // nothing.
    const int steps = event->angleDelta().y();
    if (steps == 0)
        return;
    zoomAround(zoom_ + (steps > 0 ? 1 : -1), event->position());
    // Accepted at the zoom limits too, so a scroll area around the map does not scroll instead.
    event->accept();
}

void TileMapWidget::zoomAround(int zoom, QPointF anchor)
{
    const int z = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (z == zoom_)
        return;
    // The point under the pointer stays under it.
    const GeoPoint under = coordinateAt(anchor);
    const QPointF offset = anchor - QPointF(width() / 2.0, height() / 2.0);
    // From zoom 1 to 2 with the centre at x 256 and the pointer 100 to its right, the point goes
    // from 356 to 712. The new centre is 612, and 612 + 100 is the point again. Near the poles the
    // clamp in setView can shift it.
    setView(web_mercator::fromPixel(web_mercator::toPixel(under, z) - offset, z), z);
}

void TileMapWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

// No layout holds the buttons, so each resize has to come through here. They are 32 wide and stay
// 12 from the right edge, hence 44; the second starts 4 below the first.
void TileMapWidget::placeButtons()
{
    zoomIn_->move(width() - 44, 12);
    zoomOut_->move(width() - 44, 48);
}

} // namespace orvello
