/*
 * Converts the entry formalities to and from a document map, keeping three states for each
 * question: yes, no and unanswered. putBool writes no key for an unanswered question and optBool
 * reads a missing key as unset, so a stored "no" stays distinct from silence.
 */
#include "app/features/trip_admin/models/trip_destination_requirements.h"

#include "app/features/trip_admin/models/record_fields.h"

namespace orvello {

// Tests whether the optionals are set, not what they hold: entryFormCompleted = false alone gives
// true. Testing the contained values would treat a member who answered "no" throughout as one who
// had not answered.
bool TripDestinationRequirements::anyAnswered() const
{
    return entryFormCompleted || customsDeclarationCompleted || healthDeclarationCompleted || localLawsAcknowledged;
}

docstore::Map TripDestinationRequirements::toMap() const
{
    docstore::Map map;
    trip_fields::putBool(map, "entryFormCompleted", entryFormCompleted);
    trip_fields::putBool(map, "customsDeclarationCompleted", customsDeclarationCompleted);
    trip_fields::putBool(map, "healthDeclarationCompleted", healthDeclarationCompleted);
    trip_fields::putBool(map, "localLawsAcknowledged", localLawsAcknowledged);
    fields::put(map, "powerAdapterType", powerAdapterType);
    fields::put(map, "notes", notes);
    return map;
}

TripDestinationRequirements TripDestinationRequirements::fromMap(const docstore::Map& map)
{
    TripDestinationRequirements d;
    // A stored text "true" or number 1 is not converted; it reads as unanswered.
    d.entryFormCompleted = trip_fields::optBool(map, "entryFormCompleted");
    d.customsDeclarationCompleted = trip_fields::optBool(map, "customsDeclarationCompleted");
    d.healthDeclarationCompleted = trip_fields::optBool(map, "healthDeclarationCompleted");
    d.localLawsAcknowledged = trip_fields::optBool(map, "localLawsAcknowledged");
    d.powerAdapterType = fields::optString(map, "powerAdapterType");
    d.notes = fields::optString(map, "notes");
    return d;
}

} // namespace orvello
