#pragma once

#include "app/features/trip_admin/models/travel_insurance.h"

#include <QString>

#include <functional>

class QWidget;

namespace orvello {

class AppDialog;

// The fields of the add-policy dialog, as typed.
struct InsurancePolicyFormText {
    QString provider;
    QString policyNumber;
    QString emergencyPhone;
    QString claimPhone;
    QString coverageDetails;

    friend bool operator==(const InsurancePolicyFormText&, const InsurancePolicyFormText&) = default;
};

// "Add" needs a provider and a policy number, as typed.
bool insurancePolicyFormAcceptable(const InsurancePolicyFormText& text);

// The policy the fields make, with the id `id`: provider and number
// trimmed, the other three trimmed and left out when empty, no cover dates
// and no certificate.
TravelInsurance newTravelInsurance(const InsurancePolicyFormText& text, const QString& id);

// "Add Insurance Policy", for the caller to show: "Cancel" closes it with
// nothing; "Add" does nothing while the fields are not acceptable, else
// hands them to `onAdd` and closes with true.
AppDialog* buildInsurancePolicyDialog(QWidget* parent, std::function<void(InsurancePolicyFormText)> onAdd);

} // namespace orvello
