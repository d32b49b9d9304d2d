#pragma once

namespace orvello {

// The budget tracker, opened by name from the hubs and the "budget"
// favourite.
void registerBudgetFeature();

} // namespace orvello
