#include "app/shared/services/firestore_expense_split_repository.h"

#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/store_access.h"

namespace orvello {

namespace {
QString key(const char* name) { return QString::fromLatin1(name); }
} // namespace

docstore::CollectionReference FirestoreExpenseSplitRepository::splits(const QString& groupId, const QString& expenseId)
{
    return ledger::splits(groupId, expenseId);
}

docstore::Map FirestoreExpenseSplitRepository::toDocument(const QString& expenseId, ExpenseSplit split)
{
    // A share always belongs to the expense whose collection holds it.
    split.expenseItemId = expenseId;
    return split.toFirestore();
}

QCoro::Task<std::vector<ExpenseSplit>> FirestoreExpenseSplitRepository::getSplitsForExpense(
    QString groupId, QString expenseId) const
{
    const docstore::QuerySnapshot snapshot = co_await splits(groupId, expenseId).get();
    std::vector<ExpenseSplit> out;
    out.reserve(snapshot.docs().size());
    for (const docstore::DocumentSnapshot& doc : snapshot.docs())
        out.push_back(ExpenseSplit::fromFirestore(doc.id(), doc.data()));
    co_return out;
}

QCoro::Task<std::vector<ExpenseSplit>> FirestoreExpenseSplitRepository::getSplitsForGroup(QString groupId) const
{
    const docstore::QuerySnapshot expenseDocs = co_await FirestoreExpenseRepository::expenses(groupId).get();
    // Every expense's read is started before the first is awaited, so a
    // server answers them together instead of one round trip after another.
    std::vector<QCoro::Task<std::vector<ExpenseSplit>>> reads;
    reads.reserve(expenseDocs.docs().size());
    for (const docstore::DocumentSnapshot& expense : expenseDocs.docs())
        reads.push_back(getSplitsForExpense(groupId, expense.id()));
    std::vector<ExpenseSplit> out;
    // QCoro tasks start running when created, so this loop only collects results. Awaiting in list
    // order keeps the expense order even if a later read finishes first: expenses with 2, 0 and 3
    // splits give 5 entries in that sequence. One failed read fails the whole call.
    for (QCoro::Task<std::vector<ExpenseSplit>>& read : reads) {
        std::vector<ExpenseSplit> part = co_await std::move(read);
        out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    co_return out;
}

// Queues only; the caller must commit. `batch` and `newSplits` are references, so they have to
// outlive the awaited task. The read comes first, so a failure leaves the batch as it was passed
// in. An empty `newSplits` just removes what is stored.
QCoro::Task<> FirestoreExpenseSplitRepository::queueReplacement(
    docstore::WriteBatch& batch, QString groupId, QString expenseId, const std::vector<ExpenseSplit>& newSplits)
{
    const docstore::CollectionReference target = splits(groupId, expenseId);
    const docstore::QuerySnapshot stored = co_await target.get();
    for (const docstore::DocumentSnapshot& doc : stored.docs())
        batch.remove(doc.reference());
    for (const ExpenseSplit& split : newSplits)
        batch.set(target.doc(), toDocument(expenseId, split));
}

QCoro::Task<> FirestoreExpenseSplitRepository::setSplits(
    QString groupId, QString expenseId, std::vector<ExpenseSplit> newSplits) const
{
    docstore::WriteBatch batch = defaultStore()->batch();
    co_await queueReplacement(batch, groupId, expenseId, newSplits);
    co_await batch.commit();
}

QCoro::Task<> FirestoreExpenseSplitRepository::deleteSplitsForExpense(QString groupId, QString expenseId) const
{
    const docstore::QuerySnapshot stored = co_await splits(groupId, expenseId).get();
    docstore::WriteBatch batch = defaultStore()->batch();
    for (const docstore::DocumentSnapshot& doc : stored.docs())
        batch.remove(doc.reference());
    co_await batch.commit();
}

// Changes the `userId` field but not the document's name, so a split once named after the old
// member keeps that name; read the field to learn whose share it is. All expenses share one batch,
// so the member moves everywhere or nowhere. A second run finds nothing and returns 0.
QCoro::Task<int> FirestoreExpenseSplitRepository::repairMemberSplits(
    QString groupId, QString oldUserId, QString newUserId) const
{
    const docstore::QuerySnapshot expenseDocs = co_await FirestoreExpenseRepository::expenses(groupId).get();
    docstore::WriteBatch batch = defaultStore()->batch();
    int changed = 0;
    for (const docstore::DocumentSnapshot& expense : expenseDocs.docs()) {
        const docstore::QuerySnapshot found
            = co_await splits(groupId, expense.id()).where(key("userId"), docstore::Op::Equal, oldUserId).get();
        for (const docstore::DocumentSnapshot& split : found.docs()) {
            batch.update(split.reference(), fieldsOf(key("userId"), newUserId));
            ++changed;
        }
    }
    if (changed > 0)
        co_await batch.commit();
    co_return changed;
}

} // namespace orvello
