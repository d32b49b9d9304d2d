#include "app/features/expense_claims/screens/expense_report_view_screen.h"

namespace orvello {

ExpenseReportViewScreen::ExpenseReportViewScreen(
    ExpenseReport, std::vector<claims::ExpenseItem>, std::vector<ExpenseCategory>, QWidget* parent)
    : QWidget(parent)
{
}

ExpenseReportViewScreen::~ExpenseReportViewScreen() = default;

} // namespace orvello
