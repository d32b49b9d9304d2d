#pragma once

namespace orvello {

void registerShoppingFeature();

} // namespace orvello
