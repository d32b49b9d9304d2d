#include "app/features/net_worth/net_worth_feature.h"

#include "app/features/net_worth/screens/net_worth_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

void registerNetWorthFeature()
{
    // Opened from the finance hub and the "net_worth" favourite; no params.
    ScreenRegistry::instance().setBuilder(
        screens::kNetWorth, [](const QVariantMap&) -> QWidget* { return new NetWorthScreen(); });
}

} // namespace orvello
