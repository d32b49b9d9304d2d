/*
 * Hooks the groups screens into the app's route table and screen registry by storing a small
 * factory under each key. No screen is built here: each factory makes a new widget without a
 * parent when it is called and returns the raw pointer, so ownership passes to the caller. The
 * same call gives GroupRepository a default cleanup that works through TripAdminRepository.
 */
#include "app/features/groups/groups_feature.h"

#include "app/features/groups/group_list_screen.h"
#include "app/features/groups/screens/group_category_defaults_screen.h"
#include "app/features/groups/screens/group_detail_screen.h"
#include "app/features/groups/screens/group_members_screen.h"
#include "app/features/groups/screens/group_split_defaults_screen.h"
#include "app/features/groups/screens/total_balance_screen.h"
#include "app/features/trip_admin/repositories/trip_admin_repository.h"
#include "app/routes.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/utils/screen_registry.h"

#include <algorithm>

namespace orvello {

void registerGroupsFeature()
{
    GroupRepository::setDefaultTripCleanup([](CurrentUserId who) -> GroupRepository::TripCleanup {
        return [who](QString groupId) -> QCoro::Task<> {
            // A local of the coroutine, so it lives in the coroutine's frame and stays valid until
            // the awaited cleanup has finished.
            const TripAdminRepository trips(who);
            co_await trips.cleanupGroupTripData(groupId);
        };
    });
    RouteTable::instance().setBuilder(routes::kGroups, []() -> QWidget* { return new GroupListScreen(); });
    ScreenRegistry::instance().setBuilder(screens::kGroupList, [](const QVariantMap&) -> QWidget* { return new GroupListScreen(); });
    // The arguments come from an untyped map, so a missing key turns into an empty string, false
    // or 0 instead of failing. The tab index is held to 0..3: 7 becomes 3 and -1 becomes 0.
    ScreenRegistry::instance().setBuilder(screens::kGroupDetail, [](const QVariantMap& p) -> QWidget* {
        return new GroupDetailScreen(GroupDetailArgs{p.value(QStringLiteral("id")).toString(),
            p.value(QStringLiteral("name")).toString(), GroupTypeX::fromFirestore(p.value(QStringLiteral("type")).toString()),
            p.value(QStringLiteral("archived")).toBool(), std::clamp(p.value(QStringLiteral("initialTab")).toInt(), 0, 3)});
    });
    ScreenRegistry::instance().setBuilder(screens::kGroupSplitDefaults, [](const QVariantMap&) -> QWidget* { return new GroupSplitDefaultsScreen(); });
    ScreenRegistry::instance().setBuilder(screens::kGroupCategoryDefaults, [](const QVariantMap&) -> QWidget* { return new GroupCategoryDefaultsScreen(); });
    ScreenRegistry::instance().setBuilder(screens::kTotalBalance, [](const QVariantMap&) -> QWidget* { return new TotalBalanceScreen(); });
    ScreenRegistry::instance().setBuilder(screens::kGroupMembers, [](const QVariantMap& params) -> QWidget* {
        return new GroupMembersScreen(params.value(QStringLiteral("groupId")).toString(), params.value(QStringLiteral("groupName")).toString());
    });
}

} // namespace orvello
