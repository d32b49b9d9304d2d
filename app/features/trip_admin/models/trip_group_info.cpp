/*
 * Converts the group's shared information to and from a document map. The map replaces the whole
 * stored document, so a caller changing one field has to start from the record fromMap returned; a
 * new record holding only that field would remove the others from the store.
 */
#include "app/features/trip_admin/models/trip_group_info.h"

#include "app/shared/models/document_fields.h"

namespace orvello {

using namespace Qt::StringLiterals;

docstore::Map TripGroupInfo::toMap() const
{
    // Written even when empty; an empty array and a missing key both read back as no meeting
    // points.
    docstore::Map map {
        {u"emergencyMeetingPoints"_s, fields::stringArray(emergencyMeetingPoints)},
    };
    // A field added to the class needs a line both here and in fromMap. If either is forgotten,
    // loading and saving the record removes the stored value.
    fields::put(map, "groupLeadUid", groupLeadUid);
    fields::put(map, "groupLeaderName", groupLeaderName);
    fields::put(map, "groupLeaderPhone", groupLeaderPhone);
    fields::put(map, "groupLeaderEmail", groupLeaderEmail);
    fields::put(map, "groupLeaderWhatsApp", groupLeaderWhatsApp);
    fields::put(map, "roomSharing", roomSharing);
    fields::put(map, "whatsappGroup", whatsappGroup);
    fields::put(map, "communicationPlan", communicationPlan);
    fields::put(map, "localEmbassy", localEmbassy);
    fields::put(map, "powerAdapterType", powerAdapterType);
    fields::put(map, "headcount", headcount);
    return map;
}

TripGroupInfo TripGroupInfo::fromMap(const docstore::Map& map)
{
    TripGroupInfo info;
    info.groupLeadUid = fields::optString(map, "groupLeadUid");
    info.groupLeaderName = fields::optString(map, "groupLeaderName");
    info.groupLeaderPhone = fields::optString(map, "groupLeaderPhone");
    info.groupLeaderEmail = fields::optString(map, "groupLeaderEmail");
    info.groupLeaderWhatsApp = fields::optString(map, "groupLeaderWhatsApp");
    info.roomSharing = fields::optString(map, "roomSharing");
    info.emergencyMeetingPoints = fields::stringList(map, "emergencyMeetingPoints");
    info.whatsappGroup = fields::optString(map, "whatsappGroup");
    info.communicationPlan = fields::optString(map, "communicationPlan");
    info.localEmbassy = fields::optString(map, "localEmbassy");
    info.powerAdapterType = fields::optString(map, "powerAdapterType");
    // No fallback number is given, so an unknown headcount stays unset and cannot be mistaken for
    // a group of 0.
    info.headcount = fields::optInt(map, "headcount");
    return info;
}

} // namespace orvello
