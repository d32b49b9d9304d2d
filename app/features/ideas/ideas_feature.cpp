/*
 * Registers the builder of the ideas home and then the detail and members routes, so one call
 * makes the ideas screens reachable by name.
 */
#include "app/features/ideas/ideas_feature.h"

#include "app/features/ideas/ideas_detail_routes.h"
#include "app/features/ideas/ideas_members_routes.h"
#include "app/features/ideas/screens/ideas_home_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

void registerIdeasFeature()
{
    // Opened bare from My Tools, with `householdId` from the household hub.
    ScreenRegistry::instance().setBuilder(screens::kIdeasHome, [](const QVariantMap& params) -> QWidget* {
        // A missing parameter reads as an empty string, so both open the home without a household.
        const QString household = params.value(QStringLiteral("householdId")).toString();
        return new IdeasHomeScreen(household.isEmpty() ? std::nullopt : std::optional<QString>(household));
    });
    registerIdeasDetailRoutes();
    registerIdeasMembersRoutes();
}

} // namespace orvello
