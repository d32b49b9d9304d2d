#pragma once

namespace orvello {

void registerVehiclesFeature();

} // namespace orvello
