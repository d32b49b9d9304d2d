#pragma once

#include "app/features/vehicles/screens/vehicle_detail_state.h"

#include <QVariantMap>
#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AppDialog;
class AppHeader;
class Spinner;

// One vehicle: its number plate and name, its MOT, road tax and insurance
// coloured by how soon each falls due, and the registry's data about it.
// The registry data is fetched on request and by itself when it is missing
// or a year old; the insurance is edited in a dialog; a standalone vehicle
// is deleted from the header's menu.
class VehicleDetailScreen : public QWidget {
    Q_OBJECT
public:
    VehicleDetailScreen(VehicleEntry vehicle, bool isNetWorthLinked, std::optional<QString> netWorthItemId,
        QWidget* parent = nullptr);
    // Tests and screenshots: the repository and look-up the state uses.
    VehicleDetailScreen(VehicleEntry vehicle, bool isNetWorthLinked, std::optional<QString> netWorthItemId,
        VehicleRepository repo, VehicleDetailBackend backend, QWidget* parent = nullptr);
    ~VehicleDetailScreen() override;

    // The screen as the vehicles screen opens it: "vehicle" (a VehicleEntry),
    // "isNetWorthLinked" and "netWorthItemId". A vehicle missing from the
    // params opens an empty record rather than failing.
    static VehicleDetailScreen* fromParams(const QVariantMap& params);

    VehicleDetailState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    // Null for a net-worth vehicle.
    QToolButton* menuButton() const { return menuButton_; }
    QAction* deleteAction() const { return deleteAction_; }
    // Null while not shown.
    QPushButton* lookUpButton() const { return lookUpButton_; }
    QPushButton* refreshButton() const { return refreshButton_; }
    QPushButton* insuranceButton() const { return insuranceButton_; }
    Spinner* busySpinner() const { return spinner_; }
    // Tests and screenshots drive the state themselves: no look-up by
    // itself when shown.
    void setStartsOnShow(bool starts) { startsOnShow_ = starts; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void redraw();
    void redrawHeaderCard();
    void redrawRenewalCard();
    void redrawDvlaCard();

    VehicleDetailState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QAction* deleteAction_ = nullptr;
    QVBoxLayout* headerCard_ = nullptr;
    QVBoxLayout* renewalCard_ = nullptr;
    QVBoxLayout* dvlaCard_ = nullptr;
    QPushButton* lookUpButton_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QPushButton* insuranceButton_ = nullptr;
    Spinner* spinner_ = nullptr;
    bool startsOnShow_ = true;
    bool started_ = false;
};

// The insurance editor on `draft`, which its fields and date rows change as
// the person goes. It closes with true on "Save", with nothing otherwise.
AppDialog* buildVehicleInsuranceDialog(std::shared_ptr<VehicleInsuranceDraft> draft, QWidget* parent);

// The app's dialogs, banner queue and navigator for the screen `screen`.
VehicleDetailPrompts defaultVehicleDetailPrompts(QWidget* screen);

} // namespace orvello
