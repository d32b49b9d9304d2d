#pragma once

#include "app/features/budget/models/budget_figures.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvello {

// The tallest a monthly bar grows and the stub a month without spending
// still shows.
inline constexpr double kBudgetTrendsBarMaxHeight = 120;
inline constexpr double kBudgetTrendsBarMinHeight = 4;

// How this month's spend in a category compares with its average.
enum class BudgetTrendsComparison {
    up, // more than 10 % above: orange
    down, // more than 10 % below: green
    flat, // within 10 %: grey
    none, // no average above 0: "—"
};

// The sum of the month's amounts.
double budgetTrendsMonthTotal(const BudgetMonth& month);
// The largest monthly total, 1 when every month is 0 (the bars divide by it).
double budgetTrendsMaxTotal(const std::vector<BudgetMonth>& months);
// total ÷ max × 120, clamped to 4..120.
double budgetTrendsBarHeight(double total, double maxTotal);
BudgetTrendsComparison budgetTrendsComparison(double thisMonth, std::optional<double> average);
// The difference with no decimals, "+" in front when it is 0 or more.
QString budgetTrendsDifferenceText(double difference);
// Whether `month` is the month of `thisMonth` (its year and month).
bool budgetTrendsIsThisMonth(const QDate& month, const QDate& thisMonth);

// One column of the chart.
struct BudgetTrendsColumn {
    QString abbreviation;
    QString totalText;
    double total = 0;
    double barHeight = kBudgetTrendsBarMinHeight;
    bool thisMonth = false;
    friend bool operator==(const BudgetTrendsColumn&, const BudgetTrendsColumn&) = default;
};

// One row of the breakdown table.
struct BudgetTrendsBreakdownRow {
    QString categoryId;
    QString label;
    QString thisMonthText;
    // amount(average), or "—".
    QString averageText;
    BudgetTrendsComparison comparison = BudgetTrendsComparison::none;
    // "+12", "-5", or "—" without an average.
    QString comparisonText;
    friend bool operator==(const BudgetTrendsBreakdownRow&, const BudgetTrendsBreakdownRow&) = default;
};

// One row of the month-by-category grid: whole(amount) per month, or "—"
// where the month spent nothing.
struct BudgetTrendsGridRow {
    QString categoryId;
    QString label;
    QStringList cells;
    friend bool operator==(const BudgetTrendsGridRow&, const BudgetTrendsGridRow&) = default;
};

// Everything the trends screen shows, worked out from what the tracker hands
// over: the history months (oldest first) then this month.
struct BudgetTrendsLayout {
    std::vector<BudgetMonth> months;
    double maxTotal = 1;
    std::vector<BudgetTrendsColumn> columns;
    std::vector<BudgetTrendsBreakdownRow> breakdown;
    // Shown only with at least one history month.
    bool showsGrid = false;
    std::vector<BudgetTrendsGridRow> grid;

    static BudgetTrendsLayout of(const std::vector<BudgetMonth>& historySeries, const BudgetMonth& thisMonth,
        const BudgetAmounts& threeMonthAverage, const QString& currencySymbol);
};

} // namespace orvello
