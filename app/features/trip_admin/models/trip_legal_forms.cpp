/*
 * Holds the consent answers of a trip record and converts them to and from their stored map, where
 * toMap and fromMap have to use the same keys or a saved answer would read back as unset.
 */
#include "app/features/trip_admin/models/trip_legal_forms.h"

#include "app/features/trip_admin/models/record_fields.h"

#include <array>

namespace orvello {

namespace {
// These are map keys, so the entry has to stay equal to the key toMap writes for the notes.
constexpr std::array<const char*, 1> kTripLegalFormsEncrypted {"notes"};
} // namespace

bool TripLegalForms::anyAnswered() const
{
    // Asks whether each optional holds a value, not what the value is: one form answered false and
    // three unset still gives true.
    return consentFormsSigned || liabilityWaiverSigned || dataProtectionConsentGiven || travelPermissionGranted;
}

docstore::Map TripLegalForms::toMap() const
{
    docstore::Map map;
    trip_fields::putBool(map, "consentFormsSigned", consentFormsSigned);
    trip_fields::putBool(map, "liabilityWaiverSigned", liabilityWaiverSigned);
    trip_fields::putBool(map, "dataProtectionConsentGiven", dataProtectionConsentGiven);
    trip_fields::putBool(map, "travelPermissionGranted", travelPermissionGranted);
    fields::put(map, "notes", notes);
    return map;
}

TripLegalForms TripLegalForms::fromMap(const docstore::Map& map)
{
    TripLegalForms l;
    l.consentFormsSigned = trip_fields::optBool(map, "consentFormsSigned");
    l.liabilityWaiverSigned = trip_fields::optBool(map, "liabilityWaiverSigned");
    l.dataProtectionConsentGiven = trip_fields::optBool(map, "dataProtectionConsentGiven");
    l.travelPermissionGranted = trip_fields::optBool(map, "travelPermissionGranted");
    l.notes = fields::optString(map, "notes");
    return l;
}

SensitiveKeys TripLegalForms::sensitiveKeys() { return {kTripLegalFormsEncrypted, {}}; }

} // namespace orvello
