/*
 * Runs the finance hub screen against a fixture-backed store and a real navigator, checking what
 * its cards show and where they lead. The fixture signs a user in, hangs a page stack in a visible
 * window and attaches the shared Navigator to it, but leaves building the screen to open(), so a
 * test can store documents before the screen exists. From there tests read the cards and header
 * directly, or click a card and wait for the navigator's top page to change. The navigator and the
 * screen registry are singletons, so what a test pushes or registers there has to be undone before
 * the next one.
 */
#include "app/features/finance/finance_assistants_screen.h"

#include "app/features/finance/bills_live_card.h"
#include "app/features/finance/finance_feature.h"
#include "app/shared/help/help_section.h"
#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/count_chip.h"
#include "app/shared/widgets/hub_card.h"
#include "app/shared/widgets/placeholder_page.h"
#include "tests/support/app_fixture.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace finance_assistants_screen_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

// A navigator stack with a root page, so pushed pages have somewhere to go.
class FinanceAssistantsScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        me_ = signUp(u"ana@example.org"_s).uid;
        // The stack belongs to window_ through its parent, so stack_ is only a borrowed pointer
        // and must not be deleted here.
        stack_ = new QStackedWidget(&window_);
        (new QVBoxLayout(&window_))->addWidget(stack_);
        stack_->addWidget(new QWidget);
        Navigator::instance().attach(stack_);
        window_.resize(520, 900);
        window_.show();
    }
    void TearDown() override
    {
        // Pushed pages go first, while the stack and the screen still exist. The navigator
        // outlives this fixture and would otherwise keep them.
        Navigator::instance().popUntilRoot();
        // The predicate never holds, so this is simply a pause that runs to its limit of 20,
        // giving the popped pages time to go away.
        waitUntil([] { return false; }, 20);
        // Destroyed by hand because the member would otherwise live until after
        // AppFixture::TearDown() has run.
        screen_.reset();
        AppFixture::TearDown();
    }

    void open()
    {
        // Not part of SetUp(), so that a test can put its group and expenses in the store first.
        screen_ = std::make_unique<FinanceAssistantsScreen>();
        screen_->resize(520, 900);
        screen_->show();
    }

    QString me_;
    QWidget window_;
    QStackedWidget* stack_ = nullptr;
    std::unique_ptr<FinanceAssistantsScreen> screen_;
};

TEST_F(FinanceAssistantsScreenTest, FourCardsInTheirFixedOrder)
{
    open();
    struct Expected {
        QString icon;
        QString title;
        QString subtitle;
    };
    // The position in this array is the expected position on screen. An empty subtitle stands for
    // a card that must hide its subtitle label.
    const Expected expected[] = {
        {u"account_balance"_s, u"Net Worth"_s, u"Track assets, debts and your overall financial position"_s},
        {u"receipt"_s, u"My Bill Splits"_s, QString()},
        {u"pie_chart"_s, u"My Budget Tracker"_s, u"Set monthly budgets per category and track spending"_s},
        {u"receipt"_s, u"My Expense Claims"_s, u"Track and submit company expense reports"_s},
    };
    const std::vector<HubCard*>& cards = screen_->cards();
    // Stops the test here on a wrong count, since the loop uses the same index for both lists and
    // would run past expected with a fifth card.
    ASSERT_EQ(cards.size(), 4u);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(expected[i].title.toStdString());
        EXPECT_EQ(cards[i]->titleLabel()->text(), expected[i].title);
        EXPECT_EQ(cards[i]->subtitleLabel()->text(), expected[i].subtitle);
        // isVisible() is true only when the ancestors are shown too, so this check depends on
        // open() having shown the screen.
        EXPECT_EQ(cards[i]->subtitleLabel()->isVisible(), !expected[i].subtitle.isEmpty());
        const QLabel* icon = cards[i]->findChild<QLabel*>(u"hubCardIcon"_s);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->text(), iconGlyph(expected[i].icon));
        EXPECT_FALSE(icon->text().isEmpty()) << "the icon font has no glyph for it";
    }
    // The bill splits card is the very same object in both accessors, not a second instance.
    EXPECT_EQ(cards[1], screen_->billsCard());
}

TEST_F(FinanceAssistantsScreenTest, TheHeaderHasTheTitleAndTheFourHelpSections)
{
    open();
    EXPECT_EQ(screen_->header()->titleLabel()->text(), u"My Finance Assistants"_s);
    const AppHeaderOptions& options = screen_->header()->state().options();
    EXPECT_TRUE(options.actions.isEmpty());
    EXPECT_FALSE(options.favourite.has_value());
    ASSERT_TRUE(options.helpSections.has_value());
    QStringList titles;
    for (const HelpSection& section : *options.helpSections)
        titles << section.title;
    EXPECT_EQ(titles, (QStringList{u"Net Worth"_s, u"Bill Splits"_s, u"Budget Tracker"_s, u"Expense Claims"_s}));
    EXPECT_EQ(options.helpSections->at(1).body,
        u"Split shared bills within a group. Track who paid what, record settlements, and see live balance summaries. "
        u"The card shows your total balance across all active groups."_s);
    EXPECT_EQ(options.helpSections->at(3).body,
        u"Record company expenses with receipts, produce monthly reports, and manage the full Draft → Submitted → "
        u"Paid lifecycle."_s);
}

TEST_F(FinanceAssistantsScreenTest, TheBillSplitsCardShowsTheCountAndTheColouredBalance)
{
    docstore::Map group;
    group[u"name"_s] = u"Flat"_s;
    group[u"members"_s] = docstore::Array{docstore::Value(me_), docstore::Value(u"bob"_s)};
    put(u"groups/flat"_s, group);
    // The signed-in user pays 25 and both members have a split of 12.5. Their own half cancels
    // out, so 25 - 12.5 leaves the 12.50 that bob owes, which is the balance expected below.
    const Expense rent(u"rent"_s, u"flat"_s, u"Rent"_s, 25, me_, QDateTime(QDate(2025, 3, 1), QTime(12, 0)));
    put(u"groups/flat/expenses/rent"_s, rent.toFirestore());
    for (const QString& uid : {me_, u"bob"_s})
        put(u"groups/flat/expenses/rent/splits/"_s + uid, ExpenseSplit(uid, u"rent"_s, uid, 12.5).toFirestore());

    open();
    BillsLiveCard* card = screen_->billsCard();
    // Read straight after open(), with no wait in between, so the label still has its interim
    // text. A wait before this line could let the balance arrive and break the check.
    EXPECT_EQ(card->balanceLabel()->text(), u"Calculating…"_s);
    ASSERT_TRUE(waitUntil([&] { return !card->state().calculating(); }));
    EXPECT_EQ(card->activeChip()->label(), u"Active"_s);
    EXPECT_EQ(card->activeChip()->count(), 1);
    EXPECT_EQ(card->balanceLabel()->text(), u"You are owed GBP 12.50"_s);
    EXPECT_TRUE(card->balanceLabel()->styleSheet().contains(
        cssColor(BillsLiveCard::toneColour(BillsLiveCardState::Tone::green))));
}

TEST_F(FinanceAssistantsScreenTest, EachCardOpensItsScreen)
{
    open();
    // Listed in card order, because the loop pairs entry i with card i.
    const QString opened[] = {screens::kNetWorth, screens::kGroupList, screens::kBudgetTracker, screens::kExpenseReports};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(opened[i].toStdString());
        QTest::mouseClick(screen_->cards()[i], Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] {
            // The opened page is recognised by its object name, which equals the screen name. The
            // null check covers a navigator with no top page.
            const QWidget* top = Navigator::instance().top();
            return top && top->objectName() == opened[i];
        }));
        // Back to the root before the next click, so the next wait cannot be satisfied by a page
        // left over from this round.
        Navigator::instance().popUntilRoot();
        waitUntil([] { return false; }, 20);
    }
}

TEST_F(FinanceAssistantsScreenTest, TheRegistryBuildsTheHubByName)
{
    registerFinanceFeature();
    std::unique_ptr<QWidget> built(ScreenRegistry::instance().build(screens::kFinanceAssistants));
    // qobject_cast gives null for a null pointer as well as for another class, so a missing
    // builder fails here too.
    EXPECT_NE(qobject_cast<FinanceAssistantsScreen*>(built.get()), nullptr);
    // Replaces the hub's builder with an empty one, as the registry is shared by the tests of this
    // binary.
    ScreenRegistry::instance().setBuilder(screens::kFinanceAssistants, {});
}

} // namespace
} // namespace finance_assistants_screen_test
