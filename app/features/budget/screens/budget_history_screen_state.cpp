/*
 * Turns stored month documents into the label, amounts and verdict a history card shows, and loads
 * those documents for its screen. A document goes through fromDocument into a summary, and the
 * summary works out its standing, text and category lines afresh on each call. The state object
 * keeps only the raw documents and emits changed when a load begins and when its result is
 * published. One generation counter decides which result may be published.
 */
#include "app/features/budget/screens/budget_history_screen_state.h"

#include "app/features/budget/screens/budget_formats.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"

#include <QPointer>

#include <cmath>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// A stored number, or 0 for anything else (a string, a map, NaN): a month
// written by hand must not turn its whole card into "nan".
double budgetHistoryNumber(const docstore::Value& value)
{
    const double number = value.isNumber() ? value.toDouble() : 0;
    return std::isfinite(number) ? number : 0;
}

// A missing field gives an empty set. An entry whose value is not a number stays in the set as 0
// rather than being dropped.
BudgetAmounts budgetHistoryAmounts(const docstore::Map& document, const QString& field)
{
    BudgetAmounts amounts;
    const auto it = document.find(field);
    if (it == document.end())
        return amounts;
    for (const auto& [category, value] : it->second.toMap())
        amounts.insert(category, budgetHistoryNumber(value));
    return amounts;
}

double budgetHistoryField(const docstore::Map& document, const QString& field)
{
    const auto it = document.find(field);
    return it == document.end() ? 0 : budgetHistoryNumber(it->second);
}

// Shared by the whole month and by each category. Spending exactly the limit is within: 50 of 50
// is within, 50.01 of 50 is over, and 20 against a limit of 0 is noBudget.
BudgetHistoryStanding budgetHistoryStandingOf(double spent, double limit)
{
    if (limit <= 0)
        return BudgetHistoryStanding::noBudget;
    return spent > limit ? BudgetHistoryStanding::over : BudgetHistoryStanding::within;
}

} // namespace

QColor budgetHistoryStandingColour(BudgetHistoryStanding standing)
{
    switch (standing) {
    case BudgetHistoryStanding::over:
        return QColor(0xFFD32F2F);
    case BudgetHistoryStanding::within:
        return QColor(0xFF388E3C);
    case BudgetHistoryStanding::noBudget:
        break;
    }
    return AppThemes::current().colors.onSurface;
}

BudgetHistoryMonthSummary BudgetHistoryMonthSummary::fromDocument(const docstore::Map& document)
{
    BudgetHistoryMonthSummary summary;
    const auto month = document.find(u"month"_s);
    // The document's id stands in when the month is absent or not a string; with neither field the
    // label stays empty.
    if (month != document.end() && month->second.isString()) {
        summary.label = budgetMonthLabel(month->second.toString());
    } else {
        const auto id = document.find(u"id"_s);
        summary.label = id == document.end() ? QString() : budgetMonthLabel(id->second.toString());
    }
    summary.totalSpend = budgetHistoryField(document, u"totalSpend"_s);
    summary.totalBudget = budgetHistoryField(document, u"totalBudget"_s);
    summary.perCategory = budgetHistoryAmounts(document, u"perCategory"_s);
    summary.budgetLimits = budgetHistoryAmounts(document, u"budgetLimits"_s);
    return summary;
}

BudgetHistoryStanding BudgetHistoryMonthSummary::standing() const
{
    return budgetHistoryStandingOf(totalSpend, totalBudget);
}

QString BudgetHistoryMonthSummary::standingText(const QString& symbol) const
{
    // Each case subtracts the smaller total from the larger, so the amount is not negative: 88
    // spent of 100 reads as 12 under.
    switch (standing()) {
    case BudgetHistoryStanding::over:
        return budgetAmount(symbol, totalSpend - totalBudget) + u" over budget"_s;
    case BudgetHistoryStanding::within:
        return budgetAmount(symbol, totalBudget - totalSpend) + u" under budget"_s;
    case BudgetHistoryStanding::noBudget:
        break;
    }
    return u"No budget set"_s;
}

std::vector<BudgetHistoryCategoryLine> BudgetHistoryMonthSummary::categoryLines() const
{
    std::vector<BudgetHistoryCategoryLine> lines;
    // Walking the category list rather than the stored maps fixes the order. An amount stored
    // under an id outside the list gets no line, so the lines need not add up to totalSpend.
    for (const auto& [id, label] : budgetCategories()) {
        const double spent = perCategory.value(id, 0);
        const double limit = budgetLimits.value(id, 0);
        // Either figure is enough for a line: 15 spent without a limit shows as noBudget, and a
        // limit of 40 with nothing spent shows as within.
        if (spent == 0 && limit == 0)
            continue;
        lines.push_back({id, label, spent, limit, budgetHistoryStandingOf(spent, limit)});
    }
    return lines;
}

BudgetHistoryScreenState::BudgetHistoryScreenState(std::optional<QString> householdId, QObject* parent)
    : QObject(parent)
    , householdId_(std::move(householdId))
{
}

BudgetHistoryScreenState::~BudgetHistoryScreenState() = default;

void BudgetHistoryScreenState::start()
{
    if (started_)
        return;
    started_ = true;
    runInBackground(load(), u"BudgetHistoryScreenState.load"_s);
}

QCoro::Task<> BudgetHistoryScreenState::load()
{
    const QPointer<BudgetHistoryScreenState> self(this);
    // If a second load starts while the first waits, the counter moves from 1 to 2; the first then
    // finds 1 != 2 and leaves months_ and loading_ to the second.
    const quint64 generation = ++loadGeneration_;
    loading_ = true;
    emit changed();
    const UserRepository users;
    std::vector<docstore::Map> months = co_await users.getBudgetHistory();
    // The pointer is tested first because the counter is a member, and the state may have been
    // destroyed during the wait.
    if (!self || generation != loadGeneration_)
        co_return;
    months_ = std::move(months);
    loading_ = false;
    emit changed();
}

void BudgetHistoryScreenState::setMonthsForTesting(std::vector<docstore::Map> months)
{
    // Moving the counter on makes a load already under way drop its result, and setting started_
    // turns a later start() into a no-op, so neither replaces the given months.
    ++loadGeneration_;
    started_ = true;
    months_ = std::move(months);
    loading_ = false;
    emit changed();
}

std::vector<HelpSection> BudgetHistoryScreenState::helpSections()
{
    return {
        {u"history"_s, u"Monthly Summary"_s,
            u"Each card shows your total spending for a month and whether you were over or under budget — green for under, red for over."_s},
        {u"expand_more"_s, u"Category Detail"_s,
            u"Tap any month card to expand it and see a breakdown of spending per category with your set limit for comparison."_s},
        {u"refresh"_s, u"Refreshing"_s, u"Tap the refresh icon in the header to reload the latest month-end figures."_s},
    };
}

} // namespace orvello
