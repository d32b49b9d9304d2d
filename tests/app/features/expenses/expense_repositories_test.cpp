/*
 * Runs the expense, split, item and payment repositories against the fixture's store and checks
 * both their answers and the documents they leave behind. Tests write through a repository and
 * read back raw documents, or place raw documents and read them through a repository, which
 * exposes merging, defaults and leftovers. Expected failures are compared by error code. The last
 * test feeds the stored expenses, splits and payments to the balance calculation and then to the
 * debt plan.
 */
#include "app/features/expenses/repositories/firestore_expense_item_repository.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/firestore_expense_split_repository.h"
#include "app/shared/services/firestore_payment_repository.h"
#include "app/shared/services/balance_service.h"

#include "tests/support/app_fixture.h"

#include <algorithm>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace expense_repositories_test {

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

const QString kGroup = QStringLiteral("g1");

// Noon on a day of 2026. Equal arguments give equal times, which lets a test place a bound exactly
// on an expense's date.
QDateTime day(int month, int d) { return QDateTime(QDate(2026, month, d), QTime(12, 0)); }

// The id is left blank for the repository to assign; a test that later updates the record has to
// fill it in first.
Expense expense(const QString& title, double amount, const QString& paidBy, QDateTime date)
{
    return Expense(QString(), kGroup, title, amount, paidBy, std::move(date));
}

// The repositories are built without being given a store, yet they work on the one that the
// fixture's put, read and exists use.
class ExpenseRepositoriesTest : public AppFixture {
protected:
    FirestoreExpenseRepository expenses;
    FirestoreExpenseSplitRepository splits;

    // Spells out the group id, so it must change together with kGroup.
    QString path(const QString& expenseId) { return QStringLiteral("groups/g1/expenses/") + expenseId; }
    // Ids as the repository reports them; an expense without splits gives an empty list.
    QStringList splitIds(const QString& expenseId)
    {
        QStringList out;
        for (const ExpenseSplit& s : await(splits.getSplitsForExpense(kGroup, expenseId)))
            out << s.id;
        return out;
    }
};

// The expenses are written out of date order, so the order of the result must come from the query
// and not from the writes.
TEST_F(ExpenseRepositoriesTest, GetExpensesNewestFirstWithHalfOpenBounds)
{
    await(expenses.addExpense(kGroup, expense(QStringLiteral("Feb"), 10, QStringLiteral("a"), day(2, 1))));
    await(expenses.addExpense(kGroup, expense(QStringLiteral("Mar"), 10, QStringLiteral("a"), day(3, 1))));
    await(expenses.addExpense(kGroup, expense(QStringLiteral("Jan"), 10, QStringLiteral("a"), day(1, 1))));
    const auto titles = [](const std::vector<Expense>& list) {
        QStringList out;
        for (const Expense& e : list)
            out << e.title;
        return out;
    };
    EXPECT_EQ(titles(await(expenses.getExpenses(kGroup))),
        (QStringList{QStringLiteral("Mar"), QStringLiteral("Feb"), QStringLiteral("Jan")}));
    // The start is included and the end is not: February lies exactly on the start and is
    // returned, March lies exactly on the end and is left out.
    EXPECT_EQ(titles(await(expenses.getExpenses(kGroup, day(2, 1), day(3, 1)))), QStringList{QStringLiteral("Feb")});
    // Equal bounds make an empty range, even though an expense has exactly that date.
    EXPECT_TRUE(await(expenses.getExpenses(kGroup, day(2, 1), day(2, 1))).empty());
}

// An update writes the values that are set and leaves the stored ones alone where an optional is
// empty. Removing a receipt therefore needs its own call.
TEST_F(ExpenseRepositoriesTest, UpdateKeepsStoredOptionalsAndClearReceiptRemovesThem)
{
    Expense e = expense(QStringLiteral("Hotel"), 90, QStringLiteral("a"), day(2, 1));
    e.currencyCode = QStringLiteral("EUR");
    e.exchangeRate = 0.85;
    e.notes = QStringLiteral("two nights");
    e.id = await(expenses.addExpense(kGroup, e));
    // The receipt goes straight to the store and e never learns of it, so the update below is made
    // from a record without one and must not erase it.
    await(expenses.patchReceipt(kGroup, e.id, QStringLiteral("receipts/g1/x/receipt"), QStringLiteral("image/jpeg")));
    // Taken before the update so that the creation time can be compared afterwards.
    const docstore::Map before = read(path(e.id));

    Expense edited = e;
    edited.title = QStringLiteral("Hotel Rex");
    // An empty optional means unchanged here, not deleted: 0.85 and the notes must survive.
    edited.exchangeRate.reset();
    edited.notes.reset();
    await(expenses.updateExpense(kGroup, edited));
    docstore::Map after = read(path(e.id));
    EXPECT_EQ(after.at(QStringLiteral("title")).toString(), QStringLiteral("Hotel Rex"));
    EXPECT_EQ(after.at(QStringLiteral("exchangeRate")).toDouble(), 0.85);
    EXPECT_EQ(after.at(QStringLiteral("notes")).toString(), QStringLiteral("two nights"));
    EXPECT_EQ(after.at(QStringLiteral("createdAt")), before.at(QStringLiteral("createdAt")));
    EXPECT_TRUE(after.count(QStringLiteral("receiptStoragePath")));

    // Takes away both the path and the content type, so no half of a receipt remains.
    await(expenses.clearReceipt(kGroup, e.id));
    after = read(path(e.id));
    EXPECT_FALSE(after.count(QStringLiteral("receiptStoragePath")));
    EXPECT_FALSE(after.count(QStringLiteral("receiptContentType")));
}

// Updating must never create the document: each of the three writes reports not-found, and the
// path is still empty after them.
TEST_F(ExpenseRepositoriesTest, WritesToAMissingExpenseFail)
{
    Expense ghost = expense(QStringLiteral("x"), 1, QStringLiteral("a"), day(1, 1));
    ghost.id = QStringLiteral("ghost");
    EXPECT_EQ(errorCodeOf(expenses.updateExpense(kGroup, ghost)), QStringLiteral("not-found"));
    EXPECT_EQ(errorCodeOf(expenses.updateNextDueDate(kGroup, ghost.id, day(1, 1))), QStringLiteral("not-found"));
    EXPECT_EQ(errorCodeOf(expenses.batchUpdateCategory(kGroup, {ghost.id}, QStringLiteral("FOOD"))), QStringLiteral("not-found"));
    EXPECT_FALSE(exists(path(ghost.id)));
    // A slash would split the group id into two path segments, so the id is refused as an argument
    // instead of being looked up.
    EXPECT_EQ(errorCodeOf(expenses.getExpenses(QStringLiteral("a/b"))), QStringLiteral("invalid-argument"));
}

TEST_F(ExpenseRepositoriesTest, NextDueDateCategoryAndDelete)
{
    const QString a = await(expenses.addExpense(kGroup, expense(QStringLiteral("A"), 1, QStringLiteral("a"), day(1, 1))));
    const QString b = await(expenses.addExpense(kGroup, expense(QStringLiteral("B"), 1, QStringLiteral("a"), day(1, 2))));
    await(expenses.updateNextDueDate(kGroup, a, day(4, 1)));
    EXPECT_TRUE(read(path(a)).at(QStringLiteral("nextDueDate")).asTimestamp().has_value());
    // Passing no date clears the stored one. The check goes through the model, so it holds whether
    // the field is removed or merely empty.
    await(expenses.updateNextDueDate(kGroup, a, std::nullopt));
    EXPECT_FALSE(Expense::fromFirestore(a, read(path(a))).nextDueDate.has_value());

    // One call covers both expenses, and the loop confirms that neither was passed over.
    await(expenses.batchUpdateCategory(kGroup, {a, b}, QStringLiteral("FOOD_GROCERIES")));
    for (const Expense& e : await(expenses.getExpenses(kGroup)))
        EXPECT_EQ(e.category, QStringLiteral("FOOD_GROCERIES"));

    // Only the named expense goes; its neighbour shows that the delete did not reach further.
    await(expenses.deleteExpense(kGroup, a));
    EXPECT_FALSE(exists(path(a)));
    EXPECT_TRUE(exists(path(b)));
}

// Replacing covers whatever is stored, not just the splits this repository wrote, and ids supplied
// by the caller are not kept. An empty list leaves the expense without splits.
TEST_F(ExpenseRepositoriesTest, SetSplitsReplacesEveryStoredSplitWithFreshIds)
{
    const QString id = await(expenses.addExpenseWithSplits(kGroup,
        expense(QStringLiteral("Dinner"), 30, QStringLiteral("a"), day(1, 1)),
        {ExpenseSplit({}, {}, QStringLiteral("a"), 15), ExpenseSplit({}, {}, QStringLiteral("b"), 15)}));
    // Kept to prove later that no stored split carries an earlier id.
    const QStringList old = splitIds(id);
    ASSERT_EQ(old.size(), 2);
    // A stray split written by another client is replaced too.
    put(path(id) + QStringLiteral("/splits/stray"),
        {{QStringLiteral("expenseItemId"), id}, {QStringLiteral("userId"), QStringLiteral("c")},
            {QStringLiteral("shareAmount"), 5.0}});

    // The new shares add up to 30. Had the stray 5 survived, the count would be three and the
    // total 35.
    await(splits.setSplits(kGroup, id,
        {ExpenseSplit(QStringLiteral("reuse-me"), {}, QStringLiteral("a"), 10),
            ExpenseSplit({}, {}, QStringLiteral("b"), 20)}));
    const auto stored = await(splits.getSplitsForExpense(kGroup, id));
    ASSERT_EQ(stored.size(), 2u);
    double total = 0;
    for (const ExpenseSplit& s : stored) {
        EXPECT_FALSE(old.contains(s.id));
        EXPECT_NE(s.id, QStringLiteral("reuse-me"));
        // The item id was passed in blank, so the repository must have filled in the expense's id.
        EXPECT_EQ(s.expenseItemId, id);
        total += s.shareAmount;
    }
    EXPECT_EQ(total, 30);
    const docstore::Map doc = read(path(id) + QStringLiteral("/splits/") + stored[0].id);
    // An exact count, so any extra field written with a split shows up here.
    EXPECT_EQ(doc.size(), 3u);

    await(splits.setSplits(kGroup, id, {}));
    EXPECT_TRUE(splitIds(id).isEmpty());
}

// The expense and its splits change in one step: either both are stored or neither is.
TEST_F(ExpenseRepositoriesTest, UpdateWithSplitsIsAllOrNothing)
{
    const QString id = await(expenses.addExpenseWithSplits(kGroup,
        expense(QStringLiteral("Taxi"), 20, QStringLiteral("a"), day(1, 1)),
        {ExpenseSplit({}, {}, QStringLiteral("a"), 10), ExpenseSplit({}, {}, QStringLiteral("b"), 10)}));
    // Built from the stored document, so it carries the id and fields that the update needs.
    Expense edited = Expense::fromFirestore(id, read(path(id)));
    edited.totalAmount = 40;
    await(expenses.updateExpenseWithSplits(kGroup, edited,
        {ExpenseSplit({}, {}, QStringLiteral("a"), 20), ExpenseSplit({}, {}, QStringLiteral("b"), 20)}));
    EXPECT_EQ(read(path(id)).at(QStringLiteral("totalAmount")).toDouble(), 40);
    // Two and not four: the update removes the earlier splits as it writes the new ones.
    EXPECT_EQ(splitIds(id).size(), 2);

    // The expense is gone: the update fails and no split is written.
    await(expenses.deleteExpense(kGroup, id));
    EXPECT_EQ(errorCodeOf(expenses.updateExpenseWithSplits(kGroup, edited, {ExpenseSplit({}, {}, QStringLiteral("c"), 40)})),
        QStringLiteral("not-found"));
    // Deleting the expense leaves its two splits in the store. They must still be the old ones,
    // with no share for c from the refused update.
    const auto left = await(splits.getSplitsForExpense(kGroup, id));
    ASSERT_EQ(left.size(), 2u);
    for (const ExpenseSplit& s : left)
        EXPECT_NE(s.userId, QStringLiteral("c"));
}

// The group is read with the writes: an archived one gets nothing, a flag
// of the wrong type reads as not archived.
TEST_F(ExpenseRepositoriesTest, AnExpenseIsAddedOnlyToAGroupThatIsNotArchived)
{
    struct Case {
        const char* what;
        std::optional<docstore::Value> archived;
        bool written;
    };
    // A missing flag, a false one and a text all count as not archived; only a true boolean blocks
    // the write.
    const std::vector<Case> cases{{"archived", docstore::Value(true), false}, {"unarchived", std::nullopt, true},
        {"archived false", docstore::Value(false), true}, {"flag of the wrong type", docstore::Value(QStringLiteral("yes")), true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        docstore::Map group{{QStringLiteral("name"), docstore::Value(QStringLiteral("Flat"))}};
        if (c.archived)
            group[QStringLiteral("archived")] = *c.archived;
        // Replaces the group left by the previous round. The second case depends on it, since a
        // flag remaining from the first would refuse its expense.
        put(QStringLiteral("groups/g1"), group);
        // A new id for each round keeps an expense written earlier from satisfying the checks of a
        // later one.
        const QString id = QStringLiteral("e") + QString::number(++n);
        GroupActivity entry(QString(), ActivityType::expenseAdded, QStringLiteral("a"), QStringLiteral("Taxi"), day(1, 1));
        // Held in a variable because the two outcomes are awaited differently; the task can be
        // moved but not copied.
        QCoro::Task<> add = expenses.addExpenseWithSplitsAndActivity(kGroup, id,
            expense(QStringLiteral("Taxi"), 20, QStringLiteral("a"), day(1, 1)),
            {ExpenseSplit({}, {}, QStringLiteral("a"), 10), ExpenseSplit({}, {}, QStringLiteral("b"), 10)}, entry);
        if (c.written) {
            await(std::move(add));
        } else {
            EXPECT_EQ(errorCodeOf(std::move(add)), QStringLiteral("failed-precondition"));
        }
        // Expense, splits and activity entry share one fate: all present with two splits, or none
        // of them.
        EXPECT_EQ(exists(path(id)), c.written);
        EXPECT_EQ(splitIds(id).size(), c.written ? 2 : 0);
        EXPECT_EQ(exists(QStringLiteral("groups/g1/activity/expenseAdded_") + id), c.written);
    }
}

// Reading a group's splits goes by the expenses that exist, and the repair of a member's id
// returns how many splits it moved.
TEST_F(ExpenseRepositoriesTest, SplitsForGroupSkipOrphansAndRepairMovesOneMember)
{
    const QString a = await(expenses.addExpenseWithSplits(kGroup,
        expense(QStringLiteral("A"), 10, QStringLiteral("x"), day(1, 1)),
        {ExpenseSplit({}, {}, QStringLiteral("old"), 5), ExpenseSplit({}, {}, QStringLiteral("x"), 5)}));
    const QString b = await(expenses.addExpenseWithSplits(
        kGroup, expense(QStringLiteral("B"), 8, QStringLiteral("x"), day(1, 2)), {ExpenseSplit({}, {}, QStringLiteral("old"), 8)}));
    // Splits of a deleted expense are not part of the group any more.
    put(QStringLiteral("groups/g1/expenses/deleted/splits/s"), {{QStringLiteral("userId"), QStringLiteral("old")}});

    // Two from A and one from B. The split under the deleted expense has no parent document and is
    // not counted.
    EXPECT_EQ(await(splits.getSplitsForGroup(kGroup)).size(), 3u);
    // A member without splits is no error; the repair just reports zero.
    EXPECT_EQ(await(splits.repairMemberSplits(kGroup, QStringLiteral("nobody"), QStringLiteral("new"))), 0);
    // One split in A and one in B change hands, while x keeps its own.
    EXPECT_EQ(await(splits.repairMemberSplits(kGroup, QStringLiteral("old"), QStringLiteral("new"))), 2);
    for (const ExpenseSplit& s : await(splits.getSplitsForGroup(kGroup)))
        EXPECT_NE(s.userId, QStringLiteral("old"));
    Q_UNUSED(a);
    Q_UNUSED(b);

    await(splits.deleteSplitsForExpense(kGroup, a));
    // A's two splits are gone from the three, which leaves B's.
    EXPECT_EQ(await(splits.getSplitsForGroup(kGroup)).size(), 1u);
    await(splits.deleteSplitsForExpense(kGroup, a)); // an empty batch is fine
}

// Missing fields get defaults, but a field of the wrong type makes the read of the whole list
// fail.
TEST_F(ExpenseRepositoriesTest, ItemsReadAndDeleteAndRefuseMalformedOnes)
{
    FirestoreExpenseItemRepository items;
    // The amount is stored as an integer and must still arrive as the double 2.0.
    put(QStringLiteral("groups/g1/expenses/e/items/i1"), {{QStringLiteral("name"), QStringLiteral("Bread")}, {QStringLiteral("amount"), 2}});
    put(QStringLiteral("groups/g1/expenses/e/items/i2"), {});
    auto list = await(items.getItemsForExpense(kGroup, QStringLiteral("e")));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, QStringLiteral("Bread"));
    EXPECT_EQ(list[0].amount, 2.0);
    // The document has no such field; the id comes from the expense that was asked for.
    EXPECT_EQ(list[0].expenseId, QStringLiteral("e"));
    EXPECT_EQ(list[1].name, QString());

    put(QStringLiteral("groups/g1/expenses/e/items/i3"), {{QStringLiteral("amount"), QStringLiteral("two")}});
    EXPECT_EQ(errorCodeOf(items.getItemsForExpense(kGroup, QStringLiteral("e"))), QStringLiteral("invalid-argument"));

    // The malformed item must not stop the delete. The read after it succeeds only because that
    // item is gone too.
    await(items.deleteItemsForExpense(kGroup, QStringLiteral("e")));
    EXPECT_TRUE(await(items.getItemsForExpense(kGroup, QStringLiteral("e"))).empty());
}

// The listener first reports the current, empty list and then a write made through a second
// connection to the store.
TEST_F(ExpenseRepositoriesTest, StreamSeesAnotherWritersChange)
{
    // The callback writes to these by reference. They are declared before the registration and so
    // outlive it.
    std::vector<Expense> latest;
    int events = 0;
    auto registration = expenses.streamExpenses(kGroup, [&](const std::vector<Expense>& list) {
        latest = list;
        ++events;
    });
    // Waits for the first report, so the change below is seen as an update and not as part of the
    // starting list.
    ASSERT_TRUE(testing_support::waitUntil([&] { return events >= 1; }));
    EXPECT_TRUE(latest.empty());

    auto other = openSecond();
    const Expense e = expense(QStringLiteral("From elsewhere"), 12, QStringLiteral("b"), day(5, 1));
    await(other->collection(QStringLiteral("groups/g1/expenses")).doc(QStringLiteral("remote")).set(e.toFirestore()));
    // Waits for the content and not for a number of events, as one write may be reported more than
    // once.
    ASSERT_TRUE(testing_support::waitUntil([&] { return latest.size() == 1; }));
    EXPECT_EQ(latest[0].id, QStringLiteral("remote"));
    EXPECT_EQ(latest[0].title, QStringLiteral("From elsewhere"));
}

// What the repositories read is what the balance engine needs.
TEST_F(ExpenseRepositoriesTest, BalancesComputedFromStoredLedger)
{
    // The payer a is owed 60 after the split of 90. The payment of 30 from b brings a to 30 and b
    // to 0, and c still owes 30.
    await(expenses.addExpenseWithSplits(kGroup, expense(QStringLiteral("Rent"), 90, QStringLiteral("a"), day(1, 1)),
        {ExpenseSplit({}, {}, QStringLiteral("a"), 30), ExpenseSplit({}, {}, QStringLiteral("b"), 30),
            ExpenseSplit({}, {}, QStringLiteral("c"), 30)}));
    FirestorePaymentRepository payments;
    await(payments.addPayment(
        kGroup, Payment({}, kGroup, QStringLiteral("b"), QStringLiteral("a"), 30, day(1, 5))));

    const auto balances = BalanceService::calculateBalances(await(expenses.getExpenses(kGroup)),
        await(splits.getSplitsForGroup(kGroup)), await(payments.getPayments(kGroup)));
    // Keyed by user, so the checks do not depend on the order of the balances.
    std::map<QString, double> byUser;
    for (const Balance& b : balances)
        byUser[b.userId] = b.amount;
    EXPECT_DOUBLE_EQ(byUser[QStringLiteral("a")], 30);
    EXPECT_DOUBLE_EQ(byUser[QStringLiteral("b")], 0);
    EXPECT_DOUBLE_EQ(byUser[QStringLiteral("c")], -30);
    // A settled member takes no part in the plan, so one transfer from c to a is enough.
    const auto plan = BalanceService::simplifyDebts(balances);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].fromUserId, QStringLiteral("c"));
    EXPECT_EQ(plan[0].toUserId, QStringLiteral("a"));
}

} // namespace

} // namespace expense_repositories_test
