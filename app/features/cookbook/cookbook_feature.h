#pragma once

namespace orvello {

// Puts the recipe books' administration screens behind their names.
void registerCookbookFeature();

} // namespace orvello
