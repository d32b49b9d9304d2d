/*
 * Reads and deletes the line items stored under one expense. Both methods fetch the whole
 * collection through the same path helper; reading turns each document into a model, while
 * deletion gathers the documents into one batch.
 */
#include "app/features/expenses/repositories/firestore_expense_item_repository.h"

#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/store_access.h"

namespace orvello {

namespace {

docstore::CollectionReference items(const QString& groupId, const QString& expenseId)
{
    return ledger::items(groupId, expenseId);
}

} // namespace

QCoro::Task<std::vector<ExpenseItem>> FirestoreExpenseItemRepository::getItemsForExpense(
    QString groupId, QString expenseId) const
{
    const docstore::QuerySnapshot snapshot = co_await items(groupId, expenseId).get();
    std::vector<ExpenseItem> out;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        const docstore::Map data = doc.data();
        const docstore::Value* name = fields::find(data, "name");
        const docstore::Value* amount = fields::find(data, "amount");
        // A missing field passes this check. One of the wrong kind makes the whole read throw, so
        // a caller never gets a partial list.
        if ((name && !name->isString()) || (amount && !amount->isNumber()))
            throw docstore::StoreError::invalidArgument(
                QStringLiteral("FirestoreExpenseItemRepository.getItemsForExpense: malformed item ") + doc.id());
        out.push_back(ExpenseItem::fromFirestore(doc.id(), expenseId, data));
    }
    co_return out;
}

QCoro::Task<> FirestoreExpenseItemRepository::deleteItemsForExpense(QString groupId, QString expenseId) const
{
    const docstore::QuerySnapshot stored = co_await items(groupId, expenseId).get();
    // Only items found by the read above are queued, so one added in between stays stored.
    docstore::WriteBatch batch = defaultStore()->batch();
    for (const docstore::DocumentSnapshot& doc : stored.docs())
        batch.remove(doc.reference());
    co_await batch.commit();
}

} // namespace orvello
