/*
 * Shows the spending trends screen with fixed data: six past months, the current month and a set
 * of averages, all written out here. The builder prepares services and theme, pairs each row of
 * amounts with its month, and returns the window once a wait has let its animation finish.
 */
#pragma once

// The spending trends over seven months of figures, this month part-way
// through: some categories up on their average, some down, one new.

#include "app/features/budget/screens/budget_trends_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <functional>

namespace budget_trends_shot {

inline std::function<QWidget*(platform::HostContext&)> screenShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        using orvello::BudgetAmounts;
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QDate thisMonth(2026, 12, 1);
        const std::vector<BudgetAmounts> spent {
            {{"HOUSING", 1200}, {"FOOD", 412.3}, {"TRANSPORT", 88}, {"UTILITIES", 140.5}},
            {{"HOUSING", 1200}, {"FOOD", 388.75}, {"TRANSPORT", 120.4}, {"UTILITIES", 151.2}, {"TRAVEL", 640}},
            {{"HOUSING", 1200}, {"FOOD", 402.1}, {"TRANSPORT", 96.4}, {"UTILITIES", 149}, {"HEALTH", 45}},
            {{"HOUSING", 1200}, {"FOOD", 352.1}, {"TRANSPORT", 131.75}, {"UTILITIES", 163.8}},
            {{"HOUSING", 1200}, {"FOOD", 468.35}, {"TRANSPORT", 96.4}, {"UTILITIES", 171.4}, {"ENTERTAINMENT", 112.9}},
            {{"HOUSING", 1200}, {"FOOD", 441.6}, {"TRANSPORT", 102.3}, {"UTILITIES", 182.05}, {"ENTERTAINMENT", 64}},
        };
        std::vector<orvello::BudgetMonth> history;
        // Row 0 is six months before December 2026, which is June, and row 5 is November. The 6
        // must equal the number of rows for the last one to fall just before the current month.
        // The cast keeps the subtraction signed, as an unsigned index would wrap below zero.
        for (size_t i = 0; i < spent.size(); ++i)
            history.push_back({thisMonth.addMonths(int(i) - 6), spent[i]});
        const orvello::BudgetMonth current {
            thisMonth, {{"HOUSING", 1200}, {"FOOD", 296.4}, {"TRANSPORT", 131.2}, {"UTILITIES", 176.3},
                           {"SHOPPING", 84.99}}};
        // Worked out by hand from the last three rows, so change both together: food is (352.10 +
        // 468.35 + 441.60) / 3 = 420.68. Entertainment appears in two of those rows and is
        // averaged over two: (112.90 + 64) / 2 = 88.45. Shopping has no entry, which makes it the
        // new category.
        const BudgetAmounts averages {
            {"HOUSING", 1200}, {"FOOD", 420.68}, {"TRANSPORT", 110.15}, {"UTILITIES", 172.42}, {"ENTERTAINMENT", 88.45}};
        auto* window = new orvello::BudgetTrendsScreen(history, current, averages, QStringLiteral("£"));
        window->setAutoFillBackground(true);
        window->resize(1280, 800);
        window->show();
        // The bars have grown.
        shot_support::spinUntil([] { return false; }, 800);
        return window;
    };
}

} // namespace budget_trends_shot
