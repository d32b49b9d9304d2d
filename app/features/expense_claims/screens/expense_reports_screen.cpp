#include "app/features/expense_claims/screens/expense_reports_screen.h"

namespace orvello {

ExpenseReportsScreen::ExpenseReportsScreen(QWidget* parent)
    : QWidget(parent)
{
}

ExpenseReportsScreen::~ExpenseReportsScreen() = default;

} // namespace orvello
