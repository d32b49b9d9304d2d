/*
 * Registers builders for the add-expense and spending-summary screens with the shared screen
 * registry; each builder turns the caller's loose parameter map into the screen's typed arguments
 * and returns a new widget without a parent.
 */
#include "app/features/expenses/expenses_feature.h"

#include "app/features/expenses/screens/add_expense_screen.h"
#include "app/features/expenses/screens/spending_summary_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

void registerExpensesFeature()
{
    ScreenRegistry::instance().setBuilder(screens::kAddExpense, [](const QVariantMap& params) -> QWidget* {
        return new AddExpenseScreen(AddExpenseArgs::fromParams(params));
    });
    ScreenRegistry::instance().setBuilder(screens::kSpendingSummary, [](const QVariantMap& params) -> QWidget* {
        return new SpendingSummaryScreen(SpendingSummaryInputs::fromParams(params));
    });
}

} // namespace orvello
