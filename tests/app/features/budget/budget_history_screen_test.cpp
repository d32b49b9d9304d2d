// The budget history: how a closed month reads (leniently, from whatever was
// stored), which months are listed and from whose document, and what a
// person sees and opens on the screen.
#include "app/features/budget/screens/budget_history_screen.h"
#include "app/features/budget/screens/budget_history_screen_state.h"
#include "app/features/budget/widgets/budget_month_history_card.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/shared/widgets/spinner.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <limits>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace budget_history_screen_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

namespace {

// Builds a closed month in the shape the screen reads, with the key as both id and month. The two
// maps default to empty, which stands for a month without categories or limits.
docstore::Map monthDocument(const QString& key, double spend, double budget, docstore::Map perCategory = {},
    docstore::Map limits = {})
{
    docstore::Map doc;
    doc[u"id"_s] = key;
    doc[u"month"_s] = key;
    doc[u"totalSpend"_s] = spend;
    doc[u"totalBudget"_s] = budget;
    doc[u"perCategory"_s] = std::move(perCategory);
    doc[u"budgetLimits"_s] = std::move(limits);
    return doc;
}

// Without a name every label below the root is considered. isVisibleTo() asks whether a label
// would show if the root did, so a root that is not on screen itself still works. Empty labels are
// skipped, and the texts keep the order findChildren() returns, which the callers compare.
QStringList visibleTexts(const QWidget* root, const QString& name = {})
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>(name)) {
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

} // namespace

struct StandingCase {
    const char* name;
    double spend;
    double budget;
    const char* text;
    BudgetHistoryStanding standing;
};

TEST(BudgetHistoryMonthStanding, TheSummaryLineFollowsSpendAgainstTheBudget)
{
    const StandingCase cases[] = {
        {"spend equal to the budget is under by nothing", 250, 250, "£0.00 under budget", BudgetHistoryStanding::within},
        {"under", 40.5, 100, "£59.50 under budget", BudgetHistoryStanding::within},
        {"over by a cent", 100.01, 100, "£0.01 over budget", BudgetHistoryStanding::over},
        {"no limits at the close", 80, 0, "No budget set", BudgetHistoryStanding::noBudget},
        {"a budget below 0 counts as none", 80, -10, "No budget set", BudgetHistoryStanding::noBudget},
    };
    for (const StandingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BudgetHistoryMonthSummary month =
            BudgetHistoryMonthSummary::fromDocument(monthDocument(u"2025-03"_s, c.spend, c.budget));
        EXPECT_EQ(month.standingText(u"£"_s), s(c.text));
        EXPECT_EQ(month.standing(), c.standing);
    }
    EXPECT_EQ(budgetHistoryStandingColour(BudgetHistoryStanding::within), QColor(0xFF388E3C));
    EXPECT_EQ(budgetHistoryStandingColour(BudgetHistoryStanding::over), QColor(0xFFD32F2F));
}

// Reading never rejects a document. Each field of the wrong type falls back on its own, so one bad
// value does not cost the rest of the month.
TEST(BudgetHistoryMonthReading, AWronglyShapedDocumentReadsAsZerosAndItsIdOrMonthAsTheLabel)
{
    // A null month stands for a field that is not stored at all.
    struct LabelCase {
        const char* name;
        docstore::Value month;
        const char* label;
    };
    // The month is used when it is a text: a valid year and month becomes a name, any other text
    // is shown as it stands, as with "2025-13". Only a missing month or one that is not a text
    // hands over to the id, here 2024-12.
    const LabelCase labels[] = {
        {"a month key", u"2025-03"_s, "March 2025"},
        {"not year-month", u"Spring 2025"_s, "Spring 2025"},
        {"month out of range", u"2025-13"_s, "2025-13"},
        {"three parts", u"2025-03-01"_s, "2025-03-01"},
        {"missing: the id", docstore::Value(), "December 2024"},
        {"not a text: the id", docstore::Value(202503), "December 2024"},
    };
    for (const LabelCase& c : labels) {
        SCOPED_TRACE(c.name);
        docstore::Map doc;
        doc[u"id"_s] = u"2024-12"_s;
        // The field is left out, not stored as null, so the lookup itself has to cope with a
        // missing key.
        if (!c.month.isNull())
            doc[u"month"_s] = c.month;
        EXPECT_EQ(BudgetHistoryMonthSummary::fromDocument(doc).label, s(c.label));
    }

    docstore::Map perCategory;
    perCategory[u"FOOD"_s] = 12; // an integer, as another writer may store it
    perCategory[u"HOUSING"_s] = u"lots"_s;
    perCategory[u"PETS"_s] = std::numeric_limits<double>::quiet_NaN();
    docstore::Map doc;
    doc[u"id"_s] = u"2025-01"_s;
    // A number written as text is not parsed, so the total is 0 and not 12. The map and the text
    // in the next fields likewise count as nothing.
    doc[u"totalSpend"_s] = u"12"_s;
    doc[u"totalBudget"_s] = docstore::Map {};
    doc[u"perCategory"_s] = perCategory;
    doc[u"budgetLimits"_s] = u"none"_s;
    const BudgetHistoryMonthSummary month = BudgetHistoryMonthSummary::fromDocument(doc);
    EXPECT_EQ(month.label, u"January 2025"_s);
    EXPECT_EQ(month.totalSpend, 0);
    EXPECT_EQ(month.totalBudget, 0);
    EXPECT_EQ(month.perCategory.value(u"FOOD"_s), 12);
    // The default of -1 tells a stored 0 from a missing key: the unreadable entries stay in the
    // map as 0.
    EXPECT_EQ(month.perCategory.value(u"HOUSING"_s, -1), 0);
    EXPECT_EQ(month.perCategory.value(u"PETS"_s, -1), 0);
    EXPECT_TRUE(month.budgetLimits.isEmpty());
    EXPECT_EQ(month.standingText(u"£"_s), u"No budget set"_s);
}

// A category gets a line when it has spending or a limit, in the fixed order of the budget's
// categories and not that of the stored map. HOUSING, with 0 spent and no limit, has neither, and
// GADGETS is no category of the budget.
TEST(BudgetHistoryMonthReading, TheCategoryLinesKeepTheFixedOrderAndLeaveOutCategoriesWithNeither)
{
    docstore::Map spent;
    spent[u"TRANSPORT"_s] = 30.0;
    spent[u"FOOD"_s] = 120.0;
    spent[u"HOUSING"_s] = 0.0;
    spent[u"GADGETS"_s] = 99.0; // not one of the budget's categories
    docstore::Map limits;
    limits[u"FOOD"_s] = 100.0;
    limits[u"TRANSPORT"_s] = 30.0;
    limits[u"PETS"_s] = 25.0;
    // FOOD is over with 120 of 100, TRANSPORT is exactly at its 30 and still within, and PETS has
    // a line for its limit alone.
    const std::vector<BudgetHistoryCategoryLine> lines =
        BudgetHistoryMonthSummary::fromDocument(monthDocument(u"2025-03"_s, 150, 155, spent, limits)).categoryLines();
    const std::vector<BudgetHistoryCategoryLine> expected {
        {u"FOOD"_s, u"Food & Drink"_s, 120, 100, BudgetHistoryStanding::over},
        {u"TRANSPORT"_s, u"Transport"_s, 30, 30, BudgetHistoryStanding::within},
        // A limit with nothing spent is within it.
        {u"PETS"_s, u"Pets"_s, 0, 25, BudgetHistoryStanding::within},
    };
    EXPECT_EQ(lines, expected);

    // No limits at the close: every category that spent, in the plain colour.
    const std::vector<BudgetHistoryCategoryLine> unlimited =
        BudgetHistoryMonthSummary::fromDocument(monthDocument(u"2025-02"_s, 150, 0, spent)).categoryLines();
    // The same spending without limits: PETS disappears because only its limit gave it a line, and
    // no line can be over or within.
    const std::vector<BudgetHistoryCategoryLine> expectedUnlimited {
        {u"FOOD"_s, u"Food & Drink"_s, 120, 0, BudgetHistoryStanding::noBudget},
        {u"TRANSPORT"_s, u"Transport"_s, 30, 0, BudgetHistoryStanding::noBudget},
    };
    EXPECT_EQ(unlimited, expectedUnlimited);
}

// Over a real local store, signed in.
class BudgetHistoryStore : public AppFixture {
protected:
    // The base fixture has to be up before anyone can sign up. The uid is kept because a user's
    // months are stored under a path that contains it.
    void SetUp() override
    {
        AppFixture::SetUp();
        me_ = signUp(s("me@example.com")).uid;
    }

    // The owner is the path prefix of a user or a household. The id is taken out before storing,
    // since the path already carries the key; the id that listedMonths() reads is therefore not
    // one this helper stored.
    void putMonth(const QString& owner, const QString& key, double spend)
    {
        docstore::Map doc = monthDocument(key, spend, 100);
        doc.erase(u"id"_s);
        put(owner + u"/budgetHistory/"_s + key, std::move(doc));
    }

    QStringList listedMonths(const BudgetHistoryScreenState& state)
    {
        QStringList ids;
        for (const docstore::Map& month : state.months())
            ids << month.at(u"id"_s).toString();
        return ids;
    }

    QString me_;
};

// Of 27 stored months the three oldest must fall away, so both the limit of 24 and the direction
// of the order are checked.
TEST_F(BudgetHistoryStore, TheTwentyFourNewestMonthsAreListedNewestFirst)
{
    // Two years and three months, stored out of order.
    QStringList keys;
    // 7 and 27 share no factor, so i * 7 % 27 meets each of the 27 months exactly once, in the
    // order 0, 7, 14, 21, 1 and so on. The order of writing thus cannot pass for the order of the
    // list.
    for (int i = 0; i < 27; ++i)
        keys << QDate(2023, 1, 1).addMonths((i * 7) % 27).toString(u"yyyy-MM"_s);
    for (const QString& key : keys)
        putMonth(u"users/"_s + me_, key, 10);

    BudgetHistoryScreenState state;
    // The state counts as loading before load() is even called, so a screen has no moment in which
    // it could claim an empty history.
    EXPECT_TRUE(state.loading());
    await(state.load());
    EXPECT_FALSE(state.loading());
    QStringList expected;
    // Runs from month 26, 2025-03, down to month 3, 2023-04, which makes 24 entries.
    for (int i = 26; i > 2; --i)
        expected << QDate(2023, 1, 1).addMonths(i).toString(u"yyyy-MM"_s);
    EXPECT_EQ(listedMonths(state), expected);
}

// The household's months differ in two ways: 2025-03 exists only there, and its 2025-02 holds 99
// instead of 10. Reading the wrong place would show in the list or in the amount.
TEST_F(BudgetHistoryStore, TheMonthsAreTheUsersOwnEvenInAHousehold)
{
    putMonth(u"users/"_s + me_, u"2025-02"_s, 10);
    putMonth(u"households/h1"_s, u"2025-03"_s, 99);
    putMonth(u"households/h1"_s, u"2025-02"_s, 99);

    BudgetHistoryScreenState state(u"h1"_s);
    await(state.load());
    EXPECT_EQ(listedMonths(state), QStringList {u"2025-02"_s});
    EXPECT_EQ(state.months()[0].at(u"totalSpend"_s).toDouble(), 10);
    // The household id is still kept by the state, though the list of months does not depend on
    // it.
    EXPECT_EQ(state.householdId(), u"h1"_s);
}

// A first good read puts a card on the screen, so the failing refresh has something to clear. Old
// months must not stay behind as if they were current.
TEST_F(BudgetHistoryStore, AFailedReadShowsNoHistoryAlsoOnRefresh)
{
    putMonth(u"users/"_s + me_, u"2025-02"_s, 10);
    BudgetHistoryScreen screen(std::nullopt, u"£"_s);
    screen.resize(900, 700);
    screen.show();
    // Showing the screen is what starts the read here; the test only waits for it to end.
    ASSERT_TRUE(waitUntil([&] { return !screen.state()->loading(); }));
    ASSERT_EQ(screen.monthCards().size(), 1);
    EXPECT_FALSE(screen.emptyState()->isVisible());

    // Switched on only after the first read has finished, so that just the refresh fails.
    setReadsFail(true);
    screen.header()->refresh();
    // Waits for the state and for the header, whose refresh indicator has an end of its own.
    ASSERT_TRUE(waitUntil([&] { return !screen.state()->loading() && !screen.header()->isRefreshing(); }));
    setReadsFail(false);
    EXPECT_TRUE(screen.state()->months().empty());
    EXPECT_TRUE(screen.emptyState()->isVisible());
    EXPECT_TRUE(screen.monthCards().isEmpty());
    const QStringList texts = visibleTexts(&screen);
    EXPECT_TRUE(texts.contains(u"No history yet"_s));
    EXPECT_TRUE(texts.contains(
        u"Month-end summaries appear here after the Budget Tracker has loaded for the first time in a completed month."_s));
}

TEST_F(BudgetHistoryStore, TheSpinnerAloneShowsWhileTheMonthsAreRead)
{
    putMonth(u"users/"_s + me_, u"2025-02"_s, 10);
    // Reads are held before the screen exists, so its first read cannot slip through.
    holdReads();
    BudgetHistoryScreen screen(std::nullopt, u"£"_s);
    screen.resize(900, 700);
    screen.show();
    // Gives the screen time to start its read and settle; the held read keeps it loading however
    // long this takes.
    QTest::qWait(50);
    EXPECT_TRUE(screen.spinner()->isVisibleTo(&screen));
    EXPECT_FALSE(screen.emptyState()->isVisibleTo(&screen));
    EXPECT_TRUE(screen.monthCards().isEmpty());
    // Only now can the month arrive, and its card has to take the spinner's place.
    releaseReads();
    ASSERT_TRUE(waitUntil([&] { return screen.monthCards().size() == 1; }));
    EXPECT_FALSE(screen.spinner()->isVisibleTo(&screen));
}

// Shows the screen with two months handed in directly, without reading the store. March has limits
// and is over its budget; February has the same spending per category but no budget.
class BudgetHistoryScreenView : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        signUp(s("me@example.com"));
        docstore::Map spent;
        spent[u"FOOD"_s] = 120.0;
        spent[u"TRANSPORT"_s] = 20.0;
        docstore::Map limits;
        limits[u"FOOD"_s] = 100.0;
        limits[u"PETS"_s] = 25.0;
        screen_ = std::make_unique<BudgetHistoryScreen>(std::nullopt, u"€"_s);
        // Must come before show(), which would otherwise start a read that could replace the
        // months set below.
        screen_->setStartsOnShow(false);
        screen_->resize(900, 700);
        screen_->show();
        screen_->state()->setMonthsForTesting({
            monthDocument(u"2025-03"_s, 140, 125, spent, limits),
            monthDocument(u"2025-02"_s, 60, 0, spent),
        });
        // Lets the cards be built and laid out before a test clicks on them.
        QCoreApplication::processEvents();
    }
    // The screen goes first, while what the base fixture set up still exists. Left to the member's
    // destructor, it would go only after the base TearDown().
    void TearDown() override
    {
        screen_.reset();
        AppFixture::TearDown();
    }

    std::unique_ptr<BudgetHistoryScreen> screen_;
};

// Opens and closes one card by mouse and keyboard, then checks a card without a budget. March
// spent 140 of 125, hence €15.00 over.
TEST_F(BudgetHistoryScreenView, ACardShowsItsMonthCollapsedThenItsCategoriesOnceOpened)
{
    const QList<BudgetMonthHistoryCard*> cards = screen_->monthCards();
    ASSERT_EQ(cards.size(), 2);
    BudgetMonthHistoryCard* march = cards[0];
    EXPECT_EQ(visibleTexts(march, u"budgetMonthTitle"_s), QStringList {u"March 2025"_s});
    EXPECT_EQ(visibleTexts(march, u"budgetMonthStanding"_s), QStringList {u"€15.00 over budget"_s});
    EXPECT_EQ(visibleTexts(march, u"budgetMonthTotal"_s), QStringList {u"€140.00"_s});
    EXPECT_EQ(visibleTexts(march, u"budgetMonthBudget"_s), QStringList {u"of €125.00"_s});
    EXPECT_FALSE(march->isExpanded());
    EXPECT_FALSE(march->details()->isVisibleTo(march));
    EXPECT_EQ(march->chevronAngle(), 0);

    // Clicks near the top left corner, in the part of the card that is there while it is
    // collapsed.
    QTest::mouseClick(march, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(march->isExpanded());
    // isExpanded() changes at once, but the chevron turns over time, so the end of the turn has to
    // be waited for.
    ASSERT_TRUE(waitUntil([&] { return march->chevronAngle() == 180; }, 2000));
    EXPECT_TRUE(march->details()->isVisibleTo(march));
    EXPECT_EQ(visibleTexts(march, u"budgetMonthCategory"_s),
        (QStringList {u"Food & Drink"_s, u"Transport"_s, u"Pets"_s}));
    EXPECT_EQ(visibleTexts(march, u"budgetMonthCategorySpent"_s),
        (QStringList {u"€120.00"_s, u"€20.00"_s, u"€0.00"_s}));
    // Three categories but two limits: TRANSPORT was spent on without a limit, so it has no limit
    // text at all.
    EXPECT_EQ(visibleTexts(march, u"budgetMonthCategoryLimit"_s),
        (QStringList {u" / €100.00"_s, u" / €25.00"_s}));

    // The keyboard closes it again.
    march->setFocus();
    QTest::keyClick(march, Qt::Key_Space);
    EXPECT_FALSE(march->isExpanded());
    // On closing, the details stay visible until the card has finished folding, hence the wait
    // before the angle is checked.
    ASSERT_TRUE(waitUntil([&] { return !march->details()->isVisibleTo(march); }, 2000));
    EXPECT_EQ(march->chevronAngle(), 0);
    // Return opens the card just as Space closed it; either key toggles.
    QTest::keyClick(march, Qt::Key_Return);
    EXPECT_TRUE(march->isExpanded());

    // Without a budget: no "of" line, the total in the plain colour.
    BudgetMonthHistoryCard* february = cards[1];
    EXPECT_EQ(visibleTexts(february, u"budgetMonthStanding"_s), QStringList {u"No budget set"_s});
    EXPECT_TRUE(visibleTexts(february, u"budgetMonthBudget"_s).isEmpty());
    QTest::mouseClick(february, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(waitUntil([&] { return february->chevronAngle() == 180; }, 2000));
    // PETS is missing here because February has no limits and nothing was spent on it.
    EXPECT_EQ(visibleTexts(february, u"budgetMonthCategory"_s), (QStringList {u"Food & Drink"_s, u"Transport"_s}));
    EXPECT_TRUE(visibleTexts(february, u"budgetMonthCategoryLimit"_s).isEmpty());
}

TEST_F(BudgetHistoryScreenView, TheHeaderOffersHelpAndRefreshAndNoFavourite)
{
    AppHeader* header = screen_->header();
    EXPECT_EQ(header->titleLabel()->text(), u"Budget History"_s);
    // The header builds no star at all for this screen, so null is expected and not a hidden
    // button.
    EXPECT_EQ(header->starButton(), nullptr);
    ASSERT_NE(header->refreshButton(), nullptr);
    EXPECT_EQ(header->refreshButton()->toolTip(), u"Refresh"_s);
    EXPECT_EQ(screen_->helpButton()->toolTip(), u"Help"_s);

    screen_->helpButton()->click();
    // The sheet is looked up from the window and not from the screen, so it is found wherever in
    // the window it was attached.
    BottomSheet* sheet = screen_->window()->findChild<BottomSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QLabel*>(u"helpTitle"_s)->text(), u"Budget History — Help"_s);
    QStringList titles;
    for (const QLabel* l : sheet->findChildren<QLabel*>(u"helpSectionTitle"_s))
        titles << l->text();
    EXPECT_EQ(titles, (QStringList {u"Monthly Summary"_s, u"Category Detail"_s, u"Refreshing"_s}));
}

} // namespace budget_history_screen_test
