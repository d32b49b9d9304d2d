#pragma once

namespace orvello {

// Gives the "/profile" route its page: the signed-in user's own profile.
void registerProfileFeature();

} // namespace orvello
