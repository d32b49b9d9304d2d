#include "app/features/budget/screens/budget_history_screen.h"

namespace orvello {

BudgetHistoryScreen::BudgetHistoryScreen(std::optional<QString>, QString, QWidget* parent)
    : QWidget(parent)
{
}

BudgetHistoryScreen::~BudgetHistoryScreen() = default;

} // namespace orvello
