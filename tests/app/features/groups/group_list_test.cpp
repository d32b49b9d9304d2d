/*
 * Tests the group list at two levels, over the store and signed-in user that the base fixture
 * provides. The first fixture writes groups and expenses, opens one or more list states on them
 * and checks order, filters, summaries and favourites without widgets. The second builds on it,
 * puts the real screen in a window and works its cards, buttons, dialogs and menus. Writes and
 * loads finish later than the calls that start them, so a check on their result usually sits
 * behind waitUntil, and widgets or entries are looked up again after a wait.
 */
#include "app/features/groups/group_list_screen.h"
#include "app/features/groups/group_list_state.h"
#include "app/features/groups/services/group_order.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/utils/clock.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/empty_state_guide.h"
#include "app/shared/widgets/row_actions.h"

#include "tests/support/app_fixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <qcoro/qcorotimer.h>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

using Tag = GroupListScreenState::FilterTag;
using LV = GroupListScreenState::ListView;

// Holds what a test leaves behind: the signed-in user's id, the states opened so far, and the
// window and screen. All ids and documents are made per test, so tests may reuse short names such
// as "g".
class GroupListTest : public AppFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to be up before an account can be made. The new uid is then the
        // default member and administrator of every group that add() writes.
        AppFixture::SetUp();
        me_ = signUp(QStringLiteral("ana@example.org")).uid;
    }
    void TearDown() override
    {
        // The screen and the states go first, while the base fixture's services are still there.
        // Deleting the screen by hand is needed because window_, its parent, is a member and is
        // destroyed only after TearDown has run.
        delete screen_;
        states_.clear();
        // The dialog responder and the banner queue are shared by the whole process, so whatever a
        // test set would otherwise carry over into the next one. Detaching the queue also keeps it
        // from holding on to window_, which is about to be destroyed.
        setAppDialogResponder({});
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(nullptr);
        AppFixture::TearDown();
    }

    // An aggregate, so that a test names just the fields it cares about. Designated initializers
    // must follow the order of declaration, so moving a field here breaks the callers. Empty
    // members or admins mean the signed-in user alone, not an empty group.
    struct Group {
        QString id;
        QString name;
        QString type = QStringLiteral("home");
        std::optional<int> legacyOrder = std::nullopt;
        std::vector<QString> members = {};
        std::vector<QString> admins = {};
        bool deleted = false;
    };
    // Writes the document directly and not through the repository. That allows states the tests
    // need as a starting point, such as a group that is already deleted or one with an old shared
    // position.
    void add(const Group& g)
    {
        docstore::Map data;
        data[QStringLiteral("name")] = g.name;
        data[QStringLiteral("type")] = g.type;
        docstore::Array members;
        // The conditional yields a temporary vector, and the range-based loop keeps it alive until
        // the loop ends. The same holds for the administrators below.
        for (const QString& m : g.members.empty() ? std::vector<QString> {me_} : g.members)
            members.push_back(docstore::Value(m));
        data[QStringLiteral("members")] = members;
        docstore::Array admins;
        for (const QString& a : g.admins.empty() ? std::vector<QString> {me_} : g.admins)
            admins.push_back(docstore::Value(a));
        data[QStringLiteral("admins")] = admins;
        // Without a legacyOrder the field is left out altogether rather than written as 0, because
        // a group without a position sorts differently from one at position 0.
        if (g.legacyOrder)
            data[QStringLiteral("sortOrder")] = qint64(*g.legacyOrder);
        // Deletion is a flag plus a time, here the current one. A test that needs an older
        // deletion has to write its document itself.
        if (g.deleted) {
            data[QStringLiteral("deleted")] = true;
            data[QStringLiteral("deletedAt")] = fields::timestamp(QDateTime::currentDateTimeUtc());
        }
        put(QStringLiteral("groups/") + g.id, std::move(data));
    }
    // Unlike add(), this goes through the repository, which stores the expense and its splits
    // together. The shares are taken as given and are not checked against the amount. daysAgo sets
    // which expense is the newest, and that decides the order of currency totals.
    void addExpense(const QString& group, const QString& id, double amount, const QString& paidBy,
        std::vector<std::pair<QString, double>> shares, const QString& currency = QStringLiteral("GBP"), bool isPrivate = false,
        int daysAgo = 0)
    {
        Expense e(id, group, QStringLiteral("Bill ") + id, amount, paidBy, QDateTime::currentDateTime().addDays(-daysAgo),
            RoundingPolicy::payer, currency);
        e.isPrivate = isPrivate;
        std::vector<ExpenseSplit> splits;
        for (const auto& [uid, share] : shares)
            splits.emplace_back(QString(), id, uid, share);
        static_cast<void>(await(FirestoreExpenseRepository().addExpenseWithSplits(group, e, splits)));
    }

    // A state acting for `uid` (the signed-in user when empty), started and
    // given its first delivery.
    GroupListScreenState* openState(const QString& uid = {})
    {
        // Left empty, this means the signed-in user. With a uid, only the group repository acts
        // for that person; the user repository is made without it.
        CurrentUserId who;
        if (!uid.isEmpty())
            who = [uid] { return uid; };
        auto state = std::make_unique<GroupListScreenState>(GroupRepository(who), UserRepository());
        state->start();
        GroupListScreenState* raw = state.get();
        // states_ owns the state from here on. The raw pointer stays valid until TearDown even
        // when the vector grows, because growing moves the owning pointers and not the states.
        states_.push_back(std::move(state));
        // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns
        // void. After a timeout the caller still gets the state, and its own checks run on a list
        // that is loading.
        EXPECT_TRUE(waitUntil([raw] { return raw->listView() != LV::loading; }));
        return raw;
    }
    static std::vector<QString> order(std::initializer_list<const char*> list)
    {
        std::vector<QString> out;
        for (const char* s : list)
            out.push_back(QString::fromLatin1(s));
        return out;
    }

    QString me_;
    std::vector<std::unique_ptr<GroupListScreenState>> states_;
    QWidget window_;
    // A QPointer turns null when its widget is destroyed, so the delete in TearDown finds null,
    // not a stale address, if the screen is already gone or was never made.
    QPointer<GroupListScreen> screen_;
};

TEST_F(GroupListTest, TheWelcomeShowsOnlyWhileTheUserHasNoGroup)
{
    // Soft-deleted groups count as none.
    add({.id = QStringLiteral("gone"), .name = QStringLiteral("Gone"), .deleted = true});
    // The one stored group is soft-deleted, so the first delivery is not empty in the store but
    // has to count as empty for the list.
    GroupListScreenState* state = openState();
    EXPECT_EQ(state->listView(), LV::welcome);

    // The welcome was never dismissed: the list shows all the same.
    add({.id = QStringLiteral("flat"), .name = QStringLiteral("Flat")});
    // The state that showed the welcome switches by itself when the group arrives. The second
    // state opened below checks the other way in, where the group is there from the start.
    ASSERT_TRUE(waitUntil([state] { return state->listView() == LV::list; }));
    EXPECT_EQ(state->filteredIds(), order({"flat"}));
    GroupListScreenState* again = openState();
    EXPECT_EQ(again->listView(), LV::list);
}

TEST_F(GroupListTest, CardLineAndSummaryOfACreatedGroup)
{
    // The group is made through the repository, whose creator counts as a member: adding Bob
    // afterwards gives the "2 members" expected in the card's line.
    const QString id = await(GroupRepository().createGroup(QStringLiteral("Lisbon"), GroupType::trip, QStringLiteral("GBP")));
    await(GroupRepository().updateGroupCurrencies(id, {QStringLiteral("GBP"), QStringLiteral("EUR")}));
    await(GroupRepository().updateGroupDates(id, QDateTime(QDate(2025, 3, 5), QTime(12, 0)), QDateTime(QDate(2025, 3, 12), QTime(12, 0))));
    await(GroupRepository().addMember(id, QStringLiteral("bob")));
    // Newest first: the euro expense is the newest, so its total leads.
    addExpense(id, QStringLiteral("e1"), 120, me_, {{me_, 60}, {QStringLiteral("bob"), 60}}, QStringLiteral("GBP"), false, 3);
    addExpense(id, QStringLiteral("e2"), 40, QStringLiteral("bob"), {{me_, 20}, {QStringLiteral("bob"), 20}},
        QStringLiteral("EUR"), false, 1);

    GroupListScreenState* state = openState();
    ASSERT_EQ(state->sortedIds(), std::vector<QString> {id});
    const GroupCardData card = GroupCardData::read(*state->latest(id), me_);
    EXPECT_EQ(GroupListScreenState::infoLine(card), QStringLiteral("Trip · 2 members · 5 Mar 2025 – 12 Mar 2025 · £ / €"));

    // The first call asks for the summary, which need not be ready yet. The wait asks again until
    // the entry is finished, and the pointer is then taken anew, so that the checks read the
    // finished entry.
    const auto* summary = &state->summaryFor(id, card.exchangeRates, card.isAdmin);
    ASSERT_TRUE(waitUntil([&] { return state->summaryFor(id, card.exchangeRates, card.isAdmin).finished; }));
    summary = &state->summaryFor(id, card.exchangeRates, card.isAdmin);
    ASSERT_TRUE(summary->value);
    // The euro expense counts at rate 1 without a stored rate: 60 - 20.
    EXPECT_EQ(GroupListScreenState::summaryText(*summary->value),
        QStringLiteral("2 expenses  ·  Total: €40.00 + £120.00  ·  My balance: +£40.00"));
}

// Needs no store: the summaries and card data are filled in by hand and handed to the static text
// functions.
TEST_F(GroupListTest, SummaryTextsAndTheirColours)
{
    struct Case {
        int count;
        double balance;
        const char* text;
        bool green;
    };
    const Case cases[] = {
        {1, -0.004, "1 expense  ·  Total: £10.00  ·  My balance: £0.00", true},
        // A debt is red and carries its minus: colour never says it alone.
        {2, -12.5, "2 expenses  ·  Total: £10.00  ·  My balance: -£12.50", false},
        {4, -1234.5, "4 expenses  ·  Total: £10.00  ·  My balance: -£1,234.50", false},
        {3, 35.5, "3 expenses  ·  Total: £10.00  ·  My balance: +£35.50", true},
    };
    for (const Case& c : cases) {
        // The totals take their symbol from the currency code, the balance from currencySymbol. A
        // balance of -0.004 rounds to 0.00 and must then lose its minus and count as positive,
        // while 35.5 gets an explicit plus.
        GroupSummary s;
        s.currencySymbol = QStringLiteral("£");
        s.currencyTotals = {{QStringLiteral("GBP"), 10}};
        s.expenseCount = c.count;
        s.myBalance = c.balance;
        EXPECT_EQ(GroupListScreenState::summaryText(s), QString::fromUtf8(c.text));
        EXPECT_EQ(GroupListScreenState::summaryPositive(s), c.green) << c.balance;
    }
    GroupCardData one;
    one.memberCount = 1;
    one.currencies = {QStringLiteral("GBP")};
    one.type = GroupType::meal;
    one.tripEnd = QDateTime(QDate(2025, 3, 12), QTime(12, 0));
    // Trip dates only on trips; one member is "1 member".
    EXPECT_EQ(GroupListScreenState::infoLine(one), QStringLiteral("Meal · 1 member · £"));
    // The end date was set all along and shows up just because the type is now a trip. With no
    // start date the line reads "Until" and not a range, and the archived mark comes last.
    one.type = GroupType::trip;
    one.archived = true;
    EXPECT_EQ(GroupListScreenState::infoLine(one), QStringLiteral("Trip · 1 member · Until 12 Mar 2025 · £ · Archived"));
    // Zero takes the plural, so the singular has to be tied to exactly one and not to "fewer than
    // two".
    one.memberCount = 0;
    EXPECT_EQ(GroupListScreenState::infoLine(one), QStringLiteral("Trip · 0 members · Until 12 Mar 2025 · £ · Archived"));
}

TEST_F(GroupListTest, PrivateExpensesHideTheSummaryFromMembersButNotTheBalanceRule)
{
    // The signed-in user is a member but not an administrator here; Bob is. The test needs that
    // split, since administrators see private expenses.
    add({.id = QStringLiteral("g"), .name = QStringLiteral("Flat"), .members = {me_, QStringLiteral("bob"), QStringLiteral("cy")},
        .admins = {QStringLiteral("bob")}});
    // Bob's private bill with Cy only; Ana paid Bob back 5 nonetheless.
    addExpense(QStringLiteral("g"), QStringLiteral("p"), 30, QStringLiteral("bob"), {{QStringLiteral("cy"), 30}},
        QStringLiteral("GBP"), true);
    GroupListScreenState* state = openState();
    const GroupCardData card = GroupCardData::read(*state->latest(QStringLiteral("g")), me_);
    ASSERT_FALSE(card.isAdmin);
    state->summaryFor(QStringLiteral("g"), card.exchangeRates, card.isAdmin);
    ASSERT_TRUE(waitUntil([&] { return state->summaryFor(QStringLiteral("g"), {}, false).finished; }));
    // Finished and having a value are two different things: the load is over, but the one expense
    // is hidden from this member, so there is nothing to sum up. Code that shows a summary must
    // check both.
    EXPECT_FALSE(state->summaryFor(QStringLiteral("g"), {}, false).value);

    // The administrator sees it.
    GroupListScreenState* bobs = openState(QStringLiteral("bob"));
    // The same group and ledger, asked for as an administrator from Bob's own state. The private
    // bill now counts, which shows that the missing value above came from who was asking and not
    // from the data.
    bobs->summaryFor(QStringLiteral("g"), {}, true);
    ASSERT_TRUE(waitUntil([&] { return bobs->summaryFor(QStringLiteral("g"), {}, true).finished; }));
    ASSERT_TRUE(bobs->summaryFor(QStringLiteral("g"), {}, true).value);
    EXPECT_EQ(bobs->summaryFor(QStringLiteral("g"), {}, true).value->expenseCount, 1);

    // A member's balance is computed from the whole ledger: a visible bill
    // next to the private one gives Ana only her own share.
    addExpense(QStringLiteral("g"), QStringLiteral("v"), 10, me_, {{me_, 5}, {QStringLiteral("cy"), 5}});
    // The finished entry without a value would otherwise still be the answer. Dropping it makes
    // the next call load again, this time with the new bill.
    state->dropSummary(QStringLiteral("g"));
    state->summaryFor(QStringLiteral("g"), {}, false);
    ASSERT_TRUE(waitUntil([&] { return state->summaryFor(QStringLiteral("g"), {}, false).finished; }));
    const auto& mine = state->summaryFor(QStringLiteral("g"), {}, false);
    ASSERT_TRUE(mine.value);
    // Two expenses are stored and one is counted: the private one stays out of the number even
    // though a summary now exists. Ana paid 10 and her share is 5, which gives the +5 below.
    EXPECT_EQ(mine.value->expenseCount, 1);
    EXPECT_NEAR(mine.value->myBalance, 5, 1e-9);
}

TEST_F(GroupListTest, AnOlderPaymentCountsInTheGroupsFirstCurrency)
{
    add({.id = QStringLiteral("g"), .name = QStringLiteral("Rome"), .members = {me_, QStringLiteral("bob")}});
    await(GroupRepository().updateGroupCurrencies(QStringLiteral("g"), {QStringLiteral("EUR")}));
    await(GroupRepository().updateGroupExchangeRates(QStringLiteral("g"), {{QStringLiteral("EUR"), 0.5}}));
    addExpense(QStringLiteral("g"), QStringLiteral("e"), 40, QStringLiteral("bob"), {{me_, 20}, {QStringLiteral("bob"), 20}},
        QStringLiteral("EUR"));
    // Written before payments recorded their currency: 10 euros, not pounds.
    docstore::Map payment;
    // Written as a raw map so that the payment can lack a currency. The field houseId carries the
    // group's id.
    payment[QStringLiteral("houseId")] = QStringLiteral("g");
    payment[QStringLiteral("fromUserId")] = me_;
    payment[QStringLiteral("toUserId")] = QStringLiteral("bob");
    payment[QStringLiteral("amount")] = 10.0;
    payment[QStringLiteral("date")] = docstore::Timestamp::now();
    put(QStringLiteral("groups/g/payments/p"), payment);

    GroupListScreenState* state = openState();
    const GroupCardData card = GroupCardData::read(*state->latest(QStringLiteral("g")), me_);
    ASSERT_EQ(card.currencies.value(0), QStringLiteral("EUR"));
    // The last argument is the currency for payments that have none of their own. Taken as 10
    // pounds, the payment would cancel the debt and give 0 instead of -5.
    state->summaryFor(QStringLiteral("g"), card.exchangeRates, card.isAdmin, card.currencies.value(0));
    // These calls pass no rates and no currency and still get the right figure: the first call's
    // arguments shaped the load, and later calls read its entry. The first call for a group
    // therefore has to carry the real values.
    ASSERT_TRUE(waitUntil([&] { return state->summaryFor(QStringLiteral("g"), {}, false).finished; }));
    const auto& summary = state->summaryFor(QStringLiteral("g"), {}, false);
    ASSERT_TRUE(summary.value);
    // My share of 20 euros is £10, of which the 10-euro payment covers £5.
    EXPECT_NEAR(summary.value->myBalance, -5, 1e-9);
}

TEST_F(GroupListTest, FiltersCombineAndPendingGroupsPass)
{
    // The positions 0, 1 and 2 fix the order, so the filtered lists can be compared exactly. Group
    // a gets an expense and a linked list, b an expense, c neither.
    add({.id = QStringLiteral("a"), .name = QStringLiteral("Both"), .type = QStringLiteral("home"), .legacyOrder = 0});
    add({.id = QStringLiteral("b"), .name = QStringLiteral("Bills only"), .type = QStringLiteral("home"), .legacyOrder = 1});
    add({.id = QStringLiteral("c"), .name = QStringLiteral("Nothing"), .type = QStringLiteral("home"), .legacyOrder = 2});
    addExpense(QStringLiteral("a"), QStringLiteral("x"), 10, me_, {{me_, 10}});
    addExpense(QStringLiteral("b"), QStringLiteral("y"), 10, me_, {{me_, 10}});
    put(QStringLiteral("todoLists/t1"), {{QStringLiteral("name"), QStringLiteral("Both Tasks")}, {QStringLiteral("linkedGroupId"), QStringLiteral("a")}});

    GroupListScreenState* state = openState();
    // A group whose flags are pending passes every filter. Without this wait the lists below could
    // hold groups that do not match.
    ASSERT_TRUE(waitUntil([state] { return state->flag(Tag::ideas, QStringLiteral("c")) != GroupListScreenState::Flag::pending; }));
    EXPECT_EQ(state->filteredIds(), order({"a", "b", "c"}));
    // Filters narrow each other: expenses leaves a and b, adding the to-do filter leaves a. Ideas
    // by itself then leaves nothing, as no group has such a list.
    state->setFilter(Tag::expenses, true);
    EXPECT_EQ(state->filteredIds(), order({"a", "b"}));
    state->setFilter(Tag::todo, true);
    EXPECT_EQ(state->filteredIds(), order({"a"}));
    state->setFilter(Tag::expenses, false);
    state->setFilter(Tag::todo, false);
    state->setFilter(Tag::ideas, true);
    EXPECT_TRUE(state->filteredIds().empty());

    // A group whose flags are still loading is listed until they arrive.
    GroupListScreenState::Loaders slow = GroupListScreenState::defaultLoaders();
    // Shared between the test and the loader, so that setting it later releases the loads that are
    // waiting. A coroutine lambda keeps its captures in the lambda object and not in the
    // coroutine, so that object has to outlive every load still suspended in it.
    auto gate = std::make_shared<bool>(false);
    slow.filterFlags = [gate](QString) -> QCoro::Task<std::array<bool, 3>> {
        // Sleeps between looks instead of spinning, which gives control back so that the test can
        // go on and open the gate.
        while (!*gate)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        const std::array<bool, 3> none {};
        co_return none;
    };
    // Set after a, b and c have their flags, so the slow loader meets just the new group d. With
    // the ideas filter still on, d is listed alone while it is pending and drops out once its
    // three false flags arrive.
    state->setLoaders(slow);
    add({.id = QStringLiteral("d"), .name = QStringLiteral("New"), .type = QStringLiteral("home"), .legacyOrder = 3});
    ASSERT_TRUE(waitUntil([state] { return state->sortedIds().size() == 4; }));
    EXPECT_EQ(state->filteredIds(), order({"d"}));
    *gate = true;
    ASSERT_TRUE(waitUntil([state] { return state->filteredIds().empty(); }));
}

TEST_F(GroupListTest, EachMemberKeepsTheirOwnOrder)
{
    const QString bob = QStringLiteral("bob");
    // The digit in the id is also the shared position: "g2" gives 2. Both members start from these
    // positions, since neither has an order of their own yet.
    for (const char* id : {"g0", "g1", "g2", "g3"})
        add({.id = QString::fromLatin1(id), .name = QString::fromLatin1(id), .legacyOrder = QString::fromLatin1(id).mid(1).toInt(),
            .members = {me_, bob}, .admins = {me_}});
    GroupListScreenState* ana = openState();
    ASSERT_EQ(ana->sortedIds(), order({"g0", "g1", "g2", "g3"}));

    // Dragging the first card and dropping it at list index 3 moves it to 2.
    ana->dropCard(0, 3);
    EXPECT_EQ(ana->sortedIds(), order({"g1", "g2", "g0", "g3"}));
    // The list changes at once, but the positions are stored later, so the store has to be waited
    // for. From g1, g2, g0, g3 follow the positions 0, 1, 2, 3.
    ASSERT_TRUE(waitUntil([&] { return group_order::sortOrderFor(read(QStringLiteral("groups/g0")), me_) == 2; }));
    // These reads do not wait again, so they count on the other positions being stored by the time
    // g0's is. g3 keeps 3, as the move did not reach it.
    for (const auto& [id, pos] : {std::pair {"g1", 0}, std::pair {"g2", 1}, std::pair {"g3", 3}})
        EXPECT_EQ(group_order::sortOrderFor(read(QStringLiteral("groups/") + QString::fromLatin1(id)), me_), pos) << id;

    // Bob's list keeps the order he had; his own moves do not touch Ana's.
    GroupListScreenState* bobs = openState(bob);
    // Bob has no positions of his own, so his list falls back to the shared ones and not to the
    // ones Ana has just stored.
    EXPECT_EQ(bobs->sortedIds(), order({"g0", "g1", "g2", "g3"}));
    bobs->moveGroup(3, 0);
    ASSERT_TRUE(waitUntil([&] { return group_order::sortOrderFor(read(QStringLiteral("groups/g3")), bob) == 0; }));
    // A fresh state has to read the order from the store. The state already open could give the
    // right answer from memory alone.
    GroupListScreenState* anaAgain = openState();
    EXPECT_EQ(anaAgain->sortedIds(), order({"g1", "g2", "g0", "g3"}));

    // A change of positions elsewhere does not reorder an open list.
    EXPECT_EQ(ana->sortedIds(), order({"g1", "g2", "g0", "g3"}));
    // Moves are refused while a filter is on.
    ana->setFilter(Tag::expenses, true);
    // While a filter is on, an index counts the cards shown, which need not match places in the
    // full list. The move has to be dropped and not applied to whatever group sits at that place.
    ana->dropCard(0, 2);
    EXPECT_EQ(ana->sortedIds(), order({"g1", "g2", "g0", "g3"}));
}

TEST_F(GroupListTest, AGroupLeavingOrJoiningRebuildsTheOrderAfterTheEvent)
{
    add({.id = QStringLiteral("a"), .name = QStringLiteral("A"), .type = QStringLiteral("home"), .legacyOrder = 1});
    add({.id = QStringLiteral("b"), .name = QStringLiteral("B"), .type = QStringLiteral("home"), .legacyOrder = 2});
    GroupListScreenState* state = openState();
    ASSERT_EQ(state->sortedIds(), order({"a", "b"}));
    // A new group without a position sorts first.
    add({.id = QStringLiteral("c"), .name = QStringLiteral("C")});
    ASSERT_TRUE(waitUntil([state] { return state->sortedIds().size() == 3; }));
    EXPECT_EQ(state->sortedIds(), order({"c", "a", "b"}));
    // The size is waited for first, because the order is rebuilt only after the change has been
    // delivered. Once a is out of the list, its last document must be gone as well.
    await(GroupRepository().deleteGroup(QStringLiteral("a")));
    ASSERT_TRUE(waitUntil([state] { return state->sortedIds().size() == 2; }));
    EXPECT_FALSE(state->latest(QStringLiteral("a")));
}

TEST_F(GroupListTest, TheStarAddsAtTheEndAndRemovesEveryCopy)
{
    add({.id = QStringLiteral("g"), .name = QStringLiteral("Flat")});
    FavouriteItem other = favourites::groupList().toItem();
    // A favourite of another kind is stored beforehand, so the test can tell "added at the end"
    // from "replaced" and later "removed every copy" from "cleared the list".
    await(UserRepository().saveFavourites({other}));
    GroupListScreenState* state = openState();
    ASSERT_TRUE(waitUntil([state] { return state->favourites().size() == 1; }));

    await(state->toggleExpenseFavourite(QStringLiteral("g"), QStringLiteral("Flat"), GroupType::home, false));
    std::vector<FavouriteItem> stored = await(UserRepository().getFavourites());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.back().id, QStringLiteral("group_detail:g"));
    // The last argument of the toggle is stored as the text "false", not as a boolean, so whatever
    // reads the parameter has to compare strings.
    EXPECT_EQ(stored.back().params.value(QStringLiteral("archived")), QStringLiteral("false"));
    EXPECT_TRUE(state->isFavourite(QStringLiteral("g")));

    // A copy added elsewhere meanwhile goes too.
    stored.push_back(stored.back());
    await(UserRepository().saveFavourites(stored));
    // One call removes both copies: it acts as a switch on whether the group is a favourite, not
    // on single entries. The unrelated favourite must survive.
    await(state->toggleExpenseFavourite(QStringLiteral("g"), QStringLiteral("Flat"), GroupType::home, false));
    stored = await(UserRepository().getFavourites());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().id, other.id);
    EXPECT_FALSE(state->isFavourite(QStringLiteral("g")));
}

// Adds a visible window, the screen and a record of banners to the groups and expenses of the
// first fixture. Tests look widgets up by object name.
class GroupListScreenTest : public GroupListTest {
protected:
    void open()
    {
        // Banners are recorded as they are shown, because one may have gone again by the time a
        // test looks. With window_ as context object the connection ends when the window does.
        BannerQueue::instance().attach(&window_);
        QObject::connect(&BannerQueue::instance(), &BannerQueue::shown, &window_, [this](const QString& t) { banners_ << t; });
        screen_ = new GroupListScreen;
        screen_->setParent(&window_);
        // The window has no layout, so the screen does not follow its size and has to be given the
        // same size separately.
        window_.resize(480, 900);
        screen_->resize(480, 900);
        window_.show();
        screen_->show();
        // Needs at least one group in the store: without one the screen stays on the welcome and
        // the wait runs out. The ASSERT leaves this function but not the test that called it.
        ASSERT_TRUE(waitUntil([this] { return screen_->state().listView() == LV::list; }));
    }
    GroupCard* cardOf(const QString& id)
    {
        GroupCard* c = nullptr;
        // The condition also stores what it finds, so c holds the card from the last look. A
        // timeout is recorded as a failure here, and the caller gets null.
        EXPECT_TRUE(waitUntil([&] { return (c = screen_->card(id)) != nullptr; }));
        return c;
    }
    // The card's rebuilt body replaces the old one later, so only what is
    // shown counts.
    static QPushButton* visible(GroupCard* card, const char* name)
    {
        // A button counts as visible only when its parents are too, so this passes over an old
        // body that is hidden but not yet deleted.
        for (auto* candidate : card->findChildren<QPushButton*>(QString::fromLatin1(name)))
            if (candidate->isVisible())
                return candidate;
        return nullptr;
    }
    QPushButton* button(GroupCard* card, const char* name)
    {
        QPushButton* b = nullptr;
        // Unlike cardOf, a timeout records no failure here. The null result is for the caller to
        // check, and a test that uses the button without checking would crash on it.
        waitUntil([&] { return (b = visible(card, name)) != nullptr; });
        return b;
    }
    QStringList banners_;
};

TEST_F(GroupListScreenTest, TheGroupTheWizardMadeIsListedWithoutTheFirstGroupGuide)
{
    // A new user lands here from the registration wizard with one group and
    // a welcome never dismissed.
    add({.id = QStringLiteral("g"), .name = QStringLiteral("Lisbon"), .type = QStringLiteral("trip")});
    // Builds the screen without open(), with a wider window and without the banner queue, and
    // waits for the card itself.
    screen_ = new GroupListScreen;
    screen_->setParent(&window_);
    window_.resize(1280, 800);
    screen_->resize(1280, 800);
    window_.show();
    screen_->show();
    GroupCard* card = cardOf(QStringLiteral("g"));
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isVisible());
    const auto* guide = screen_->findChild<EmptyStateGuide*>(QStringLiteral("groupsWelcome"));
    // Both outcomes are fine, a guide that was never made and one that is there but hidden. The
    // loop below then looks for the same message in any visible label, under whatever name.
    EXPECT_TRUE(!guide || !guide->isVisible());
    for (const QLabel* label : screen_->findChildren<QLabel*>()) {
        if (label->isVisible()) {
            EXPECT_FALSE(label->text().contains(QStringLiteral("first group"))) << label->text().toStdString();
        }
    }
}

TEST_F(GroupListScreenTest, ExpandingACardOffersItsRowsAndArchivingLeavesOnlyUnarchiveAndDelete)
{
    add({.id = QStringLiteral("g"), .name = QStringLiteral("Flat"), .type = QStringLiteral("home"), .legacyOrder = 0});
    add({.id = QStringLiteral("h"), .name = QStringLiteral("Lisbon"), .type = QStringLiteral("trip"), .legacyOrder = 1});
    open();
    GroupCard* card = cardOf(QStringLiteral("g"));
    ASSERT_TRUE(card);
    // The up arrow of the first card and the down arrow of the last are off.
    EXPECT_FALSE(card->findChild<QToolButton*>(QStringLiteral("groupCardUp"))->isEnabled());
    EXPECT_TRUE(card->findChild<QToolButton*>(QStringLiteral("groupCardDown"))->isEnabled());
    EXPECT_FALSE(cardOf(QStringLiteral("h"))->findChild<QToolButton*>(QStringLiteral("groupCardDown"))->isEnabled());

    // Emits the card's signal directly in place of a mouse click, which opens the rows. The rows
    // are built afterwards, so they are fetched with button(), which waits.
    card->findChild<Card*>()->clicked();
    QPushButton* expenses = button(card, "groupCardExpenses");
    ASSERT_TRUE(expenses);
    // The group has no expenses and no linked lists, so the rows offer to add or create. A home
    // group has no itinerary row.
    EXPECT_EQ(expenses->text(), QStringLiteral("Add Expenses"));
    EXPECT_EQ(button(card, "groupCardTodo")->text(), QStringLiteral("Create To Do List"));
    EXPECT_EQ(button(card, "groupCardIdeas")->text(), QStringLiteral("Create Ideas List"));
    EXPECT_FALSE(visible(card, "groupCardItinerary"));

    // Answers the confirmation that archiving asks for; without it the dialog would stay open for
    // a user. It remains installed until TearDown, so any later dialog in this test would be
    // confirmed too.
    setAppDialogResponder([](AppDialog& d) { d.findChild<QPushButton*>(QStringLiteral("confirmButton"))->click(); });
    button(card, "groupCardArchive")->click();
    // The stored flag comes first, then the banner, and each has its own wait, as they need not
    // arrive together.
    ASSERT_TRUE(waitUntil([this] { return fields::boolean(read(QStringLiteral("groups/g")), "archived"); }));
    ASSERT_TRUE(waitUntil([this] { return banners_.contains(QStringLiteral("Group archived")); }));
    BannerQueue::instance().clear();
    // The card is asked for again, because its content has changed with the archiving. The edit
    // button is then looked for without a wait, which works because the unarchive button has
    // already shown that the new body is there.
    card = cardOf(QStringLiteral("g"));
    ASSERT_TRUE(button(card, "groupCardUnarchive"));
    EXPECT_FALSE(visible(card, "groupCardEdit"));

    button(card, "groupCardUnarchive")->click();
    ASSERT_TRUE(waitUntil([this] { return !fields::boolean(read(QStringLiteral("groups/g")), "archived"); }));
    ASSERT_TRUE(waitUntil([this] { return banners_.contains(QStringLiteral("Group unarchived")); }));

    // A trip card offers its trip rows.
    GroupCard* trip = cardOf(QStringLiteral("h"));
    trip->findChild<Card*>()->clicked();
    ASSERT_TRUE(button(trip, "groupCardItinerary"));
    EXPECT_EQ(button(trip, "groupCardGroupKit")->text(), QStringLiteral("Group Kit List"));
}

TEST_F(GroupListScreenTest, CreatingALinkedListFromACardLinksItAndTheCardOffersToViewIt)
{
    // Bob is a member so that the test can see the group's members being copied to the new list,
    // and not just its creator.
    add({.id = QStringLiteral("g"), .name = QStringLiteral("Flat"), .members = {me_, QStringLiteral("bob")}});
    open();
    GroupCard* card = cardOf(QStringLiteral("g"));
    card->findChild<Card*>()->clicked();
    button(card, "groupCardTodo")->click();
    // The placeholder list screen opens over the list and closes at once here.
    ASSERT_TRUE(waitUntil([&] {
        // Looked up at every try, since the card rebuilds its body and an earlier pointer may
        // belong to a deleted button. The text changes once the link is known.
        QPushButton* row = visible(card, "groupCardTodo");
        return row && row->text() == QStringLiteral("View To Do List");
    }));
    const docstore::QuerySnapshot lists
        = await(store().collection(QStringLiteral("todoLists")).where(QStringLiteral("linkedGroupId"), docstore::Op::Equal, QStringLiteral("g")).get());
    // Exactly one list: the click must not create a second one. Its name comes from the group's,
    // and its members are the group's in the same order.
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(fields::string(lists.docs().front().data(), "name"), QStringLiteral("Flat Tasks"));
    EXPECT_EQ(strings(lists.docs().front().data().at(QStringLiteral("members"))), QStringList({me_, QStringLiteral("bob")}));
    EXPECT_EQ(screen_->state().flag(Tag::todo, QStringLiteral("g")), GroupListScreenState::Flag::yes);

    button(card, "groupCardIdeas")->click();
    ASSERT_TRUE(waitUntil([&] {
        QPushButton* row = visible(card, "groupCardIdeas");
        return row && row->text() == QStringLiteral("View Ideas List");
    }));
}

TEST_F(GroupListScreenTest, ThePendingDeletionPanelCountsTheDaysLeft)
{
    // A live group is needed as well, because open() waits for the list and groups that are
    // deleted do not count towards it.
    add({.id = QStringLiteral("g"), .name = QStringLiteral("Flat")});
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto& [id, ago] : {std::pair {"soon", 6.5}, std::pair {"later", 2.5}}) {
        docstore::Map data;
        data[QStringLiteral("name")] = QString::fromLatin1(id);
        docstore::Array members;
        members.push_back(docstore::Value(me_));
        data[QStringLiteral("members")] = members;
        data[QStringLiteral("admins")] = members;
        data[QStringLiteral("deleted")] = true;
        // Written here because add() stamps the current time. The results fit a period of seven
        // days, rounded up: 7 - 6.5 = 0.5 gives 1 day and 7 - 2.5 = 4.5 gives 5 days. The half
        // days keep both figures away from a boundary while the test runs.
        data[QStringLiteral("deletedAt")] = fields::timestamp(now.addSecs(-qint64(ago * 86400)));
        put(QStringLiteral("groups/") + QString::fromLatin1(id), std::move(data));
    }
    open();
    ASSERT_TRUE(waitUntil([this] { return screen_->state().pendingDeletions().size() == 2; }));
    auto* title = screen_->findChild<QToolButton*>(QStringLiteral("pendingDeletionTitle"));
    // The title is found again at every try, as it may not exist yet or may be replaced when the
    // panel is rebuilt. The condition keeps the last one found for the text check below.
    ASSERT_TRUE(waitUntil([&] { return (title = screen_->findChild<QToolButton*>(QStringLiteral("pendingDeletionTitle"))) && title->isVisible(); }));
    EXPECT_EQ(title->text(), QStringLiteral("2 groups pending deletion"));
    QStringList lines;
    for (auto* line : screen_->findChildren<QLabel*>(QStringLiteral("pendingDeletionLine")))
        if (line->isVisible())
            lines << line->text();
    // Sorted so that the check does not depend on the order of the child widgets. "later" comes
    // before "soon", and the singular "1 day" is checked along the way.
    lines.sort();
    EXPECT_EQ(lines, QStringList({QStringLiteral("\"later\" will be permanently deleted in 5 days. Restore it from Recently Deleted to keep it."),
                         QStringLiteral("\"soon\" will be permanently deleted in 1 day. Restore it from Recently Deleted to keep it.")}));
}

TEST_F(GroupListScreenTest, AFilterHidesTheOrderingControlsAndTheListFollowsIt)
{
    add({.id = QStringLiteral("g"), .name = QStringLiteral("Flat"), .type = QStringLiteral("home"), .legacyOrder = 0});
    add({.id = QStringLiteral("h"), .name = QStringLiteral("Bills"), .type = QStringLiteral("home"), .legacyOrder = 1});
    // Only Bills gets an expense, so the filter has to remove Flat and keep Bills.
    addExpense(QStringLiteral("h"), QStringLiteral("x"), 10, me_, {{me_, 10}});
    open();
    ASSERT_TRUE(cardOf(QStringLiteral("g"))->findChild<QToolButton*>(QStringLiteral("groupCardStar")));
    // While its flag is pending, Flat would pass the filter and its card would stay, so the chip
    // is clicked once the answer is in.
    ASSERT_TRUE(waitUntil([this] {
        return screen_->state().flag(Tag::expenses, QStringLiteral("g")) != GroupListScreenState::Flag::pending;
    }));
    auto* chip = screen_->findChild<Chip*>(QStringLiteral("filterChip_Bill Splits"));
    chip->click();
    ASSERT_TRUE(waitUntil([this] { return !screen_->card(QStringLiteral("g")); }));
    ASSERT_TRUE(cardOf(QStringLiteral("h")));
    ASSERT_TRUE(waitUntil([this] {
        // Fetched inside the condition, because the filter makes the screen rebuild its cards and
        // an earlier pointer might no longer be good. No card yet means trying again.
        GroupCard* c = screen_->card(QStringLiteral("h"));
        if (!c)
            return false;
        // A star hidden until the pointer comes still belongs to a shown body.
        for (auto* star : c->findChildren<QToolButton*>(QStringLiteral("groupCardStar")))
            if (star->parentWidget()->isVisible())
                return false;
        return true;
    }));
    EXPECT_FALSE(screen_->findChild<Chip*>(QStringLiteral("filterChip_Budgets"))->isEnabled());
}

// The arrows and an outlined star come with the pointer; the handle and a
// filled star (the card's favourite status) stay; the right-click menu
// holds all three.
TEST_F(GroupListScreenTest, ACardsArrowsAndStarComeWithThePointerAndAreInItsMenu)
{
    // Flat is first of two, so it can move down but not up. The arrows and the menu entries are
    // checked against that.
    add({.id = QStringLiteral("g"), .name = QStringLiteral("Flat"), .type = QStringLiteral("home"), .legacyOrder = 0});
    add({.id = QStringLiteral("h"), .name = QStringLiteral("Bills"), .type = QStringLiteral("home"), .legacyOrder = 1});
    open();
    GroupCard* card = cardOf(QStringLiteral("g"));
    ASSERT_TRUE(card);
    // The body on show: a rebuilt card drops its old one later.
    const auto live = [card](const char* name) -> QWidget* {
        // Tests the parent and not the widget itself, so it also returns an arrow or star that is
        // hidden at rest. visible() would skip exactly those.
        for (auto* w : card->findChildren<QWidget*>(QString::fromLatin1(name)))
            if (w->parentWidget()->isVisible())
                return w;
        return nullptr;
    };
    // Sends the event straight to the card, so the result does not hang on where the real pointer
    // is. Each send has taken effect when it returns, which is why the checks after it need no
    // wait.
    const auto send = [card](QEvent::Type type) {
        QEvent event(type);
        QApplication::sendEvent(card, &event);
    };
    ASSERT_TRUE(waitUntil([&] { return live("groupCardUp") && live("groupCardStar"); }));
    EXPECT_FALSE(live("groupCardUp")->isVisible());
    EXPECT_FALSE(live("groupCardDown")->isVisible());
    EXPECT_FALSE(live("groupCardStar")->isVisible());
    EXPECT_TRUE(live("groupCardHandle")->isVisible());
    EXPECT_TRUE(live("groupCardTitle")->isVisible());

    send(QEvent::Enter);
    EXPECT_TRUE(live("groupCardUp")->isVisible());
    EXPECT_TRUE(live("groupCardDown")->isVisible());
    EXPECT_TRUE(live("groupCardStar")->isVisible());
    send(QEvent::Leave);
    EXPECT_FALSE(live("groupCardDown")->isVisible());

    QWidget* body = live("groupCardTitle")->parentWidget();
    const QPoint at = body->rect().center();
    // A context menu event needs the position twice, relative to the widget and on the screen. It
    // goes to the body, the title's parent, as a right-click on the card's surface would.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, body->mapToGlobal(at));
    QApplication::sendEvent(body, &click);
    QMenu* menu = card->rowActions()->openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Move up"), QStringLiteral("Move down"), QStringLiteral("Add to favourites")}));
    // Move up is disabled and still listed, so the third entry is the favourite one, which is
    // triggered by its index below.
    EXPECT_FALSE(menu->actions().at(0)->isEnabled());
    EXPECT_TRUE(menu->actions().at(1)->isEnabled());
    menu->actions().at(2)->trigger();
    menu->close();
    ASSERT_TRUE(waitUntil([this] { return screen_->state().isFavourite(QStringLiteral("g")); }));
    // Now a status, the filled star shows at rest.
    ASSERT_TRUE(waitUntil([&] {
        QWidget* star = live("groupCardStar");
        return star && star->isVisible();
    }));
    // The pointer has left, so the arrows stay hidden. The star shows because it is filled, not
    // because the card is hovered.
    EXPECT_FALSE(live("groupCardUp")->isVisible());
}

} // namespace
