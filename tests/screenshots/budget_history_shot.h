/*
 * Builds four month documents in memory and hands them straight to the budget history screen's
 * state. amounts turns literal pairs into a map, and month adds up two such maps to get the
 * totals, so the totals always agree with the categories. The months are set before the window is
 * shown, and the first card is opened afterwards.
 */
#pragma once

// The budget history with four closed months: one over its budget (opened
// to its categories), one under, one exactly on it and one closed before
// any limit was set. Fed to the state; nothing is stored.

#include "app/features/budget/screens/budget_history_screen.h"
#include "app/features/budget/widgets/budget_month_history_card.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <functional>

namespace budget_history_shot {

// November's spending comes to 1902.64 against limits of 1830, so it is 72.64 over. October's
// 1683.85 is under, September's 1830 is equal, and August has no limits, so its budget is 0.
inline docstore::Map month(const char* key, docstore::Map spent, docstore::Map limits)
{
    double spend = 0;
    for (const auto& [id, amount] : spent)
        spend += amount.toDouble();
    double budget = 0;
    for (const auto& [id, amount] : limits)
        budget += amount.toDouble();
    docstore::Map doc;
    doc[QStringLiteral("id")] = QString::fromLatin1(key);
    doc[QStringLiteral("month")] = QString::fromLatin1(key);
    doc[QStringLiteral("totalSpend")] = spend;
    doc[QStringLiteral("totalBudget")] = budget;
    // The maps are moved only now, after both sums have been taken from them.
    doc[QStringLiteral("perCategory")] = std::move(spent);
    doc[QStringLiteral("budgetLimits")] = std::move(limits);
    return doc;
}

inline docstore::Map amounts(std::initializer_list<std::pair<const char*, double>> entries)
{
    docstore::Map map;
    // A repeated id would overwrite the earlier amount, not add to it.
    for (const auto& [id, amount] : entries)
        map[QString::fromLatin1(id)] = amount;
    return map;
}

inline std::function<QWidget*(platform::HostContext&)> screenShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new orvello::BudgetHistoryScreen(std::nullopt, QStringLiteral("£"));
        // Set ahead of show(), as the months are supplied by hand below.
        window->setStartsOnShow(false);
        window->setAutoFillBackground(true);
        window->resize(1280, 800);
        const docstore::Map limits = amounts({{"HOUSING", 1200}, {"FOOD", 400}, {"TRANSPORT", 150}, {"ENTERTAINMENT", 80}});
        window->state()->setMonthsForTesting({
            month("2026-11",
                amounts({{"HOUSING", 1200}, {"FOOD", 468.35}, {"TRANSPORT", 96.4}, {"ENTERTAINMENT", 112.9},
                    {"HEALTH", 24.99}}),
                limits),
            month("2026-10", amounts({{"HOUSING", 1200}, {"FOOD", 352.1}, {"TRANSPORT", 131.75}}), limits),
            month("2026-09", amounts({{"HOUSING", 1200}, {"FOOD", 400}, {"TRANSPORT", 150}, {"ENTERTAINMENT", 80}}),
                limits),
            month("2026-08", amounts({{"HOUSING", 1150}, {"FOOD", 389.2}, {"TRAVEL", 640}}), {}),
        });
        window->show();
        const QList<orvello::BudgetMonthHistoryCard*> cards = window->monthCards();
        // The front card is toggled to show its categories; with no cards the step is skipped.
        if (!cards.isEmpty())
            cards.front()->toggle();
        shot_support::spinUntil([] { return false; }, 400);
        return window;
    };
}

} // namespace budget_history_shot
