/*
 * Converts the communication section to and from a map of plain texts, and tells whether it holds
 * any text.
 */
#include "app/features/trip_admin/models/trip_communication.h"

#include "app/features/trip_admin/models/record_fields.h"

namespace orvello {

// Unset and "" both count as blank, while a single space counts as text because nothing is
// trimmed. This is looser than comparing with a default record, which a field set to "" would not
// equal.
bool TripCommunication::isEmpty() const
{
    return trip_fields::isBlank(localSimDetails) && trip_fields::isBlank(messagingGroupLink)
        && trip_fields::isBlank(emergencyPlan);
}

docstore::Map TripCommunication::toMap() const
{
    docstore::Map map;
    fields::put(map, "localSimDetails", localSimDetails);
    fields::put(map, "messagingGroupLink", messagingGroupLink);
    fields::put(map, "emergencyPlan", emergencyPlan);
    return map;
}

TripCommunication TripCommunication::fromMap(const docstore::Map& map)
{
    TripCommunication c;
    c.localSimDetails = fields::optString(map, "localSimDetails");
    c.messagingGroupLink = fields::optString(map, "messagingGroupLink");
    c.emergencyPlan = fields::optString(map, "emergencyPlan");
    return c;
}

} // namespace orvello
