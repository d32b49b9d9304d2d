#pragma once

#include "app/shared/models/expense_split.h"
#include "platform/docstore/document_store.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

namespace orvello {

// The per-member shares of each expense,
// groups/{groupId}/expenses/{expenseId}/splits.
class FirestoreExpenseSplitRepository {
public:
    QCoro::Task<std::vector<ExpenseSplit>> getSplitsForExpense(QString groupId, QString expenseId) const;
    // In the order of the expense documents.
    QCoro::Task<std::vector<ExpenseSplit>> getSplitsForGroup(QString groupId) const;
    // Deletes every stored split and writes the new ones in one batch, never
    // reusing an old id. When the stored splits cannot be read nothing is
    // written and the call fails: writing anyway would count old and new
    // shares together.
    QCoro::Task<> setSplits(QString groupId, QString expenseId, std::vector<ExpenseSplit> splits) const;
    QCoro::Task<> deleteSplitsForExpense(QString groupId, QString expenseId) const;
    // Moves every split of `oldUserId` to `newUserId`; commits only when
    // something changed. Returns the number of splits moved.
    [[nodiscard]] QCoro::Task<int> repairMemberSplits(QString groupId, QString oldUserId, QString newUserId) const;

    static docstore::CollectionReference splits(const QString& groupId, const QString& expenseId);
    // Queues the replacement of an expense's splits into `batch`.
    static QCoro::Task<> queueReplacement(docstore::WriteBatch& batch, QString groupId, QString expenseId,
        const std::vector<ExpenseSplit>& splits);
    // `split`'s document under `expenseId`, whatever expense it named before.
    static docstore::Map toDocument(const QString& expenseId, ExpenseSplit split);
};

} // namespace orvello
