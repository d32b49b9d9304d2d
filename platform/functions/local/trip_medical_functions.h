#pragma once

#include <functional>
#include <memory>

namespace docstore {
class DocumentStore;
}

namespace platform {

class Functions;

using TripMedicalStoreProvider = std::function<std::shared_ptr<docstore::DocumentStore>()>;

// Registers the server function "accessMedicalEmergency", the only way an
// administrator of a trip group reads a member's medical record: the store's
// rules give that record to its member alone, so the read and its entry in
// the group's access log are made here, together, where nobody can have
// the one without the other.
//
// Data: {groupId, memberUid}. The caller must administer groups/{groupId}
// (`admins`, else `createdBy`). When groups/{groupId}/trip_profiles/
// {memberUid}/medical_data/data exists, one transaction reads it and adds
// to groups/{groupId}/medical_access_log {memberUid, accessedByUid: the
// caller, accessedAt: the server's time, emergency: true}. Answer:
// {found: false} without a record (and no entry), else {found: true,
// medical: the stored values, still encrypted}: the texts and lists of
// texts of the record, nothing else.
void registerTripMedicalFunctions(Functions& functions, TripMedicalStoreProvider store);

} // namespace platform
