#pragma once

#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/firestore_expense_split_repository.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

namespace orvello {

// Turns the due dates of a group's recurring expenses into plain expenses.
// There is no background job: the group's ledger calls processDue each time
// it loads, with the expenses and splits it has just read.
class RecurringExpenseService {
public:
    // For every recurring expense whose nextDueDate is now or earlier, adds
    // one plain expense dated on that due date with copies of its splits,
    // and moves its nextDueDate one period on; returns how many were added.
    // At most one occurrence per expense and call, so a ledger left closed
    // for months catches up one period per load.
    //
    // Each occurrence is claimed in one transaction with the recurring
    // expense: it is written only while the stored nextDueDate is still the
    // due date this call read, together with its splits and the advanced
    // date. Another window or member that got there first makes this call
    // count nothing for that expense, without an error.
    //
    // An occurrence gets its own copy of the receipt, so deleting it leaves
    // the others' receipts alone. When the copy fails the occurrence is still
    // added, without a receipt, and the failure logged: the money matters
    // more than the picture, and the recurring expense keeps the original.
    //
    // A store error ends the call; the occurrences added before it stay.
    [[nodiscard]] static QCoro::Task<int> processDue(FirestoreExpenseRepository expenseRepository,
        std::vector<Expense> expenses, QString groupId, FirestoreExpenseSplitRepository splitRepository,
        std::vector<ExpenseSplit> splits);
};

} // namespace orvello
