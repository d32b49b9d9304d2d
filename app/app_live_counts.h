#pragma once

namespace orvello {

// Sets the query of every named live count (app/shared/services/live_counts.h)
// on the features' repositories. Run once at start-up, with the features.
void registerAppLiveCounts();

} // namespace orvello
