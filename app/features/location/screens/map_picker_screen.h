#pragma once

#include "app/features/location/widgets/map_tile_source.h"

#include <QObject>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;

namespace orvello {

class AppHeader;
class TileMapWidget;

// Where the picker starts and what "Select" gives, without widgets.
class MapPickerState : public QObject {
    Q_OBJECT
public:
    static constexpr GeoPoint kDefaultCentre {51.5074, -0.1278};
    static constexpr int kPointZoom = 15;
    static constexpr int kDefaultZoom = 5;

    explicit MapPickerState(std::optional<GeoPoint> initial, QObject* parent = nullptr);

    // The given point, else kDefaultCentre.
    GeoPoint initialCentre() const;
    // kPointZoom with a given point, else kDefaultZoom.
    int initialZoom() const { return initial_ ? kPointZoom : kDefaultZoom; }

    // The map's centre as it last reported it.
    GeoPoint centre() const { return centre_; }
    void setCentre(GeoPoint centre);
    // The centre with 5 decimals, joined by ", ".
    QString coordinatesText() const;
    // What "Select" returns: the map's centre, or the initial point while
    // the map reports none that is a point on the ground.
    GeoPoint selection() const;

signals:
    void changed();

private:
    std::optional<GeoPoint> initial_;
    GeoPoint centre_;
};

// "Pick location": the map under a fixed cross-hair, the centre's
// coordinates on a card that follows the map as it is panned, and "Select".
class MapPickerScreen : public QWidget {
    Q_OBJECT
public:
    explicit MapPickerScreen(std::optional<GeoPoint> initial, QWidget* parent = nullptr);

    MapPickerState& state() { return *state_; }
    TileMapWidget* map() const { return map_; }
    AppHeader* header() const { return header_; }
    QPushButton* selectButton() const { return select_; }
    QWidget* crossHair() const { return crossHair_; }
    QWidget* card() const { return card_; }
    QLabel* coordinatesLabel() const { return coordinates_; }

    // Closes the page with the selection.
    void select();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeOverlays();
    void refresh();

    MapPickerState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QPushButton* select_ = nullptr;
    QWidget* body_ = nullptr;
    TileMapWidget* map_ = nullptr;
    QWidget* crossHair_ = nullptr;
    QWidget* card_ = nullptr;
    QLabel* coordinates_ = nullptr;
    QLabel* attribution_ = nullptr;
};

// Pushes "Pick location" full screen, starting at `initial` (zoom 15) or
// over London (zoom 5) without one. Resolves with the map's centre when
// "Select" is pressed, and with none when the page is left any other way.
QCoro::Task<std::optional<GeoPoint>> pickPointOnMap(std::optional<GeoPoint> initial);

} // namespace orvello
