/*
 * Keeps documents in a map by path and puts requests to a real AccessPolicy, with no server or
 * connection involved. A test fills `stored`, builds requests with request() or list(), and hands
 * them to decide() or, as a table, to expectAll(). Fill `stored` before calling request(), which
 * looks up the document's earlier state at that moment, whereas decide() reads the supporting
 * documents when it runs.
 */
#pragma once

// Stored documents and the server's rules, for tests that ask what one
// account may do with them.

#include "server/access_policy.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rules_test_world {

using orvello::server::AccessPolicy;

struct RuleCase {
    const char* who;
    const char* what;
    AccessPolicy::Request request;
    AccessPolicy::Verdict expected;
};

class RulesTestWorld {
public:
    // Decides as the server does: whatever the rules ask for is read from
    // the stored documents and they decide again.
    AccessPolicy::Verdict decide(const char* uid, const AccessPolicy::Request& request) const
    {
        AccessPolicy::Caller caller;
        caller.uid = QString::fromUtf8(uid);
        AccessPolicy::Documents docs;
        // Documents and facts about the caller add up from round to round, since one document can
        // lead the rules to ask for another. If they still ask after six rounds, NeedDocuments is
        // returned, so a policy that keeps asking fails the comparison instead of hanging the
        // test.
        for (int round = 0; round < 6; ++round) {
            const auto d = policy_.decide(caller, request, docs);
            if (d.verdict != AccessPolicy::Verdict::NeedDocuments)
                return d.verdict;
            if (d.needAccount)
                caller.accountKnown = true;
            for (const QString& path : d.needed) {
                const auto it = stored.find(path);
                // A missing document is entered as nullopt and not left out, which tells the rules
                // that it was looked for and does not exist.
                docs[path] = it == stored.end() ? std::nullopt : std::optional<docstore::Map>(it->second);
            }
            for (const QString& owner : d.contactBooks)
                caller.contactOf.insert(owner, linksContact(owner, caller.uid));
        }
        return AccessPolicy::Verdict::NeedDocuments;
    }

    // Whether users/{owner}/contacts holds a contact whose linkedUid is `uid`.
    bool linksContact(const QString& owner, const QString& uid) const
    {
        const QString prefix = QStringLiteral("users/") + owner + QStringLiteral("/contacts/");
        for (const auto& [path, data] : stored) {
            // Skips what lies deeper than the contacts themselves: users/x/contacts/c1 counts,
            // users/x/contacts/c1/notes/n does not.
            if (!path.startsWith(prefix) || path.mid(prefix.size()).contains(u'/'))
                continue;
            const auto it = data.find(QStringLiteral("linkedUid"));
            if (it != data.end() && it->second.isString() && it->second.toString() == uid)
                return true;
        }
        return false;
    }

    // `before` is what is stored at the path.
    AccessPolicy::Request request(const char* path, std::optional<docstore::Map> after, AccessPolicy::Operation op) const
    {
        AccessPolicy::Request r;
        r.operation = op;
        r.path = QString::fromUtf8(path);
        const auto it = stored.find(r.path);
        if (it != stored.end())
            r.before = it->second;
        r.after = std::move(after);
        return r;
    }

    // A listing of `collection`, filtered on `field` == `owner` when an
    // owner is given.
    AccessPolicy::Request list(const char* collection, const char* field, const char* owner) const
    {
        // The request holds a pointer to this query, so the query must live on after the call. It
        // stays valid as long as this object does.
        docstore::QueryDefinition& query = queries_.emplace_back();
        query.collectionPath = QString::fromUtf8(collection);
        if (owner)
            query.filters = {docstore::Filter::field(
                docstore::FieldPath(QString::fromUtf8(field)), docstore::Op::Equal, docstore::Value(owner))};
        AccessPolicy::Request r;
        r.operation = AccessPolicy::Operation::List;
        r.path = query.collectionPath;
        r.query = &query;
        return r;
    }

    void expectAll(const std::vector<RuleCase>& cases) const
    {
        for (const RuleCase& k : cases) {
            SCOPED_TRACE(std::string(k.who) + ": " + k.what);
            EXPECT_EQ(decide(k.who, k.request), k.expected);
        }
    }

    std::map<QString, docstore::Map> stored;

private:
    AccessPolicy policy_;
    // A deque, because adding at its end does not move the elements that earlier requests point
    // to, as a vector could. Mutable so that list() can be const.
    mutable std::deque<docstore::QueryDefinition> queries_;
};

// Takes the map by value, so the caller's document is unchanged and one base document can serve
// several cases.
inline docstore::Map withField(docstore::Map data, const char* field, docstore::Value value)
{
    data[QString::fromUtf8(field)] = std::move(value);
    return data;
}

} // namespace rules_test_world
