#pragma once

#include "app/shared/models/recurrence_rule.h"
#include "platform/docstore/value.h"

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace orvello {

// Parent spending category id -> amount.
using BudgetAmounts = QMap<QString, double>;

// The 13 parent categories the budget tracks, in the order every budget
// screen lists them, with their labels.
const std::vector<std::pair<QString, QString>>& budgetCategories();
// The category's label; an id outside the 13 is shown as itself.
QString budgetCategoryLabel(const QString& id);
// "2025-03".
QString budgetMonthKey(const QDate& date);

// One month of spending: its first day and what was paid per category.
struct BudgetMonth {
    QDate month;
    BudgetAmounts spent;
    friend bool operator==(const BudgetMonth&, const BudgetMonth&) = default;
};

// A recurring expense of this month, one per title, category and recurrence.
struct BudgetRecurringPayment {
    double amount = 0;
    // The expense's own category id (a child row), not its parent.
    QString categoryId;
    std::optional<QDateTime> nextDue;
    RecurrenceRule recurrence = RecurrenceRule::none;
    QString title;
    friend bool operator==(const BudgetRecurringPayment&, const BudgetRecurringPayment&) = default;
};

// Everything one load of the tracker publishes, and the rules that read it.
// Amounts are in the user's default currency.
struct BudgetFigures {
    QString currencyCode = QStringLiteral("GBP");
    QString currencySymbol = QStringLiteral("£");
    std::optional<QString> householdId;
    BudgetAmounts limits;
    BudgetAmounts planned;
    BudgetAmounts spent;
    BudgetAmounts upcoming;
    BudgetAmounts forecast;
    BudgetAmounts rollover;
    BudgetAmounts projection;
    BudgetAmounts threeMonthAverage;
    // The six previous months, oldest first.
    std::vector<BudgetMonth> historySeries;
    std::vector<BudgetRecurringPayment> recurringPayments;
    double alertThreshold = 0.8;
    bool rolloverEnabled = true;
    QString numberFormat = QStringLiteral("ukUs");
    // The first day of the month loaded, today's day of it and its length.
    QDate monthStart;
    int dayOfMonth = 1;
    int daysInMonth = 30;
    // Some amount in another currency had no rate and counts as stored.
    bool someAmountsUnconverted = false;

    // The limit (0 when none) plus the rollover (0 when none).
    double effectiveLimit(const QString& categoryId) const;
    // The categories each alert rule lists, in category order.
    QStringList forecastAlerts() const;
    QStringList thresholdAlerts() const;
    QStringList anomalyAlerts() const;
    // This month as the trends screen takes it.
    BudgetMonth thisMonth() const { return BudgetMonth {monthStart, spent}; }

    friend bool operator==(const BudgetFigures&, const BudgetFigures&) = default;
};

// The pieces of a load, as pure functions of plain values.
namespace budget {

// For each category, the larger of spent + upcoming and planned, kept when
// above 0.
BudgetAmounts computeForecast(const BudgetAmounts& spent, const BudgetAmounts& upcoming, const BudgetAmounts& planned);
// Over the three newest of `previousNewestFirst`: the mean of the months in
// which the category spent above 0; none when it never did.
BudgetAmounts threeMonthAverage(const std::vector<BudgetAmounts>& previousNewestFirst);
// Per limited category: limit − last month's spend, clamped to 0..limit,
// kept when above 0.01.
BudgetAmounts rolloverFrom(const BudgetAmounts& limits, const BudgetAmounts& lastMonth);
// Spent ÷ max(day, 1) × days in month, rounded to the cent.
BudgetAmounts projectionOf(const BudgetAmounts& spent, int dayOfMonth, int daysInMonth);
// The history document of a closed month (closedAt is the server's time).
docstore::Map historyDocumentFields(const QString& monthKey, const BudgetAmounts& month, const BudgetAmounts& limits);
// Sorted by next due date, undated entries last by title.
void sortRecurringPayments(std::vector<BudgetRecurringPayment>& payments);

} // namespace budget

} // namespace orvello
