// The spending trends: the bars' heights, the ±10 % arrow rule, which
// categories each table lists and how, and what the screen shows of it.
#include "app/features/budget/screens/budget_trends_rules.h"
#include "app/features/budget/screens/budget_trends_screen.h"
#include "app/features/budget/widgets/budget_monthly_totals_chart.h"
#include "app/shared/widgets/app_header.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace budget_trends_screen_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::s;
using testing_support::waitUntil;

namespace {

// Six months before March 2026 (across the year end), oldest first.
std::vector<BudgetMonth> historyOf(const std::vector<BudgetAmounts>& spent)
{
    // Entry i is dated i months after September 2025, so entry 4 is January 2026. Six entries end
    // at February, right before the March the tests pass as the current month; a shorter list ends
    // earlier.
    std::vector<BudgetMonth> months;
    for (size_t i = 0; i < spent.size(); ++i)
        months.push_back({QDate(2025, 9, 1).addMonths(int(i)), spent[i]});
    return months;
}

// No amounts at all, so the month's total is 0 and nothing in it can earn a category a row.
const BudgetMonth kEmptyMarch {QDate(2026, 3, 1), {}};

// findChildren searches all descendants by object name and walks them in child order, so the lists
// compared below check the order of the labels as well as their texts.
QStringList texts(const QWidget* root, const QString& name)
{
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>(name))
        out << label->text();
    return out;
}

} // namespace

TEST(BudgetTrendsBars, TheTallestMonthIs120HighAndTheOthersFollowItDownToAStub)
{
    struct Case {
        const char* name;
        double total;
        double max;
        double height;
    };
    // Height is total / max * 120, raised to 4 when it falls below: 400 of 800 gives 60, while 8
    // of 800 would give 1.2 and becomes 4. The last case takes its max from two empty months,
    // where a max of 0 would mean dividing 0 by 0.
    const Case cases[] = {
        {"the largest month", 800, 800, 120},
        {"half of it", 400, 800, 60},
        {"a sliver still shows", 8, 800, 4},
        {"nothing spent", 0, 800, 4},
        {"nothing anywhere: the max is 1", 0, budgetTrendsMaxTotal(historyOf({{}, {}})), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(budgetTrendsBarHeight(c.total, c.max), c.height);
    }
    EXPECT_EQ(budgetTrendsMaxTotal(historyOf({{}, {}, {}})), 1);
    // The max is taken over whole months, not single categories: 30 + 20 = 50 beats the 45 of the
    // second month, although 45 is the largest single amount.
    EXPECT_EQ(budgetTrendsMaxTotal(historyOf({{{u"FOOD"_s, 30}, {u"PETS"_s, 20}}, {{u"FOOD"_s, 45}}})), 50);
}

TEST(BudgetTrendsComparisons, TheArrowTurnsOnlyPastTenPerCentEitherWay)
{
    struct Case {
        const char* name;
        double spent;
        std::optional<double> average;
        BudgetTrendsComparison comparison;
    };
    // Exactly 10 % either way still counts as flat. For 4.95 against 4.5 the difference in doubles
    // comes out slightly above 0.45, so a bare "difference > 10 % of average" would wrongly turn
    // the arrow up. A missing average and an average of 0 both give none, since neither offers a
    // base for a percentage.
    const Case cases[] = {
        {"equal to the average", 100, 100, BudgetTrendsComparison::flat},
        {"exactly 10 % above", 110, 100, BudgetTrendsComparison::flat},
        {"10.01 % above", 110.01, 100, BudgetTrendsComparison::up},
        {"exactly 10 % above, where the subtraction rounds up", 4.95, 4.5, BudgetTrendsComparison::flat},
        {"exactly 10 % below", 90, 100, BudgetTrendsComparison::flat},
        {"10.01 % below", 89.99, 100, BudgetTrendsComparison::down},
        {"nothing spent against an average", 0, 55.5, BudgetTrendsComparison::down},
        {"no average", 40, std::nullopt, BudgetTrendsComparison::none},
        {"an average of 0", 40, 0, BudgetTrendsComparison::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(budgetTrendsComparison(c.spent, c.average), c.comparison);
    }

    struct Difference {
        double d;
        const char* text;
    };
    // Whole numbers with an explicit sign, zero taking a plus. Halves round away from zero in both
    // directions: 12.5 becomes +13 and -55.5 becomes -56.
    const Difference differences[] = {{0, "+0"}, {10.01, "+10"}, {12.5, "+13"}, {-10.01, "-10"}, {-55.5, "-56"}};
    for (const Difference& c : differences)
        EXPECT_EQ(budgetTrendsDifferenceText(c.d), s(c.text)) << c.d;
}

TEST(BudgetTrendsLayoutOf, SevenMonthsWithoutSpendingGiveStubsAndEmptyTables)
{
    const BudgetTrendsLayout layout =
        BudgetTrendsLayout::of(historyOf({{}, {}, {}, {}, {}, {}}), kEmptyMarch, {}, u"£"_s);
    // Six history months plus the current one. It is an ASSERT because front() and back() below
    // need a column to exist.
    ASSERT_EQ(layout.columns.size(), 7u);
    QStringList abbreviations;
    for (const BudgetTrendsColumn& column : layout.columns) {
        abbreviations << column.abbreviation;
        EXPECT_EQ(column.barHeight, 4);
        EXPECT_EQ(column.totalText, u"£0"_s);
    }
    EXPECT_EQ(abbreviations,
        (QStringList {u"Sep"_s, u"Oct"_s, u"Nov"_s, u"Dec"_s, u"Jan"_s, u"Feb"_s, u"Mar"_s}));
    EXPECT_TRUE(layout.columns.back().thisMonth);
    EXPECT_FALSE(layout.columns.front().thisMonth);
    EXPECT_TRUE(layout.breakdown.empty());
    // The grid is shown because there are history months, even though none of them has spending to
    // fill a row.
    EXPECT_TRUE(layout.showsGrid);
    EXPECT_TRUE(layout.grid.empty());
}

TEST(BudgetTrendsLayoutOf, TheTablesListTheCategoriesThatSpentOrHaveAnAverage)
{
    const std::vector<BudgetMonth> history = historyOf({
        {{u"FOOD"_s, 200}},
        {},
        {{u"FOOD"_s, 100}, {u"PETS"_s, 30.4}},
        {{u"TRAVEL"_s, 0}},
        {{u"FOOD"_s, 100}},
        {{u"FOOD"_s, 100}, {u"HEALTH"_s, 12}},
    });
    // UTILITIES is present with an amount of 0, like TRAVEL in the history; a zero entry must not
    // earn a row in either table.
    const BudgetMonth march {QDate(2026, 3, 1), {{u"FOOD"_s, 110.01}, {u"SHOPPING"_s, 45.5}, {u"UTILITIES"_s, 0}}};
    // PETS has an average of 0, which counts as no average, so it stays out of the breakdown and
    // reaches the grid through its 30.4 in November.
    const BudgetAmounts averages {{u"FOOD"_s, 100}, {u"HEALTH"_s, 12}, {u"PETS"_s, 0}};
    const BudgetTrendsLayout layout = BudgetTrendsLayout::of(history, march, averages, u"£"_s);

    EXPECT_EQ(layout.maxTotal, 200);
    // Each month's sum is scaled against September's 200: November's 130.4 gives 130.4 / 200 * 120
    // = 78.24, and March's 110.01 + 45.5 = 155.51 gives 93.306. The empty October and the
    // zero-only December get the stub of 4.
    const std::vector<double> heights {120, 4, 78.24, 4, 60, 67.2, 93.306};
    ASSERT_EQ(layout.columns.size(), heights.size());
    for (size_t i = 0; i < heights.size(); ++i)
        EXPECT_NEAR(layout.columns[i].barHeight, heights[i], 1e-9) << i;
    EXPECT_EQ(layout.columns[2].totalText, u"£130"_s);

    // Amounts and averages keep two decimals while the difference is rounded: 110.01 - 100 = 10.01
    // shows as +10. Row order is part of the comparison.
    const std::vector<BudgetTrendsBreakdownRow> breakdown {
        {u"FOOD"_s, u"Food & Drink"_s, u"£110.01"_s, u"£100.00"_s, BudgetTrendsComparison::up, u"+10"_s},
        // Spent this month with no average.
        {u"SHOPPING"_s, u"Shopping"_s, u"£45.50"_s, u"—"_s, BudgetTrendsComparison::none, u"—"_s},
        // An average with nothing spent this month.
        {u"HEALTH"_s, u"Health & Medical"_s, u"£0.00"_s, u"£12.00"_s, BudgetTrendsComparison::down, u"-12"_s},
    };
    EXPECT_EQ(layout.breakdown, breakdown);

    ASSERT_TRUE(layout.showsGrid);
    // A category gets a row if any of the seven months has spending, and a month without any shows
    // a dash. Cells are rounded to whole units, so 45.5 reads £46 here but £45.50 in the
    // breakdown.
    const std::vector<BudgetTrendsGridRow> grid {
        {u"FOOD"_s, u"Food & Drink"_s, {u"£200"_s, u"—"_s, u"£100"_s, u"—"_s, u"£100"_s, u"£100"_s, u"£110"_s}},
        {u"SHOPPING"_s, u"Shopping"_s, {u"—"_s, u"—"_s, u"—"_s, u"—"_s, u"—"_s, u"—"_s, u"£46"_s}},
        {u"HEALTH"_s, u"Health & Medical"_s, {u"—"_s, u"—"_s, u"—"_s, u"—"_s, u"—"_s, u"£12"_s, u"—"_s}},
        {u"PETS"_s, u"Pets"_s, {u"—"_s, u"—"_s, u"£30"_s, u"—"_s, u"—"_s, u"—"_s, u"—"_s}},
    };
    EXPECT_EQ(layout.grid, grid);
}

TEST(BudgetTrendsLayoutOf, WithoutHistoryOnlyThisMonthIsChartedAndNoGridShows)
{
    const BudgetTrendsLayout layout =
        BudgetTrendsLayout::of({}, {QDate(2026, 3, 1), {{u"FOOD"_s, 40}}}, {}, u"$"_s);
    ASSERT_EQ(layout.columns.size(), 1u);
    // The current month takes part in the max, so its 40 is measured against itself and fills the
    // full 120.
    EXPECT_EQ(layout.columns[0].barHeight, 120);
    EXPECT_EQ(layout.columns[0].totalText, u"$40"_s);
    EXPECT_FALSE(layout.showsGrid);
    EXPECT_TRUE(layout.grid.empty());
}

class BudgetTrendsScreenView : public AppFixture {
protected:
    void SetUp() override
    {
        // This override replaces the base SetUp, so it has to call it, and does so before signing
        // up. GoogleTest runs it before each test, so every screen here is built with a user
        // signed up.
        AppFixture::SetUp();
        signUp(s("me@example.com"));
    }
};

TEST_F(BudgetTrendsScreenView, TheScreenShowsTheThreeCardsAndGrowsItsBars)
{
    const std::vector<BudgetMonth> history = historyOf({{{u"FOOD"_s, 200}}, {}, {}, {}, {}, {{u"FOOD"_s, 100}}});
    const BudgetMonth march {QDate(2026, 3, 1), {{u"FOOD"_s, 100}}};
    BudgetTrendsScreen screen(history, march, {{u"FOOD"_s, 100}}, u"£"_s);
    EXPECT_EQ(screen.header()->titleLabel()->text(), u"Spending Trends"_s);
    EXPECT_EQ(screen.header()->starButton(), nullptr);
    EXPECT_EQ(screen.header()->actionStrip(), nullptr);
    QStringList helpTitles;
    for (const HelpSection& section : *screen.header()->state().options().helpSections)
        helpTitles << section.title;
    EXPECT_EQ(helpTitles,
        (QStringList {u"Monthly Spend Chart"_s, u"Category Breakdown"_s, u"Month-by-Month Grid"_s, u"Currency"_s}));

    EXPECT_EQ(texts(&screen, u"budgetTrendsCardTitle"_s),
        (QStringList {u"Monthly totals"_s, u"Category breakdown"_s, u"Category history"_s}));
    EXPECT_EQ(texts(screen.breakdownCard(), u"budgetTrendsHeading"_s),
        (QStringList {u"Category"_s, u"This month"_s, u"3-mo avg"_s, u"vs avg"_s}));
    // March's 100 equals the average of 100, hence +0 and, below, the icon for a flat comparison.
    EXPECT_EQ(texts(screen.breakdownCard(), u"budgetTrendsDifference"_s), QStringList {u"+0"_s});
    const QLabel* flat = screen.breakdownCard()->findChild<QLabel*>(u"budgetTrendsComparisonIcon"_s);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->property("iconName"), u"remove"_s);
    ASSERT_NE(screen.historyCard(), nullptr);
    EXPECT_EQ(texts(screen.historyCard(), u"budgetTrendsGridMonth"_s).size(), 7);
    // FOOD is the one category, so the seven cells are a single row, oldest month first and March
    // last.
    EXPECT_EQ(texts(screen.historyCard(), u"budgetTrendsGridCell"_s),
        (QStringList {u"£200"_s, u"—"_s, u"—"_s, u"—"_s, u"—"_s, u"£100"_s, u"£100"_s}));

    BudgetMonthlyTotalsChart* chart = screen.chart();
    EXPECT_EQ(chart->targetHeights(), (std::vector<double> {120, 4, 4, 4, 4, 60, 60}));
    // The target heights are known before the screen is shown, but growth stays at 0 until then,
    // so this check has to come before show().
    EXPECT_EQ(chart->growth(), 0);
    screen.resize(1000, 800);
    screen.show();
    EXPECT_TRUE(chart->isGrowing());
    // Growth is read once the animation has ended; stopping here on a timeout avoids judging a
    // half-grown chart.
    ASSERT_TRUE(waitUntil([&] { return !chart->isGrowing(); }, 3000));
    EXPECT_EQ(chart->growth(), 1);
}

TEST_F(BudgetTrendsScreenView, WithoutHistoryTheGridCardIsLeftOut)
{
    BudgetTrendsScreen screen({}, kEmptyMarch, {}, u"£"_s);
    EXPECT_EQ(screen.historyCard(), nullptr);
    EXPECT_EQ(texts(&screen, u"budgetTrendsCardTitle"_s),
        (QStringList {u"Monthly totals"_s, u"Category breakdown"_s}));
    // The breakdown card stays in place with no category rows, unlike the history card, which is
    // not created.
    EXPECT_TRUE(texts(screen.breakdownCard(), u"budgetTrendsCategory"_s).isEmpty());
}

} // namespace budget_trends_screen_test
