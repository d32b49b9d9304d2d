#pragma once

#include "app/features/trip_admin/models/booking_type.h"
#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvello {

// One travel booking: a member's own (trip_profiles/{uid}/bookings) or the
// whole group's (group_bookings), which lists the members it covers.
class TripBooking {
public:
    // The document id; not part of the map. Empty for a booking not saved
    // yet.
    QString id;
    BookingType type = BookingType::transport;
    QString title;
    std::optional<QString> reference;
    std::optional<QDateTime> date;
    std::optional<QDateTime> endDate;
    std::optional<QString> details;
    // The attached document's object-storage path, never a download address.
    std::optional<QString> documentStoragePath;
    // Set on every booking read from the store (flight when it had none),
    // whatever its type.
    std::optional<TransportMode> transportMode;
    std::optional<QString> vehicleNumber;
    std::optional<QString> from;
    std::optional<QString> to;
    // "HH:mm", 24-hour clock.
    std::optional<QString> departureTime;
    std::optional<QString> arrivalTime;
    std::optional<QString> seatNumber;
    std::optional<QString> iataFrom;
    std::optional<QString> iataTo;
    std::optional<QString> hotelName;
    std::optional<QString> address;
    std::optional<QString> bookingUrl;
    // Empty for a member's own booking.
    QStringList memberUids;

    bool isGroupBooking() const { return !memberUids.isEmpty(); }

    // Unset fields write no key; memberUids only when it lists someone.
    // createdAt is the store's time of the write.
    docstore::Map toMap() const;
    // Never fails: a missing key, or a value of another kind, reads as the
    // field's default (unset; "" for the title).
    static TripBooking fromMap(const QString& id, const docstore::Map& map);

    friend bool operator==(const TripBooking&, const TripBooking&) = default;
};

} // namespace orvello
