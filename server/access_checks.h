#pragma once

#include "server/access_policy.h"

#include "platform/docstore/storage_engine.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSet>

#include <functional>
#include <map>
#include <memory>

namespace orvello::server {

// The policy's decisions for one client request, with the documents the
// rules ask for read from the engine (once per request). Held by a
// shared_ptr for the length of the request.
class AccessChecks {
public:
    // Fills in the caller's address and its verification, for the rules
    // that ask (called at most once).
    using Identify = std::function<void(AccessPolicy::Caller&)>;
    // Whether an id is an account's, for the rules that ask; without one
    // every id counts as an account's, so what the rules keep for guests is
    // refused.
    using AccountExists = std::function<bool(const QString&)>;
    AccessChecks(AccessPolicy policy, std::shared_ptr<docstore::StorageEngine> engine, AccessPolicy::Caller caller,
        Identify identify = {}, AccountExists accountExists = {});

    // Allow, Deny or FilterEach: never NeedDocuments.
    QCoro::Task<AccessPolicy::Verdict> decide(AccessPolicy::Request request);
    // Throws "permission-denied" unless decide() allows; a FilterEach
    // answer counts as allowed only when `filterable`.
    QCoro::Task<AccessPolicy::Verdict> require(AccessPolicy::Request request, bool filterable = false);
    // The documents of a FilterEach answer the caller may get.
    QCoro::Task<std::vector<docstore::StoredDocument>> readable(std::vector<docstore::StoredDocument> documents);
    // The documents of an allowed answer as the caller is shown them:
    // another account's profile cut down to what its owner shares with the
    // caller (server/profile_views.h). Every answer of a get, a query or a
    // listener passes through here.
    QCoro::Task<std::vector<docstore::StoredDocument>> shown(std::vector<docstore::StoredDocument> documents);
    QCoro::Task<std::optional<docstore::StoredDocument>> shown(std::optional<docstore::StoredDocument> document);

    const AccessPolicy::Caller& caller() const { return caller_; }

    // For the writes of one batch, judged in order: `whole` is what the
    // whole batch leaves of the documents it writes; after each write is
    // judged, judged() tells what it left, for the rules of the writes after
    // it (AccessPolicy::Context::document).
    void beginBatch(AccessPolicy::Documents whole);
    void judged(const QString& path, std::optional<docstore::Map> after);

    // The version (0: missing) of every document the decisions so far were
    // read on, so that a commit can make them its preconditions: a decision
    // holds only while what it read still stands.
    const std::map<QString, qint64>& readVersions() const { return versions_; }

private:
    // Reads what a decision asked for; false when the request asks for more
    // than one request may read.
    QCoro::Task<bool> read(AccessPolicy::Decision decision);
    // What the profiles' views need to know of the caller, read once per
    // request.
    QCoro::Task<bool> sharesGroupWith(QString uid);
    QCoro::Task<bool> inHousehold(QString householdId);

    AccessPolicy policy_;
    std::shared_ptr<docstore::StorageEngine> engine_;
    AccessPolicy::Caller caller_;
    Identify identify_;
    AccountExists accountExists_;
    AccessPolicy::Documents documents_;
    std::map<QString, qint64> versions_;
    std::optional<AccessPolicy::Batch> batch_;
    // The members of the caller's groups, once asked for.
    std::optional<QSet<QString>> groupMates_;
    QHash<QString, bool> households_;
};

} // namespace orvello::server
