#pragma once

namespace orvello {

// Makes the app-wide countdown service before the root view exists, so the
// alarm the root view raises over every page and the countdown screens
// share one service from the first frame.
void registerCountdownFeature();

} // namespace orvello
