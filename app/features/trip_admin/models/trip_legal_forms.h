#pragma once

#include "app/features/trip_admin/models/sensitive_fields.h"
#include "platform/docstore/value.h"

#include <QString>

#include <optional>

namespace orvello {

// Consent and permission forms (the map under `legalForms`). The notes are
// stored encrypted.
class TripLegalForms {
public:
    // Each unset: not answered.
    std::optional<bool> consentFormsSigned;
    std::optional<bool> liabilityWaiverSigned;
    std::optional<bool> dataProtectionConsentGiven;
    std::optional<bool> travelPermissionGranted;
    std::optional<QString> notes;

    // At least one of the four forms answered, yes or no; notes alone do
    // not count.
    bool anyAnswered() const;

    // Unset fields write no key.
    docstore::Map toMap() const;
    // Never fails: a missing key, or a value of another kind, reads as unset.
    static TripLegalForms fromMap(const docstore::Map& map);
    static SensitiveKeys sensitiveKeys();

    friend bool operator==(const TripLegalForms&, const TripLegalForms&) = default;
};

} // namespace orvello
