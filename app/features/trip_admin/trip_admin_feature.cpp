#include "app/features/trip_admin/trip_admin_feature.h"

#include "app/features/trip_admin/screens/group_kit_list_screen.h"
#include "app/features/trip_admin/screens/individual_kit_list_screen.h"
#include "app/features/trip_admin/screens/traveller_profile_screen.h"
#include "app/features/trip_admin/screens/trip_admin_screen.h"
#include "app/features/trip_admin/screens/trip_bookings_screen.h"
#include "app/features/trip_admin/screens/trip_group_info_screen.h"
#include "app/features/trip_admin/screens/trip_member_detail_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

void registerTripAdminFeature()
{
    // Opened from the user's own profile screen; it takes no params.
    ScreenRegistry::instance().setBuilder(
        screens::kTravellerProfile, [](const QVariantMap&) -> QWidget* { return new TravellerProfileScreen(); });
    // The trip hub, from a trip group's card, and the trip information it
    // opens.
    ScreenRegistry::instance().setBuilder(screens::kTripAdmin, [](const QVariantMap& p) -> QWidget* {
        return new TripAdminScreen(p.value(QStringLiteral("groupId")).toString(), p.value(QStringLiteral("groupName")).toString());
    });
    ScreenRegistry::instance().setBuilder(screens::kTripGroupInfo, [](const QVariantMap& p) -> QWidget* {
        return new TripGroupInfoScreen(
            p.value(QStringLiteral("groupId")).toString(), p.value(QStringLiteral("isAdmin")).toBool());
    });
    // Opened from the trip hub; params as in screen_registry.h.
    ScreenRegistry::instance().setBuilder(screens::kTripBookings, [](const QVariantMap& params) -> QWidget* {
        return new TripBookingsScreen(TripBookingsArgs::fromParams(params));
    });
    // One member's trip record, from the trip hub and from the message
    // centre; params as in screen_registry.h.
    ScreenRegistry::instance().setBuilder(screens::kTripMemberDetail, [](const QVariantMap& params) -> QWidget* {
        return new TripMemberDetailScreen(TripMemberDetailArgs::fromParams(params));
    });
    // The group kit list: opened from a trip group's card.
    ScreenRegistry::instance().setBuilder(screens::kGroupKitList, [](const QVariantMap& params) -> QWidget* {
        return new GroupKitListScreen(params.value(QStringLiteral("groupId")).toString(),
            params.value(QStringLiteral("groupName")).toString());
    });
    // The opener works out whether the user administers the group.
    ScreenRegistry::instance().setBuilder(screens::kIndividualKitList, [](const QVariantMap& params) -> QWidget* {
        return new IndividualKitListScreen(params.value(QStringLiteral("groupId")).toString(),
            params.value(QStringLiteral("groupName")).toString(), params.value(QStringLiteral("isAdmin")).toBool());
    });
}

} // namespace orvello
