#include "app/shared/services/profile_projection.h"

#include "platform/profiles/profile_projection.h"

namespace orvello {

// The document-level projection is the one the server applies to another
// account's profile, so what this app shows and what the server hands out
// cannot drift apart.
User ProfileProjectionService::project(const User& user, const QString& viewerUid)
{
    return User::fromJson(profiles::projectProfile(user.toJson(), viewerUid), user.id);
}

} // namespace orvello
