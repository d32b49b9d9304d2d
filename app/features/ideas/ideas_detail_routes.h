#pragma once

namespace orvello {

// Gives screens::kIdeaListDetail its builder. The ideas feature calls it
// when it registers.
void registerIdeasDetailRoutes();

} // namespace orvello
