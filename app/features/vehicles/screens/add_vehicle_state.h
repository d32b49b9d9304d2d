#pragma once

#include "app/features/vehicles/models/dvla_vehicle_data.h"
#include "app/shared/help/help_section.h"

#include <QObject>
#include <QString>
#include <QValidator>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// What the add screen calls. The defaults are the registry look-up through
// the app's server functions and the signed-in user's vehicle repository;
// tests hand in their own to fail either step.
struct AddVehicleBackend {
    std::function<QCoro::Task<QVariantMap>(QString registration)> lookup;
    std::function<QCoro::Task<QString>(std::optional<QString> nickname, DvlaVehicleData data, QString registration)>
        addVehicle;

    static AddVehicleBackend standard();
};

// The registration as the field keeps it: upper case, only A–Z, 0–9 and
// the space, at most 8 characters.
QString addVehicleFormattedRegistration(const QString& text);

// Runs every edit of the registration field through the rule above and puts
// the caret at the end, so a pasted or mid-text edit never leaves a
// character the registry would refuse.
class UpperCaseVrnFormatter : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// The add-vehicle form's state: the validation message under the
// registration field, the failure message above the button, and the busy
// flag from a valid press until the look-up and the write have ended.
class AddVehicleState : public QObject {
    Q_OBJECT
public:
    explicit AddVehicleState(AddVehicleBackend backend = AddVehicleBackend::standard(), QObject* parent = nullptr);

    bool busy() const { return busy_; }
    const std::optional<QString>& registrationError() const { return registrationError_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }

    // Any edit of the registration takes a shown failure message away; the
    // validation message stays until the next press.
    void registrationEdited();

    // The button was pressed. True once a record was stored, so the screen
    // closes with true; false when the form was invalid, the press came
    // while busy, or a step failed (its message then shows).
    QCoro::Task<bool> add(QString registration, QString nickname);

    static std::vector<HelpSection> helpSections();

signals:
    void changed();

private:
    AddVehicleBackend backend_;
    bool busy_ = false;
    std::optional<QString> registrationError_;
    std::optional<QString> errorMessage_;
};

} // namespace orvello
