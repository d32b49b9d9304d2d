/*
 * Checks what a group's detail screen reads when it loads, and how a load turns due recurring
 * expenses into ordinary ones. The fixture stops the clock at one moment, signs Ana up and writes
 * three profiles; a test then stores group g1 and its expenses through the repository. loadData()
 * and loadDataFresh() are awaited for their result, while start() and the reloads are followed
 * through the state's status. Comparing a load's result with a separate read of the store tells
 * what was shown from what was written.
 */
#include "app/features/groups/screens/group_detail_state.h"

#include "app/features/payments/repositories/activity_repository.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/utils/clock.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QSignalSpy>

#include <algorithm>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

using testing_support::s;

class GroupDetailLoadTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Due dates are given relative to kNow, so a fixed clock makes the same expenses due on
        // whatever day the tests run. The setting is global, so TearDown has to undo it.
        Clock::setFixed(kNow);
        me_ = signUp(s("ana@example.org")).uid;
        put(s("users/") + me_, fieldsOf(s("displayName"), s("Ana"), s("email"), s("ana@example.org")));
        put(s("users/ben"), fieldsOf(s("displayName"), s("Ben"), s("email"), s("ben@example.org")));
        put(s("users/zoe"), fieldsOf(s("displayName"), s("Zoe"), s("email"), s("zoe@example.org")));
    }
    void TearDown() override
    {
        Clock::reset();
        AppFixture::TearDown();
    }

    // A group of Ana and Ben; no "currencies" field unless given.
    void makeGroup(bool archived = false, std::optional<QStringList> currencies = std::nullopt)
    {
        // Zoe has a profile but is neither member nor admin, so she can appear in a load only
        // through the ledger.
        docstore::Map group = fieldsOf(s("name"), s("Flat"), s("type"), s("home"), s("createdBy"), me_);
        group[s("members")] = fields::stringArray({me_, s("ben")});
        group[s("admins")] = fields::stringArray({me_});
        if (currencies)
            group[s("currencies")] = fields::stringArray(*currencies);
        // An active group has no archived field at all, rather than one set to false.
        if (archived)
            group[s("archived")] = true;
        put(s("groups/g1"), group);
    }
    // Splits the amount evenly: 30 among zoe and ben gives 15 each. The ids are passed in empty,
    // and the stored expense's id is returned. Unless a rule and a due date are given, the expense
    // does not recur.
    QString addExpense(const char* title, const char* paidBy, double amount, std::vector<const char*> sharers,
        RecurrenceRule recurrence = RecurrenceRule::none, std::optional<QDateTime> due = std::nullopt)
    {
        Expense e(QString(), s("g1"), s(title), amount, s(paidBy), kNow.addDays(-40));
        e.recurrence = recurrence;
        e.nextDueDate = due;
        std::vector<ExpenseSplit> splits;
        for (const char* user : sharers)
            splits.emplace_back(QString(), QString(), s(user), amount / double(sharers.size()));
        return await(expenses_.addExpenseWithSplits(s("g1"), e, splits));
    }
    // The archived flag here is what the screen was told when opened; it can differ from the flag
    // makeGroup() stores.
    GroupDetailArgs args(bool archived = false) const
    {
        return GroupDetailArgs{s("g1"), s("Flat"), GroupType::home, archived, 0};
    }
    // Reads past the state under test, straight from the repository.
    std::vector<Expense> stored() { return await(expenses_.getExpenses(s("g1"))); }

    static inline const QDateTime kNow = QDateTime(QDate(2026, 3, 15), QTime(12, 0), Qt::UTC);
    QString me_;
    FirestoreExpenseRepository expenses_;
};

TEST_F(GroupDetailLoadTest, ReadsTheGroupsSettingsTheUsersCurrencyAndEveryoneTheLedgerNames)
{
    makeGroup();
    put(s("users/") + me_,
        fieldsOf(s("displayName"), s("Ana"), s("email"), s("ana@example.org"), s("defaultCurrency"), s("EUR")));
    // Zoe left the group but still paid and shares.
    addExpense("Taxi", "zoe", 30, {"zoe", "ben"});

    GroupDetailScreenState state(args());
    const GroupLedgerLoad load = await(state.loadData());
    // The group names no currency and so falls back to GBP, while the display currency comes from
    // Ana's own document.
    EXPECT_EQ(load.settings.currencies, QStringList{s("GBP")});
    EXPECT_EQ(load.settings.displayCurrency, s("EUR"));
    EXPECT_EQ(load.settings.admins, QStringList{me_});
    EXPECT_EQ(load.settings.members, (QStringList{me_, s("ben")}));
    QStringList profiles;
    for (const User& u : load.data.profiles)
        profiles << u.id;
    // Members come first in group order, then Zoe, who is found only as payer and sharer of the
    // taxi.
    EXPECT_EQ(profiles, (QStringList{me_, s("ben"), s("zoe")}));
    ASSERT_EQ(load.data.expenses.size(), 1u);
    EXPECT_EQ(load.data.splits.size(), 2u);

    state.start();
    ASSERT_TRUE(waitUntil([&] { return state.status() == GroupDetailScreenState::Status::ready; }));
    EXPECT_EQ(state.view()->names.value(s("zoe")), s("Zoe"));
    EXPECT_TRUE(state.view()->admin);
}

TEST_F(GroupDetailLoadTest, AMissingOrDamagedGroupLeavesTheDefaultsAndAFailedLedgerReadSaysWhy)
{
    // Currencies holds a string and admins a number where lists are expected, and members is
    // absent. The load must fall back, not fail.
    put(s("groups/g1"), fieldsOf(s("name"), s("Flat"), s("currencies"), s("not a list"), s("admins"), qint64(7)));
    GroupDetailScreenState state(args());
    const GroupLedgerLoad load = await(state.loadData());
    EXPECT_EQ(load.settings.currencies, QStringList{s("GBP")});
    EXPECT_TRUE(load.settings.admins.isEmpty());
    EXPECT_TRUE(load.data.expenses.empty());

    setReadsFail(true);
    state.start();
    ASSERT_TRUE(waitUntil([&] { return state.status() == GroupDetailScreenState::Status::failed; }));
    EXPECT_TRUE(state.errorText().startsWith(s("Error: "))) << state.errorText().toStdString();
    // The prefix alone is 7 characters long, so a longer text means that a reason follows it.
    EXPECT_GT(state.errorText().size(), 7);
    EXPECT_EQ(state.view(), nullptr);
}

TEST_F(GroupDetailLoadTest, DueRecurringExpensesBecomeOneOccurrenceEachInOneExtraPass)
{
    makeGroup();
    // The temporary byte array behind constData() lives until the end of this statement, and
    // addExpense() has finished with the pointer by then.
    const QString rent = addExpense("Rent", me_.toUtf8().constData(), 900, {"ben"}, RecurrenceRule::monthly,
        kNow.addDays(-1));
    addExpense("Gym", "ben", 40, {"ben"}, RecurrenceRule::weekly, kNow.addDays(-2));
    addExpense("Later", "ben", 10, {"ben"}, RecurrenceRule::weekly, kNow.addDays(3));

    GroupDetailScreenState state(args());
    const GroupLedgerLoad load = await(state.loadData());
    // Both due ones, once each, shown by the same load.
    EXPECT_EQ(load.data.expenses.size(), 5u);
    EXPECT_EQ(stored().size(), 5u);
    // An occurrence has the title of its source, so the id tells the two apart.
    const auto occurrence = std::find_if(load.data.expenses.begin(), load.data.expenses.end(), [&](const Expense& e) {
        return e.title == s("Rent") && e.id != rent;
    });
    ASSERT_NE(occurrence, load.data.expenses.end());
    // The occurrence does not recur itself, so it cannot produce more of them. It is dated on the
    // day it was due, not on the day of the load.
    EXPECT_EQ(occurrence->recurrence, RecurrenceRule::none);
    EXPECT_EQ(occurrence->expenseDate, kNow.addDays(-1));
    EXPECT_EQ(load.data.splits.size(), 5u);

    // Not due again until next month: a second load adds nothing.
    static_cast<void>(await(state.loadData()));
    EXPECT_EQ(stored().size(), 5u);
}

TEST_F(GroupDetailLoadTest, OverlappingLoadsCreateAnOccurrenceOnceAndBothShowIt)
{
    makeGroup();
    addExpense("Rent", "ben", 900, {"ben"}, RecurrenceRule::monthly, kNow.addDays(-1));
    GroupDetailScreenState state(args());
    // A QCoro task starts running when it is called, so both loads are under way before either is
    // awaited. Awaiting the first before calling the second would not test any overlap.
    QCoro::Task<GroupLedgerLoad> first = state.loadData();
    QCoro::Task<GroupLedgerLoad> second = state.loadDataFresh();
    const GroupLedgerLoad a = await(std::move(first));
    const GroupLedgerLoad b = await(std::move(second));
    // The recurring Rent and one occurrence; if each load had made its own there would be three.
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(a.data.expenses.size(), 2u);
    EXPECT_EQ(b.data.expenses.size(), 2u);

    // The same through the screen's own reloads, started back to back.
    addExpense("Phone", "ben", 20, {"ben"}, RecurrenceRule::monthly, kNow.addDays(-1));
    state.reload();
    state.reloadFresh();
    state.reload();
    ASSERT_TRUE(waitUntil([&] { return state.status() == GroupDetailScreenState::Status::ready; }));
    const std::vector<Expense> now = stored();
    // Again the source and one occurrence, although three reloads were started.
    EXPECT_EQ(std::count_if(now.begin(), now.end(), [](const Expense& e) { return e.title == s("Phone"); }), 2);
}

TEST_F(GroupDetailLoadTest, AnArchivedGroupGetsNoOccurrences)
{
    // Opened as archived, or archived meanwhile though opened as active.
    for (const bool openedArchived : {true, false}) {
        // The stored flag is the opposite of the one passed to the screen, so in each round just
        // one of the two says archived, and that one is enough.
        makeGroup(/*archived=*/!openedArchived);
        addExpense("Rent", "ben", 900, {"ben"}, RecurrenceRule::monthly, kNow.addDays(-1));
        GroupDetailScreenState state(args(openedArchived));
        const GroupLedgerLoad load = await(state.loadData());
        // Both rounds write to the same store, so the second finds two expenses; comparing the
        // sizes works for either.
        EXPECT_EQ(load.data.expenses.size(), stored().size());
        // An occurrence would have no recurrence rule, so finding a rule on each stored expense
        // shows that none was made.
        for (const Expense& e : stored())
            EXPECT_NE(e.recurrence, RecurrenceRule::none) << openedArchived;
        EXPECT_TRUE(load.settings.isArchived);
    }
}

TEST_F(GroupDetailLoadTest, CurrentDataWaitsForTheLoadInProgress)
{
    makeGroup();
    addExpense("Taxi", "ben", 30, {"ben"});
    GroupDetailScreenState state(args());
    state.start();
    // Called right after start() without waiting for ready. The one expense shows that the call
    // gave the loaded ledger and not an empty answer.
    const std::optional<GroupLedgerData> data = await(state.currentData());
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->expenses.size(), 1u);
}

TEST_F(GroupDetailLoadTest, OnlyTheTwentyNewestActivityEntriesAreRead)
{
    makeGroup();
    const ActivityRepository activity(s("g1"));
    // Five entries more than the limit, so a load without it would return 25.
    for (int i = 0; i < 25; ++i)
        static_cast<void>(await(activity.addActivity(GroupActivity(
            QString(), ActivityType::expenseAdded, me_, QString::number(i), kNow))));
    GroupDetailScreenState state(args());
    EXPECT_EQ(await(state.loadData()).data.activities.size(), 20u);
}

} // namespace
