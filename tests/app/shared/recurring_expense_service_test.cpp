/*
 * Checks how due recurring expenses turn into ordinary ones. The recurring expense carries the
 * rule and the next due date; processDue() takes expenses and splits that were loaded earlier,
 * writes an occurrence with its own splits and receipt copy, moves the due date on by one period,
 * and returns how many occurrences it made. Since the loaded lists can be out of date, tests also
 * run it on stale data, as two tasks at once, and through two stores on one file. The clock is
 * fixed, so what is due does not depend on the day of the run.
 */
#include "app/shared/services/recurring_expense_service.h"

#include "app/shared/services/receipt_repository.h"
#include "app/shared/utils/clock.h"
#include "tests/support/app_fixture.h"

#include <algorithm>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace recurring_expense_service_test {

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// Without a time zone argument QDateTime takes the values as local time. Leaving out hour and
// minute gives midnight.
QDateTime local(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// Tuesday 10 March 2026, 12:00 local time.
const QDateTime kNow = local(2026, 3, 10, 12);

class RecurringExpenseServiceTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(kNow);
    }
    void TearDown() override
    {
        // The fixed time is global state, so it must be released here or it would carry over into
        // other tests of the same binary.
        Clock::reset();
        AppFixture::TearDown();
    }

    // A recurring monthly rent of 900 paid by "a", split 600 / 300.
    QString addRecurring(const QString& group, RecurrenceRule rule, std::optional<QDateTime> due,
        std::vector<ExpenseSplit> shares = {ExpenseSplit({}, {}, QStringLiteral("a"), 600),
            ExpenseSplit({}, {}, QStringLiteral("b"), 300)},
        std::optional<QString> receipt = std::nullopt)
    {
        // The expense date lies well before the due dates used with it, so a check can tell
        // whether an occurrence took the due date or the date of the original.
        Expense e(QString(), group, QStringLiteral("Rent"), 900, QStringLiteral("a"), local(2025, 12, 1));
        e.currencyCode = QStringLiteral("EUR");
        e.exchangeRate = 0.86;
        e.category = QStringLiteral("HOUSING_RENT");
        e.recurrence = rule;
        e.nextDueDate = due;
        e.notes = QStringLiteral("flat 3");
        e.receiptStoragePath = receipt;
        if (receipt)
            e.receiptContentType = QStringLiteral("application/pdf");
        return await(expenseRepo.addExpenseWithSplits(group, e, std::move(shares)));
    }

    // What the ledger does when it loads: read, then process.
    QCoro::Task<int> load(const QString& group)
    {
        // The group is a reference parameter, so the caller's string must live until the task
        // ends. Awaiting the call in the same expression ensures that even for a temporary.
        std::vector<Expense> list = co_await expenseRepo.getExpenses(group);
        std::vector<ExpenseSplit> shares = co_await splitRepo.getSplitsForGroup(group);
        co_return co_await RecurringExpenseService::processDue(expenseRepo, list, group, splitRepo, shares);
    }

    Expense stored(const QString& group, const QString& id)
    {
        return Expense::fromFirestore(id, read(QStringLiteral("groups/%1/expenses/%2").arg(group, id)));
    }
    // The expenses of `group` other than `recurringId`, oldest first.
    std::vector<Expense> occurrences(const QString& group, const QString& recurringId)
    {
        std::vector<Expense> out;
        for (const Expense& e : await(expenseRepo.getExpenses(group))) {
            if (e.id != recurringId)
                out.push_back(e);
        }
        // getExpenses() returns the newest first, so the list is turned round.
        std::reverse(out.begin(), out.end());
        return out;
    }

    FirestoreExpenseRepository expenseRepo;
    FirestoreExpenseSplitRepository splitRepo;
    ReceiptRepository receipts;
};

TEST_F(RecurringExpenseServiceTest, CreatesOneOccurrencePerDueExpenseAndMovesItsDueDate)
{
    struct Case {
        const char* name;
        RecurrenceRule rule;
        std::optional<QDateTime> due;
        std::optional<QDateTime> next; // none: nothing is due
    };
    // Now is 10 March 2026, 12:00, and a due date up to that moment counts: midnight today is due,
    // 11 March is not. The weekly step keeps the time of day, 9 March 18:30 to 16 March 18:30,
    // while the yearly one lands on midnight, 1 June 2023 9:00 to 1 June 2024 0:00. That new date
    // is still in the past, yet one load makes only one occurrence.
    const Case cases[] = {
        {"weeklyDueYesterday", RecurrenceRule::weekly, local(2026, 3, 9, 18, 30), local(2026, 3, 16, 18, 30)},
        {"monthlyDueAtMidnightToday", RecurrenceRule::monthly, local(2026, 3, 10), local(2026, 4, 10)},
        {"monthlyDueTomorrow", RecurrenceRule::monthly, local(2026, 3, 11), std::nullopt},
        {"recurringWithoutDueDate", RecurrenceRule::weekly, std::nullopt, std::nullopt},
        {"dueDateButNotRecurring", RecurrenceRule::none, local(2026, 3, 1), std::nullopt},
        // The ledger's monthly step keeps a series from the 31st in the
        // following month, at its last day.
        {"monthlyFrom31January", RecurrenceRule::monthly, local(2026, 1, 31), local(2026, 2, 28)},
        {"monthlyFrom31JanuaryOfALeapYear", RecurrenceRule::monthly, local(2024, 1, 31), local(2024, 2, 29)},
        {"yearlyLongOverdue", RecurrenceRule::yearly, local(2023, 6, 1, 9), local(2024, 6, 1)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own group, because load() processes a whole group and would pick up
        // earlier cases that are still overdue.
        const QString group = QStringLiteral("g%1").arg(++n);
        const QString id = addRecurring(group, c.rule, c.due);
        const int created = await(load(group));
        const std::vector<Expense> made = occurrences(group, id);
        if (!c.next) {
            EXPECT_EQ(created, 0);
            EXPECT_TRUE(made.empty());
            EXPECT_EQ(stored(group, id).nextDueDate, c.due);
            continue;
        }
        EXPECT_EQ(created, 1);
        ASSERT_EQ(made.size(), 1u);
        const Expense& o = made[0];
        // The occurrence is dated on the day it was due, not on the day it was created.
        EXPECT_EQ(o.expenseDate, *c.due);
        // An occurrence must not recur itself, or it would start a second series next to the
        // first.
        EXPECT_EQ(o.recurrence, RecurrenceRule::none);
        EXPECT_FALSE(o.nextDueDate);
        EXPECT_EQ(o.houseId, group);
        EXPECT_EQ(o.title, QStringLiteral("Rent"));
        EXPECT_EQ(o.totalAmount, 900);
        EXPECT_EQ(o.paidBy, QStringLiteral("a"));
        EXPECT_EQ(o.currencyCode, QStringLiteral("EUR"));
        EXPECT_EQ(o.exchangeRate, 0.86);
        EXPECT_EQ(o.category, QStringLiteral("HOUSING_RENT"));
        EXPECT_EQ(o.notes, QStringLiteral("flat 3"));
        EXPECT_FALSE(o.receiptStoragePath);
        const std::vector<ExpenseSplit> shares = await(splitRepo.getSplitsForExpense(group, o.id));
        ASSERT_EQ(shares.size(), 2u);
        double total = 0;
        for (const ExpenseSplit& s : shares) {
            // The copied splits must point to the occurrence; 600 and 300 then add up to its 900.
            EXPECT_EQ(s.expenseItemId, o.id);
            total += s.shareAmount;
        }
        EXPECT_EQ(total, 900);

        const Expense carrier = stored(group, id);
        // Of the recurring expense only the due date moves; the rule and its own date stay, so the
        // series can go on.
        EXPECT_EQ(carrier.nextDueDate, c.next);
        EXPECT_EQ(carrier.recurrence, c.rule);
        EXPECT_EQ(carrier.expenseDate, local(2025, 12, 1));
    }
}

TEST_F(RecurringExpenseServiceTest, LoadingAgainCatchesUpOnePeriodAtATime)
{
    // This series has missed three weeks, 20 February, 27 February and 6 March, and needs three
    // loads. The one below is due once, on 9 March, so the first load makes two occurrences.
    const QString id = addRecurring(QStringLiteral("g1"), RecurrenceRule::weekly, local(2026, 2, 20, 8));
    const QString done = addRecurring(QStringLiteral("g1"), RecurrenceRule::weekly, local(2026, 3, 9, 8));
    EXPECT_EQ(await(load(QStringLiteral("g1"))), 2);
    // 27 February is due again, 16 March is not.
    EXPECT_EQ(await(load(QStringLiteral("g1"))), 1);
    // This load covers 6 March and moves the date to 13 March, which is after the fixed 10 March,
    // so the fourth load makes nothing.
    EXPECT_EQ(await(load(QStringLiteral("g1"))), 1);
    EXPECT_EQ(await(load(QStringLiteral("g1"))), 0);
    EXPECT_EQ(stored(QStringLiteral("g1"), id).nextDueDate, local(2026, 3, 13, 8));
    EXPECT_EQ(stored(QStringLiteral("g1"), done).nextDueDate, local(2026, 3, 16, 8));
    QList<QDateTime> dates;
    for (const Expense& e : await(expenseRepo.getExpenses(QStringLiteral("g1")))) {
        if (e.recurrence == RecurrenceRule::none)
            dates << e.expenseDate;
    }
    // Newest first, with the single occurrence of the second series ahead of the three from the
    // first.
    EXPECT_EQ(dates, (QList<QDateTime>{local(2026, 3, 9, 8), local(2026, 3, 6, 8), local(2026, 2, 27, 8), local(2026, 2, 20, 8)}));
}

TEST_F(RecurringExpenseServiceTest, AnExpenseWithoutSplitsGetsAnOccurrenceWithoutSplits)
{
    // The braces pass an empty list of splits; they do not select the default 600 and 300.
    const QString id = addRecurring(QStringLiteral("g1"), RecurrenceRule::monthly, local(2026, 3, 1), {});
    EXPECT_EQ(await(load(QStringLiteral("g1"))), 1);
    const std::vector<Expense> made = occurrences(QStringLiteral("g1"), id);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(await(splitRepo.getSplitsForExpense(QStringLiteral("g1"), made[0].id)).empty());
}

TEST_F(RecurringExpenseServiceTest, ADueDateAnotherClientClaimedCreatesNothing)
{
    const QString id = addRecurring(QStringLiteral("g1"), RecurrenceRule::weekly, local(2026, 3, 9));
    const std::vector<Expense> list = await(expenseRepo.getExpenses(QStringLiteral("g1")));
    const std::vector<ExpenseSplit> shares = await(splitRepo.getSplitsForGroup(QStringLiteral("g1")));

    // Two windows that loaded the same ledger process it together.
    QCoro::Task<int> first = RecurringExpenseService::processDue(expenseRepo, list, QStringLiteral("g1"), splitRepo, shares);
    // Both tasks hold the same loaded lists and are started before either is awaited, so each of
    // them sees 9 March as due.
    QCoro::Task<int> second = RecurringExpenseService::processDue(expenseRepo, list, QStringLiteral("g1"), splitRepo, shares);
    // Which task wins is left open, so only the sum counts: one returns 1 and the other 0.
    EXPECT_EQ(await(std::move(first)) + await(std::move(second)), 1);
    EXPECT_EQ(occurrences(QStringLiteral("g1"), id).size(), 1u);
    // One week on, not two: the losing task must not move the date again.
    EXPECT_EQ(stored(QStringLiteral("g1"), id).nextDueDate, local(2026, 3, 16));

    // A list read before the series was stopped claims nothing either.
    const QString stopped = addRecurring(QStringLiteral("g2"), RecurrenceRule::monthly, local(2026, 3, 1));
    const std::vector<Expense> stale = await(expenseRepo.getExpenses(QStringLiteral("g2")));
    // Clearing the due date stops the series, while the list read above still shows 1 March as
    // due. The claim therefore has to be checked against the stored date and not against the list.
    await(expenseRepo.updateNextDueDate(QStringLiteral("g2"), stopped, std::nullopt));
    EXPECT_EQ(await(RecurringExpenseService::processDue(expenseRepo, stale, QStringLiteral("g2"), splitRepo, {})), 0);
    EXPECT_TRUE(occurrences(QStringLiteral("g2"), stopped).empty());
}

TEST_F(RecurringExpenseServiceTest, TwoAppsOnOneDataFileCreateOneOccurrence)
{
    const QString id = addRecurring(QStringLiteral("g1"), RecurrenceRule::monthly, local(2026, 3, 1),
        {ExpenseSplit({}, {}, QStringLiteral("a"), 900)}, QStringLiteral("receipts/g1/lease/receipt"));
    // The object has to exist before processing starts, since a receipt that cannot be found is
    // not copied and there would be no spare copy to clear up.
    await(receipts.upload("lease pdf", QStringLiteral("application/pdf"), QStringLiteral("lease"), QStringLiteral("g1")));
    const std::vector<Expense> list = await(expenseRepo.getExpenses(QStringLiteral("g1")));
    const std::vector<ExpenseSplit> shares = await(splitRepo.getSplitsForGroup(QStringLiteral("g1")));

    // The other app: its own connection to the same file, same object storage.
    const std::shared_ptr<docstore::DocumentStore> other(openSecond());
    platform::PluginRegistry otherApp;
    otherApp.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore), other);
    otherApp.add<platform::ObjectStorage>(QString::fromLatin1(platform::plugins::kObjectStorage), storage_);

    // A QCoro task runs to its first suspension as soon as it is created. So the first task begins
    // with this app's registry installed and the second with the other's, and the order of these
    // four lines must stay. The last install puts this app's services back for the checks.
    QCoro::Task<int> here = RecurringExpenseService::processDue(expenseRepo, list, QStringLiteral("g1"), splitRepo, shares);
    PlatformServices::install(&otherApp);
    QCoro::Task<int> there = RecurringExpenseService::processDue(expenseRepo, list, QStringLiteral("g1"), splitRepo, shares);
    PlatformServices::install(&registry_);
    EXPECT_EQ(await(std::move(here)) + await(std::move(there)), 1);

    const std::vector<Expense> made = occurrences(QStringLiteral("g1"), id);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(await(splitRepo.getSplitsForExpense(QStringLiteral("g1"), made[0].id)).size(), 1u);
    // The loser's copy of the receipt is gone again: the lease and one copy.
    const platform::ListResult folders = await(storage_->list(QStringLiteral("receipts/g1")));
    EXPECT_EQ(folders.prefixes.size(), 2) << folders.prefixes.join(u' ').toStdString();
    ASSERT_TRUE(made[0].receiptStoragePath);
    // The copy that remains is the winner's, filed under the id of the occurrence that was stored.
    EXPECT_TRUE(folders.prefixes.contains(QStringLiteral("receipts/g1/") + made[0].id));
}

TEST_F(RecurringExpenseServiceTest, EachOccurrenceHasItsOwnReceipt)
{
    const QString lease = await(
        receipts.upload("lease pdf", QStringLiteral("application/pdf"), QStringLiteral("lease"), QStringLiteral("g1")));
    // Due on 1 March and then on 8 March, both before the fixed now, so two loads make two
    // occurrences.
    const QString id = addRecurring(QStringLiteral("g1"), RecurrenceRule::weekly, local(2026, 3, 1), {}, lease);
    EXPECT_EQ(await(load(QStringLiteral("g1"))), 1);
    EXPECT_EQ(await(load(QStringLiteral("g1"))), 1);

    const std::vector<Expense> made = occurrences(QStringLiteral("g1"), id);
    ASSERT_EQ(made.size(), 2u);
    QStringList paths;
    for (const Expense& o : made) {
        ASSERT_TRUE(o.receiptStoragePath);
        // The folder is named after the occurrence's own id, which keeps the copies apart from
        // each other and from the original.
        EXPECT_EQ(*o.receiptStoragePath, ReceiptRepository::objectPath(QStringLiteral("g1"), o.id));
        EXPECT_EQ(o.receiptContentType, QStringLiteral("application/pdf"));
        EXPECT_EQ(await(receipts.downloadBytes(*o.receiptStoragePath)), QByteArray("lease pdf"));
        paths << *o.receiptStoragePath;
    }
    EXPECT_NE(paths[0], paths[1]);
    EXPECT_FALSE(paths.contains(lease));

    // Deleting one occurrence's receipt leaves the others'.
    await(receipts.remove(paths[0]));
    EXPECT_ANY_THROW(await(receipts.downloadBytes(paths[0])));
    EXPECT_EQ(await(receipts.downloadBytes(paths[1])), QByteArray("lease pdf"));
    EXPECT_EQ(await(receipts.downloadBytes(lease)), QByteArray("lease pdf"));
}

TEST_F(RecurringExpenseServiceTest, AReceiptThatCannotBeCopiedLeavesTheOccurrenceWithoutOne)
{
    // A missing object, and one in another group's folder.
    const QString missing = addRecurring(
        QStringLiteral("g1"), RecurrenceRule::weekly, local(2026, 3, 1), {}, QStringLiteral("receipts/g1/gone/receipt"));
    // This object really exists, so it is its place in another group's folder that must keep it
    // from being copied.
    await(receipts.upload("theirs", QStringLiteral("image/jpeg"), QStringLiteral("x"), QStringLiteral("g2")));
    const QString foreign = addRecurring(
        QStringLiteral("g1"), RecurrenceRule::weekly, local(2026, 3, 2), {}, QStringLiteral("receipts/g2/x/receipt"));
    // Both occurrences are still created; a receipt that fails to copy does not hold up the
    // expense.
    EXPECT_EQ(await(load(QStringLiteral("g1"))), 2);
    int seen = 0;
    for (const Expense& o : await(expenseRepo.getExpenses(QStringLiteral("g1")))) {
        // The two recurring expenses keep their receipt paths, so they are left out of the check.
        if (o.id == missing || o.id == foreign)
            continue;
        ++seen;
        EXPECT_FALSE(o.receiptStoragePath);
        EXPECT_FALSE(o.receiptContentType);
    }
    EXPECT_EQ(seen, 2);
    const platform::ListResult folders = await(storage_->list(QStringLiteral("receipts/g1")));
    // No copy was begun or left behind under g1, not even for the receipt that exists in g2.
    EXPECT_TRUE(folders.prefixes.isEmpty());
}

TEST_F(RecurringExpenseServiceTest, AStoreErrorReachesTheCaller)
{
    // Built in memory and never stored, so processDue() knows of it only from the list it is
    // given.
    Expense due(QStringLiteral("e1"), QStringLiteral("g1"), QStringLiteral("Rent"), 900, QStringLiteral("a"), kNow);
    due.recurrence = RecurrenceRule::weekly;
    due.nextDueDate = local(2026, 3, 1);
    // The slash makes the group id an invalid path segment. That error goes to the caller and is
    // not turned into a count of 0.
    EXPECT_EQ(errorCodeOf(RecurringExpenseService::processDue(expenseRepo, {due}, QStringLiteral("a/b"), splitRepo, {})),
        QStringLiteral("invalid-argument"));
    // The recurring expense was deleted after the ledger read it.
    EXPECT_EQ(await(RecurringExpenseService::processDue(expenseRepo, {due}, QStringLiteral("g1"), splitRepo, {})), 0);
    // A due expense whose document is missing is skipped: no occurrence appears, and moving the
    // date does not bring the deleted document back.
    EXPECT_TRUE(await(expenseRepo.getExpenses(QStringLiteral("g1"))).empty());
}

} // namespace

} // namespace recurring_expense_service_test
