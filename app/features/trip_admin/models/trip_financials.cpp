/*
 * Converts the financial answers to and from a map of plain values, and names the texts that are
 * encrypted on the way to the store.
 */
#include "app/features/trip_admin/models/trip_financials.h"

#include "app/features/trip_admin/models/record_fields.h"

#include <array>

namespace orvello {

namespace {
// Has static lifetime because sensitiveKeys returns a span over it; the names have to stay those
// toMap writes.
constexpr std::array<const char*, 2> kTripFinancialsEncrypted {"travelCards", "currencyArrangements"};
} // namespace

// The flag counts by presence: a false with both texts blank makes this false, an unset flag with
// both texts "" makes it true.
bool TripFinancials::isEmpty() const
{
    return !emergencyFundsConfirmed && trip_fields::isBlank(travelCards) && trip_fields::isBlank(currencyArrangements);
}

docstore::Map TripFinancials::toMap() const
{
    docstore::Map map;
    trip_fields::putBool(map, "emergencyFundsConfirmed", emergencyFundsConfirmed);
    fields::put(map, "travelCards", travelCards);
    fields::put(map, "currencyArrangements", currencyArrangements);
    return map;
}

TripFinancials TripFinancials::fromMap(const docstore::Map& map)
{
    TripFinancials f;
    f.emergencyFundsConfirmed = trip_fields::optBool(map, "emergencyFundsConfirmed");
    f.travelCards = fields::optString(map, "travelCards");
    f.currencyArrangements = fields::optString(map, "currencyArrangements");
    return f;
}

SensitiveKeys TripFinancials::sensitiveKeys() { return {kTripFinancialsEncrypted, {}}; }

} // namespace orvello
