#pragma once

namespace orvello {

// Lets the list screens open an idea list's members by name.
void registerIdeasMembersRoutes();

} // namespace orvello
