/*
 * Rewrites stored references from one user id to another. Each move queries for documents that
 * still hold the old id, turns the matches into a list of updates and hands that list to
 * commitUpdates, which writes it in batches. Payments name two users, so their two queries are
 * merged before anything is written.
 */
#include "app/shared/services/account_references.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/store_access.h"

#include <QSet>

namespace orvello::accounts {

namespace {

// One update per payment, whichever of the two reads found it.
std::vector<Update> paymentUpdates(const docstore::QuerySnapshot& sent, const docstore::QuerySnapshot& received,
    const QString& from, const QString& to)
{
    // A payment from the old id to itself turns up in both query results. The path set lets it
    // through once, and both fields are tested on that one visit, so its single update carries
    // fromUserId and toUserId together.
    std::vector<Update> writes;
    QSet<QString> seen;
    for (const docstore::QuerySnapshot* s : {&sent, &received}) {
        for (const docstore::DocumentSnapshot& doc : s->docs()) {
            if (seen.contains(doc.reference().path()))
                continue;
            seen.insert(doc.reference().path());
            docstore::Map fields;
            if (doc.get("fromUserId").toString() == from)
                fields[QStringLiteral("fromUserId")] = to;
            if (doc.get("toUserId").toString() == from)
                fields[QStringLiteral("toUserId")] = to;
            writes.push_back({doc.reference(), std::move(fields)});
        }
    }
    return writes;
}

} // namespace

QCoro::Task<> commitUpdates(std::vector<Update> writes)
{
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    std::size_t next = 0;
    // The outer loop opens a batch and the inner one fills it, with `next` running on across
    // batches: 1200 writes go out as 500, 500 and 200. A failed commit throws and leaves the
    // earlier batches in place. An empty list commits nothing.
    while (next < writes.size()) {
        docstore::WriteBatch batch = store->batch();
        for (int n = 0; n < kMaxBatchWrites && next < writes.size(); ++n, ++next)
            batch.update(writes[next].doc, std::move(writes[next].fields));
        co_await batch.commit();
    }
}

QCoro::Task<std::vector<docstore::DocumentSnapshot>> moveField(
    docstore::Query query, QString field, QString from, QString to, Keep keep)
{
    const docstore::Query matching = query.where(docstore::FieldPath(field), docstore::Op::Equal, from);
    const docstore::QuerySnapshot found = co_await matching.get();
    std::vector<Update> writes;
    std::vector<docstore::DocumentSnapshot> moved;
    for (const docstore::DocumentSnapshot& doc : found.docs()) {
        if (keep && !keep(doc))
            continue;
        writes.push_back({doc.reference(), fieldsOf(field, to)});
        // These are the snapshots as read before the write, so `field` in them still shows the old
        // id. They are returned only once all batches have been committed.
        moved.push_back(doc);
    }
    if (!writes.empty())
        co_await commitUpdates(std::move(writes));
    co_return moved;
}

QCoro::Task<> moveGroupLedger(QString groupId, QString from, QString to)
{
    const docstore::CollectionReference expenses = ledger::expenses(groupId);
    const QString paidBy = QStringLiteral("paidBy");
    co_await moveField(expenses, paidBy, from, to);

    const docstore::CollectionReference payments = ledger::payments(groupId);
    const docstore::Query sentQuery = payments.where(QStringLiteral("fromUserId"), docstore::Op::Equal, from);
    const docstore::Query receivedQuery = payments.where(QStringLiteral("toUserId"), docstore::Op::Equal, from);
    // Both results are read before any payment is changed, so the two lists describe the same
    // starting state and paymentUpdates can merge them.
    const docstore::QuerySnapshot sent = co_await sentQuery.get();
    const docstore::QuerySnapshot received = co_await receivedQuery.get();

    std::vector<Update> writes = paymentUpdates(sent, received, from, to);
    if (!writes.empty())
        co_await commitUpdates(std::move(writes));
}

QStringList idList(const docstore::Map& group, const char* field) { return fields::stringList(group, field); }

} // namespace orvello::accounts
