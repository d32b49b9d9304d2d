#pragma once

#include "app/features/vehicles/screens/add_vehicle_state.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvello {

class AppHeader;
class Spinner;

// Adds a standalone vehicle by its registration, with an optional
// nickname: the registry is asked first and a record is stored only with
// its answer. Closes with true once the record is stored; the vehicles
// screen then receives it through its live list.
class AddVehicleScreen : public QWidget {
    Q_OBJECT
public:
    explicit AddVehicleScreen(QWidget* parent = nullptr);
    // For tests and screenshots: the look-up and write the state uses.
    explicit AddVehicleScreen(AddVehicleBackend backend, QWidget* parent = nullptr);
    ~AddVehicleScreen() override;

    AddVehicleState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    QLineEdit* registrationField() const { return registration_; }
    QLineEdit* nicknameField() const { return nickname_; }
    QLabel* registrationError() const { return registrationError_; }
    QLabel* errorMessage() const { return errorMessage_; }
    QPushButton* addButton() const { return add_; }
    Spinner* busySpinner() const { return spinner_; }

    // What pressing the button does: the form's add, then closing with true.
    void submit();

signals:
    // The record is stored and the screen is about to close.
    void added();

private:
    void build();
    void redraw();

    AddVehicleState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QLineEdit* registration_ = nullptr;
    QLineEdit* nickname_ = nullptr;
    QLabel* registrationError_ = nullptr;
    QLabel* errorMessage_ = nullptr;
    QPushButton* add_ = nullptr;
    Spinner* spinner_ = nullptr;
};

} // namespace orvello
