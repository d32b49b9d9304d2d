/*
 * Converts a group's place to and from its stored document, reading through one StrictReader that
 * remembers any value of the wrong type.
 */
#include "app/features/location/models/group_place.h"

#include "app/features/location/models/strict_fields.h"
#include "app/shared/utils/clock.h"
#include "platform/docstore/field_value.h"

namespace orvello {

namespace {
QString key(const char* name) { return QString::fromLatin1(name); }
} // namespace

std::optional<GroupPlace> GroupPlace::fromFirestore(const QString& documentId, const docstore::Map& data)
{
    location_fields::StrictReader r(data);
    GroupPlace p;
    p.id = documentId;
    const std::optional<QString> name = r.text("name");
    const std::optional<double> lat = r.number("lat");
    const std::optional<double> lng = r.number("lng");
    p.radiusMetres = r.number("radiusMetres").value_or(kDefaultRadiusMetres);
    p.notifyOnArrival = r.boolean("notifyOnArrival").value_or(true);
    p.createdBy = r.text("createdBy").value_or(QString());
    p.createdAt = r.time("createdAt").value_or(Clock::now());
    // Asked after the last read, because any of them can set bad: a radius stored as text has by
    // now become 200 and would otherwise pass as genuine.
    if (r.bad() || !name || !lat || !lng)
        return std::nullopt;
    p.name = *name;
    p.lat = *lat;
    p.lng = *lng;
    return p;
}

docstore::Map GroupPlace::toFirestore() const
{
    docstore::Map out;
    out[key("name")] = name;
    out[key("lat")] = lat;
    out[key("lng")] = lng;
    out[key("radiusMetres")] = radiusMetres;
    out[key("notifyOnArrival")] = notifyOnArrival;
    out[key("createdBy")] = createdBy;
    // The createdAt held in memory is not written; the server puts in its own time.
    out[key("createdAt")] = docstore::FieldValue::serverTimestamp();
    return out;
}

} // namespace orvello
