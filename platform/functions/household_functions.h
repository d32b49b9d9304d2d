#pragma once

#include "platform/functions/user_data_functions.h"

namespace platform {

class Functions;

// Registers the server function "householdInviteeStatus", which tells a
// member of a household whether someone they want to invite is free to
// join. It reads the invitee's own household, which the inviter may not
// read, and answers only the verdict.
//
// Data: {householdId, uid}. The caller must be a member of
// households/{householdId}. Answer: {"status": "inAnotherHousehold"} when
// users/{uid} (householdId, else the older household_id) names another
// household that exists and lists them; "member" when it names this one and
// this one lists them; "free" otherwise. A stale householdId (a household
// that is gone or no longer lists them) is removed on the way, since only
// the server may write it into someone else's profile.
void registerHouseholdFunctions(Functions& functions, UserDataStoreProvider store);

} // namespace platform
