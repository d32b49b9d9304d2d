#include "app/features/settings/settings_feature.h"

namespace orvello {

void registerSettingsFeature() {}

} // namespace orvello
