#pragma once

// Moving every reference from one user id to another, for the linking of a
// guest profile to a real account and for the merging of two accounts. Each
// move finds only what still names the old id, so a run that stopped
// half-way is finished by the next one.

#include "platform/docstore/document_store.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace orvello::accounts {

// Commits `writes` in batches of at most the store's limit; each batch is
// all or nothing.
struct Update {
    docstore::DocumentReference doc;
    docstore::Map fields;
};
QCoro::Task<> commitUpdates(std::vector<Update> writes);

// Sets `field` to `to` on every document `query` finds where it equals
// `from` (and that `keep` accepts, when given); returns the documents
// changed.
using Keep = std::function<bool(const docstore::DocumentSnapshot&)>;
QCoro::Task<std::vector<docstore::DocumentSnapshot>> moveField(
    docstore::Query query, QString field, QString from, QString to, Keep keep = {});

// groups/{groupId}/expenses `paidBy`, then the group's payments `fromUserId`
// and `toUserId` (one update per payment, so one between the two ids ends
// from `to` to `to`).
QCoro::Task<> moveGroupLedger(QString groupId, QString from, QString to);

// A group document's string list (`members`, `admins` …): empty when absent
// or not a list; elements that are not text are left out.
QStringList idList(const docstore::Map& group, const char* field);

// The store's cap on the writes of one batch.
inline constexpr int kMaxBatchWrites = 500;

} // namespace orvello::accounts
