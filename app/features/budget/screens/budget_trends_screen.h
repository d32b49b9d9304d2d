#pragma once

#include "app/features/budget/models/budget_figures.h"
#include "app/features/budget/screens/budget_trends_rules.h"
#include "app/shared/help/help_section.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace orvello {

class AppHeader;
class BudgetMonthlyTotalsChart;

// Seven months of spending: a bar chart of the totals, this month per
// category against its three-month average, and a month-by-category grid.
// Shows what it is handed; reads nothing.
class BudgetTrendsScreen : public QWidget {
    Q_OBJECT
public:
    BudgetTrendsScreen(std::vector<BudgetMonth> historySeries, BudgetMonth thisMonth, BudgetAmounts threeMonthAverage,
        QString currencySymbol, QWidget* parent = nullptr);
    ~BudgetTrendsScreen() override;

    const BudgetTrendsLayout& layout() const { return layout_; }
    AppHeader* header() const { return header_; }
    BudgetMonthlyTotalsChart* chart() const { return chart_; }
    QWidget* breakdownCard() const { return breakdown_; }
    // Null when there is no history to lay out.
    QWidget* historyCard() const { return history_; }

    static std::vector<HelpSection> helpSections();

private:
    QWidget* buildTotalsCard(QWidget* parent);
    QWidget* buildBreakdownCard(QWidget* parent);
    QWidget* buildHistoryCard(QWidget* parent);

    BudgetTrendsLayout layout_;
    AppHeader* header_ = nullptr;
    BudgetMonthlyTotalsChart* chart_ = nullptr;
    QWidget* breakdown_ = nullptr;
    QWidget* history_ = nullptr;
};

} // namespace orvello
