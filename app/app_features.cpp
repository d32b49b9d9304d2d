/*
 * Runs the registration of the live counts and then of the features, one plain call after another,
 * with no condition and no result to check. The registration functions keep their builders and
 * queries in shared registries, as the agenda's does in ScreenRegistry and the live counts do in
 * LiveCountRegistry, so nothing is returned or stored here. A new feature needs both its include
 * and its call in the list.
 */
#include "app/app_features.h"

#include "app/app_live_counts.h"

#include "app/features/assistant/assistant_feature.h"
#include "app/features/auth/auth_feature.h"
#include "app/features/budget/budget_feature.h"
#include "app/features/contacts/contacts_feature.h"
#include "app/features/cookbook/cookbook_feature.h"
#include "app/features/countdown/countdown_feature.h"
#include "app/features/expense_claims/expense_claims_feature.h"
#include "app/features/expenses/expenses_feature.h"
#include "app/features/finance/finance_feature.h"
#include "app/features/games/games_feature.h"
#include "app/features/groups/groups_feature.h"
#include "app/features/household/household_feature.h"
#include "app/features/ideas/ideas_feature.h"
#include "app/features/kitchen/kitchen_feature.h"
#include "app/features/menu_planner/menu_planner_feature.h"
#include "app/features/net_worth/net_worth_feature.h"
#include "app/features/notifications/notifications_feature.h"
#include "app/features/profile/profile_feature.h"
#include "app/features/settings/settings_feature.h"
#include "app/features/shopping/shopping_feature.h"
#include "app/features/agenda/agenda_feature.h"
#include "app/features/todo/todo_feature.h"
#include "app/features/tools/tools_feature.h"
#include "app/features/trip_admin/trip_admin_feature.h"
#include "app/features/vehicles/vehicles_feature.h"

namespace orvello {

void registerAppFeatures()
{
    // Hands over query callbacks only: the repository streams are opened inside those callbacks,
    // not while the features are being registered.
    registerAppLiveCounts();
    registerAuthFeature();
    registerGroupsFeature();
    registerExpensesFeature();
    registerProfileFeature();
    registerCountdownFeature();
    registerTodoFeature();
    // Covers the add and edit form as well: this call passes the registry on to
    // registerAgendaFormRoutes, so the form has no entry of its own here.
    registerAgendaFeature();
    registerIdeasFeature();
    registerShoppingFeature();
    registerContactsFeature();
    registerHouseholdFeature();
    registerGamesFeature();
    registerToolsFeature();
    registerKitchenFeature();
    registerCookbookFeature();
    registerMenuPlannerFeature();
    registerFinanceFeature();
    registerNetWorthFeature();
    registerBudgetFeature();
    registerExpenseClaimsFeature();
    registerVehiclesFeature();
    registerNotificationsFeature();
    registerSettingsFeature();
    registerAssistantFeature();
    registerTripAdminFeature();
}

} // namespace orvello
