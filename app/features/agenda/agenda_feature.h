#pragma once

namespace orvello {

// Sets the builders of the itinerary's screens.
void registerAgendaFeature();

} // namespace orvello
