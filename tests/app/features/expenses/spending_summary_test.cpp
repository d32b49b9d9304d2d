/*
 * Checks the figures of a group's spending summary and the screens that show them. The figure
 * tests build plain records with expense() and inputs() and hand them straight to free functions
 * such as trendData() and categoryData(), so they need no widgets. One more test sends the records
 * through the navigation parameters and back. The last two tests push a real screen through the
 * one shared Navigator: a stack has to be attached before the push, and the screens popped and the
 * stack detached before the local stack is destroyed.
 */
#include "app/features/expenses/screens/category_expense_list_screen.h"
#include "app/features/expenses/screens/spending_summary_screen.h"
#include "app/shared/utils/navigator.h"

#include "tests/support/test_support.h"
#include "tests/support/widget_support.h"
#include "tests/support/test_support.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace spending_summary_test {

using namespace orvello;
using namespace orvello::spending_summary;

namespace {

using testing_support::s;

// Local time, since no zone is given. The default of noon keeps a record well away from midnight,
// where a bucket ends and the next begins.
QDateTime at(int year, int month, int day, int hour = 12) { return QDateTime(QDate(year, month, day), QTime(hour, 0)); }

// Leaves the currency and the exchange rate at the model's defaults; a test that needs a foreign
// currency sets them on the returned record.
Expense expense(const QString& id, double amount, const QString& payer, QDateTime date, QString category = s("FOOD_DINING"))
{
    Expense e(id, s("g1"), id, amount, payer, std::move(date));
    e.category = std::move(category);
    return e;
}

// Splits, payments and exchange rates stay empty here, and tests add what they need to the
// returned value.
SpendingSummaryInputs inputs(std::vector<Expense> expenses)
{
    SpendingSummaryInputs in;
    in.groupName = s("Trip");
    in.expenses = std::move(expenses);
    in.memberNames = {{s("ann"), s("Ann")}, {s("bob"), s("Bob")}};
    in.currencySymbol = s("£");
    in.displayCurrency = s("GBP");
    return in;
}

TEST(SpendingSummaryTrend, GranularityFollowsThePaddedRangeInWholeDays)
{
    // The padded range is the spread plus fourteen days.
    struct Case {
        int spreadDays;
        Granularity expected;
    };
    // The spreads sit in pairs on both sides of a limit, so a day count that is off by one changes
    // the expected granularity.
    const std::vector<Case> cases = {
        {0, Granularity::daily},
        {16, Granularity::daily},   // 30 days
        {17, Granularity::weekly},  // 31 days
        {168, Granularity::weekly}, // 182 days
        {169, Granularity::monthly} // 183 days
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spreadDays);
        const QDateTime first = at(2026, 1, 10);
        const TrendResult trend = trendData(inputs({expense(s("a"), 10, s("ann"), first),
            expense(s("b"), 5, s("bob"), first.addDays(c.spreadDays))}));
        EXPECT_EQ(trend.granularity, c.expected);
        // The two expenses are 10 and 5: a lost one would leave less than 15 and one counted twice
        // would give more.
        double sum = 0;
        for (const TrendBucket& b : trend.buckets) {
            EXPECT_EQ(b.bucketStart.secsTo(b.bucketEnd) > 0, true);
            sum += b.value;
        }
        // Every expense falls in exactly one bucket.
        EXPECT_DOUBLE_EQ(sum, 15);
    }
}

TEST(SpendingSummaryTrend, OneDayGivesFifteenDailyBucketsAndWeeksStartOnMonday)
{
    // A spread of zero days still gets seven days of padding on each side: 26 February to 12
    // March, both included, is 15 buckets. The expense of 5 March is therefore in the middle one,
    // index 7.
    const TrendResult day = trendData(inputs({expense(s("a"), 10, s("ann"), at(2026, 3, 5))}));
    ASSERT_EQ(day.buckets.size(), 15u);
    EXPECT_EQ(day.buckets.front().label, s("26/2"));
    EXPECT_EQ(day.buckets[1].label, s("27"));
    EXPECT_EQ(day.buckets[3].label, s("1/3")); // a new month
    EXPECT_EQ(day.buckets[7].value, 10);
    EXPECT_EQ(day.rangeLabel, s("5 Mar 2026"));

    // 5 March to 20 April is 46 days, 60 with the padding, which falls in the weekly range of 31
    // to 182 days.
    const TrendResult weeks = trendData(inputs({expense(s("a"), 10, s("ann"), at(2026, 3, 5)),
        expense(s("b"), 20, s("bob"), at(2026, 4, 20))}));
    ASSERT_EQ(weeks.granularity, Granularity::weekly);
    // 26 Feb 2026 is a Thursday: the first week starts on Monday 23 Feb.
    EXPECT_EQ(weeks.buckets.front().bucketStart.date(), QDate(2026, 2, 23));
    EXPECT_EQ(weeks.buckets.front().label, s("23/2"));
    // The range label names the dates of the first and last expense, not the padded dates the
    // buckets cover.
    EXPECT_EQ(weeks.rangeLabel, s("5 Mar – 20 Apr 2026"));
}

TEST(SpendingSummaryTrend, MonthlyLabelsCarryTheYearOnlyAcrossYears)
{
    // Both ends stay inside 2026 even after the padding (13 January to 9 November), so the month
    // stands without a year.
    const TrendResult same = trendData(inputs({expense(s("a"), 1, s("ann"), at(2026, 1, 20)),
        expense(s("b"), 1, s("ann"), at(2026, 11, 2))}));
    ASSERT_EQ(same.granularity, Granularity::monthly);
    EXPECT_EQ(same.buckets.front().label, s("Jan"));
    // The padded range starts on 13 January, but a monthly bucket is widened to the first of its
    // month at midnight.
    EXPECT_EQ(same.buckets.front().bucketStart, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    const TrendResult across = trendData(inputs({expense(s("a"), 1, s("ann"), at(2025, 12, 20)),
        expense(s("b"), 1, s("ann"), at(2026, 8, 2))}));
    EXPECT_EQ(across.buckets.front().label, s("Dec '25"));
    // With no expense there is no date to pad around, so the result has no buckets at all.
    EXPECT_TRUE(trendData(inputs({})).buckets.empty());
}

TEST(SpendingSummaryFigures, CategoriesPayersAndMembersConvertAndSortAsShown)
{
    Expense euro = expense(s("e1"), 100, s("bob"), at(2026, 3, 1), s("TRANSPORT_TAXI"));
    euro.currencyCode = s("EUR"); // no rate of its own: the group's
    Expense yen = expense(s("e2"), 1000, s("ann"), at(2026, 3, 2), s("legacy name"));
    yen.currencyCode = s("JPY"); // no rate anywhere: face value
    SpendingSummaryInputs in = inputs({expense(s("e0"), 30, s("ann"), at(2026, 3, 3)), euro, yen});
    in.exchangeRates = {{s("EUR"), 0.5}};
    // Split s4 points to an expense id that is not in the list, so its currency cannot be looked
    // up.
    in.splits = {ExpenseSplit(s("s1"), s("e0"), s("ann"), 15), ExpenseSplit(s("s2"), s("e0"), s("bob"), 15),
        ExpenseSplit(s("s3"), s("e1"), s("ann"), 100), ExpenseSplit(s("s4"), s("gone"), s("bob"), 7)};
    in.payments = {Payment(s("p1"), s("g1"), s("bob"), s("ann"), 10, at(2026, 3, 4))};

    // 100 EUR at the group's rate of 0.5 counts as 50, while the 1000 JPY without a rate are added
    // unconverted.
    EXPECT_DOUBLE_EQ(grandTotal(in), 30 + 50 + 1000);
    // Slices come largest first: 1000 for the unknown category, 50 for transport, 30 for food. The
    // stored TRANSPORT_TAXI is counted under its parent TRANSPORT.
    const auto slices = categoryData(in);
    ASSERT_EQ(slices.size(), 3u);
    EXPECT_EQ(slices[0].label, s("Other & Giving")); // the unknown category
    EXPECT_EQ(slices[1].id, s("TRANSPORT"));
    EXPECT_DOUBLE_EQ(slices[1].value, 50);
    EXPECT_EQ(slices[2].label, s("Food & Drink"));
    EXPECT_EQ(slices[2].color, QColor(0xFFFF9800));

    const auto payers = personData(in);
    ASSERT_EQ(payers.size(), 2u);
    EXPECT_EQ(payers[0].label, s("Ann"));
    // Ann paid the 30 and the 1000 at face value.
    EXPECT_DOUBLE_EQ(payers[0].value, 1030);

    const auto members = memberBreakdown(in);
    ASSERT_EQ(members.size(), 2u);
    // Finds each member by id, so the checks on the figures do not depend on the sort order, which
    // is checked separately below.
    const MemberStats& ann = members[0].userId == s("ann") ? members[0] : members[1];
    const MemberStats& bob = members[0].userId == s("ann") ? members[1] : members[0];
    EXPECT_EQ(ann.expenseCount, 2);
    EXPECT_DOUBLE_EQ(ann.share, 15 + 50); // the euro share converted
    EXPECT_DOUBLE_EQ(ann.repaymentsReceived, 10);
    EXPECT_DOUBLE_EQ(bob.share, 15 + 7);  // a share of an unknown expense as it stands
    // Bob paid 50, his shares come to 22 and he repaid Ann 10, which leaves him 38 in credit: a
    // repayment sent raises the balance of its sender.
    EXPECT_DOUBLE_EQ(bob.netBalance(), 50 - 22 + 10);
    // Members are ordered by the size of the balance, whatever its sign.
    EXPECT_GT(std::abs(members[0].netBalance()), std::abs(members[1].netBalance()));

    // Selecting a slice narrows the expenses to its category and the splits to those of the
    // expenses kept: here e1 and its single split s3.
    const ExpenseSelection taxis = selectCategory(in, slices[1]);
    ASSERT_EQ(taxis.expenses.size(), 1u);
    EXPECT_EQ(taxis.splits.size(), 1u);
    EXPECT_EQ(taxis.accent, QColor(0xFF2196F3));
}

TEST(SpendingSummaryFigures, BalanceWordsAndPieHitTest)
{
    // An amount below half a cent would show as 0.00, so it counts as settled. The trailing space
    // belongs to the expected text.
    EXPECT_EQ(balanceWord(0.004), s("settled "));
    EXPECT_EQ(balanceColour(0.004), QColor(0xFF9E9E9E));
    EXPECT_EQ(balanceWord(-0.01), s("owes "));
    EXPECT_EQ(balanceWord(3), s("gets back "));

    // Values 3 and 1 give arcs of 270 and 90 degrees, clockwise from 12 o'clock. Points are
    // offsets from the centre with y growing downwards, so (-50, -1) lies at about 271 degrees,
    // just inside the second slice, and (71, 71) is about 100.4 from the centre.
    const std::vector<CategorySlice> slices = {{Qt::red, s("A"), s("A"), 3}, {Qt::blue, s("B"), s("B"), 1}};
    EXPECT_EQ(pieSliceAt(slices, 50, 0), 0);    // 3 o'clock: inside the first three quarters
    EXPECT_EQ(pieSliceAt(slices, -50, -1), 1);  // just before 12 o'clock
    EXPECT_EQ(pieSliceAt(slices, 0, -50), 0);   // straight up starts the first slice
    EXPECT_EQ(pieSliceAt(slices, 71, 71), std::nullopt); // outside the radius
}

TEST(SpendingSummaryParams, RecordsSurviveTheRegistryParams)
{
    Expense e = expense(s("e1"), 12.5, s("ann"), at(2026, 3, 1));
    e.currencyCode = s("EUR");
    // Differs from the group's rate of 0.8 below, so a mix-up of the two rates on the way through
    // the parameters would show.
    e.exchangeRate = 0.9;
    SpendingSummaryInputs in = inputs({e});
    in.splits = {ExpenseSplit(s("s1"), s("e1"), s("bob"), 12.5)};
    in.payments = {Payment(s("p1"), s("g1"), s("bob"), s("ann"), 4, at(2026, 3, 2), {{s("e1"), 4}})};
    in.exchangeRates = {{s("EUR"), 0.8}};
    in.userId = s("ann");
    const SpendingSummaryInputs back = SpendingSummaryInputs::fromParams(in.toParams());
    ASSERT_EQ(back.expenses.size(), 1u);
    EXPECT_EQ(back.expenses[0].id, s("e1"));
    EXPECT_EQ(back.expenses[0].exchangeRate, 0.9);
    EXPECT_EQ(back.expenses[0].expenseDate, e.expenseDate);
    ASSERT_EQ(back.splits.size(), 1u);
    EXPECT_EQ(back.splits[0].expenseItemId, s("e1"));
    ASSERT_EQ(back.payments.size(), 1u);
    EXPECT_EQ(back.payments[0].allocations.at(s("e1")), 4);
    EXPECT_EQ(back.nameOf(s("bob")), s("Bob"));
    EXPECT_EQ(back.exchangeRates.value(s("EUR")), 0.8);
    // Garbage in the params is skipped, never a crash.
    QVariantMap bad;
    // Neither entry has the shape of a record, and the other keys are absent altogether, so this
    // also covers parameters that are incomplete.
    bad.insert(s("expenses"), QVariantList{s("nonsense"), 5});
    EXPECT_TRUE(SpendingSummaryInputs::fromParams(bad).expenses.empty());
}

TEST(SpendingSummaryScreenView, EveryTabSaysNoExpensesForAnEmptyGroup)
{
    // The pages are built by the constructor, so the screen needs neither showing nor a Navigator
    // here.
    SpendingSummaryScreen screen(inputs({}));
    EXPECT_EQ(screen.tabBar()->count(), 3);
    EXPECT_EQ(screen.tabBar()->tabText(2), s("People"));
    for (int i = 0; i < 3; ++i) {
        // For an empty group the page itself is the label; the cast gives null for another kind of
        // widget, and the assertion then stops the test before the text is read.
        auto* label = qobject_cast<QLabel*>(screen.pages()->widget(i));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), s("No expenses yet"));
    }
}

TEST(SpendingSummaryScreenView, ACategoryRowOpensTheListOfItsExpenses)
{
    QStackedWidget stack;
    // A root page for popUntilRoot() to return to.
    stack.addWidget(new QWidget);
    Navigator::instance().attach(&stack);
    stack.resize(480, 800);
    stack.show();
    Expense taxi = expense(s("t1"), 12, s("bob"), at(2026, 3, 1), s("TRANSPORT_TAXI"));
    auto* screen = new SpendingSummaryScreen(inputs({expense(s("d1"), 30, s("ann"), at(2026, 3, 2)), taxi,
        expense(s("d2"), 20, s("bob"), at(2026, 3, 4))}));
    // The push ends when the screen is popped, so it is started without waiting and its handle is
    // kept for the end of the test.
    auto shown = testing_support::startAwaiting(Navigator::instance().push(screen));
    screen->tabBar()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    const QList<QWidget*> rows = screen->findChildren<QWidget*>(s("categoryRow"));
    // Three expenses but two categories. Food totals 50 against 12 for transport, so its row comes
    // first.
    ASSERT_EQ(rows.size(), 2);
    QTest::mouseClick(rows.first(), Qt::LeftButton);
    auto* list = qobject_cast<CategoryExpenseListScreen*>(Navigator::instance().top());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->state().inputs().title, s("Food & Drink"));
    ASSERT_EQ(list->state().inputs().expenses.size(), 2u);
    EXPECT_EQ(list->state().inputs().expenses.front().id, s("d2")); // newest first
    // 30 and 20 from the two food expenses; the taxi's 12 stays out.
    EXPECT_DOUBLE_EQ(list->state().listTotal(), 50);
    Navigator::instance().popUntilRoot();
    // Lets the pending push finish while the stack still exists; the Navigator outlives this test
    // and must not keep a pointer to the local stack.
    EXPECT_TRUE(testing_support::waitUntil([&] { return shown->done; }));
    Navigator::instance().attach(nullptr);
}

TEST(SpendingSummaryScreenView, TheTrendAndCategoryTabsDrawTheirChartsAndThePieOpensACategory)
{
    // The charts come from a library the screen opens on first use: a
    // library not found or not answering leaves the tabs without them.
    QStackedWidget stack;
    stack.addWidget(new QWidget);
    Navigator::instance().attach(&stack);
    stack.resize(480, 800);
    stack.show();
    auto* screen = new SpendingSummaryScreen(inputs({expense(s("d1"), 30, s("ann"), at(2026, 3, 2)),
        expense(s("t1"), 12, s("bob"), at(2026, 3, 1), s("TRANSPORT_TAXI"))}));
    auto shown = testing_support::startAwaiting(Navigator::instance().push(screen));
    QCoreApplication::processEvents();
    EXPECT_NE(screen->findChild<QWidget*>(s("trendChart")), nullptr);
    screen->tabBar()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    // A scroll area receives mouse events through its viewport, so the cast is needed to aim the
    // click below.
    auto* pie = qobject_cast<QAbstractScrollArea*>(screen->findChild<QWidget*>(s("categoryPie")));
    ASSERT_NE(pie, nullptr);
    // The size puts the centre at (100, 100), so the click at (130, 100) is 30 pixels to its
    // right, at 3 o'clock. With 30 of 42 spent on food, the first slice spans about 257 degrees
    // and covers that point.
    EXPECT_EQ(pie->size(), QSize(200, 200));
    // A click just right of the centre lands on a slice.
    QTest::mouseClick(pie->viewport(), Qt::LeftButton, {}, QPoint(130, 100));
    EXPECT_NE(qobject_cast<CategoryExpenseListScreen*>(Navigator::instance().top()), nullptr);
    Navigator::instance().popUntilRoot();
    EXPECT_TRUE(testing_support::waitUntil([&] { return shown->done; }));
    Navigator::instance().attach(nullptr);
}

} // namespace

} // namespace spending_summary_test
