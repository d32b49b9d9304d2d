#pragma once

namespace orvello {

// Gives the assistant chat its builder in the screen registry.
void registerAssistantFeature();

} // namespace orvello
