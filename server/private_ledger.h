#pragma once

#include "platform/docstore/query_definition.h"
#include "platform/docstore/storage_engine.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace orvello::server {

// What a group member sees of the others' private expenses. A member who is
// not one of the group's administrators, and who neither paid a private
// expense nor has a share in it, gets only what the group's balances are
// made of, since every member's balances count the whole ledger:
//     - the expense as `reduced()`: amount, currency, rate, date, payer and
//       `isPrivate`, marked `detailsWithheld`; no title, notes, category,
//       items or receipt;
//     - its splits as they are (who owes what share of it, nothing else);
//     - nothing of its items or any other record below it, nor of its
//       receipt object, nor of the group's private activity entries about
//       it.
// The read rules decide who reads a group's ledger at all; this step runs on
// what they let through, in every answer a client gets of stored documents
// (a read, a query and each listener push).
class PrivateLedger {
public:
    PrivateLedger(std::shared_ptr<docstore::StorageEngine> engine, QString uid);

    // What the caller may have of one document allowed by the rules: as it
    // is, reduced, or nothing.
    QCoro::Task<std::optional<docstore::StoredDocument>> withhold(docstore::StoredDocument document);
    // The same for a query's answer. A reduced document is left out when
    // the query filters or orders on a field the reduction takes away, so
    // that the answer says nothing about what was withheld.
    QCoro::Task<std::vector<docstore::StoredDocument>> withhold(
        std::vector<docstore::StoredDocument> documents, const docstore::QueryDefinition* query = nullptr);

    // Whether the answers of `query` may lose documents here, so that it
    // cannot be counted without running it.
    static bool mayLeaveOut(const docstore::QueryDefinition& query);

    // Whether the receipt object at `segments` (receipts/{group}/...) belongs
    // to an expense kept from the caller.
    QCoro::Task<bool> hidesReceipt(QStringList segments);

    // Whether a change of the document at `changed` may change what this
    // step answers of the documents at or below `target` (a document or a
    // collection): who paid, shares in or administers decides what the
    // others get of an expense, its records and its activity entries.
    static bool reaches(const QString& changed, const QString& target);
    // A document this step answered reduced.
    static bool isReduced(const docstore::Map& data);

    // The fields of an expense that balances need.
    static const QStringList& keptExpenseFields();
    static docstore::Map reduced(const docstore::Map& expense);

private:
    // The expense groups/{group}/expenses/{expense} exists and the caller
    // may see all of it.
    QCoro::Task<bool> seesExpense(QString groupId, QString expenseId);
    // It exists, is private and kept from the caller.
    QCoro::Task<bool> hidesExpense(QString groupId, QString expenseId);
    QCoro::Task<bool> administers(QString groupId);

    std::shared_ptr<docstore::StorageEngine> engine_;
    QString uid_;
    // Per request: one look at each group and expense.
    QHash<QString, bool> admin_;
    QHash<QString, std::optional<bool>> hidden_; // nullopt: no such expense
};

} // namespace orvello::server
