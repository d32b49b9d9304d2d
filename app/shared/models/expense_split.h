#pragma once

#include "platform/docstore/value.h"

#include <QString>

namespace orvello {

// One member's share of one expense. `expenseItemId` always holds the
// expense's own id: shares belong to the whole expense, never to a line item.
class ExpenseSplit {
public:
    ExpenseSplit() = default;
    ExpenseSplit(QString id, QString expenseItemId, QString userId, double shareAmount)
        : id(std::move(id))
        , expenseItemId(std::move(expenseItemId))
        , userId(std::move(userId))
        , shareAmount(shareAmount)
    {
    }

    QString id;
    QString expenseItemId;
    QString userId;
    double shareAmount = 0;

    // The stored document: `expenseItemId`, `userId` and `shareAmount`; the
    // id is the document's name, not a field.
    static ExpenseSplit fromFirestore(const QString& id, const docstore::Map& data);
    docstore::Map toFirestore() const;
    docstore::Map toJson() const;
};

} // namespace orvello
