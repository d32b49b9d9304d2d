#pragma once

#include "app/features/trip_admin/models/sensitive_fields.h"
#include "platform/docstore/value.h"

#include <QString>

#include <optional>

namespace orvello {

// How the member pays their way on the trip (the map under `financials`).
// Both texts are stored encrypted.
class TripFinancials {
public:
    // Unset: not answered.
    std::optional<bool> emergencyFundsConfirmed;
    std::optional<QString> travelCards;
    std::optional<QString> currencyArrangements;

    // Nothing answered: a "no" to the funds question is an answer.
    bool isEmpty() const;

    // Unset fields write no key.
    docstore::Map toMap() const;
    // Never fails: a missing key, or a value of another kind, reads as unset.
    static TripFinancials fromMap(const docstore::Map& map);
    static SensitiveKeys sensitiveKeys();

    friend bool operator==(const TripFinancials&, const TripFinancials&) = default;
};

} // namespace orvello
