#pragma once

#include "app/features/vehicles/models/dvla_vehicle_data.h"
#include "app/features/vehicles/models/vehicle_entry.h"
#include "app/shared/services/store_access.h"
#include "platform/docstore/document_store.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// The only writer of vehicles/{id}. A light object on the app's store; the
// signed-in user is asked at every call, and nobody signed in is the empty
// owner rather than a failure. Nothing is caught: store failures and
// refusals reach the caller. A change by record id is the owner's alone:
// another user's record is refused with "Not authorised to change this
// vehicle", and a missing one (for the updates) with "Vehicle not found",
// before anything is written; the server holds the same rule.
class VehicleRepository {
public:
    using VehiclesHandler = std::function<void(const std::vector<VehicleEntry>&)>;
    using ErrorHandler = std::function<void(const docstore::StoreError&)>;

    VehicleRepository() = default;
    // For tests: `currentUser` names the signed-in user.
    explicit VehicleRepository(CurrentUserId currentUser)
        : currentUser_(std::move(currentUser))
    {
    }

    // A standalone vehicle: the registration normalised, the nickname
    // trimmed (none when blank), fetched and created now. Returns its id.
    QCoro::Task<QString> addVehicle(
        std::optional<QString> nickname, DvlaVehicleData data, QString registration) const;
    QCoro::Task<> cacheDvlaData(DvlaVehicleData data, QString vehicleId) const;
    // The user's record linked to the item, if any; of several, the oldest
    // (by createdAt, then id).
    QCoro::Task<std::optional<VehicleEntry>> findByNetWorthItemId(QString netWorthItemId) const;
    // Adds the item's linked record, or refreshes only the registry data of
    // the one there is: its registration, nickname and insurance stay.
    QCoro::Task<> upsertForNetWorthItem(DvlaVehicleData data, QString netWorthItemId, QString registration) const;
    // Sets the five insurance keys in one update; a detail not given is
    // removed.
    QCoro::Task<> updateInsuranceDetails(std::optional<QString> insuranceCompany, std::optional<double> insuranceCost,
        QString vehicleId, std::optional<QDateTime> expiryDate, std::optional<QString> policyNumber,
        std::optional<QDateTime> startDate) const;
    // A record already gone is not an error.
    QCoro::Task<> deleteVehicle(QString vehicleId) const;

    // Live: the user's vehicles, newest first, a whole list on every change.
    // Nobody signed in: an inactive registration that delivers nothing.
    docstore::ListenerRegistration streamAllVehicles(VehiclesHandler onVehicles, ErrorHandler onError = {}) const;
    static std::vector<VehicleEntry> vehiclesFromSnapshot(const docstore::QuerySnapshot& snapshot);

private:
    CurrentUserId currentUser_;
};

} // namespace orvello
