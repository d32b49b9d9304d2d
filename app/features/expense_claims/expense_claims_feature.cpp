/*
 * Ties the expense reports screen's registry name to a builder that ignores its arguments and
 * returns a new, parentless screen.
 */
#include "app/features/expense_claims/expense_claims_feature.h"

#include "app/features/expense_claims/screens/expense_reports_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

void registerExpenseClaimsFeature()
{
    ScreenRegistry::instance().setBuilder(
        screens::kExpenseReports, [](const QVariantMap&) -> QWidget* { return new ExpenseReportsScreen(); });
}

} // namespace orvello
