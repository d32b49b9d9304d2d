#include "server/access_policy.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace expense_claim_rules_test {

using orvello::server::AccessPolicy;
using docstore::Map;
using docstore::Value;
using Op = AccessPolicy::Operation;
using V = AccessPolicy::Verdict;

namespace {

Map claimRulesWith(Map data, const char* field, Value value)
{
    data[QString::fromUtf8(field)] = std::move(value);
    return data;
}

struct ClaimRuleCase {
    const char* who;
    const char* what;
    AccessPolicy::Request request;
    V expected;
};

// Olga's March claim and its lunch item are hers alone; Sam is anybody
// else with an account.
class ExpenseClaimRules : public ::testing::Test {
protected:
    ExpenseClaimRules()
    {
        march_ = Map {{QStringLiteral("createdBy"), Value("olga")}, {QStringLiteral("title"), Value("March")},
            {QStringLiteral("year"), Value(qint64(2026))}, {QStringLiteral("month"), Value(qint64(3))},
            {QStringLiteral("status"), Value("draft")}};
        lunch_ = Map {{QStringLiteral("categoryId"), Value("food")}, {QStringLiteral("amount"), Value(12.5)}};
        stored_[QStringLiteral("expenseClaims/march")] = march_;
        stored_[QStringLiteral("expenseClaims/march/items/lunch")] = lunch_;
    }

    V decide(const char* uid, const AccessPolicy::Request& request) const
    {
        AccessPolicy::Caller caller;
        caller.uid = QString::fromUtf8(uid);
        AccessPolicy::Documents docs;
        for (int round = 0; round < 6; ++round) {
            const auto d = policy_.decide(caller, request, docs);
            if (d.verdict != V::NeedDocuments)
                return d.verdict;
            if (d.needAccount)
                caller.accountKnown = true;
            for (const QString& path : d.needed) {
                const auto it = stored_.find(path);
                docs[path] = it == stored_.end() ? std::nullopt : std::optional<Map>(it->second);
            }
        }
        return V::NeedDocuments;
    }

    AccessPolicy::Request request(const char* path, std::optional<Map> after, Op op) const
    {
        AccessPolicy::Request r;
        r.operation = op;
        r.path = QString::fromUtf8(path);
        const auto it = stored_.find(r.path);
        if (it != stored_.end())
            r.before = it->second;
        r.after = std::move(after);
        return r;
    }

    // A listing of `collection`, filtered on "createdBy" == `owner` when one
    // is given.
    AccessPolicy::Request list(const char* collection, const char* owner) const
    {
        docstore::QueryDefinition& query = queries_.emplace_back();
        query.collectionPath = QString::fromUtf8(collection);
        if (owner)
            query.filters = {docstore::Filter::field(
                docstore::FieldPath(QStringLiteral("createdBy")), docstore::Op::Equal, Value(owner))};
        AccessPolicy::Request r;
        r.operation = Op::List;
        r.path = query.collectionPath;
        r.query = &query;
        return r;
    }

    AccessPolicy policy_;
    Map march_;
    Map lunch_;
    std::map<QString, Map> stored_;
    mutable std::deque<docstore::QueryDefinition> queries_;
};

} // namespace

TEST_F(ExpenseClaimRules, AClaimAndItsItemsAreTheirCreatorsAloneForEveryOperation)
{
    const char* march = "expenseClaims/march";
    const char* lunch = "expenseClaims/march/items/lunch";
    const Map renamed = claimRulesWith(march_, "title", Value("March: Leeds"));
    const Map handedOver = claimRulesWith(march_, "createdBy", Value("sam"));
    const Map samsOwn = claimRulesWith(march_, "createdBy", Value("sam"));
    const Map dearer = claimRulesWith(lunch_, "amount", Value(99.0));
    const std::vector<ClaimRuleCase> cases = {
        {"olga", "reads her claim", request(march, std::nullopt, Op::Get), V::Allow},
        {"olga", "reads a claim that is not there", request("expenseClaims/none", std::nullopt, Op::Get), V::Allow},
        {"olga", "lists her claims", list("expenseClaims", "olga"), V::Allow},
        {"olga", "makes a claim", request("expenseClaims/april", march_, Op::Create), V::Allow},
        {"olga", "renames her claim", request(march, renamed, Op::Update), V::Allow},
        {"olga", "deletes her claim", request(march, std::nullopt, Op::Delete), V::Allow},
        {"olga", "hands her claim to Sam", request(march, handedOver, Op::Update), V::Deny},
        {"olga", "reads her item", request(lunch, std::nullopt, Op::Get), V::Allow},
        {"olga", "lists her items", list("expenseClaims/march/items", nullptr), V::Allow},
        {"olga", "adds an item", request("expenseClaims/march/items/taxi", lunch_, Op::Create), V::Allow},
        {"olga", "edits her item", request(lunch, dearer, Op::Update), V::Allow},
        {"olga", "deletes her item", request(lunch, std::nullopt, Op::Delete), V::Allow},
        {"olga", "writes elsewhere under her claim", request("expenseClaims/march/notes/n1", lunch_, Op::Create),
            V::Deny},
        {"sam", "reads Olga's claim", request(march, std::nullopt, Op::Get), V::Deny},
        {"sam", "lists Olga's claims", list("expenseClaims", "olga"), V::Deny},
        {"sam", "lists every claim", list("expenseClaims", nullptr), V::Deny},
        {"sam", "makes a claim in Olga's name", request("expenseClaims/april", march_, Op::Create), V::Deny},
        {"sam", "renames Olga's claim", request(march, renamed, Op::Update), V::Deny},
        {"sam", "takes the claim over", request(march, handedOver, Op::Update), V::Deny},
        {"sam", "deletes Olga's claim", request(march, std::nullopt, Op::Delete), V::Deny},
        {"sam", "reads Olga's item", request(lunch, std::nullopt, Op::Get), V::Deny},
        {"sam", "lists Olga's items", list("expenseClaims/march/items", nullptr), V::Deny},
        {"sam", "adds an item to Olga's claim", request("expenseClaims/march/items/taxi", lunch_, Op::Create), V::Deny},
        {"sam", "edits Olga's item", request(lunch, dearer, Op::Update), V::Deny},
        {"sam", "deletes Olga's item", request(lunch, std::nullopt, Op::Delete), V::Deny},
        {"sam", "makes his own claim", request("expenseClaims/april", samsOwn, Op::Create), V::Allow},
    };
    for (const ClaimRuleCase& k : cases) {
        SCOPED_TRACE(std::string(k.who) + ": " + k.what);
        EXPECT_EQ(decide(k.who, k.request), k.expected);
    }
}

} // namespace expense_claim_rules_test
