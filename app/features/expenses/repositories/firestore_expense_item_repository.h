#pragma once

#include "app/shared/models/expense_item.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

namespace orvello {

// The line items of an expense, groups/{groupId}/expenses/{expenseId}/items;
// read and deleted here, written by nobody.
class FirestoreExpenseItemRepository {
public:
    // Fails when a `name` or `amount` holds a value of another kind.
    QCoro::Task<std::vector<ExpenseItem>> getItemsForExpense(QString groupId, QString expenseId) const;
    QCoro::Task<> deleteItemsForExpense(QString groupId, QString expenseId) const;
};

} // namespace orvello
