#pragma once

namespace orvello {

// Puts the traveller profile behind its screen name.
void registerTripAdminFeature();

} // namespace orvello
