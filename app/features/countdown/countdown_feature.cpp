#include "app/features/countdown/countdown_feature.h"

#include "app/features/countdown/services/countdown_timer_service.h"

namespace orvello {

void registerCountdownFeature()
{
    CountdownTimerService::instance();
}

} // namespace orvello
