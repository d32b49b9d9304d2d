#pragma once

#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/group_activity.h"
#include "platform/docstore/document_store.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// The expense documents of a group, groups/{groupId}/expenses, newest
// `expenseDate` first. Every write is awaited so that a refused write
// reaches the caller instead of vanishing after the call returned.
class FirestoreExpenseRepository {
public:
    using ExpensesHandler = std::function<void(const std::vector<Expense>&)>;
    using ErrorHandler = std::function<void(const docstore::StoreError&)>;

    // `fromDate` is inclusive, `toDate` exclusive.
    QCoro::Task<std::vector<Expense>> getExpenses(QString groupId, std::optional<QDateTime> fromDate = std::nullopt,
        std::optional<QDateTime> toDate = std::nullopt) const;
    docstore::ListenerRegistration streamExpenses(
        const QString& groupId, ExpensesHandler onExpenses, ErrorHandler onError = {}) const;

    QCoro::Task<QString> addExpense(QString groupId, Expense expense) const;
    // The expense and its splits in one batch: there is never an expense
    // without its shares.
    QCoro::Task<QString> addExpenseWithSplits(QString groupId, Expense expense, std::vector<ExpenseSplit> splits) const;
    // A fresh expense id, reserved before anything is written so that the
    // receipt can be stored under it first.
    static QString newExpenseId(const QString& groupId);
    // The expense under `expenseId`, one split per member (named after the
    // member) and its audit entry, in one batch. Every document has a name
    // fixed by the expense, so committing the same expense again after a
    // failure that may have gone through replaces it instead of adding a
    // second copy. Throws ArchivedGroupError, writing nothing, when the
    // group is archived.
    QCoro::Task<> addExpenseWithSplitsAndActivity(QString groupId, QString expenseId, Expense expense,
        std::vector<ExpenseSplit> splits, GroupActivity activity) const;
    // Optional fields left empty keep what is stored.
    QCoro::Task<> updateExpense(QString groupId, Expense expense) const;
    // The edit and the replacement of every stored split in one batch.
    QCoro::Task<> updateExpenseWithSplits(QString groupId, Expense expense, std::vector<ExpenseSplit> splits) const;
    QCoro::Task<> updateNextDueDate(QString groupId, QString expenseId, std::optional<QDateTime> date) const;
    QCoro::Task<> patchReceipt(QString groupId, QString expenseId, QString storagePath, QString contentType) const;
    QCoro::Task<> clearReceipt(QString groupId, QString expenseId) const;
    // The expense document only; its splits stay behind unread.
    QCoro::Task<> deleteExpense(QString groupId, QString expenseId) const;
    // The expense with its line items and splits in one batch: either all
    // go or, when a read or the commit fails, nothing does.
    QCoro::Task<> deleteExpenseWithChildren(QString groupId, QString expenseId) const;
    QCoro::Task<> batchUpdateCategory(QString groupId, QStringList expenseIds, QString categoryId) const;

    static docstore::CollectionReference expenses(const QString& groupId);
    static std::vector<Expense> fromSnapshot(const docstore::QuerySnapshot& snapshot);
};

} // namespace orvello
