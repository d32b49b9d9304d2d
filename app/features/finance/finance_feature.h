#pragma once

namespace orvello {

// Gives the screens of this feature their builders in the screen registry.
void registerFinanceFeature();

} // namespace orvello
