/*
 * Builds small ledgers in memory, passes each with settings and a viewer's id to
 * buildGroupLedgerView, and checks what the returned view lets that viewer see and what it adds
 * up. The visibility and name tests share one ledger whose amounts can be traced by hand; most
 * currency tests build their own, so that one rate or one missing currency decides the result.
 * Lists and balances are compared as plain ids and numbers through the helpers at the top. The
 * conversion rate test is the exception: it fills in a view by hand and skips the builder.
 */
#include "app/shared/services/group_ledger_view.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace group_detail_view_test {

using namespace orvello;

namespace {

using testing_support::s;

// The id doubles as the title, and group and date are the same for every expense, so a test can
// tell two expenses apart by id, payer, amount, privacy and currency but not by time. With no rate
// given, exchangeRate stays unset and the group's rates decide.
Expense expense(const char* id, const char* paidBy, double amount, bool isPrivate = false, const char* currency = "GBP",
    std::optional<double> rate = std::nullopt)
{
    Expense e(s(id), s("g"), s(id), amount, s(paidBy), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    e.isPrivate = isPrivate;
    e.currencyCode = s(currency);
    e.exchangeRate = rate;
    return e;
}

ExpenseSplit split(const char* expenseId, const char* user, double share)
{
    return ExpenseSplit(QString(), s(expenseId), s(user), share);
}

// The display name is overwritten after construction, so std::nullopt gives a profile that has an
// address and no name, whatever the constructor made of its arguments.
User profile(const char* id, std::optional<QString> name, const char* email)
{
    User u(s(id), s(email), s(email));
    u.displayName = std::move(name);
    return u;
}

// A user without a balance entry reads as 0.0, the same as one who is settled. An expected zero
// would therefore pass even if the user were missing; the tests here expect figures other than
// zero.
double balanceOf(const GroupLedgerView& view, const char* user)
{
    const auto it = std::find_if(
        view.balances.begin(), view.balances.end(), [&](const Balance& b) { return b.userId == s(user); });
    return it == view.balances.end() ? 0.0 : it->amount;
}

QStringList ids(const std::vector<Expense>& expenses)
{
    QStringList out;
    for (const Expense& e : expenses)
        out << e.id;
    return out;
}

// Three members; "secret" is C's private expense shared with A only, and
// "gift" A's private expense that B shares in.
GroupLedgerData ledger()
{
    GroupLedgerData d;
    d.expenses = {expense("dinner", "a", 30), expense("secret", "c", 60, true), expense("gift", "a", 20, true)};
    // Dinner is shared by all three, 10 each. The whole 20 of the gift falls on B, although A
    // paid. The last split names an expense that is not in the list, which makes seven splits of
    // which six have an expense.
    d.splits = {split("dinner", "a", 10), split("dinner", "b", 10), split("dinner", "c", 10), split("secret", "a", 30),
        split("secret", "c", 30), split("gift", "b", 20), split("gone", "b", 99)};
    d.payments = {Payment(s("p1"), s("g"), s("b"), s("a"), 5, QDateTime::fromSecsSinceEpoch(1700000100, Qt::UTC))};
    // B has no display name and C has no profile at all: the two gaps that the name test looks at.
    d.profiles = {profile("a", s("Ana"), "ana@example.org"), profile("b", std::nullopt, "ben@example.org")};
    // The first two entries are about private expenses in the ledger. The third is B's own, about
    // an expense the ledger does not hold, so it can reach B as its actor but not through a share.
    // The fourth is about a payment and is not private.
    d.activities = {GroupActivity(s("1"), ActivityType::expenseAdded, s("c"), s("secret"), {}, s("secret"), {}, true),
        GroupActivity(s("2"), ActivityType::expenseAdded, s("a"), s("gift"), {}, s("gift"), {}, true),
        GroupActivity(s("3"), ActivityType::expenseEdited, s("b"), s("mine"), {}, s("elsewhere"), {}, true),
        GroupActivity(s("4"), ActivityType::paymentAdded, s("c"), s("paid"), {}, {}, s("p"), false)};
    return d;
}

// A is the one administrator unless a test passes another list; settings({}) gives a group with
// none. The display currency keeps its default, and tests that do not set it count on that being
// pounds.
GroupLedgerSettings settings(QStringList admins = {s("a")})
{
    GroupLedgerSettings st;
    st.groupId = s("g");
    st.admins = std::move(admins);
    return st;
}

TEST(GroupLedgerViewVisibility, AMemberWhoIsNotAnAdministratorSeesOnlyWhatTheyPaidOrShare)
{
    const GroupLedgerView view = buildGroupLedgerView(settings(), ledger(), s("b"));
    EXPECT_FALSE(view.admin);
    // Dinner is not private and the gift is private but has a share for B. Secret is private, paid
    // by C and shared with A, so nothing ties B to it. The lists are compared in ledger order.
    EXPECT_EQ(ids(view.visibleExpenses), (QStringList{s("dinner"), s("gift")}));
    EXPECT_EQ(view.visibleExpenseIds, (QSet<QString>{s("dinner"), s("gift")}));
    // Three splits of dinner and one of the gift. The two of secret go with their expense, and the
    // one of "gone" has no expense to belong to.
    ASSERT_EQ(view.visibleSplits.size(), 4u);
    for (const ExpenseSplit& sp : view.visibleSplits)
        EXPECT_NE(sp.expenseItemId, s("secret"));
    // Not the other member's private entry; their own private one and the
    // one about an expense they share in.
    QStringList activities;
    for (const GroupActivity& a : view.visibleActivities)
        activities << a.id;
    EXPECT_EQ(activities, (QStringList{s("2"), s("3"), s("4")}));
}

TEST(GroupLedgerViewVisibility, BalancesCountTheWholeLedgerWhateverTheViewerMaySee)
{
    // A: +30 +20 -10 -30 -5 = 5; B: -10 -20 +5 = -25; C: +60 -10 -30 = 20.
    // The split of an expense that no longer exists counts nowhere.
    for (const char* viewer : {"a", "b", "c"}) {
        const GroupLedgerView view = buildGroupLedgerView(settings(), ledger(), s(viewer));
        // A is an administrator and the other two are not, yet all three must get the same
        // figures. B's payment of 5 raises B's balance and lowers A's, as it settles part of a
        // debt.
        EXPECT_DOUBLE_EQ(balanceOf(view, "a"), 5) << viewer;
        EXPECT_DOUBLE_EQ(balanceOf(view, "b"), -25) << viewer;
        EXPECT_DOUBLE_EQ(balanceOf(view, "c"), 20) << viewer;
    }
}

TEST(GroupLedgerViewVisibility, AnExpenseTheServerWithheldCountsInBalancesAndIsShownNowhere)
{
    // B's ledger as the server answers it: "secret" reduced to what balances
    // need, its activity entry left out.
    GroupLedgerData given = ledger();
    // The map carries no title and no date. The splits of secret stay in the ledger untouched,
    // since the balances of A and C cannot be worked out without them.
    const docstore::Map reduced {{s("totalAmount"), docstore::Value(60.0)}, {s("paidBy"), docstore::Value("c")},
        {s("currencyCode"), docstore::Value("GBP")}, {s("isPrivate"), docstore::Value(true)},
        {s("detailsWithheld"), docstore::Value(true)}};
    // Index 1 is secret because of the order in ledger(), just as the first activity removed below
    // is the one about it. Reordering either list there would make this test change the wrong
    // entry.
    given.expenses[1] = Expense::fromFirestore(s("secret"), reduced);
    // These two checks make sure the view is really given a reduced expense. Without them the test
    // could pass on an ordinary private one and prove nothing new.
    ASSERT_TRUE(given.expenses[1].detailsWithheld);
    ASSERT_TRUE(given.expenses[1].title.isEmpty());
    given.activities.erase(given.activities.begin());

    const GroupLedgerView view = buildGroupLedgerView(settings(), given, s("b"));
    EXPECT_EQ(ids(view.visibleExpenses), (QStringList{s("dinner"), s("gift")}));
    for (const ExpenseSplit& sp : view.visibleSplits)
        EXPECT_NE(sp.expenseItemId, s("secret"));
    EXPECT_DOUBLE_EQ(balanceOf(view, "a"), 5);
    EXPECT_DOUBLE_EQ(balanceOf(view, "b"), -25);
    EXPECT_DOUBLE_EQ(balanceOf(view, "c"), 20);
}

TEST(GroupLedgerViewVisibility, AnAdministratorSeesEverythingButSplitsOfVanishedExpenses)
{
    const GroupLedgerView view = buildGroupLedgerView(settings(), ledger(), s("a"));
    EXPECT_TRUE(view.admin);
    EXPECT_EQ(view.visibleExpenses.size(), 3u);
    // All seven splits but the one of "gone": being an administrator lifts the privacy rule, not
    // the rule that a split needs its expense.
    EXPECT_EQ(view.visibleSplits.size(), 6u);
    EXPECT_EQ(view.visibleActivities.size(), 4u);

    // An empty viewer id in a group without administrators must match nobody. What remains is
    // dinner, the one expense that is not private.
    const GroupLedgerView nobody = buildGroupLedgerView(settings({}), ledger(), QString());
    EXPECT_FALSE(nobody.admin);
    EXPECT_EQ(ids(nobody.visibleExpenses), QStringList{s("dinner")});
}

TEST(GroupLedgerViewNames, FallBackToTheAddressAndGiveTheDisplaySymbol)
{
    GroupLedgerSettings st = settings();
    st.displayCurrency = s("EUR");
    const GroupLedgerView view = buildGroupLedgerView(st, ledger(), s("a"));
    EXPECT_EQ(view.names.value(s("a")), s("Ana"));
    EXPECT_EQ(view.names.value(s("b")), s("ben@example.org"));
    // C has no profile, so there is no entry rather than an empty name. Code that looks up a name
    // has to cope with the missing key.
    EXPECT_FALSE(view.names.contains(s("c")));
    EXPECT_EQ(view.users.value(s("b")).email, s("ben@example.org"));
    EXPECT_EQ(view.displaySymbol, s("€"));
}

TEST(GroupLedgerViewCurrency, ConversionRateTakesTheExpenseRateThenTheGroupRateThenOne)
{
    GroupLedgerView view;
    view.settings.displayCurrency = s("GBP");
    view.settings.exchangeRates.insert(s("EUR"), 0.8);
    // The expense is already in the display currency, so its own rate of 2.0 is ignored. The next
    // lines take away one source at a time: own rate 0.9 before the group's 0.8, then 0.8 alone,
    // then 1 for dollars, which have no rate anywhere.
    EXPECT_DOUBLE_EQ(view.conversionRate(expense("x", "a", 1, false, "GBP", 2.0)), 1.0);
    EXPECT_DOUBLE_EQ(view.conversionRate(expense("x", "a", 1, false, "EUR", 0.9)), 0.9);
    EXPECT_DOUBLE_EQ(view.conversionRate(expense("x", "a", 1, false, "EUR")), 0.8);
    EXPECT_DOUBLE_EQ(view.conversionRate(expense("x", "a", 1, false, "USD")), 1.0);
}

TEST(GroupLedgerViewCurrency, ForeignFiguresOnlyWhenTheWholeLedgerIsInOneOtherCurrency)
{
    struct Case {
        const char* name;
        std::vector<Expense> expenses;
        const char* display;
        std::optional<QString> foreign;
    };
    const Case cases[] = {
        {"all in euros", {expense("e1", "a", 30, false, "EUR"), expense("e2", "b", 10, false, "EUR")}, "GBP", s("EUR")},
        {"one in pounds", {expense("e1", "a", 30, false, "EUR"), expense("e2", "b", 10, false, "GBP")}, "GBP", {}},
        {"a second currency", {expense("e1", "a", 30, false, "EUR"), expense("e2", "b", 10, false, "USD")}, "GBP", {}},
        {"euros shown in euros", {expense("e1", "a", 30, false, "EUR")}, "EUR", {}},
        {"no expenses", {}, "GBP", {}},
        // Counted in the balances though the viewer cannot see it.
        {"a hidden expense in pounds", {expense("e1", "a", 30, false, "EUR"), expense("e2", "c", 10, true, "GBP")}, "GBP",
            {}},
    };
    for (const Case& c : cases) {
        GroupLedgerData d;
        d.expenses = c.expenses;
        for (const Expense& e : c.expenses) {
            // The byte array from toUtf8 is a temporary that lives until the end of the full
            // statement, so the pointer stays valid for the whole call. Keeping the pointer in a
            // variable for both calls would leave it dangling.
            d.splits.push_back(split(e.id.toUtf8().constData(), "a", e.totalAmount / 2));
            d.splits.push_back(split(e.id.toUtf8().constData(), "b", e.totalAmount / 2));
        }
        GroupLedgerSettings st = settings({});
        st.displayCurrency = s(c.display);
        st.exchangeRates.insert(s("EUR"), 0.5);
        const GroupLedgerView view = buildGroupLedgerView(st, d, s("b"));
        EXPECT_EQ(view.foreignCurrency, c.foreign) << c.name;
        // Without one common foreign currency the balances, the settlements and the symbol must
        // all be empty, so that no leftover foreign figure can be shown.
        if (!c.foreign) {
            EXPECT_TRUE(view.foreignBalances.isEmpty()) << c.name;
            EXPECT_TRUE(view.foreignSettlements.isEmpty()) << c.name;
            EXPECT_TRUE(view.foreignSymbol.isEmpty()) << c.name;
        }
    }
}

TEST(GroupLedgerViewCurrency, ForeignBalancesAndSettlementsAreInTheExpensesCurrency)
{
    GroupLedgerData d;
    d.expenses = {expense("e1", "a", 40, false, "EUR")};
    d.splits = {split("e1", "a", 20), split("e1", "b", 20)};
    // Paid in pounds, the display currency: 5 pounds are 10 euros.
    Payment paid(s("p"), s("g"), s("b"), s("a"), 5, QDateTime::fromSecsSinceEpoch(1700000100, Qt::UTC));
    paid.currency = s("GBP");
    d.payments = {paid};
    GroupLedgerSettings st = settings({});
    st.exchangeRates.insert(s("EUR"), 0.5);
    // B owes 20 euros, which at 0.5 is 10 pounds; the 5 pounds paid leave -5. In euros the payment
    // is 5 / 0.5 = 10, which leaves -10 for B and +10 for A.
    const GroupLedgerView view = buildGroupLedgerView(st, d, s("b"));
    ASSERT_EQ(view.foreignCurrency, s("EUR"));
    EXPECT_EQ(view.foreignSymbol, s("€"));
    EXPECT_DOUBLE_EQ(balanceOf(view, "b"), -5);
    EXPECT_DOUBLE_EQ(view.foreignBalances.value(s("b")), -10);
    EXPECT_DOUBLE_EQ(view.foreignBalances.value(s("a")), 10);
    // The key puts the debtor before the creditor, and the amount is positive. Comparing all keys
    // also proves that there is no second settlement, such as the reverse "a:b".
    EXPECT_EQ(view.foreignSettlements.keys(), QStringList{s("b:a")});
    EXPECT_DOUBLE_EQ(view.foreignSettlements.value(s("b:a")), 10);
}

TEST(GroupLedgerViewCurrency, APaymentCountsInItsOwnCurrencyOrElseTheGroupsFirst)
{
    GroupLedgerData d;
    d.expenses = {expense("e1", "a", 40)};
    d.splits = {split("e1", "a", 20), split("e1", "b", 20)};
    Payment inEuros(s("p1"), s("g"), s("b"), s("a"), 10, QDateTime::fromSecsSinceEpoch(1700000100, Qt::UTC));
    inEuros.currency = s("EUR");
    // Recorded before payments kept a currency: the group's first is euros.
    const Payment older(s("p2"), s("g"), s("b"), s("a"), 4, QDateTime::fromSecsSinceEpoch(1700000200, Qt::UTC));
    d.payments = {inEuros, older};
    GroupLedgerSettings st = settings({});
    // Euros come first although the expense is in pounds. That order alone turns the older payment
    // of 4 into 2 pounds; read as pounds it would leave B at -11 instead of -13.
    st.currencies = {s("EUR"), s("GBP")};
    st.exchangeRates.insert(s("EUR"), 0.5);
    const GroupLedgerView view = buildGroupLedgerView(st, d, s("b"));
    EXPECT_DOUBLE_EQ(balanceOf(view, "b"), -20 + 5 + 2);
    EXPECT_DOUBLE_EQ(balanceOf(view, "a"), 20 - 5 - 2);
}

} // namespace

} // namespace group_detail_view_test
