#pragma once

#include "app/features/budget/models/budget_figures.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace orvello {

// Seven months of spending: a bar chart of the totals, this month per
// category against its three-month average, and a month-by-category grid.
// Shows what it is handed; reads nothing.
class BudgetTrendsScreen : public QWidget {
    Q_OBJECT
public:
    BudgetTrendsScreen(std::vector<BudgetMonth> historySeries, BudgetMonth thisMonth, BudgetAmounts threeMonthAverage,
        QString currencySymbol, QWidget* parent = nullptr);
    ~BudgetTrendsScreen() override;
};

} // namespace orvello
