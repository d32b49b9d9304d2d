#pragma once

namespace orvello {

// Gives the "/groups" route its page: for now the page standing in for the
// group list.
void registerGroupsFeature();

} // namespace orvello
