#pragma once

namespace orvello {

// Puts the ideas home behind its screen name.
void registerIdeasFeature();

} // namespace orvello
