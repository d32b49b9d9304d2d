// Expenses while the server cannot be reached, on a real server on
// 127.0.0.1 with its own rules: Ada administers the group, Bob is a member
// whose computer loses the server for a while.

#include "app/shared/models/group_activity.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "platform/docstore/server_sync.h"
#include "tests/support/two_people_on_a_server.h"

#include <gtest/gtest.h>

#include <optional>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace expense_offline_server_test {

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class ExpenseOfflineServerTest : public TwoPeopleOnAServer {
protected:
    void SetUp() override
    {
        TwoPeopleOnAServer::SetUp();
        if (HasFatalFailure())
            return;
        docstore::Map group {{s("name"), docstore::Value(s("Lisbon"))}, {s("type"), docstore::Value(s("trip"))},
            {s("createdBy"), docstore::Value(ada())}};
        group[s("members")] = docstore::Array {docstore::Value(ada())};
        group[s("admins")] = docstore::Array {docstore::Value(ada())};
        await(adaStore().doc(s("groups/g1")).set(group));
        docstore::Map members;
        members[s("members")] = docstore::FieldValue::arrayUnion(docstore::Array {docstore::Value(bob())});
        await(adaStore().doc(s("groups/g1")).update(members));
    }

    // Bob's new expense of `amount`, split between the two, with its entry in
    // the activity log, as the add-expense screen writes it.
    QCoro::Task<> bobAdds(QString id, double amount)
    {
        Expense expense(QString(), s("g1"), s("Taxi"), amount, bob(), QDateTime::currentDateTime());
        GroupActivity entry(QString(), ActivityType::expenseAdded, bob(), s("Taxi"), QDateTime::currentDateTime());
        return expenses_.addExpenseWithSplitsAndActivity(s("g1"), id, expense,
            {ExpenseSplit({}, {}, ada(), amount / 2), ExpenseSplit({}, {}, bob(), amount / 2)}, entry);
    }
    bool adaSees(const QString& path) { return await(adaStore().doc(path).get(docstore::Source::Server)).exists(); }
    bool bobReachesTheServer() { return docstore::serverSyncOf(bobStore().engine())->isReachable(); }

    const FirestoreExpenseRepository expenses_ {};
};

} // namespace

// Out of the server's reach an expense is kept like any other write and
// reaches the others once the server is back; the app still refuses one for
// a group this computer knows to be archived.
TEST_F(ExpenseOfflineServerTest, AnExpenseMadeOutOfTheServersReachIsSentWhenItIsBack)
{
    // Bob's computer has the group, as an open screen would.
    ASSERT_TRUE(await(bobStore().doc(s("groups/g1")).get()).exists());
    stopServer();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !bobReachesTheServer(); }));

    std::optional<QString> failure;
    bool done = false;
    [](QCoro::Task<> add, bool& done, std::optional<QString>& failure) -> QCoro::Task<> {
        try {
            co_await std::move(add);
        } catch (const docstore::StoreError& e) {
            failure = e.code();
        }
        done = true;
    }(bobAdds(s("e1"), 30), done, failure);
    ASSERT_TRUE(testing_support::waitUntil([&] { return done; }, 3000)) << "the expense waits for the server";
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_TRUE(await(bobStore().doc(s("groups/g1/expenses/e1")).get()).exists());
    EXPECT_GE(docstore::serverSyncOf(bobStore().engine())->waitingWrites(), 1);

    startServerAgain();
    ASSERT_TRUE(testing_support::waitUntil([&] { return bobReachesTheServer(); }, 5000));
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return docstore::serverSyncOf(bobStore().engine())->waitingWrites() == 0; }, 5000));
    EXPECT_TRUE(adaSees(s("groups/g1/expenses/e1")));
    EXPECT_TRUE(adaSees(s("groups/g1/expenses/e1/splits/") + bob()));
    EXPECT_TRUE(adaSees(s("groups/g1/activity/expenseAdded_e1")));
}

// The server refuses a new expense or payment in an archived group, whoever
// sends it and however late; correcting or removing what the ledger holds
// stays the members'.
TEST_F(ExpenseOfflineServerTest, AnArchivedGroupsLedgerTakesNothingNewButKeepsWhatItHolds)
{
    await(bobAdds(s("e1"), 20));
    docstore::Map archived {{s("archived"), docstore::Value(true)}};
    await(adaStore().doc(s("groups/g1")).update(archived));

    // Bob's app knows now and says why.
    EXPECT_EQ(errorCodeOf(bobAdds(s("e2"), 10)), s("failed-precondition"));
    // Written past the app, as a queued write from before would arrive.
    const docstore::Map expense = Expense(QString(), s("g1"), s("Late"), 5, bob(), QDateTime::currentDateTime()).toFirestore();
    EXPECT_EQ(errorCodeOf(bobStore().doc(s("groups/g1/expenses/e3")).set(expense)), s("permission-denied"));
    docstore::Map payment {{s("payerId"), docstore::Value(bob())}, {s("payeeId"), docstore::Value(ada())},
        {s("amount"), docstore::Value(5.0)}};
    EXPECT_EQ(errorCodeOf(bobStore().doc(s("groups/g1/payments/p1")).set(payment)), s("permission-denied"));
    EXPECT_FALSE(adaSees(s("groups/g1/expenses/e3")));
    EXPECT_FALSE(adaSees(s("groups/g1/payments/p1")));

    docstore::Map renamed {{s("title"), docstore::Value(s("Airport taxi"))}};
    await(bobStore().doc(s("groups/g1/expenses/e1")).update(renamed));
    EXPECT_EQ(await(adaStore().doc(s("groups/g1/expenses/e1")).get(docstore::Source::Server)).data().at(s("title")).toString(),
        s("Airport taxi"));
    await(bobStore().doc(s("groups/g1/expenses/e1")).remove());
    EXPECT_FALSE(adaSees(s("groups/g1/expenses/e1")));
}

} // namespace expense_offline_server_test
