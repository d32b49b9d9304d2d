/*
 * Builds the budget tracker screen from made-up figures and returns it in one of four views.
 * `screenShot` gives back a builder that prepares the services and the light theme in the host
 * context, shows the screen, puts the result of `budgetShotFigures` into its state, and then opens
 * whatever the chosen `Shot` asks for. The figures have to be in place before that last step,
 * because the expanded card, the scroll position and the food dialog build on them. Between steps
 * the event loop runs for a short while so that the widgets catch up.
 */
#pragma once

// The budget tracker late in December: limits on housing, food, transport
// and entertainment (food with last month's unspent budget rolled over),
// transport forecast over its limit, housing approaching its limit,
// shopping well above its three-month average, and the month's recurring
// payments listed; then the food row's edit dialog and the settings sheet.

#include "app/features/budget/screens/budget_tracker_screen.h"
#include "app/features/budget/screens/budget_tracker_state.h"
#include "app/features/budget/widgets/budget_subscriptions_card.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <QScrollArea>
#include <QScrollBar>

#include <functional>

namespace budget_tracker_shot {

enum class Shot { tracker, recurring, editDialog, settings };

// The title is read as UTF-8 and the category as Latin-1, so keep category ids plain. A due date
// becomes midnight at the start of that day; with `std::nullopt`, `nextDue` keeps its default.
inline orvello::BudgetRecurringPayment budgetShotPayment(
    const char* title, const char* category, double amount, std::optional<QDate> due, orvello::RecurrenceRule rule)
{
    orvello::BudgetRecurringPayment p;
    p.title = QString::fromUtf8(title);
    p.categoryId = QString::fromLatin1(category);
    p.amount = amount;
    if (due)
        p.nextDue = QDateTime(*due, QTime(0, 0));
    p.recurrence = rule;
    return p;
}

inline orvello::BudgetFigures budgetShotFigures()
{
    using orvello::RecurrenceRule;
    orvello::BudgetFigures f;
    f.monthStart = QDate(2026, 12, 1);
    f.dayOfMonth = 27;
    f.daysInMonth = 31;
    // The limits are chosen against the amounts below: housing has spent 1025 of 1200, about 85%,
    // and food's 450 plus the 36.20 rolled over makes 486.20.
    f.limits = {{QStringLiteral("HOUSING"), 1200}, {QStringLiteral("FOOD"), 450}, {QStringLiteral("TRANSPORT"), 150},
        {QStringLiteral("ENTERTAINMENT"), 120}};
    f.planned = {{QStringLiteral("TRAVEL"), 300}};
    f.spent = {{QStringLiteral("HOUSING"), 1025}, {QStringLiteral("UTILITIES"), 96.4}, {QStringLiteral("FOOD"), 212.35},
        {QStringLiteral("TRANSPORT"), 118.6}, {QStringLiteral("SHOPPING"), 184.99},
        {QStringLiteral("ENTERTAINMENT"), 38.5}, {QStringLiteral("SUBSCRIPTIONS"), 27.98}};
    // These match the dated payments below that still fall in December: 45 on the 29th and 10.99
    // on the 30th. Rent is due on 1 January and the gym has no date, so neither is counted here.
    // Transport's 118.60 spent plus 45 comes to 163.60, past its limit of 150.
    f.upcoming = {{QStringLiteral("TRANSPORT"), 45}, {QStringLiteral("SUBSCRIPTIONS"), 10.99}};
    f.rollover = {{QStringLiteral("FOOD"), 36.2}};
    f.threeMonthAverage = {{QStringLiteral("HOUSING"), 1010}, {QStringLiteral("UTILITIES"), 101.3},
        {QStringLiteral("FOOD"), 402.8}, {QStringLiteral("TRANSPORT"), 141}, {QStringLiteral("SHOPPING"), 64.5},
        {QStringLiteral("ENTERTAINMENT"), 55}, {QStringLiteral("SUBSCRIPTIONS"), 38.97}};
    // Both results are computed from fields set above, so `spent`, `upcoming`, `planned` and the
    // day counts must be filled in first.
    f.projection = orvello::budget::projectionOf(f.spent, f.dayOfMonth, f.daysInMonth);
    f.forecast = orvello::budget::computeForecast(f.spent, f.upcoming, f.planned);
    f.recurringPayments = {
        budgetShotPayment("Train season ticket", "TRANSPORT_PUBLIC", 45, QDate(2026, 12, 29), RecurrenceRule::monthly),
        budgetShotPayment("Music streaming", "SUB_MUSIC", 10.99, QDate(2026, 12, 30), RecurrenceRule::monthly),
        budgetShotPayment("Rent", "HOUSING_RENT", 950, QDate(2027, 1, 1), RecurrenceRule::monthly),
        budgetShotPayment("Gym membership", "SUB_FITNESS", 16.99, std::nullopt, RecurrenceRule::monthly),
    };
    return f;
}

inline std::function<QWidget*(platform::HostContext&)> screenShot(Shot shot)
{
    return [shot](platform::HostContext& ctx) -> QWidget* {
        using namespace orvello;
        PlatformServices::install(ctx.registry);
        AppThemes::apply(AppThemeMode::light);
        auto* screen = new BudgetTrackerScreen;
        // Set before `show()`, because it governs what showing the screen sets off; the figures
        // are handed over below instead.
        screen->setStartsOnShow(false);
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        screen->show();
        screen->state()->setFiguresForTesting(budgetShotFigures());
        // The condition is never true, so this is a plain wait that ends at its time limit.
        shot_support::spinUntil([] { return false; }, 200);
        switch (shot) {
        case Shot::tracker:
            break;
        case Shot::recurring: {
            screen->subscriptionsCard()->setExpanded(true);
            shot_support::spinUntil([] { return false; }, 400);
            // The maximum is read after the wait because expanding the card changes the height of
            // the body; read earlier, it could still belong to the collapsed layout.
            QScrollBar* bar = screen->body()->verticalScrollBar();
            bar->setValue(bar->maximum());
            break;
        }
        case Shot::editDialog:
            // Started without waiting for its result, so the builder can go on and return the
            // screen while the dialog is open.
            runInBackground(screen->editCategory(QStringLiteral("FOOD")), QString());
            break;
        case Shot::settings:
            screen->showSettings();
            break;
        }
        shot_support::spinUntil([] { return false; }, 400);
        return screen;
    };
}

} // namespace budget_tracker_shot
