#include "app/features/household/household_feature.h"

namespace orvello {

void registerHouseholdFeature() {}

} // namespace orvello
