#pragma once

#include "platform/docstore/query_definition.h"
#include "platform/docstore/storage_engine.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace orvello::server {

// Who may do what to which path: the one place every store request of a
// client passes through, so that replacing the table below changes what the
// whole server allows.
//
// Rules are tried in order and the first whose pattern matches decides. A
// pattern is a path of segments: a literal, `*` (any one segment), `{self}`
// (the caller's uid) or a trailing `**` (any number of segments, none
// included). Document operations match the document's path; `list` matches
// the collection path of a query.
//
// Queries that may answer documents of several owners (a collection group,
// or the `users` collection itself) are not refused: their answers are
// filtered through mayRead(), so a user sees the documents they could get
// one by one and nothing else. count() of such a query counts what remains.
// The filter runs after the engine's limit, so such an answer may hold fewer
// documents than the limit although more would qualify; rules that decide by
// a document's owner inside the query replace this when they arrive.
class AccessPolicy {
public:
    enum class Operation { Get, List, Create, Update, Delete };
    enum class Decision { Allow, Deny, FilterEach };

    struct Rule {
        QString pattern;
        Decision get = Decision::Deny;
        Decision list = Decision::Deny;
        Decision create = Decision::Deny;
        Decision update = Decision::Deny;
        Decision remove = Decision::Deny;
    };

    // The rules until the full ones arrive: a signed-in user may do anything
    // but touch another user's users/{uid} document or what lies below it;
    // the server's own bookkeeping under _server is nobody's.
    static std::vector<Rule> defaultRules();

    AccessPolicy();
    explicit AccessPolicy(std::vector<Rule> rules);

    // The decision for `path` (a document path, or for List a collection
    // path). Nobody (an empty uid) is denied everything; a path no rule
    // matches is denied.
    Decision decide(const QString& uid, Operation operation, const QString& path) const;

    // Throws StoreError "permission-denied" unless decide() allows.
    void check(const QString& uid, Operation operation, const QString& path) const;

    // Allow or FilterEach for a query the user may run; throws
    // "permission-denied" otherwise. Collection groups always filter.
    Decision checkQuery(const QString& uid, const docstore::QueryDefinition& query) const;

    // Whether a document may appear in an answer to this user.
    bool mayRead(const QString& uid, const QString& documentPath) const;

    // Drops what the user may not read, for a FilterEach answer.
    void filter(const QString& uid, std::vector<docstore::StoredDocument>& docs) const;

private:
    std::vector<Rule> rules_;
};

} // namespace orvello::server
