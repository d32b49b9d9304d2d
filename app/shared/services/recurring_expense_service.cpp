/*
 * Adds expenses for due dates in two passes. The first selects the due expenses and prepares a
 * DueOccurrence for each without waiting; the second copies the receipt, claims the occurrence in
 * a transaction and counts the claims won. The stored nextDueDate is the guard: claim compares it
 * with the date the caller read and advances it in the same transaction, so a date already handled
 * is not added again. Receipt copies lie outside that transaction, so processDue removes a copy
 * whose claim did not succeed.
 */
#include "app/shared/services/recurring_expense_service.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/services/receipt_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace orvello {

namespace {

constexpr char16_t kWhere[] = u"RecurringExpenseService.processDue";

// One due date to turn into an expense; every reference is made before the
// call first waits, so the whole call works on the store it started with.
struct DueOccurrence {
    docstore::DocumentReference recurring;
    docstore::DocumentReference occurrence;
    docstore::CollectionReference occurrenceSplits;
    QDateTime due;
    // Empty when no further date follows; the stored date then becomes null and the expense stops
    // coming due.
    std::optional<QDateTime> following;
    Expense expense;
    std::vector<ExpenseSplit> splits;
    std::optional<QString> sourceReceipt;
    std::optional<QString> sourceContentType;
};

// The recurrence is none, so an occurrence never comes due itself. The id stays empty because the
// document reference carries it, and the receipt fields are filled in only after a copy succeeded.
Expense occurrenceOf(const Expense& recurring, const QDateTime& due)
{
    Expense e(QString(), recurring.houseId, recurring.title, recurring.totalAmount, recurring.paidBy, due,
        recurring.roundingPolicy, recurring.currencyCode, recurring.exchangeRate, recurring.category,
        RecurrenceRule::none, std::nullopt, recurring.isPrivate, std::nullopt, std::nullopt, recurring.notes);
    return e;
}

docstore::Map nextDueFields(const std::optional<QDateTime>& following)
{
    // Null is written explicitly: an update leaves unnamed fields alone, so leaving the field out
    // would keep the old date and make it due again.
    docstore::Map data;
    data[QStringLiteral("nextDueDate")] = following ? fields::timestamp(*following) : docstore::Value(nullptr);
    return data;
}

// The claim: true when this call wrote the occurrence. A recurring expense
// that is gone, no longer recurring or already moved past `due` (another
// client claimed it) is left alone.
QCoro::Task<bool> claim(docstore::Transaction& tx, DueOccurrence work)
{
    const docstore::DocumentSnapshot stored = co_await tx.get(work.recurring);
    if (!stored.exists())
        co_return false;
    const Expense current = Expense::fromFirestore(stored.id(), stored.data());
    // The dates must be equal. If this call read 1 March and the store now says 1 April, the March
    // occurrence has been dealt with and nothing is written.
    if (current.recurrence == RecurrenceRule::none || !current.nextDueDate || *current.nextDueDate != work.due)
        co_return false;
    // The expense, its splits and the advanced date go through the same transaction. Advancing the
    // date separately could leave an expense added but still due.
    tx.set(work.occurrence, work.expense.toFirestore());
    const QString occurrenceId = work.occurrence.id();
    for (const ExpenseSplit& split : work.splits)
        tx.set(work.occurrenceSplits.doc(), FirestoreExpenseSplitRepository::toDocument(occurrenceId, split));
    tx.update(work.recurring, nextDueFields(work.following));
    co_return true;
}

// The occurrence's own copy of the receipt; none when there is no receipt
// or the copy failed (logged).
QCoro::Task<std::optional<QString>> copyReceipt(
    QString source, std::optional<QString> contentType, QString groupId, QString occurrenceId)
{
    try {
        const ReceiptRepository receipts;
        const QString type = contentType.value_or(QString());
        // The new occurrence id serves as the sub-path, giving the copy a folder of its own. An
        // empty type makes the repository ask storage for the source's.
        const QString copied = co_await receipts.copy(source, type, occurrenceId, groupId);
        co_return copied;
    } catch (const std::exception& e) {
        log::logFailure(log::ledger(), kWhere, e);
    }
    co_return std::nullopt;
}

} // namespace

QCoro::Task<int> RecurringExpenseService::processDue(FirestoreExpenseRepository expenseRepository,
    std::vector<Expense> expenses, QString groupId, FirestoreExpenseSplitRepository splitRepository,
    std::vector<ExpenseSplit> splits)
{
    // Read once, so that all expenses are judged against the same moment.
    const QDateTime now = Clock::now();
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    const docstore::CollectionReference collection = expenseRepository.expenses(groupId);

    std::vector<DueOccurrence> due;
    for (const Expense& recurring : expenses) {
        if (recurring.recurrence == RecurrenceRule::none || !recurring.nextDueDate || *recurring.nextDueDate > now)
            continue;
        if (recurring.id.isEmpty())
            continue;
        DueOccurrence work;
        work.recurring = collection.doc(recurring.id);
        // The new id is needed before anything is written, as the splits and the receipt copy are
        // addressed by it.
        work.occurrence = collection.doc();
        work.occurrenceSplits = splitRepository.splits(groupId, work.occurrence.id());
        work.due = *recurring.nextDueDate;
        // Counted from the due date and not from now, so processing late does not shift the
        // schedule.
        work.following = nextDate(recurring.recurrence, work.due);
        work.expense = occurrenceOf(recurring, work.due);
        // The list covers all the expenses passed in, so it is filtered by expense id; share
        // amounts are carried over unchanged.
        for (const ExpenseSplit& split : splits) {
            if (split.expenseItemId == recurring.id)
                work.splits.emplace_back(QString(), work.occurrence.id(), split.userId, split.shareAmount);
        }
        if (recurring.receiptStoragePath && !recurring.receiptStoragePath->isEmpty())
            work.sourceReceipt = recurring.receiptStoragePath;
        work.sourceContentType = recurring.receiptContentType;
        due.push_back(std::move(work));
    }

    int created = 0;
    for (DueOccurrence& work : due) {
        // The copy is made before the claim, as a transaction may only touch
        // the store; a lost or failed claim deletes it again.
        std::optional<QString> copy;
        if (work.sourceReceipt) {
            const QString source = *work.sourceReceipt;
            const QString occurrenceId = work.occurrence.id();
            copy = co_await copyReceipt(source, work.sourceContentType, groupId, occurrenceId);
            // This must come before the work is copied for the transaction, or the expense would
            // be stored without its receipt.
            if (copy) {
                work.expense.receiptStoragePath = copy;
                work.expense.receiptContentType = work.sourceContentType;
            }
        }
        // The body owns its copy and hands claim another, so running it again starts from the same
        // data and the same occurrence id.
        const DueOccurrence claimed = work;
        const std::function<QCoro::Task<bool>(docstore::Transaction&)> body
            = [claimed](docstore::Transaction& tx) { return claim(tx, claimed); };
        bool won = false;
        // C++ does not allow co_await inside a catch block, so the failure is kept here until the
        // receipt copy has been removed.
        std::exception_ptr failure;
        try {
            won = co_await store->runTransaction<bool>(body);
        } catch (...) {
            failure = std::current_exception();
        }
        // After an exception `won` is still false, so this covers both a lost claim and a failed
        // one.
        if (!won && copy) {
            const ReceiptRepository receipts;
            const QString orphan = *copy;
            co_await receipts.remove(orphan);
        }
        // Rethrowing leaves the loop; the due expenses not yet reached keep their dates for a
        // later call.
        if (failure)
            std::rethrow_exception(failure);
        if (won)
            ++created;
    }
    co_return created;
}

} // namespace orvello
