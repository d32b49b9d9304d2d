/*
 * Turns the two booking enums into their stored names and back, with one name table per enum
 * serving both directions.
 */
#include "app/features/trip_admin/models/booking_type.h"

#include "app/shared/models/document_fields.h"

#include <array>

namespace orvello {

namespace {
// Names stand in the enum's declaration order, which pairs them with the enumerators; a new
// enumerator needs its name at the same position.
constexpr std::array<const char*, 4> kBookingTypeNames {"transport", "accommodation", "transfer", "other"};
constexpr std::array<const char*, 6> kTransportModeNames {"flight", "train", "bus", "coach", "ferry", "other"};
} // namespace

QString bookingTypeName(BookingType type) { return fields::enumName(kBookingTypeNames, type); }

BookingType bookingTypeFromString(const std::optional<QString>& name)
{
    if (!name)
        return BookingType::transport;
    // "flight" is in the mode table, not this one, so as a booking type it gives transport.
    return fields::enumFromName<BookingType>(kBookingTypeNames, *name).value_or(BookingType::transport);
}

QString transportModeName(TransportMode mode) { return fields::enumName(kTransportModeNames, mode); }

TransportMode transportModeFromString(const std::optional<QString>& name)
{
    if (!name)
        return TransportMode::flight;
    return fields::enumFromName<TransportMode>(kTransportModeNames, *name).value_or(TransportMode::flight);
}

} // namespace orvello
