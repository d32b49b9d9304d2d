/*
 * Holds a member's visa and converts it to and from its stored map, and tells whether enough is
 * entered for it to count as a visa.
 */
#include "app/features/trip_admin/models/trip_visa.h"

#include "app/features/trip_admin/models/record_fields.h"

#include <array>

namespace orvello {

namespace {
// Map keys as toMap writes them; renaming one there means renaming it here too.
constexpr std::array<const char*, 2> kTripVisaEncrypted {"number", "storagePath"};
} // namespace

bool TripVisa::isEmpty() const { return trip_fields::isBlank(type) && trip_fields::isBlank(number) && !expiryDate; }

// Does not consult isEmpty: a visa with only a storage path is still written, though it does not
// count as filled in.
docstore::Map TripVisa::toMap() const
{
    docstore::Map map;
    fields::put(map, "type", type);
    fields::put(map, "number", number);
    fields::put(map, "expiryDate", expiryDate);
    fields::put(map, "entryExitRequirements", entryExitRequirements);
    fields::put(map, "storagePath", storagePath);
    return map;
}

TripVisa TripVisa::fromMap(const docstore::Map& map)
{
    TripVisa v;
    v.type = fields::optString(map, "type");
    v.number = fields::optString(map, "number");
    v.expiryDate = fields::optTimestamp(map, "expiryDate");
    v.entryExitRequirements = fields::optString(map, "entryExitRequirements");
    v.storagePath = fields::optString(map, "storagePath");
    return v;
}

SensitiveKeys TripVisa::sensitiveKeys() { return {kTripVisaEncrypted, {}}; }

} // namespace orvello
