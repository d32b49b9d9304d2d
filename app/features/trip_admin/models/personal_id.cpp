/*
 * Converts the traveller's personal details to and from their stored map, the date of birth as a
 * timestamp and the rest as texts.
 */
#include "app/features/trip_admin/models/personal_id.h"

#include "app/features/trip_admin/models/record_fields.h"

namespace orvello {

using namespace Qt::StringLiterals;

docstore::Map PersonalId::toMap() const
{
    docstore::Map map {{u"fullLegalName"_s, fullLegalName}};
    fields::put(map, "dateOfBirth", dateOfBirth);
    fields::put(map, "nationality", nationality);
    fields::put(map, "gender", gender);
    fields::put(map, "phone", phone);
    fields::put(map, "email", email);
    return map;
}

PersonalId PersonalId::fromMap(const docstore::Map& map)
{
    PersonalId id;
    // A missing name becomes "", which toMap writes out again, so a map read without this key has
    // it once converted back.
    id.fullLegalName = fields::string(map, "fullLegalName");
    id.dateOfBirth = fields::optTimestamp(map, "dateOfBirth");
    id.nationality = fields::optString(map, "nationality");
    id.gender = fields::optString(map, "gender");
    id.phone = fields::optString(map, "phone");
    id.email = fields::optString(map, "email");
    return id;
}

} // namespace orvello
