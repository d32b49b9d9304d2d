/*
 * Assembles the profile document from its section records and takes it apart again, with each
 * section converting itself. transformSensitive works on the map, not on the record: it runs over
 * the result of toMap before storing and over a loaded map before fromMap, which would otherwise
 * fill the record with encrypted text.
 */
#include "app/features/trip_admin/models/traveller_profile.h"

#include "app/features/trip_admin/models/record_fields.h"

namespace orvello {

using namespace Qt::StringLiterals;

docstore::Map TravellerProfile::toMap() const
{
    docstore::Map sharing;
    for (const auto& [groupId, sections] : sharedWithGroups)
        sharing[groupId] = fields::stringArray(sections);
    // An empty list still has to reach the store: without its key, a merge write would keep a
    // contact the traveller has just deleted.
    docstore::Map map {
        {u"emergencyContacts"_s, trip_fields::recordArray(emergencyContacts)},
        {u"insurance"_s, trip_fields::recordArray(insurance)},
        {u"sharedWithGroups"_s, std::move(sharing)},
    };
    trip_fields::putRecord(map, "personalId", personalId);
    trip_fields::putRecord(map, "passport", passport);
    trip_fields::putRecord(map, "accessibility", accessibility);
    return map;
}

TravellerProfile TravellerProfile::fromMap(const docstore::Map& map)
{
    TravellerProfile p;
    p.personalId = trip_fields::optRecord<PersonalId>(map, "personalId");
    p.passport = trip_fields::optRecord<PassportDetails>(map, "passport");
    p.emergencyContacts = trip_fields::records<EmergencyContact>(map, "emergencyContacts");
    p.insurance = trip_fields::records<TravelInsurance>(map, "insurance");
    p.accessibility = trip_fields::optRecord<AccessibilityInfo>(map, "accessibility");
    if (const docstore::Map* sharing = fields::optMap(map, "sharedWithGroups")) {
        // For example, {"g1": ["passport"], "g2": "x"} yields one entry, g1; g2 is dropped because
        // its value is no array.
        for (const auto& [groupId, sections] : *sharing) {
            if (sections.isArray())
                p.sharedWithGroups[groupId] = fields::strings(sections.toArray());
        }
    }
    return p;
}

void TravellerProfile::transformSensitive(docstore::Map& map, const SensitiveTransform& transform)
{
    // Each call has to fit the stored shape, a map for the passport and lists for the other two,
    // since the wrong variant returns without changing anything. A further section with encrypted
    // values needs its own call here.
    transformSensitiveSection(map, "passport", PassportDetails::sensitiveKeys(), transform);
    transformSensitiveElements(map, "emergencyContacts", EmergencyContact::sensitiveKeys(), transform);
    transformSensitiveElements(map, "insurance", TravelInsurance::sensitiveKeys(), transform);
}

} // namespace orvello
