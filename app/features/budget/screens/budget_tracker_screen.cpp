#include "app/features/budget/screens/budget_tracker_screen.h"

#include "app/features/budget/screens/budget_tracker_state.h"

namespace orvello {

BudgetTrackerScreen::BudgetTrackerScreen(QWidget* parent)
    : QWidget(parent)
    , state_(new BudgetTrackerState(this))
{
}

BudgetTrackerScreen::~BudgetTrackerScreen() = default;

void BudgetTrackerScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!started_ && startsOnShow_) {
        started_ = true;
        state_->start();
    }
}

} // namespace orvello
