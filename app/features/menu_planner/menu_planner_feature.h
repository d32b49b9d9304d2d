#pragma once

namespace orvello {

void registerMenuPlannerFeature();

} // namespace orvello
