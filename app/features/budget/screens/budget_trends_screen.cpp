#include "app/features/budget/screens/budget_trends_screen.h"

namespace orvello {

BudgetTrendsScreen::BudgetTrendsScreen(
    std::vector<BudgetMonth>, BudgetMonth, BudgetAmounts, QString, QWidget* parent)
    : QWidget(parent)
{
}

BudgetTrendsScreen::~BudgetTrendsScreen() = default;

} // namespace orvello
