#pragma once

namespace orvello {

// Gives the "/profile" route its page: for now the page standing in for
// the user's profile.
void registerProfileFeature();

} // namespace orvello
