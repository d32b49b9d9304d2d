#pragma once

namespace orvello {

// Gives the expense screens opened through the screen registry their
// builders.
void registerExpensesFeature();

} // namespace orvello
