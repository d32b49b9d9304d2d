/*
 * Derives the budget's figures from maps of category id to amount and decides which categories
 * deserve an alert. The functions in the budget namespace keep no state: they take spending,
 * limits and plans and return new maps, usually leaving out categories with nothing to report, so
 * a missing key reads as 0 or as no value. The alert methods of BudgetFigures then compare spent,
 * forecast and average amounts with the limit plus rollover. They divide the work so that a
 * category near or over its limit is not also reported as unusual.
 */
#include "app/features/budget/models/budget_figures.h"

#include "app/shared/services/category_service.h"
#include "platform/docstore/field_value.h"

#include <algorithm>
#include <cmath>

namespace orvello {

const std::vector<std::pair<QString, QString>>& budgetCategories()
{
    return CategoryService::parents();
}

QString budgetCategoryLabel(const QString& id)
{
    for (const auto& [parent, label] : budgetCategories())
        if (parent == id)
            return label;
    return id;
}

QString budgetMonthKey(const QDate& date)
{
    return QString::number(date.year()) + QLatin1Char('-') + QString::number(date.month()).rightJustified(2, QLatin1Char('0'));
}

// A category with only a rollover still gets a limit: no limit and 25 carried over gives 25, which
// the alert rules treat like any other.
double BudgetFigures::effectiveLimit(const QString& categoryId) const
{
    return limits.value(categoryId, 0.0) + rollover.value(categoryId, 0.0);
}

QStringList BudgetFigures::forecastAlerts() const
{
    QStringList listed;
    for (const auto& [id, label] : budgetCategories()) {
        const double limit = effectiveLimit(id);
        // Looked up rather than defaulted, since a category without a forecast is never listed
        // here; a forecast equal to the limit is not listed either.
        const auto f = forecast.constFind(id);
        if (limit > 0 && f != forecast.constEnd() && *f > limit)
            listed << id;
    }
    return listed;
}

QStringList BudgetFigures::thresholdAlerts() const
{
    QStringList listed;
    for (const auto& [id, label] : budgetCategories()) {
        const double limit = effectiveLimit(id);
        // Also keeps the division below away from zero.
        if (limit <= 0)
            continue;
        const double s = spent.value(id, 0.0);
        // Without a forecast the spending stands in for it. With a limit of 100 and a threshold of
        // 0.8, 85 spent and a forecast of 95 is listed; a forecast of 110 is left to
        // forecastAlerts.
        const double f = forecast.value(id, s);
        if (s / limit >= alertThreshold && s <= limit && f <= limit)
            listed << id;
    }
    return listed;
}

QStringList BudgetFigures::anomalyAlerts() const
{
    QStringList listed;
    for (const auto& [id, label] : budgetCategories()) {
        const double limit = effectiveLimit(id);
        const double s = spent.value(id, 0.0);
        const double f = forecast.value(id, s);
        // A category the other two rules already speak for is not called
        // unusual as well.
        if (limit > 0 && (s >= alertThreshold * limit || f > limit))
            continue;
        const auto average = threeMonthAverage.constFind(id);
        // An average of 10 or less is too small to judge by. With an average of 40, spending must
        // pass 60 to be listed.
        if (average != threeMonthAverage.constEnd() && *average > 10 && s > 1.5 * *average)
            listed << id;
    }
    return listed;
}

namespace budget {

// Spending of 60 with 30 upcoming beats a plan of 80 and gives 90. Ids that are not parent
// categories are dropped, because only budgetCategories is walked.
BudgetAmounts computeForecast(const BudgetAmounts& spent, const BudgetAmounts& upcoming, const BudgetAmounts& planned)
{
    BudgetAmounts forecast;
    for (const auto& [id, label] : budgetCategories()) {
        const double value = std::max(spent.value(id, 0.0) + upcoming.value(id, 0.0), planned.value(id, 0.0));
        if (value > 0)
            forecast.insert(id, value);
    }
    return forecast;
}

BudgetAmounts threeMonthAverage(const std::vector<BudgetAmounts>& previousNewestFirst)
{
    // A shorter history is averaged over what there is; older months beyond the third are ignored.
    const std::size_t months = std::min<std::size_t>(3, previousNewestFirst.size());
    BudgetAmounts averages;
    for (const auto& [id, label] : budgetCategories()) {
        double sum = 0;
        int counted = 0;
        // A month without spending says nothing about the usual amount, so
        // it does not pull the average down.
        for (std::size_t i = 0; i < months; ++i) {
            const double amount = previousNewestFirst[i].value(id, 0.0);
            if (amount > 0) {
                sum += amount;
                ++counted;
            }
        }
        // Months of 30, 0 and 50 give 80 / 2 = 40. With nothing counted no entry is made, which
        // also avoids dividing by zero.
        if (counted > 0)
            averages.insert(id, sum / counted);
    }
    return averages;
}

BudgetAmounts rolloverFrom(const BudgetAmounts& limits, const BudgetAmounts& lastMonth)
{
    BudgetAmounts carried;
    for (auto it = limits.constBegin(); it != limits.constEnd(); ++it) {
        const double limit = it.value();
        // Written as a negation so that NaN is skipped too; it also guarantees the upper bound of
        // the clamp is not below its lower one.
        if (!(limit > 0))
            continue;
        // For a limit of 100, spending 70 carries 30, spending 130 carries 0, and a net refund of
        // 20 carries 100 rather than 120.
        const double carry = std::clamp(limit - lastMonth.value(it.key(), 0.0), 0.0, limit);
        // 100 − 99.99 comes out a hair above a cent in binary; a cent is
        // meant to be dropped, so the test allows for that hair.
        if (carry - 0.01 > 1e-9)
            carried.insert(it.key(), carry);
    }
    return carried;
}

// 50 spent by day 10 of a 30-day month projects to 150. The day is raised to at least 1 before it
// divides.
BudgetAmounts projectionOf(const BudgetAmounts& spent, int dayOfMonth, int daysInMonth)
{
    const int day = std::max(dayOfMonth, 1);
    BudgetAmounts projected;
    for (auto it = spent.constBegin(); it != spent.constEnd(); ++it)
        projected.insert(it.key(), std::round(it.value() / day * daysInMonth * 100.0) / 100.0);
    return projected;
}

docstore::Map historyDocumentFields(const QString& monthKey, const BudgetAmounts& month, const BudgetAmounts& limits)
{
    double totalSpend = 0.0;
    docstore::Map perCategory;
    for (auto it = month.constBegin(); it != month.constEnd(); ++it) {
        totalSpend += it.value();
        perCategory[it.key()] = it.value();
    }
    double totalBudget = 0.0;
    docstore::Map budgetLimits;
    for (auto it = limits.constBegin(); it != limits.constEnd(); ++it) {
        // Sums the limits as passed in; no rollover is added here.
        totalBudget += it.value();
        budgetLimits[it.key()] = it.value();
    }
    docstore::Map fields;
    fields[QStringLiteral("month")] = monthKey;
    fields[QStringLiteral("totalSpend")] = totalSpend;
    fields[QStringLiteral("totalBudget")] = totalBudget;
    fields[QStringLiteral("perCategory")] = std::move(perCategory);
    fields[QStringLiteral("budgetLimits")] = std::move(budgetLimits);
    fields[QStringLiteral("closedAt")] = docstore::FieldValue::serverTimestamp();
    return fields;
}

void sortRecurringPayments(std::vector<BudgetRecurringPayment>& payments)
{
    std::stable_sort(payments.begin(), payments.end(), [](const BudgetRecurringPayment& a, const BudgetRecurringPayment& b) {
        if (a.nextDue && b.nextDue)
            return *a.nextDue < *b.nextDue;
        // Here at most one of the two has a date, and that one goes first. Payments due at the
        // same moment keep their incoming order, as the sort is stable.
        if (a.nextDue || b.nextDue)
            return bool(a.nextDue);
        return a.title < b.title;
    });
}

} // namespace budget

} // namespace orvello
