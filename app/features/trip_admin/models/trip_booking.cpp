/*
 * Converts a booking between its typed record and a document map, using one flat set of keys
 * whatever the booking type. Enum values are stored by name and parsed again on reading. The round
 * trip is not exact: the id stays outside the map, createdAt is written but not read back, and an
 * unset transport mode comes back set. Nothing here checks that the filled fields suit the type.
 */
#include "app/features/trip_admin/models/trip_booking.h"

#include "app/shared/models/document_fields.h"
#include "platform/docstore/field_value.h"

namespace orvello {

using namespace Qt::StringLiterals;

docstore::Map TripBooking::toMap() const
{
    // createdAt is a placeholder that the store fills in. Each map built here asks for a new time,
    // as the record has no field to carry an earlier one.
    docstore::Map map {
        {u"type"_s, bookingTypeName(type)},
        {u"title"_s, title},
        {u"createdAt"_s, docstore::FieldValue::serverTimestamp()},
    };
    fields::put(map, "reference", reference);
    fields::put(map, "date", date);
    fields::put(map, "endDate", endDate);
    fields::put(map, "details", details);
    fields::put(map, "documentStoragePath", documentStoragePath);
    if (transportMode)
        map[u"transportMode"_s] = transportModeName(*transportMode);
    fields::put(map, "vehicleNumber", vehicleNumber);
    fields::put(map, "from", from);
    fields::put(map, "to", to);
    fields::put(map, "departureTime", departureTime);
    fields::put(map, "arrivalTime", arrivalTime);
    fields::put(map, "seatNumber", seatNumber);
    fields::put(map, "iataFrom", iataFrom);
    fields::put(map, "iataTo", iataTo);
    fields::put(map, "hotelName", hotelName);
    fields::put(map, "address", address);
    fields::put(map, "bookingUrl", bookingUrl);
    // Leaving out an empty list loses nothing: the missing key reads back as an empty list, so
    // isGroupBooking() stays false.
    if (!memberUids.isEmpty())
        map[u"memberUids"_s] = fields::stringArray(memberUids);
    return map;
}

TripBooking TripBooking::fromMap(const QString& id, const docstore::Map& map)
{
    TripBooking b;
    b.id = id;
    // The optional is passed on unresolved, so bookingTypeFromString decides what a missing type
    // becomes.
    b.type = bookingTypeFromString(fields::optString(map, "type"));
    b.title = fields::string(map, "title");
    b.reference = fields::optString(map, "reference");
    b.date = fields::optTimestamp(map, "date");
    b.endDate = fields::optTimestamp(map, "endDate");
    b.details = fields::optString(map, "details");
    b.documentStoragePath = fields::optString(map, "documentStoragePath");
    // A hotel booking saved without a mode reads back as flight, so it no longer equals the record
    // that was saved, and writing it again adds the transportMode key.
    b.transportMode = transportModeFromString(fields::optString(map, "transportMode"));
    b.vehicleNumber = fields::optString(map, "vehicleNumber");
    b.from = fields::optString(map, "from");
    b.to = fields::optString(map, "to");
    // Times of day are plain text, unlike the timestamps above, and their format is not checked on
    // reading.
    b.departureTime = fields::optString(map, "departureTime");
    b.arrivalTime = fields::optString(map, "arrivalTime");
    b.seatNumber = fields::optString(map, "seatNumber");
    b.iataFrom = fields::optString(map, "iataFrom");
    b.iataTo = fields::optString(map, "iataTo");
    b.hotelName = fields::optString(map, "hotelName");
    b.address = fields::optString(map, "address");
    b.bookingUrl = fields::optString(map, "bookingUrl");
    b.memberUids = fields::stringList(map, "memberUids");
    return b;
}

} // namespace orvello
