#pragma once

namespace orvello {

// Gives the "/groups" route and the screens the groups feature owns their
// builders.
void registerGroupsFeature();

} // namespace orvello
