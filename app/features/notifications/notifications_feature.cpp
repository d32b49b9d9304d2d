#include "app/features/notifications/notifications_feature.h"

namespace orvello {

void registerNotificationsFeature() {}

} // namespace orvello
