#pragma once

#include "app/features/location/models/group_place.h"
#include "app/features/location/repositories/location_repository.h"
#include "app/features/location/services/location_sharing_service.h"
#include "app/features/location/widgets/map_tile_source.h"
#include "app/shared/widgets/app_dialog.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvello {

class Spinner;

// What the places sheet and its dialog call outside themselves, so tests
// can hand in their own (or a real repository's).
struct PlaceServices {
    std::function<QCoro::Task<QString>(GroupPlace place)> addPlace;
    std::function<QCoro::Task<>(GroupPlace place)> updatePlace;
    std::function<QCoro::Task<>(QString placeId)> deletePlace;
    std::function<QCoro::Task<LocationPermission>()> requestPermission;
    std::function<QCoro::Task<std::optional<DevicePositionFix>>()> getCurrentPosition;
    std::function<QCoro::Task<std::optional<GeoPoint>>(std::optional<GeoPoint> initial)> pickOnMap;
    // A short banner in the window's banner area.
    std::function<void(const QString& text)> banner;

    // The repository's writes, the device's position, the app's map picker
    // and its banner queue.
    static PlaceServices standard(LocationRepository repository);
};

// Wraps `pick` so that `cover` (a dialog, a sheet) steps aside while the
// picker is on screen: a modal dialog or a sheet over the window would
// otherwise sit on top of the page the picker pushes. It comes back after,
// if it was showing and is still there.
std::function<QCoro::Task<std::optional<GeoPoint>>(std::optional<GeoPoint>)> hiddenWhilePicking(
    QWidget* cover, std::function<QCoro::Task<std::optional<GeoPoint>>(std::optional<GeoPoint>)> pick);

struct RadiusChoice {
    QString label;
    double metres = 0;
    friend bool operator==(const RadiusChoice&, const RadiusChoice&) = default;
};

// The working values of the add or edit place dialog and what its buttons
// do, without widgets.
class AddEditPlaceState : public QObject {
    Q_OBJECT
public:
    // Without a place: a new one.
    AddEditPlaceState(std::optional<GroupPlace> place, QString currentUid, PlaceServices services,
        QObject* parent = nullptr);

    bool isEdit() const { return place_.has_value(); }
    QString title() const;
    const std::optional<GroupPlace>& place() const { return place_; }

    const QString& name() const { return name_; }
    void setName(const QString& name);
    double radiusMetres() const { return radius_; }
    void setRadiusMetres(double metres);
    // "100 m", "200 m", "500 m" and "1 km"; a stored radius that is none of
    // them joins them in order of size under its own whole metres, so that
    // editing such a place neither hides nor silently changes it.
    const QList<RadiusChoice>& radiusChoices() const { return choices_; }
    // The choice of the current radius.
    int radiusIndex() const;
    bool notifyOnArrival() const { return notify_; }
    void setNotifyOnArrival(bool on);
    const std::optional<GeoPoint>& position() const { return position_; }
    void setPosition(GeoPoint point);
    // Latitude and longitude with 5 decimals, joined by ", "; empty
    // without a position.
    QString coordinatesText() const;

    bool locating() const { return locating_; }
    bool saving() const { return saving_; }
    // Not saving, a position, and a name that is not blank.
    bool canSave() const;

    // Writes the place: true once written (the dialog then closes). A
    // failed write is a banner, and everything stays as typed.
    QCoro::Task<bool> save();
    // The device's position becomes the place's, or a banner says why not.
    QCoro::Task<> useCurrentLocation();
    // The point picked on the map becomes the place's; leaving the picker
    // keeps what was there.
    QCoro::Task<> pickOnMap();

    // "1500 m" for 1500: whole metres, fractions dropped.
    static QString radiusLabel(double metres);

signals:
    void changed();

private:
    GroupPlace buildPlace() const;
    void setSaving(bool saving);
    void setLocating(bool locating);
    void banner(const QString& text) const;

    std::optional<GroupPlace> place_;
    QString currentUid_;
    PlaceServices services_;
    QList<RadiusChoice> choices_;
    QString name_;
    double radius_ = GroupPlace::kDefaultRadiusMetres;
    bool notify_ = true;
    std::optional<GeoPoint> position_;
    bool locating_ = false;
    bool saving_ = false;
};

// "Add place" or "Edit place": the name, the arrival radius, the arrival
// switch, the position (from the device or the map) and Cancel / Save.
class AddEditPlaceDialog : public AppDialog {
    Q_OBJECT
public:
    AddEditPlaceDialog(std::optional<GroupPlace> place, QString currentUid, PlaceServices services,
        QWidget* parent = nullptr);

    AddEditPlaceState& state() { return *state_; }

    QLineEdit* nameField() const { return name_; }
    QComboBox* radiusBox() const { return radius_; }
    QCheckBox* notifySwitch() const { return notify_; }
    QPushButton* useLocationButton() const { return useLocation_; }
    QPushButton* pickOnMapButton() const { return pickOnMap_; }
    QLabel* coordinatesLabel() const { return coordinates_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    QCoro::Task<> saveAndClose();

    AddEditPlaceState* state_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* radius_ = nullptr;
    QCheckBox* notify_ = nullptr;
    QPushButton* useLocation_ = nullptr;
    Spinner* locating_ = nullptr;
    QPushButton* pickOnMap_ = nullptr;
    QLabel* coordinates_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    Spinner* saving_ = nullptr;
};

// Shows the dialog over `parent` (the navigator's window when null);
// true once the place was written, false when it closed without.
QCoro::Task<bool> showAddEditPlaceDialog(std::optional<GroupPlace> place, QString currentUid, PlaceServices services,
    QWidget* parent = nullptr);

} // namespace orvello
