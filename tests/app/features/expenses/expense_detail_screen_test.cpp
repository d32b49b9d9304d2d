/*
 * Checks how an expense's detail page turns a stored record into text, and what its edit button
 * leads to. The fixture writes an expense with its shares, hands the same record to a fresh state
 * object, waits until loading is over and compares the texts that state offers. Items and extra
 * shares must be in the store before the state starts, since it is started once for each check.
 * The last test pushes the real screen onto the shared navigator and watches the value it closes
 * with.
 */
#include "app/features/expenses/screens/expense_detail_screen.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/utils/navigator.h"

#include "tests/support/app_fixture.h"
#include "tests/support/widget_support.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace expense_detail_screen_test {

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

using testing_support::s;

const QString kGroup = s("g1");

class ExpenseDetailTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        signUp(s("ann@example.org"));
    }

    // A stored expense with its shares; the ledger hands over the record.
    Expense stored(const QString& currency, std::optional<double> rate, std::vector<std::pair<QString, double>> shares)
    {
        // The total is fixed at 30, so callers choose shares that add up to it, such as 12 and 18,
        // or -1234.5 and 1264.5.
        Expense e(QString(), kGroup, s("Dinner"), 30, s("ann"), QDateTime(QDate(2026, 3, 5), QTime(19, 0)));
        e.currencyCode = currency;
        e.exchangeRate = rate;
        // Split id and item id stay blank: these shares belong to the whole expense, not to one of
        // its items.
        std::vector<ExpenseSplit> splits;
        for (const auto& [uid, amount] : shares)
            splits.emplace_back(QString(), QString(), uid, amount);
        // The id exists only once the write is done. It goes into the returned record because
        // tests build item and split paths from it.
        e.id = await(expenses_.addExpenseWithSplits(kGroup, e, splits));
        return e;
    }

    // Starts a new state and returns it once it has left the loading phase. The fixture owns the
    // state and each call destroys the one before, so a reference from an earlier call must not be
    // used after the next.
    ExpenseDetailState& loaded(const Expense& e, QHash<QString, double> groupRates = {})
    {
        state_ = std::make_unique<ExpenseDetailState>(kGroup, e, names_, s("GBP"), std::move(groupRates));
        state_->start();
        // A failed load ends this wait too, so a caller that needs the data checks the phase
        // itself. EXPECT is used because ASSERT cannot return from a function with a result.
        EXPECT_TRUE(waitUntil([this] { return state_->phase() != ExpenseDetailState::Phase::loading; }));
        return *state_;
    }

    FirestoreExpenseRepository expenses_;
    // Only these two people have names; any other user id in a share tests the fallback.
    QHash<QString, QString> names_{{s("ann"), s("Ann")}, {s("bob"), s("Bob")}};
    // Declared last, so it is destroyed before the names and the repository above it.
    std::unique_ptr<ExpenseDetailState> state_;
};

// The expense's own rate wins over the group's, and without either the rate is 1. With 0.85 stored
// and 0.5 in the group, 30 becomes 25.50 and the share of 12 becomes 10.20. An expense already in
// the base currency gets no converted total, rate line or approximate share.
TEST_F(ExpenseDetailTest, ConvertsTotalsAndSharesWithTheRateInForce)
{
    struct Case {
        const char* name;
        QString currency;
        std::optional<double> storedRate;
        QHash<QString, double> groupRates;
        QString total, converted, rateLine, firstShare, firstApprox;
    };
    const std::vector<Case> cases = {
        {"base currency", s("GBP"), std::nullopt, {}, s("Total: £30.00"), QString(), QString(), s("£12.00"), QString()},
        {"own rate", s("EUR"), 0.85, {{s("EUR"), 0.5}}, s("Total: €30.00"), s(" (£25.50)"), s("Rate: 1 EUR = £0.8500"),
            s("€12.00"), s("≈ £10.20")},
        {"group rate", s("EUR"), std::nullopt, {{s("EUR"), 0.9}}, s("Total: €30.00"), s(" (£27.00)"),
            s("Rate: 1 EUR = £0.9000"), s("€12.00"), s("≈ £10.80")},
        {"no rate at all", s("EUR"), std::nullopt, {}, s("Total: €30.00"), s(" (£30.00)"), s("Rate: 1 EUR = £1.0000"),
            s("€12.00"), s("≈ £12.00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The id zed is missing from the name table on purpose, so its row must fall back to a
        // placeholder name.
        const Expense e = stored(c.currency, c.storedRate, {{s("ann"), 12}, {s("zed"), 18}});
        ExpenseDetailState& st = loaded(e, c.groupRates);
        ASSERT_EQ(st.phase(), ExpenseDetailState::Phase::loaded);
        EXPECT_EQ(st.totalText(), c.total);
        EXPECT_EQ(st.convertedTotalText(), c.converted);
        EXPECT_EQ(st.rateText(), c.rateLine);
        auto rows = st.shareRows();
        // Stops the test here if a share is missing, because the lines below index both rows.
        ASSERT_EQ(rows.size(), 2u);
        // The store returns shares in document order, not in writing order.
        if (rows[0].name != s("Ann"))
            std::swap(rows[0], rows[1]);
        EXPECT_EQ(rows[0].name, s("Ann"));
        EXPECT_EQ(rows[0].amount, c.firstShare);
        EXPECT_EQ(rows[0].approx, c.firstApprox);
        // A member the ledger has no name for.
        EXPECT_EQ(rows[1].name, s("Unknown"));
        // Shares alone produce no item lines; those come from documents under the expense's items.
        EXPECT_TRUE(st.itemLines().empty());
    }
}

// At a rate of 0.5 the share of -1234.5 converts to -617.25. Both amounts must put the minus
// before the currency symbol, and thousands get a comma.
TEST_F(ExpenseDetailTest, AShareBelowZeroCarriesItsMinusBeforeTheSymbolAndLargeOnesAreGrouped)
{
    // A share that gives money back, as a correction of a split does.
    const Expense e = stored(s("EUR"), 0.5, {{s("ann"), -1234.5}, {s("bob"), 1264.5}});
    ExpenseDetailState& st = loaded(e);
    auto rows = st.shareRows();
    ASSERT_EQ(rows.size(), 2u);
    if (rows[0].name != s("Ann"))
        std::swap(rows[0], rows[1]);
    EXPECT_EQ(rows[0].amount, s("-€1,234.50"));
    EXPECT_EQ(rows[0].approx, s("≈ -£617.25"));
    EXPECT_EQ(rows[1].amount, s("€1,264.50"));
}

TEST_F(ExpenseDetailTest, LineItemsReplaceTheShareListAndAFailedReadSaysSo)
{
    Expense e = stored(s("EUR"), 0.5, {{s("ann"), 30}});
    put(s("groups/g1/expenses/") + e.id + s("/items/wine"), {{s("name"), s("Wine")}, {s("amount"), 12.0}});
    // Bread has no amount field; it must read as zero rather than fail the load.
    put(s("groups/g1/expenses/") + e.id + s("/items/bread"), {{s("name"), s("Bread")}});
    // A share recorded against the item rather than the whole expense.
    put(s("groups/g1/expenses/") + e.id + s("/splits/w1"),
        {{s("expenseItemId"), s("wine")}, {s("userId"), s("bob")}, {s("shareAmount"), 6.0}});
    ExpenseDetailState& st = loaded(e);
    const auto items = st.itemLines();
    ASSERT_EQ(items.size(), 2u);
    // Picks the items by title, so the test does not depend on the order in which the store
    // returns them.
    const auto& wine = items[0].title.startsWith(s("Wine")) ? items[0] : items[1];
    const auto& bread = items[0].title.startsWith(s("Wine")) ? items[1] : items[0];
    EXPECT_EQ(wine.title, s("Wine – €12.00 (£6.00)"));
    EXPECT_EQ(wine.owes, QStringList{s("Bob owes €6.00")});
    EXPECT_EQ(wine.approx, QStringList{s("  ≈ £3.00")});
    EXPECT_EQ(bread.title, s("Bread – €0.00 (£0.00)"));
    EXPECT_TRUE(bread.owes.isEmpty());

    // A number where the name should be text makes the whole read fail, although the other two
    // items are still readable.
    put(s("groups/g1/expenses/") + e.id + s("/items/bad"), {{s("name"), 5.0}});
    // This call destroys the state behind st. The item list was copied out, so wine and bread
    // remain valid.
    ExpenseDetailState& failed = loaded(e);
    EXPECT_EQ(failed.phase(), ExpenseDetailState::Phase::failed);
    EXPECT_FALSE(failed.errorText().isEmpty());
}

// Neither state is started: whether there are notes is decided from the record passed in, without
// a read. Three spaces count as notes, and a null string does not.
TEST_F(ExpenseDetailTest, NotesOfSpacesShowAndEmptyNotesDoNot)
{
    Expense e = stored(s("GBP"), std::nullopt, {});
    e.notes = s("   ");
    EXPECT_TRUE(ExpenseDetailState(kGroup, e, {}, s("GBP"), {}).hasNotes());
    e.notes = QString();
    EXPECT_FALSE(ExpenseDetailState(kGroup, e, {}, s("GBP"), {}).hasNotes());
}

// The push completes only when the screen closes. An edit page left without saving must keep the
// detail screen open, while one that returns true must close it with true.
TEST_F(ExpenseDetailTest, ClosesWithTrueOnlyWhenTheEditPageSaved)
{
    QStackedWidget stack;
    stack.addWidget(new QWidget);
    // The navigator is shared by the process, so it has to be pointed at this test's stack before
    // anything is pushed.
    Navigator::instance().attach(&stack);
    stack.show();
    const Expense e = stored(s("GBP"), std::nullopt, {{s("ann"), 30}});
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved);
        auto* screen = new ExpenseDetailScreen(kGroup, e, names_, {}, s("GBP"), {}, {}, {});
        // Takes the place of the edit page: true means it saved, no value means it was left.
        screen->setEditOpener([saved](ExpenseDetailScreen&) -> QCoro::Task<std::optional<QVariant>> {
            if (saved)
                co_return QVariant(true);
            co_return std::nullopt;
        });
        // Started without blocking, because the click that ends the push comes later in this same
        // function.
        auto outcome = testing_support::startAwaiting(Navigator::instance().push(screen));
        ASSERT_TRUE(waitUntil([&] { return screen->state().phase() == ExpenseDetailState::Phase::loaded; }));
        EXPECT_EQ(screen->findChild<QLabel*>(s("expenseTotal"))->text(), s("Total: £30.00"));
        EXPECT_EQ(screen->editButton()->toolTip(), s("Edit expense"));
        screen->editButton()->click();
        if (saved) {
            ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
            EXPECT_TRUE(outcome->value && outcome->value->toBool());
        } else {
            // Gives the finished edit task a chance to run, so a screen that wrongly closed itself
            // would be noticed here. The pop afterwards clears the stack for the round that saves.
            QCoreApplication::processEvents();
            EXPECT_FALSE(outcome->done);
            Navigator::instance().pop();
        }
    }
    // The stack is local and the navigator outlives it, so it must let go before the stack is
    // destroyed.
    Navigator::instance().attach(nullptr);
}

} // namespace

} // namespace expense_detail_screen_test
