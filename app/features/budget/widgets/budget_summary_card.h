#pragma once

#include "app/features/budget/widgets/budget_tracker_texts.h"
#include "app/shared/widgets/card.h"

class QLabel;

namespace orvello {

class BudgetForecastBar;

// The month at a glance: the total spent, the forecast and projection when
// they add something, the budget with what remains or is over, and the
// rollover included in it.
class BudgetSummaryCard : public Card {
    Q_OBJECT
public:
    explicit BudgetSummaryCard(QWidget* parent = nullptr);

    void setTexts(const BudgetSummaryTexts& texts);

    QLabel* totalLabel() const { return total_; }
    QWidget* forecastRow() const { return forecastRow_; }
    QLabel* forecastLabel() const { return forecast_; }
    QWidget* projectionRow() const { return projectionRow_; }
    QLabel* projectionLabel() const { return projection_; }
    QWidget* budgetRow() const { return budgetRow_; }
    QLabel* budgetLabel() const { return budget_; }
    QLabel* budgetStatusLabel() const { return budgetStatus_; }
    BudgetForecastBar* bar() const { return bar_; }
    QLabel* rolloverLabel() const { return rollover_; }

private:
    QLabel* total_ = nullptr;
    QWidget* forecastRow_ = nullptr;
    QLabel* forecast_ = nullptr;
    QWidget* projectionRow_ = nullptr;
    QLabel* projection_ = nullptr;
    QWidget* budgetRow_ = nullptr;
    QLabel* budget_ = nullptr;
    QLabel* budgetStatus_ = nullptr;
    BudgetForecastBar* bar_ = nullptr;
    QLabel* rollover_ = nullptr;
};

} // namespace orvello
