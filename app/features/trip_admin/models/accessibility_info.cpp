/*
 * Converts the accessibility record to and from the map stored for it, and tells whether it holds
 * anything. toMap and fromMap spell the same five keys separately, so a key changed in one must
 * change in the other, or the stored value reads back as its default.
 */
#include "app/features/trip_admin/models/accessibility_info.h"

#include "app/features/trip_admin/models/record_fields.h"

namespace orvello {

using namespace Qt::StringLiterals;

bool AccessibilityInfo::isEmpty() const
{
    // The diet list counts by its length, so a single entry, even an empty text, makes the record
    // non-empty.
    return !mobilityAssistanceRequired && dietaryRequirements.isEmpty() && trip_fields::isBlank(languageNeeds)
        && trip_fields::isBlank(other) && !medicationInHandLuggage;
}

docstore::Map AccessibilityInfo::toMap() const
{
    docstore::Map map {
        {u"mobilityAssistanceRequired"_s, mobilityAssistanceRequired},
        {u"dietaryRequirements"_s, fields::stringArray(dietaryRequirements)},
        {u"medicationInHandLuggage"_s, medicationInHandLuggage},
    };
    fields::put(map, "languageNeeds", languageNeeds);
    fields::put(map, "other", other);
    return map;
}

AccessibilityInfo AccessibilityInfo::fromMap(const docstore::Map& map)
{
    AccessibilityInfo a;
    a.mobilityAssistanceRequired = fields::boolean(map, "mobilityAssistanceRequired");
    a.dietaryRequirements = fields::stringList(map, "dietaryRequirements");
    a.languageNeeds = fields::optString(map, "languageNeeds");
    a.other = fields::optString(map, "other");
    a.medicationInHandLuggage = fields::boolean(map, "medicationInHandLuggage");
    return a;
}

} // namespace orvello
