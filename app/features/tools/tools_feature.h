#pragma once

namespace orvello {

// Sets the builder of the My Tools hub.
void registerToolsFeature();

} // namespace orvello
