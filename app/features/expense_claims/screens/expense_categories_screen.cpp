#include "app/features/expense_claims/screens/expense_categories_screen.h"

namespace orvello {

ExpenseCategoriesScreen::ExpenseCategoriesScreen(QWidget* parent)
    : QWidget(parent)
{
}

ExpenseCategoriesScreen::~ExpenseCategoriesScreen() = default;

} // namespace orvello
