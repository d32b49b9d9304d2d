#pragma once

namespace orvello {

class ScreenRegistry;

// Opens the add-or-edit form of an itinerary item by name.
void registerAgendaFormRoutes(ScreenRegistry& registry);

} // namespace orvello
