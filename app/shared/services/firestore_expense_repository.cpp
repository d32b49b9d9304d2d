/*
 * Reads and writes the expense documents of one group, with paths taken from ledger_paths and
 * field maps from the Expense model. Single-document calls go straight to a reference. Calls that
 * touch several documents collect them in a write batch or a transaction, so they land together.
 * Splits are built by FirestoreExpenseSplitRepository, which in turn uses `expenses` to walk a
 * group. When a receipt has to be stored first, the order is newExpenseId, the upload, then
 * addExpenseWithSplitsAndActivity with that same id. The class holds no state, so each call gets
 * the group id anew.
 */
#include "app/shared/services/firestore_expense_repository.h"

#include "app/shared/services/firestore_expense_split_repository.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/archived_group.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/store_access.h"
#include "platform/docstore/field_value.h"
#include "platform/docstore/server_sync.h"

#include <functional>
#include <memory>
#include <utility>

namespace orvello {

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

// The creation time is dropped from the map, so an edit leaves the stored `createdAt` as it was,
// whatever the passed expense carries.
docstore::Map updateFields(const Expense& expense)
{
    docstore::Map data = expense.toFirestore();
    data.erase(key("createdAt"));
    return data;
}

// Every document a new expense writes, ready for a transaction.
struct NewExpenseWrites {
    // The group is only read, for the archived check; `documents` holds what is written, in order:
    // the expense, its splits, then the activity entry.
    docstore::DocumentReference group;
    std::vector<std::pair<docstore::DocumentReference, docstore::Map>> documents;
};

// The group is read in the same transaction as the writes: a group archived
// meanwhile, by anyone, gets nothing.
QCoro::Task<> addToOpenGroup(docstore::Transaction& tx, NewExpenseWrites writes)
{
    // The read and the check come before the first set, so when the check throws, nothing has been
    // queued. `writes` is taken by value because the coroutine still needs it after this
    // suspension.
    const docstore::DocumentSnapshot group = co_await tx.get(writes.group);
    requireGroupNotArchived(group.data());
    for (const auto& [ref, data] : writes.documents)
        tx.set(ref, data);
}

} // namespace

docstore::CollectionReference FirestoreExpenseRepository::expenses(const QString& groupId)
{
    return ledger::expenses(groupId);
}

// Keeps the order of the snapshot, so any sorting has to be in the query. The id comes from the
// document's name, not from its fields.
std::vector<Expense> FirestoreExpenseRepository::fromSnapshot(const docstore::QuerySnapshot& snapshot)
{
    std::vector<Expense> out;
    out.reserve(snapshot.docs().size());
    for (const docstore::DocumentSnapshot& doc : snapshot.docs())
        out.push_back(Expense::fromFirestore(doc.id(), doc.data()));
    return out;
}

QCoro::Task<std::vector<Expense>> FirestoreExpenseRepository::getExpenses(
    QString groupId, std::optional<QDateTime> fromDate, std::optional<QDateTime> toDate) const
{
    // Ordering and both bounds use the same field. With `fromDate` 1 March 00:00 and `toDate` 1
    // April 00:00, an expense dated exactly 1 April is left out and falls to the next month's
    // call, so adjoining ranges never return the same expense twice. Without bounds the whole
    // group is read.
    docstore::Query query = expenses(groupId).orderBy(key("expenseDate"), docstore::Direction::Descending);
    if (fromDate)
        query = query.where(key("expenseDate"), docstore::Op::GreaterOrEqual, fields::timestamp(*fromDate));
    if (toDate)
        query = query.where(key("expenseDate"), docstore::Op::Less, fields::timestamp(*toDate));
    const docstore::QuerySnapshot snapshot = co_await query.get();
    co_return fromSnapshot(snapshot);
}

// Each call of the handler gets the full converted list of that snapshot, not just the changes.
// The listener owns both handlers and captures no `this`, so it does not depend on the repository
// object staying alive.
docstore::ListenerRegistration FirestoreExpenseRepository::streamExpenses(
    const QString& groupId, ExpensesHandler onExpenses, ErrorHandler onError) const
{
    return expenses(groupId)
        .orderBy(key("expenseDate"), docstore::Direction::Descending)
        .listen([onExpenses = std::move(onExpenses)](const docstore::QuerySnapshot& s) { onExpenses(fromSnapshot(s)); },
            std::move(onError));
}

QCoro::Task<QString> FirestoreExpenseRepository::addExpense(QString groupId, Expense expense) const
{
    // An unnamed `doc()` picks its id on this side, before any write, which is why the id can be
    // returned without reading the document back.
    const docstore::DocumentReference ref = expenses(groupId).doc();
    co_await ref.set(expense.toFirestore());
    co_return ref.id();
}

// The expense and the splits all get generated ids, so calling this again after a failure creates
// a second expense if the first commit did go through. addExpenseWithSplitsAndActivity is the
// variant that can be repeated.
QCoro::Task<QString> FirestoreExpenseRepository::addExpenseWithSplits(
    QString groupId, Expense expense, std::vector<ExpenseSplit> splits) const
{
    const docstore::DocumentReference ref = expenses(groupId).doc();
    docstore::WriteBatch batch = defaultStore()->batch();
    batch.set(ref, expense.toFirestore());
    const docstore::CollectionReference target = FirestoreExpenseSplitRepository::splits(groupId, ref.id());
    for (const ExpenseSplit& split : splits)
        batch.set(target.doc(), FirestoreExpenseSplitRepository::toDocument(ref.id(), split));
    co_await batch.commit();
    co_return ref.id();
}

QString FirestoreExpenseRepository::newExpenseId(const QString& groupId)
{
    return expenses(groupId).doc().id();
}

QCoro::Task<> FirestoreExpenseRepository::addExpenseWithSplitsAndActivity(
    QString groupId, QString expenseId, Expense expense, std::vector<ExpenseSplit> splits, GroupActivity activity) const
{
    // These ids become document names below, so all of them are checked before any reference is
    // built from them.
    checkId(expenseId);
    for (const ExpenseSplit& split : splits)
        checkId(split.userId);
    NewExpenseWrites writes;
    writes.group = ledger::group(groupId);
    writes.documents.emplace_back(expenses(groupId).doc(expenseId), expense.toFirestore());
    // Each split is stored under its member's id. Pass one split per member: two with the same
    // `userId` would name the same document, and the later one would replace the earlier.
    const docstore::CollectionReference target = FirestoreExpenseSplitRepository::splits(groupId, expenseId);
    for (const ExpenseSplit& split : splits)
        writes.documents.emplace_back(target.doc(split.userId), FirestoreExpenseSplitRepository::toDocument(expenseId, split));
    // Whatever expense the caller's activity named is overwritten. For expense "abc" the entry is
    // stored as "expenseAdded_abc", so a repeated call rewrites that entry instead of logging the
    // expense twice.
    activity.expenseId = expenseId;
    writes.documents.emplace_back(
        ledger::activity(groupId).doc(QStringLiteral("expenseAdded_") + expenseId), activity.toFirestore());
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    // A null `sync` means the engine has no server to lose, and the transaction below is used.
    const docstore::ServerSync* sync = docstore::serverSyncOf(store->engine());
    if (sync && !sync->isReachable()) {
        // A transaction needs the server. Out of its reach, an expense made
        // on a trip is kept in the queue like every other write, checked
        // against the group as this computer last saw it; the server's
        // rules still refuse it if the group was archived meanwhile.
        const docstore::DocumentSnapshot group = co_await writes.group.get();
        requireGroupNotArchived(group.data());
        docstore::WriteBatch batch = store->batch();
        for (const auto& [ref, data] : writes.documents)
            batch.set(ref, data);
        co_await batch.commit();
        co_return;
    }
    // Firestore transactions may run their body again on contention, so each run gets its own copy
    // of `writes`. The lambda only calls the coroutine and is not one itself, so no capture is
    // used after a suspension. `body` is a local of this coroutine and lives until the transaction
    // has finished.
    const std::function<QCoro::Task<>(docstore::Transaction&)> body
        = [writes](docstore::Transaction& tx) { return addToOpenGroup(tx, writes); };
    co_await store->runTransaction<void>(body);
}

// The expense's own id selects the document. Clearing an optional field needs its own call, such
// as updateNextDueDate or clearReceipt, since a field missing from the map is left alone.
QCoro::Task<> FirestoreExpenseRepository::updateExpense(QString groupId, Expense expense) const
{
    const docstore::DocumentReference ref = expenses(groupId).doc(expense.id);
    co_await ref.update(updateFields(expense));
}

QCoro::Task<> FirestoreExpenseRepository::updateExpenseWithSplits(
    QString groupId, Expense expense, std::vector<ExpenseSplit> splits) const
{
    const docstore::DocumentReference ref = expenses(groupId).doc(expense.id);
    docstore::WriteBatch batch = defaultStore()->batch();
    batch.update(ref, updateFields(expense));
    // Reads the stored splits before queueing their replacement. If that read throws, the commit
    // is not reached and the edit queued above is dropped with the batch.
    co_await FirestoreExpenseSplitRepository::queueReplacement(batch, groupId, expense.id, splits);
    co_await batch.commit();
}

QCoro::Task<> FirestoreExpenseRepository::updateNextDueDate(
    QString groupId, QString expenseId, std::optional<QDateTime> date) const
{
    const docstore::DocumentReference ref = expenses(groupId).doc(expenseId);
    docstore::Map data;
    // No date is written as an explicit null, because leaving the field out of an update would
    // keep the old due date.
    data[key("nextDueDate")] = date ? fields::timestamp(*date) : docstore::Value(nullptr);
    co_await ref.update(std::move(data));
}

QCoro::Task<> FirestoreExpenseRepository::patchReceipt(
    QString groupId, QString expenseId, QString storagePath, QString contentType) const
{
    const docstore::DocumentReference ref = expenses(groupId).doc(expenseId);
    co_await ref.update(fieldsOf(key("receiptStoragePath"), storagePath, key("receiptContentType"), contentType));
}

QCoro::Task<> FirestoreExpenseRepository::clearReceipt(QString groupId, QString expenseId) const
{
    const docstore::DocumentReference ref = expenses(groupId).doc(expenseId);
    // Both fields are removed, not set to null, and in one update, so a content type is not left
    // without its path.
    co_await ref.update(fieldsOf(key("receiptStoragePath"), docstore::FieldValue::deleteField(), key("receiptContentType"), docstore::FieldValue::deleteField()));
}

QCoro::Task<> FirestoreExpenseRepository::deleteExpense(QString groupId, QString expenseId) const
{
    const docstore::DocumentReference ref = expenses(groupId).doc(expenseId);
    co_await ref.remove();
}

QCoro::Task<> FirestoreExpenseRepository::deleteExpenseWithChildren(QString groupId, QString expenseId) const
{
    const docstore::DocumentReference ref = expenses(groupId).doc(expenseId);
    const docstore::CollectionReference items = ledger::items(groupId, expenseId);
    const docstore::CollectionReference splits = ledger::splits(groupId, expenseId);
    // Deleting a Firestore document leaves its subcollections in place, so items and splits are
    // looked up and removed one by one. Both reads finish before the batch is built.
    const docstore::QuerySnapshot storedItems = co_await items.get();
    const docstore::QuerySnapshot storedSplits = co_await splits.get();
    docstore::WriteBatch batch = defaultStore()->batch();
    for (const docstore::DocumentSnapshot& doc : storedItems.docs())
        batch.remove(doc.reference());
    for (const docstore::DocumentSnapshot& doc : storedSplits.docs())
        batch.remove(doc.reference());
    batch.remove(ref);
    co_await batch.commit();
}

// Only `category` changes on each expense. With one batch for the whole list, the ids change
// together or not at all.
QCoro::Task<> FirestoreExpenseRepository::batchUpdateCategory(
    QString groupId, QStringList expenseIds, QString categoryId) const
{
    const docstore::CollectionReference collection = expenses(groupId);
    docstore::WriteBatch batch = defaultStore()->batch();
    for (const QString& id : expenseIds)
        batch.update(collection.doc(id), fieldsOf(key("category"), categoryId));
    co_await batch.commit();
}

} // namespace orvello
