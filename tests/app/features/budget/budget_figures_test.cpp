/*
 * Checks the arithmetic behind the budget: month keys, the three-month average, rollover,
 * projection, forecast, the three alert lists, the document of a closed month and the order of
 * recurring payments. Most of it is free functions that turn maps from category id to amount into
 * new maps, in which a category with nothing to say is absent instead of zero. BudgetFigures
 * gathers such maps and derives the alerts from them. Most tests are tables whose rows sit on
 * either side of a limit, often a cent apart.
 */
#include "app/features/budget/models/budget_figures.h"

#include "platform/docstore/field_value.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace budget_figures_test {

namespace {

using namespace orvello;
using testing_support::s;

// Accepts ids that are no budget category, which lets the tests feed in "ROCKETS" and see what
// becomes of it.
BudgetAmounts amounts(std::initializer_list<std::pair<const char*, double>> entries)
{
    BudgetAmounts out;
    for (const auto& [id, amount] : entries)
        out.insert(s(id), amount);
    return out;
}

TEST(BudgetFiguresTest, MonthKeysArePaddedAndCrossTheYearEnd)
{
    EXPECT_EQ(budgetMonthKey(QDate(2025, 3, 31)), s("2025-03"));
    EXPECT_EQ(budgetMonthKey(QDate(2026, 12, 1)), s("2026-12"));
    // The six months before January run back into the year before.
    QStringList keys;
    // Starting from 1 January 2027, one month back is 2026-12 and six back is 2026-07, so each
    // step crosses into the old year.
    for (int back = 1; back <= 6; ++back)
        keys << budgetMonthKey(QDate(2027, 1, 1).addMonths(-back));
    EXPECT_EQ(keys, (QStringList {s("2026-12"), s("2026-11"), s("2026-10"), s("2026-09"), s("2026-08"), s("2026-07")}));
    EXPECT_EQ(budgetCategoryLabel(s("FOOD")), s("Food & Drink"));
    // An unknown id is its own label, so a category without a name still reads as something.
    EXPECT_EQ(budgetCategoryLabel(s("ROCKETS")), s("ROCKETS"));
    // ASSERT, because front() and back() below are undefined on an empty list.
    ASSERT_EQ(budgetCategories().size(), 13u);
    EXPECT_EQ(budgetCategories().front().first, s("HOUSING"));
    EXPECT_EQ(budgetCategories().back().first, s("OTHER"));
}

// The window is the first three entries, empty ones included, and the sum is divided by the months
// that spent. With 500, 700 and an empty month the result is 1200 / 2 = 600, not 400. A gap does
// not pull in the fourth month: 30 followed by two empty months stays 30 despite the 900 behind
// them.
TEST(BudgetFiguresTest, TheAverageCountsOnlyTheThreeNewestMonthsThatSpent)
{
    const struct {
        const char* name;
        std::vector<BudgetAmounts> newestFirst;
        BudgetAmounts expected;
    } cases[] = {
        {"months without spending are not zeros", {amounts({{"FOOD", 30}}), {}, {}, amounts({{"FOOD", 900}})},
            amounts({{"FOOD", 30}})},
        {"three months", {amounts({{"FOOD", 10}}), amounts({{"FOOD", 20}}), amounts({{"FOOD", 60}})},
            amounts({{"FOOD", 30}})},
        // December, November and October of the year before January.
        {"the fourth month back is outside", {amounts({{"HOUSING", 500}}), amounts({{"HOUSING", 700}}), {},
            amounts({{"HOUSING", 100}, {"PETS", 40}})},
            amounts({{"HOUSING", 600}})},
        {"a negative month (refunds) is not spending", {amounts({{"TRAVEL", -50}}), amounts({{"TRAVEL", 50}})},
            amounts({{"TRAVEL", 50}})},
        {"keys outside the 13 are ignored", {amounts({{"ROCKETS", 50}})}, {}},
        {"fewer than three months", {amounts({{"PETS", 12}})}, amounts({{"PETS", 12}})},
        {"no months", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(budget::threeMonthAverage(c.newestFirst), c.expected) << c.name;
}

TEST(BudgetFiguresTest, RolloverCarriesWhatLastMonthLeftOfEachLimit)
{
    const struct {
        const char* name;
        BudgetAmounts limits;
        BudgetAmounts lastMonth;
        BudgetAmounts expected;
    } cases[] = {
        {"nothing spent carries the whole limit", amounts({{"FOOD", 100}}), {}, amounts({{"FOOD", 100}})},
        {"part spent", amounts({{"FOOD", 100}}), amounts({{"FOOD", 60.5}}), amounts({{"FOOD", 39.5}})},
        {"the limit reached", amounts({{"FOOD", 100}}), amounts({{"FOOD", 100}}), {}},
        {"over the limit carries nothing", amounts({{"FOOD", 100}}), amounts({{"FOOD", 130}}), {}},
        {"a cent is dropped", amounts({{"FOOD", 100}}), amounts({{"FOOD", 99.99}}), {}},
        {"two cents are kept", amounts({{"FOOD", 100}}), amounts({{"FOOD", 99.98}}), amounts({{"FOOD", 100 - 99.98}})},
        {"refunds never carry more than the limit", amounts({{"FOOD", 100}}), amounts({{"FOOD", -40}}),
            amounts({{"FOOD", 100}})},
        {"only limited categories", amounts({{"PETS", 20}}), amounts({{"FOOD", 10}}), amounts({{"PETS", 20}})},
        {"a stored limit of 0 or less carries nothing", amounts({{"PETS", 0}, {"FOOD", -5}}), {}, {}},
    };
    for (const auto& c : cases) {
        const BudgetAmounts got = budget::rolloverFrom(c.limits, c.lastMonth);
        // Keys are compared first because value() gives 0 for a missing key, which would hide a
        // category that is absent or one too many.
        ASSERT_EQ(got.keys(), c.expected.keys()) << c.name;
        for (const QString& key : got.keys())
            EXPECT_DOUBLE_EQ(got.value(key), c.expected.value(key)) << c.name;
    }
}

// The amount spent is divided by the day and multiplied by the length of the month, then rounded
// to cents: 100 / 3 * 31 gives 1033.33. Day 0 is treated as day 1, so 100 over 30 days gives 3000.
// On the last day the projection equals what was spent.
TEST(BudgetFiguresTest, TheProjectionScalesThePaceToTheMonth)
{
    const BudgetAmounts spent = amounts({{"FOOD", 100}, {"PETS", 10}});
    const struct {
        int day;
        int days;
        double food;
        double pets;
    } cases[] = {
        {1, 31, 3100, 310},
        {2, 31, 1550, 155},
        {3, 31, 1033.33, 103.33},
        {15, 30, 200, 20},
        {28, 28, 100, 10},
        {31, 31, 100, 10},
        // A day before the first cannot divide by nothing.
        {0, 30, 3000, 300},
    };
    for (const auto& c : cases) {
        const BudgetAmounts got = budget::projectionOf(spent, c.day, c.days);
        EXPECT_DOUBLE_EQ(got.value(s("FOOD")), c.food) << "day " << c.day;
        EXPECT_DOUBLE_EQ(got.value(s("PETS")), c.pets) << "day " << c.day;
    }
    // Rounded half away from zero to the cent.
    EXPECT_DOUBLE_EQ(budget::projectionOf(amounts({{"FOOD", 0.5}}), 8, 30).value(s("FOOD")), 1.88);
    // Nothing spent gives no entries at all, not a list of zeros.
    EXPECT_TRUE(budget::projectionOf({}, 5, 30).isEmpty());
}

// Per category the forecast is the larger of spent plus upcoming and planned. FOOD has 50 + 20 =
// 70 against 60 and gets 70; PETS has 10 against 40 and gets 40. Categories that come to 0, such
// as HEALTH and TRAVEL, and ids outside the fixed list, such as ROCKETS, are left out.
TEST(BudgetFiguresTest, TheForecastIsTheLargerOfSpentWithUpcomingAndPlanned)
{
    const BudgetAmounts forecast = budget::computeForecast(amounts({{"FOOD", 50}, {"PETS", 10}, {"HEALTH", 0}}),
        amounts({{"FOOD", 20}, {"SUBSCRIPTIONS", 9.99}}),
        amounts({{"FOOD", 60}, {"PETS", 40}, {"TRAVEL", 0}, {"ROCKETS", 80}}));
    EXPECT_EQ(forecast,
        amounts({{"FOOD", 70}, {"PETS", 40}, {"SUBSCRIPTIONS", 9.99}}));
}

// One category's figures and the alert lists it should be in. A limit, rollover or spend of 0 and
// an empty optional all mean that the map gets no entry.
struct AlertCase {
    const char* name;
    double limit;
    double rollover;
    double spent;
    std::optional<double> forecast;
    std::optional<double> average;
    double threshold;
    bool forecastAlert;
    bool thresholdAlert;
    bool anomalyAlert;
};

TEST(BudgetFiguresTest, EachAlertRuleListsItsCategories)
{
    const std::optional<double> none;
    const AlertCase cases[] = {
        {"at the threshold", 100, 0, 80, none, none, 0.8, false, true, false},
        {"a cent below the threshold", 100, 0, 79.99, none, none, 0.8, false, false, false},
        {"a cent above the threshold", 100, 0, 80.01, none, none, 0.8, false, true, false},
        {"planned over the limit", 100, 0, 80, 120, none, 0.8, true, false, false},
        {"forecast at the limit", 100, 0, 80, 100, none, 0.8, false, true, false},
        {"forecast a cent over the limit", 100, 0, 80, 100.01, none, 0.8, true, false, false},
        {"spent exactly the limit", 100, 0, 100, 100, none, 0.8, false, true, false},
        {"a cent over the limit", 100, 0, 100.01, 100.01, none, 0.8, true, false, false},
        {"over the limit", 100, 0, 120, 120, none, 0.8, true, false, false},
        {"the rollover raises the limit", 100, 100, 170, 170, none, 0.8, false, true, false},
        {"the rollover alone is a limit", 0, 50, 45, 45, none, 0.8, false, true, false},
        {"threshold 0.85 at 84.99", 100, 0, 84.99, none, none, 0.85, false, false, false},
        {"no limit, average 10", 0, 0, 30, 30, 10, 0.8, false, false, false},
        {"no limit, average 10.01", 0, 0, 30, 30, 10.01, 0.8, false, false, true},
        {"no limit, 1.5 × the average", 0, 0, 30, 30, 20, 0.8, false, false, false},
        {"no limit, a cent over 1.5 × the average", 0, 0, 30.01, 30.01, 20, 0.8, false, false, true},
        {"under the threshold, unusual", 200, 0, 60, 60, 20, 0.8, false, false, true},
        {"at the threshold, not also unusual", 100, 0, 80, 80, 20, 0.8, false, true, false},
        {"forecast over, not also unusual", 100, 0, 50, 150, 20, 0.8, true, false, false},
        {"nothing at all", 0, 0, 0, none, none, 0.8, false, false, false},
    };
    for (const AlertCase& c : cases) {
        BudgetFigures figures;
        figures.alertThreshold = c.threshold;
        // Zero is left out instead of stored, so the rows without a limit test a missing key.
        if (c.limit != 0)
            figures.limits.insert(s("FOOD"), c.limit);
        if (c.rollover != 0)
            figures.rollover.insert(s("FOOD"), c.rollover);
        if (c.spent != 0)
            figures.spent.insert(s("FOOD"), c.spent);
        if (c.forecast)
            figures.forecast.insert(s("FOOD"), *c.forecast);
        if (c.average)
            figures.threeMonthAverage.insert(s("FOOD"), *c.average);
        // With neither limit nor rollover this has to come to 0, although neither map knows the
        // category.
        EXPECT_DOUBLE_EQ(figures.effectiveLimit(s("FOOD")), c.limit + c.rollover) << c.name;
        const QStringList food {s("FOOD")};
        EXPECT_EQ(figures.forecastAlerts(), c.forecastAlert ? food : QStringList()) << c.name;
        EXPECT_EQ(figures.thresholdAlerts(), c.thresholdAlert ? food : QStringList()) << c.name;
        EXPECT_EQ(figures.anomalyAlerts(), c.anomalyAlert ? food : QStringList()) << c.name;
    }
}

// Sorting by id would give HOUSING, OTHER, PETS, so the expected list can only come from the fixed
// category order.
TEST(BudgetFiguresTest, AlertsAreListedInCategoryOrder)
{
    BudgetFigures figures;
    for (const char* id : {"OTHER", "PETS", "HOUSING"}) {
        figures.limits.insert(s(id), 100);
        figures.spent.insert(s(id), 150);
        figures.forecast.insert(s(id), 150);
    }
    EXPECT_EQ(figures.forecastAlerts(), (QStringList {s("HOUSING"), s("PETS"), s("OTHER")}));
}

// Totals are summed from the maps: 40.5 + 9.5 = 50 spent and 100 + 250 = 350 budgeted. The limits
// are stored along with the spending, so TRAVEL keeps its 250 though nothing was spent on it.
TEST(BudgetFiguresTest, AClosedMonthsDocumentKeepsTheLimitsOfTheClose)
{
    const docstore::Map doc = budget::historyDocumentFields(
        s("2026-12"), amounts({{"FOOD", 40.5}, {"PETS", 9.5}}), amounts({{"FOOD", 100}, {"TRAVEL", 250}}));
    EXPECT_EQ(doc.at(s("month")).toString(), s("2026-12"));
    EXPECT_DOUBLE_EQ(doc.at(s("totalSpend")).toDouble(), 50.0);
    EXPECT_DOUBLE_EQ(doc.at(s("totalBudget")).toDouble(), 350.0);
    EXPECT_DOUBLE_EQ(doc.at(s("perCategory")).toMap().at(s("PETS")).toDouble(), 9.5);
    EXPECT_DOUBLE_EQ(doc.at(s("budgetLimits")).toMap().at(s("TRAVEL")).toDouble(), 250.0);
    // The closing time is a transform and not a plain value, so only its kind can be checked here.
    EXPECT_TRUE(doc.at(s("closedAt")).isTransform());
    // An empty month is still a number, not a missing one.
    const docstore::Map empty = budget::historyDocumentFields(s("2026-11"), {}, {});
    EXPECT_TRUE(empty.at(s("totalSpend")).isDouble());
    EXPECT_TRUE(empty.at(s("perCategory")).toMap().empty());
}

TEST(BudgetFiguresTest, RecurringPaymentsSortByDueDateWithUndatedOnesLastByTitle)
{
    const QDateTime d(QDate(2026, 12, 10), QTime(9, 0));
    // Gym, Zoo and Allotment keep an empty due date and so fall back to their titles; Rent is due
    // five days after Netflix.
    std::vector<BudgetRecurringPayment> payments(5);
    payments[0].title = s("gym");
    payments[1].title = s("Rent");
    payments[1].nextDue = d.addDays(5);
    payments[2].title = s("Netflix");
    payments[2].nextDue = d;
    payments[3].title = s("Zoo");
    payments[4].title = s("Allotment");
    budget::sortRecurringPayments(payments);
    QStringList titles;
    for (const BudgetRecurringPayment& p : payments)
        titles << p.title;
    // Character-code order: capitals before small letters.
    EXPECT_EQ(titles, (QStringList {s("Netflix"), s("Rent"), s("Allotment"), s("Zoo"), s("gym")}));
}

} // namespace

} // namespace budget_figures_test
