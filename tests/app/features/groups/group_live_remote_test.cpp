// Two people on two computers share a group through one server on
// 127.0.0.1: what one writes reaches the other's open screens.

#include "app/features/expenses/expenses_feature.h"
#include "app/features/expenses/screens/spending_summary_screen.h"
#include "app/features/groups/group_list_screen.h"
#include "app/features/groups/group_list_state.h"
#include "app/features/groups/ledger/expenses_tab.h"
#include "app/features/groups/screens/group_detail_screen.h"
#include "app/features/groups/screens/group_detail_state.h"
#include "app/features/groups/screens/total_balance_screen.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/payment.h"
#include "app/shared/services/live_reload.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/shared/widgets/changed_elsewhere.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/remote/remote_engine.h"
#include "tests/platform/remote/remote_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QSignalSpy>
#include <QTabWidget>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace group_live_remote_test {

using namespace orvello;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

namespace {

// One person's computer: an account on the server and a store over it.
struct Computer {
    // Members are destroyed in reverse order, so the store and the engine go before the cache
    // directory and the connection they were built over. Keep the device first.
    RemoteDevice device;
    QTemporaryDir cache;
    std::shared_ptr<docstore::RemoteEngine> engine;
    std::shared_ptr<docstore::DocumentStore> store;
    QString uid;

    // The account must exist before the engine is told whose data it holds, and the store is built
    // last, over an engine that already has its account. Each step waits for the one before it.
    Computer(const QUrl& url, const QString& email)
        : device(url)
    {
        await(device.auth->restoreSession());
        uid = await(device.auth->createUserWithEmailAndPassword(email, kPassword)).uid;
        engine = std::make_shared<docstore::RemoteEngine>(docstore::RemoteEngine::Options {device.connection, cache.path()});
        engine->setAccount(uid);
        store = std::make_shared<docstore::DocumentStore>(engine);
    }
};

// Both computers talk to one server, but only Bob's store is installed as the services of this
// process. Screens therefore read through Bob's store, while the helpers write the ledger through
// Ada's, so a new expense can reach a screen only by way of the server.
class GroupLiveRemoteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ada_ = std::make_unique<Computer>(server_.url(), s("ada@example.com"));
        bob_ = std::make_unique<Computer>(server_.url(), s("bob@example.com"));
        // The app on this process is Bob's.
        namespace plugins = platform::plugins;
        // The deleter does nothing because Bob's device keeps ownership of the auth object. The
        // registry is declared after the computers and is destroyed before them, so this pointer
        // does not outlive what it points to.
        std::shared_ptr<platform::Auth> auth(bob_->device.auth.get(), [](platform::Auth*) {});
        registry_.add<docstore::DocumentStore>(QString::fromLatin1(plugins::kDocumentStore), bob_->store);
        registry_.add<platform::Auth>(QString::fromLatin1(plugins::kAuth), auth);
        PlatformServices::install(&registry_);

        put(*ada_, s("users/") + ada_->uid, {{s("displayName"), docstore::Value(s("Ada"))}});
        put(*bob_, s("users/") + bob_->uid, {{s("displayName"), docstore::Value(s("Bob"))}});
        docstore::Map group {{s("name"), docstore::Value(s("Flat"))}, {s("type"), docstore::Value(s("home"))},
            {s("createdBy"), docstore::Value(ada_->uid)}};
        // Both people are members, while Ada alone is creator and administrator.
        group[s("members")] = fields::stringArray({ada_->uid, bob_->uid});
        group[s("admins")] = fields::stringArray({ada_->uid});
        group[s("currencies")] = fields::stringArray({s("GBP")});
        put(*ada_, s("groups/g1"), group);
        // Each test starts from this one expense: a count of 1, and a balance of -40 for Bob.
        addExpense(s("Rent"), 40);
        window_.resize(480, 800);
        window_.show();
        BannerQueue::instance().attach(&window_);
    }
    // The screens go first, while the services and the banner queue they may use are still in
    // place. Either pointer may be null here, because a test opens at most one of the screens and
    // a QPointer clears itself when its widget is destroyed; deleting null does nothing. The queue
    // outlives the test, so it has to let go of the window.
    void TearDown() override
    {
        delete detail_.data();
        delete list_.data();
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(nullptr);
        PlatformServices::install(nullptr);
        // Requests still on their way end from the event loop.
        for (int pass = 0; pass < 5; ++pass)
            QCoreApplication::processEvents();
    }

    // Returns only once the write has finished, so writes made one after another keep their order.
    static void put(Computer& computer, const QString& path, docstore::Map data)
    {
        await(computer.store->doc(path).set(std::move(data)));
    }
    // Ada pays; the expense is Bob's to share.
    void addExpense(const QString& title, double amount)
    {
        // Asking for the reference first gives the expense its id before anything is stored; the
        // split needs the same id.
        const docstore::DocumentReference doc = ada_->store->collection(s("groups/g1/expenses")).doc();
        Expense e(doc.id(), s("g1"), title, amount, ada_->uid, QDateTime::currentDateTimeUtc());
        await(doc.set(e.toFirestore()));
        // Bob's split is the whole amount, so each expense lowers his balance by its full value.
        // It is a second write after the expense, which means a listener can see the expense
        // before its split exists.
        await(doc.collection(s("splits")).doc().set(ExpenseSplit(QString(), doc.id(), bob_->uid, amount).toFirestore()));
    }
    // Goes out through Ada's store although it names both people, so to Bob's screen it is a
    // change from elsewhere.
    void settle(double amount)
    {
        const docstore::DocumentReference doc = ada_->store->collection(s("groups/g1/payments")).doc();
        Payment p(doc.id(), s("g1"), bob_->uid, ada_->uid, amount, QDateTime::currentDateTimeUtc());
        await(doc.set(p.toFirestore()));
    }
    // Waits until the first load is ready, since the counting helpers below read the view. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value. The
    // reference stays usable until the widget is deleted, normally in TearDown.
    GroupDetailScreen& openDetail(int tab)
    {
        detail_ = new GroupDetailScreen(GroupDetailArgs {s("g1"), s("Flat"), GroupType::home, false, tab}, &window_);
        detail_->resize(480, 800);
        detail_->show();
        EXPECT_TRUE(waitUntil([this] { return detail_->state()->status() == GroupDetailScreenState::Status::ready; }));
        return *detail_;
    }
    // Needs a loaded view. The cast to int lets tests compare with plain literals without mixing
    // signed and unsigned.
    int shownExpenses() const { return int(detail_->state()->view()->visibleExpenses.size()); }
    int shownPayments() const { return int(detail_->state()->view()->data.payments.size()); }

    RemoteServer server_;
    std::unique_ptr<Computer> ada_;
    std::unique_ptr<Computer> bob_;
    platform::PluginRegistry registry_;
    QWidget window_;
    QPointer<GroupDetailScreen> detail_;
    QPointer<GroupListScreen> list_;
};

} // namespace

// Moves away from the opening tab, then has Ada write twice. Both changes must arrive without
// resetting the tab or leaving the ready state.
TEST_F(GroupLiveRemoteTest, AnExpenseAndASettlementReachTheOtherPersonsOpenLedgerWhichKeepsItsTab)
{
    GroupDetailScreen& screen = openDetail(0);
    ASSERT_EQ(shownExpenses(), 1);
    // Bob looks at his settlements when Ada's expense comes in.
    screen.tabs()->setCurrentIndex(2);
    // The ledger on screen stays there while the change loads: no spinner
    // in its place.
    bool blanked = false;
    // Checked at every change signal and never set back to false, so a short spell of loading
    // between two polls of waitUntil is still caught.
    QObject::connect(screen.state(), &GroupDetailScreenState::changed, &screen, [&] {
        blanked = blanked || screen.state()->status() != GroupDetailScreenState::Status::ready;
    });

    QElapsedTimer took;
    took.start();
    addExpense(s("Groceries"), 30);
    // The rent plus the groceries make 2. The last argument is the time allowed, in milliseconds.
    EXPECT_TRUE(waitUntil([&] { return shownExpenses() == 2; }, 2000)) << "not shown after " << took.elapsed() << " ms";
    EXPECT_EQ(screen.tabs()->currentIndex(), 2);
    EXPECT_EQ(screen.state()->status(), GroupDetailScreenState::Status::ready);

    took.restart();
    settle(25);
    EXPECT_TRUE(waitUntil([&] { return shownPayments() == 1; }, 2000)) << "not shown after " << took.elapsed() << " ms";
    EXPECT_EQ(screen.tabs()->currentIndex(), 2);
    // Read at the end, so it covers both the expense and the settlement.
    EXPECT_FALSE(blanked);
}

TEST_F(GroupLiveRemoteTest, TheExpensesTabKeepsItsFiltersAndWhereItWasScrolled)
{
    // Amounts run from 10 to 33, which with the rent of 40 makes 25 expenses.
    for (int i = 0; i < 24; ++i)
        addExpense(s("Shop %1").arg(i), 10 + i);
    GroupDetailScreen& screen = openDetail(0);
    ExpensesTab* tab = screen.expensesTab();
    ASSERT_EQ(tab->filteredExpenses().size(), 25u);
    tab->setMinAmountText(s("20"));
    // Shops 10 to 23 cost 20 to 33, which is 14 matches; the rent makes 15.
    ASSERT_EQ(tab->filteredExpenses().size(), 15u);
    // Lets pending layout work run, so that the scroll bar's range fits the filtered list before
    // it is read.
    QCoreApplication::processEvents();
    QScrollBar* bar = tab->verticalScrollBar();
    // A scroll bar clamps its value to its maximum, so with a shorter list the 200 set below would
    // not hold.
    ASSERT_GT(bar->maximum(), 200) << "the fixture's list is too short to scroll";
    bar->setValue(200);

    addExpense(s("Groceries"), 30);
    addExpense(s("Stamps"), 2);
    // Counts the ledger's expenses, not the tab's filtered ones: 25 and 2 new make 27.
    ASSERT_TRUE(waitUntil([&] { return shownExpenses() == 27; }, 2000));
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
    // One new expense lies on each side of the filter: 30 joins the 15 already shown, while 2
    // stays out. A lost filter would show 27.
    EXPECT_EQ(tab->filteredExpenses().size(), 16u) << "the amount filter went";
    EXPECT_EQ(tab->minAmountBox()->text(), s("20"));
    EXPECT_EQ(bar->value(), 200);
}

TEST_F(GroupLiveRemoteTest, AnOpenSpendingSummaryFollowsTheLedgerOnTheTabItShows)
{
    registerExpensesFeature();
    QStackedWidget stack;
    stack.resize(480, 800);
    // The navigator is shared by the whole process and the stack is local to this test, hence the
    // detaching at the end.
    Navigator::instance().attach(&stack);
    stack.show();
    GroupDetailScreen& screen = openDetail(0);
    Navigator::instance().setRoot(&screen);

    bool closed = false;
    // A coroutine lambda reads its captures from the closure object, so the closure is kept in a
    // named variable that outlives the call. The flag turns true only when the awaited summary has
    // been closed.
    const auto open = [&]() -> QCoro::Task<> {
        co_await screen.openSpendingSummary();
        closed = true;
    };
    QCoro::Task<> opening = open();
    // The summary opens asynchronously, so its pointer can be taken only once it is on top.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SpendingSummaryScreen*>(Navigator::instance().top()) != nullptr; }));
    auto* summary = qobject_cast<SpendingSummaryScreen*>(Navigator::instance().top());
    ASSERT_EQ(summary->inputs().expenses.size(), 1u);
    summary->tabBar()->setCurrentIndex(2);

    addExpense(s("Groceries"), 30);
    EXPECT_TRUE(waitUntil([&] { return summary->inputs().expenses.size() == 2; }, 2000));
    EXPECT_EQ(summary->tabBar()->currentIndex(), 2);
    // The tab bar and the pages are separate widgets; a reload that reset just one of them would
    // leave them out of step.
    EXPECT_EQ(summary->pages()->currentIndex(), 2);
    EXPECT_EQ(summary->inputs().groupName, s("Flat"));

    // Popping the summary lets the co_await above finish, which the flag then shows.
    Navigator::instance().pop();
    EXPECT_TRUE(waitUntil([&] { return closed; }));
    Navigator::instance().attach(nullptr);
}

TEST_F(GroupLiveRemoteTest, TheOtherPersonsOpenGroupListShowsTheNewTotal)
{
    list_ = new GroupListScreen();
    list_->setParent(&window_);
    list_->resize(480, 800);
    // Changing a widget's parent hides it, so show has to come after setParent.
    list_->show();
    GroupListScreenState& state = list_->state();
    // A card asks for its total once its group is listed, as here.
    ASSERT_TRUE(waitUntil([&] { return state.sortedIds() == std::vector<QString> {s("g1")}; }));
    // The total must have arrived with a count of 1 first; otherwise a late first load could pass
    // for a live update.
    ASSERT_TRUE(waitUntil([&] {
        const auto& cached = state.summaryFor(s("g1"), {}, false, s("GBP"));
        return cached.finished && cached.value && cached.value->expenseCount == 1;
    }));

    // Serves only the failure message, as do the watched keys and the count, where -1 stands for
    // no value.
    int reloads = 0;
    if (state.liveReload())
        QObject::connect(state.liveReload(), &LiveReload::reloading, &state, [&] { ++reloads; });
    QElapsedTimer took;
    took.start();
    addExpense(s("Groceries"), 30);
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto& cached = state.summaryFor(s("g1"), {}, false, s("GBP"));
            return cached.value && cached.value->expenseCount == 2;
        },
        2000))
        << "not shown after " << took.elapsed() << " ms, " << reloads << " reloads; following "
        << (state.liveReload() ? state.liveReload()->watchedKeys().join(u',').toStdString() : std::string("nothing"))
        << "; finished " << state.summaryFor(s("g1"), {}, false, s("GBP")).finished << ", count "
        << (state.summaryFor(s("g1"), {}, false, s("GBP")).value ? state.summaryFor(s("g1"), {}, false, s("GBP")).value->expenseCount : -1);
}

TEST_F(GroupLiveRemoteTest, TheOtherPersonsOpenGroupListShowsAListNewlyLinkedToTheGroup)
{
    list_ = new GroupListScreen();
    list_->setParent(&window_);
    list_->resize(480, 800);
    list_->show();
    GroupListScreenState& state = list_->state();
    ASSERT_TRUE(waitUntil([&] { return state.sortedIds() == std::vector<QString> {s("g1")}; }));
    // Waits for a definite no, so that the later yes can come only from the newly linked list.
    ASSERT_TRUE(waitUntil([&] {
        const auto& cached = state.linkedListsFor(s("g1"));
        return cached.finished && state.flag(GroupListScreenState::FilterTag::todo, s("g1"))
            == GroupListScreenState::Flag::no;
    }));
    EXPECT_FALSE(state.linkedListsFor(s("g1")).value && state.linkedListsFor(s("g1")).value->todoList);

    // The link is stored on the list itself; the group document is not touched. Bob is among the
    // list's members.
    docstore::Map list {{s("name"), docstore::Value(s("Flat jobs"))}, {s("createdBy"), docstore::Value(ada_->uid)},
        {s("linkedGroupId"), docstore::Value(s("g1"))}};
    list[s("members")] = fields::stringArray({ada_->uid, bob_->uid});
    put(*ada_, s("todoLists/l1"), list);
    // The card's to-do row and the "has a to-do list" filter both follow.
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto& cached = state.linkedListsFor(s("g1"));
            return cached.finished && cached.value && cached.value->todoList
                && state.flag(GroupListScreenState::FilterTag::todo, s("g1")) == GroupListScreenState::Flag::yes;
        },
        2000));
}

TEST_F(GroupLiveRemoteTest, TheOtherPersonsTotalBalanceMovesWithANewExpenseInAGroupItCounts)
{
    // Runs the state without its screen.
    TotalBalanceState state;
    state.start();
    ASSERT_TRUE(waitUntil([&] { return state.status() == TotalBalanceState::Status::delivered; }));
    // Ada paid the rent of 40 and all of it is Bob's share.
    EXPECT_DOUBLE_EQ(state.data()->myBalance, -40);
    bool blanked = false;
    QObject::connect(&state, &TotalBalanceState::changed, &state,
        [&] { blanked = blanked || state.status() != TotalBalanceState::Status::delivered; });

    addExpense(s("Groceries"), 30);
    // Another 30 takes -40 to -70. Whole numbers of this size are exact in a double, so == is
    // sound here.
    EXPECT_TRUE(waitUntil([&] { return state.data() && state.data()->myBalance == -70; }, 2000));
    EXPECT_FALSE(blanked);
}

// An open sheet holds the reload back: the signal and the banner come at once, the new data only
// after the sheet is dismissed.
TEST_F(GroupLiveRemoteTest, ALedgerWithASheetOpenSaysItChangedAndWaitsUntilItCloses)
{
    GroupDetailScreen& screen = openDetail(0);
    LiveReload* live = screen.state()->liveReload();
    ASSERT_NE(live, nullptr);
    // Attached before the write, so the signal cannot be missed.
    QSignalSpy told(live, &LiveReload::changedElsewhere);
    // As the settle sheet opens over the ledger.
    QPointer<BottomSheet> sheet = BottomSheet::open(new QLabel(s("Settle up")), BottomSheet::Options {}, &window_);
    ASSERT_TRUE(sheet);
    // The sheet has to be on screen before Ada writes, or the ledger could reload straight away.
    ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }));

    addExpense(s("Groceries"), 30);
    ASSERT_TRUE(waitUntil([&] { return told.size() == 1; }, 2000));
    EXPECT_EQ(shownExpenses(), 1) << "replaced under an open form";
    ASSERT_NE(BannerQueue::instance().current(), nullptr);
    EXPECT_EQ(BannerQueue::instance().current()->text(), kChangedElsewhereText);

    // Closing the sheet is the only step needed: the held change loads and the banner leaves by
    // itself.
    sheet->dismiss();
    EXPECT_TRUE(waitUntil([&] { return shownExpenses() == 2; }, 2000));
    EXPECT_TRUE(waitUntil([&] { return BannerQueue::instance().current() == nullptr; }, 2000));
}

} // namespace group_live_remote_test
