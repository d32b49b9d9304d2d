/*
 * Turns monthly spending figures into the finished texts, bar heights and comparison grades of a
 * trends display, without touching a widget. BudgetTrendsLayout::of drives the work and calls the
 * small functions above it, which keep no state between calls. The largest total has to be known
 * before the first column is made, because every bar is scaled by it.
 */
#include "app/features/budget/screens/budget_trends_rules.h"

#include "app/features/budget/screens/budget_formats.h"

#include <algorithm>
#include <cmath>

namespace orvello {

using namespace Qt::StringLiterals;

double budgetTrendsMonthTotal(const BudgetMonth& month)
{
    double total = 0;
    for (const double amount : month.spent)
        total += amount;
    return total;
}

// Starting from 0 means an empty list also gives 1, and a negative total cannot become the scale.
double budgetTrendsMaxTotal(const std::vector<BudgetMonth>& months)
{
    double largest = 0;
    for (const BudgetMonth& month : months)
        largest = std::max(largest, budgetTrendsMonthTotal(month));
    return largest == 0 ? 1 : largest;
}

// With a largest total of 200, a month of 50 gets 30, while a month of 5 works out at 3 and is
// raised to 4.
double budgetTrendsBarHeight(double total, double maxTotal)
{
    const double height = maxTotal > 0 ? total / maxTotal * kBudgetTrendsBarMaxHeight : 0;
    // NaN (a NaN amount handed over) clamps to the stub too.
    if (!(height >= kBudgetTrendsBarMinHeight))
        return kBudgetTrendsBarMinHeight;
    return std::min(height, kBudgetTrendsBarMaxHeight);
}

// For an average of 100 the band is 10: 110 is flat, 111 is up and 89 is down. The negated test
// also sends a NaN average to none.
BudgetTrendsComparison budgetTrendsComparison(double thisMonth, std::optional<double> average)
{
    if (!average || !(*average > 0))
        return BudgetTrendsComparison::none;
    const double difference = thisMonth - *average;
    const double band = 0.1 * *average;
    // A spend of exactly 10 % more or less stays flat; the slack keeps the
    // rounding of the two products from tipping such a month over the edge.
    const double slack = 1e-9 * *average;
    if (difference > band + slack)
        return BudgetTrendsComparison::up;
    if (difference < -band - slack)
        return BudgetTrendsComparison::down;
    return BudgetTrendsComparison::flat;
}

// A negative number brings its own minus sign, so only the plus is added: 12.4 gives "+12" and
// -5.2 gives "-5".
QString budgetTrendsDifferenceText(double difference)
{
    const QString digits = QString::number(std::round(difference), 'f', 0);
    return difference >= 0 ? u"+"_s + digits : digits;
}

bool budgetTrendsIsThisMonth(const QDate& month, const QDate& thisMonth)
{
    // Two invalid dates both report year 0 and month 0 and would match, hence the validity checks.
    return month.isValid() && thisMonth.isValid() && month.year() == thisMonth.year()
        && month.month() == thisMonth.month();
}

BudgetTrendsLayout BudgetTrendsLayout::of(const std::vector<BudgetMonth>& historySeries, const BudgetMonth& thisMonth,
    const BudgetAmounts& threeMonthAverage, const QString& currencySymbol)
{
    BudgetTrendsLayout layout;
    layout.months = historySeries;
    // This month goes last, so it counts towards the largest total and takes the final place in
    // both the columns and the grid cells.
    layout.months.push_back(thisMonth);
    layout.maxTotal = budgetTrendsMaxTotal(layout.months);
    for (const BudgetMonth& month : layout.months) {
        BudgetTrendsColumn column;
        column.abbreviation = budgetMonthAbbreviation(month.month.month());
        column.total = budgetTrendsMonthTotal(month);
        column.totalText = budgetWholeAmount(currencySymbol, column.total);
        column.barHeight = budgetTrendsBarHeight(column.total, layout.maxTotal);
        column.thisMonth = budgetTrendsIsThisMonth(month.month, thisMonth.month);
        layout.columns.push_back(std::move(column));
    }

    for (const auto& [id, label] : budgetCategories()) {
        const double spent = thisMonth.spent.value(id, 0);
        const std::optional<double> average =
            threeMonthAverage.contains(id) ? std::optional<double>(threeMonthAverage.value(id)) : std::nullopt;
        const bool hasAverage = average && *average > 0;
        // A category unused this month keeps its row if it has an average: 0 against 40 shows
        // "-40" and grades as down.
        if (!(spent > 0) && !hasAverage)
            continue;
        BudgetTrendsBreakdownRow row;
        row.categoryId = id;
        row.label = label;
        row.thisMonthText = budgetAmount(currencySymbol, spent);
        row.averageText = hasAverage ? budgetAmount(currencySymbol, *average) : u"—"_s;
        row.comparison = budgetTrendsComparison(spent, average);
        row.comparisonText = hasAverage ? budgetTrendsDifferenceText(spent - *average) : u"—"_s;
        layout.breakdown.push_back(std::move(row));
    }

    layout.showsGrid = !historySeries.empty();
    if (layout.showsGrid) {
        for (const auto& [id, label] : budgetCategories()) {
            BudgetTrendsGridRow row;
            row.categoryId = id;
            row.label = label;
            bool anySpend = false;
            // Months without spending still add a cell, which keeps cell n under column n; the row
            // is dropped only if no month is above 0.
            for (const BudgetMonth& month : layout.months) {
                const double amount = month.spent.value(id, 0);
                anySpend = anySpend || amount > 0;
                row.cells << (amount > 0 ? budgetWholeAmount(currencySymbol, amount) : u"—"_s);
            }
            if (anySpend)
                layout.grid.push_back(std::move(row));
        }
    }
    return layout;
}

} // namespace orvello
