#pragma once

#include <QString>

#include <optional>

namespace orvello {

// What a trip booking is for, stored by name. Declaration order is the
// order the booking screens offer them in.
enum class BookingType {
    transport,
    accommodation,
    transfer,
    other,
};

// How a transport booking travels, stored by name, in the order offered.
enum class TransportMode {
    flight,
    train,
    bus,
    coach,
    ferry,
    other,
};

QString bookingTypeName(BookingType type);
// A missing name, or one no build knows (a newer client's kind), reads as
// transport, so the booking still shows up in the list.
BookingType bookingTypeFromString(const std::optional<QString>& name);

QString transportModeName(TransportMode mode);
// A missing or unknown name gives flight.
TransportMode transportModeFromString(const std::optional<QString>& name);

} // namespace orvello
