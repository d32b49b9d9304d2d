#pragma once

namespace orvello {

// Gives the contact book its screens: "My Contacts" wherever shared code
// opens it (favourites, the message centre, the tools list, the settings).
void registerContactsFeature();

} // namespace orvello
