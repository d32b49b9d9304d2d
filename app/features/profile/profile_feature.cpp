/*
 * Binds the profile route to a builder that makes a new UserProfileScreen per call.
 */
#include "app/features/profile/profile_feature.h"

#include "app/features/profile/user_profile_screen.h"
#include "app/routes.h"

namespace orvello {

void registerProfileFeature()
{
    RouteTable::instance().setBuilder(routes::kProfile, []() -> QWidget* { return new UserProfileScreen; });
}

} // namespace orvello
