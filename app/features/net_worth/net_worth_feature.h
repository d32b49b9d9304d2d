#pragma once

namespace orvello {

void registerNetWorthFeature();

} // namespace orvello
