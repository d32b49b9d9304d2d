#pragma once

#include "app/features/vehicles/models/dvla_vehicle_data.h"
#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvello {

// One of a user's vehicles, vehicles/{id}, owned by `uid`. Standalone, or
// holding the registry data and insurance of a net-worth car or campervan
// named by `linkedNetWorthItemId`.
class VehicleEntry {
public:
    // Empty for a record not stored yet.
    QString id;
    QString uid;
    // Upper case without spaces.
    QString vrn;
    std::optional<QString> customName;
    std::optional<QString> linkedNetWorthItemId;
    std::optional<QDateTime> insuranceStartDate;
    std::optional<QDateTime> insuranceExpiryDate;
    std::optional<QString> insuranceCompany;
    std::optional<QString> insurancePolicyNumber;
    // The annual premium.
    std::optional<double> insuranceCost;
    std::optional<DvlaVehicleData> dvlaData;
    std::optional<QDateTime> dvlaFetchedAt;
    QDateTime createdAt;

    // Never throws: a missing key, or one holding a value of the wrong kind,
    // takes its default (unset; the texts empty; createdAt the reading
    // time), so one damaged record neither empties the list nor hides the
    // others.
    static VehicleEntry fromFirestore(const QString& id, const docstore::Map& map);
    // "uid", "vrn" and "createdAt" always, the rest when set; the id is the
    // document's name, not a key.
    docstore::Map toFirestore() const;

    friend bool operator==(const VehicleEntry&, const VehicleEntry&) = default;
};

} // namespace orvello
