#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace orvello {

// Upper case with every space removed: the one form in which registrations
// are stored, sent and compared. Other whitespace stays, as typed.
QString normalisedRegistration(const QString& registration);

// The registry's record of one vehicle, as the look-up answers it and as a
// vehicle record keeps it under "dvlaData". Dates are days, held at local
// midnight.
class DvlaVehicleData {
public:
    QString registrationNumber;
    std::optional<QString> taxStatus;
    std::optional<QDateTime> taxDueDate;
    std::optional<QDateTime> artEndDate;
    std::optional<QString> motStatus;
    std::optional<QDateTime> motExpiryDate;
    std::optional<QString> make;
    std::optional<QString> monthOfFirstDvlaRegistration;
    std::optional<QString> monthOfFirstRegistration;
    std::optional<qint64> yearOfManufacture;
    std::optional<qint64> engineCapacity;
    std::optional<qint64> co2Emissions;
    std::optional<QString> fuelType;
    std::optional<bool> markedForExport;
    std::optional<QString> colour;
    std::optional<QString> typeApproval;
    std::optional<QString> wheelplan;
    std::optional<qint64> revenueWeight;
    std::optional<QString> realDrivingEmissions;
    std::optional<QDateTime> dateOfLastV5CIssued;
    std::optional<QString> euroStatus;
    std::optional<bool> automatedVehicle;

    // Never throws: a missing key, or one of the wrong kind, is unset (a
    // missing registration the empty text), so a damaged stored record still
    // shows what it can. Dates are YYYY-MM-DD text; anything else is unset.
    static DvlaVehicleData fromJson(const docstore::Map& map);
    // The record a look-up answered (its keys already checked for their
    // kinds), read as the stored form is.
    static DvlaVehicleData fromLookup(const QVariantMap& record);
    // The registration always, every other key only when set; dates as
    // YYYY-MM-DD.
    docstore::Map toJson() const;

    friend bool operator==(const DvlaVehicleData&, const DvlaVehicleData&) = default;
};

} // namespace orvello
