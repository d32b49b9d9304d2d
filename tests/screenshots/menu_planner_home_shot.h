/*
 * Feeds three made-up plans straight into the state of MenuPlannerHomeScreen, with a
 * default-constructed backend behind it. The dialog, if asked for, is opened on top once the plans
 * are in, and a short wait then lets both settle. The screen itself is returned without being
 * shown here.
 */
#pragma once

// The menu planner's home with three plans, the latest first, and the same
// home under the dialog that makes a new plan for this week. Fed to the
// state; nothing is stored.

#include "app/features/menu_planner/screens/menu_planner_home_screen.h"
#include "app/features/menu_planner/widgets/menu_plan_dates_dialog.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <functional>

namespace menu_planner_home_shot {

inline orvello::MealPlan shotPlan(const char* id, const char* name, QDate start, int days)
{
    orvello::MealPlan plan;
    plan.id = QString::fromLatin1(id);
    plan.name = QString::fromUtf8(name);
    plan.startDate = start.startOfDay();
    // days includes the first day, so 7 days from 17 March end on the 23rd and 3 days from the
    // 14th end on the 16th.
    plan.endDate = start.addDays(days - 1).startOfDay();
    plan.createdAt = plan.startDate;
    return plan;
}

inline std::function<QWidget*(platform::HostContext&)> screenShot(bool createDialog)
{
    return [createDialog](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* screen = new orvello::MenuPlannerHomeScreen(orvello::MenuPlannerHomeBackend {});
        // Switched off before the screen can be shown, since the plans come from applyPlans below
        // and not from the backend.
        screen->setStartsOnShow(false);
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        screen->state()->applyPlans({
            shotPlan("spring", "Week of 17 Mar", QDate(2025, 3, 17), 7),
            shotPlan("party", "Sam\u2019s birthday weekend", QDate(2025, 3, 14), 3),
            shotPlan("first", "Week of 3 Mar", QDate(2025, 3, 3), 7),
        });
        if (createDialog) {
            // Starts from the state's own options and adds only the parent, which ties the dialog
            // to this screen.
            orvello::MenuPlanDatesDialogOptions options = orvello::MenuPlannerHomeState::createDialogOptions();
            options.parent = screen;
            orvello::AppDialog* dialog = orvello::buildMenuPlanDatesDialog(std::move(options));
            orvello::runInBackground(
                [](orvello::AppDialog* d) -> QCoro::Task<> { static_cast<void>(co_await d->showAndWait()); }(dialog),
                QString());
        }
        // Never true, so the full 200 ms pass with events running, with or without the dialog.
        shot_support::spinUntil([] { return false; }, 200);
        return screen;
    };
}

} // namespace menu_planner_home_shot
