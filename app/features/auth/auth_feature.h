#pragma once

namespace orvello {

// Gives the "/login" route its screen, built on the app's account service
// and assets at the time the route opens.
void registerAuthFeature();

} // namespace orvello
