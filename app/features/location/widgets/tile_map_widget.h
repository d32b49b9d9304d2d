#pragma once

#include "app/features/location/widgets/map_tile_source.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QFontMetricsF;
class QPainter;
class QToolButton;

namespace orvello {

// How a marker is drawn: a small dot with its label under it; a person's
// round avatar on a small pointer; a place's pin over its name.
enum class MapMarkerKind { dot, avatar, placePin };

struct MapMarker {
    GeoPoint point;
    QString label;
    QColor colour = QColor(0x19, 0x76, 0xd2);
    MapMarkerKind kind = MapMarkerKind::dot;
    // An avatar's letter, shown while it has no photo.
    QString initial {};
    QImage photo {};
};

// A circle on the ground: its radius follows the map's scale.
struct MapCircle {
    GeoPoint centre;
    double radiusMetres = 0;
    QColor fill = QColor(0, 0, 255, 40);
    QColor stroke = QColor(0, 0, 255);
    double strokeWidth = 1.5;
};

// A slippy map of XYZ raster tiles: drag to pan, wheel or the +/- buttons to
// zoom by whole levels, markers and circles drawn over the tiles, and the
// tile server's attribution in the bottom right corner. Only the tiles in
// view are asked for. A click that is not a drag reports where it landed.
class TileMapWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinZoom = 2;
    static constexpr int kMaxZoom = 19;

    // The source is not owned; it may serve several maps.
    explicit TileMapWidget(MapTileSource* source, QWidget* parent = nullptr);

    GeoPoint centre() const { return centre_; }
    int zoom() const { return zoom_; }
    void setCentre(GeoPoint centre);
    void setZoom(int zoom);
    void setView(GeoPoint centre, int zoom);
    // The closest zoom at which every point shows with `margin` pixels to
    // spare, centred on them; one point keeps the zoom and centres on it.
    void fitPoints(const std::vector<GeoPoint>& points, int margin = 48);

    void setMarkers(std::vector<MapMarker> markers);
    const std::vector<MapMarker>& markers() const { return markers_; }
    void setCircles(std::vector<MapCircle> circles);
    const std::vector<MapCircle>& circles() const { return circles_; }
    void setAttribution(QString text);
    QString attribution() const { return attribution_; }

    // Widget pixel of a point in the current view, and back.
    QPointF pixelFor(GeoPoint point) const;
    GeoPoint coordinateAt(QPointF pixel) const;
    double circleRadiusPixels(const MapCircle& circle) const;
    // Where the marker is drawn in the current view; a click inside it
    // reaches the marker.
    QRectF markerRect(const MapMarker& marker) const;
    QSize sizeHint() const override { return {480, 360}; }

signals:
    // A click that did not move the map, on no marker.
    void tapped(orvello::GeoPoint point);
    void markerTapped(int index);
    void viewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void zoomAround(int zoom, QPointF anchor);
    void paintMarker(QPainter& p, const MapMarker& m, const QFontMetricsF& fm) const;
    // The font of the markers' and places' names.
    QFont labelFont() const;
    static void paintLabel(QPainter& p, const QRectF& box, const QString& text, const QColor& background);
    int markerAt(QPointF pixel) const;
    QPointF topLeftWorld() const;
    void placeButtons();

    QPointer<MapTileSource> source_;
    GeoPoint centre_ {51.5074, -0.1278};
    int zoom_ = 14;
    std::vector<MapMarker> markers_;
    std::vector<MapCircle> circles_;
    QString attribution_;
    QToolButton* zoomIn_ = nullptr;
    QToolButton* zoomOut_ = nullptr;
    QPointF pressPos_;
    QPointF lastPos_;
    bool pressed_ = false;
    bool dragging_ = false;
};

} // namespace orvello
