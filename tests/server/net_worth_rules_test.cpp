/*
 * Checks the access rules for a shared net worth item, its history and its owner's snapshots,
 * using tables of cases. The fixture stores one item with a pending invitation, and the tests
 * derive the written documents from that same item, so a case differs from the stored state just
 * in the fields it names. The shared test world supplies the stored documents, request() and
 * expectAll(); its request() takes the new document before the operation.
 */
#include "tests/server/rules_test_world.h"

#include <gtest/gtest.h>

#include <map>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace net_worth_rules_test {

using orvello::server::AccessPolicy;
using docstore::Map;
using docstore::Value;
using Op = AccessPolicy::Operation;
using V = AccessPolicy::Verdict;

namespace {

// Takes the map by value, so the caller's map stays as it was and calls can be nested to change
// several fields. With cottage_, setting ownerShare to 50 gives a copy with 50 while cottage_
// keeps 70.
Map with(Map data, const char* field, Value value)
{
    data[QString::fromUtf8(field)] = std::move(value);
    return data;
}

using NetWorthRuleCase = rules_test_world::RuleCase;

// Olga owns the cottage and has invited Cora to share it; Sam is nobody to
// either. Cora's own copy of Olga's flat is hers alone.
class NetWorthRules : public ::testing::Test, protected rules_test_world::RulesTestWorld {
protected:
    NetWorthRules()
    {
        cottage_ = Map {{QStringLiteral("userId"), Value("olga")}, {QStringLiteral("name"), Value("Cottage")},
            {QStringLiteral("currentValue"), Value(200000.0)}, {QStringLiteral("ownerShare"), Value(70.0)},
            {QStringLiteral("coOwnerUid"), Value("cora")}, {QStringLiteral("coOwnerEmail"), Value("cora@example.com")},
            {QStringLiteral("coOwnerStatus"), Value("pending")}, {QStringLiteral("updatedAt"), Value(1.0)}};
        // The stored item and cottage_ must stay equal, because the tests build their new
        // documents from cottage_ and expect the unnamed fields to count as unchanged.
        stored[QStringLiteral("netWorthItems/cottage")] = cottage_;
        stored[QStringLiteral("netWorthItems/cottage/history/h1")]
            = Map {{QStringLiteral("value"), Value(200000.0)}, {QStringLiteral("notes"), Value("Initial value")}};
        stored[QStringLiteral("users/olga/netWorthSnapshots/s1")] = Map {{QStringLiteral("netWorth"), Value(1.0)}};
    }

    Map cottage_;
};

} // namespace

// What Cora may write depends on which fields change, and one forbidden field spoils an otherwise
// permitted answer: accepting is allowed, but accepting while ownerShare drops from 70 to 10 is
// refused. Sam sends the very document Cora may send when declining and is refused, so the caller
// counts as well as the content.
TEST_F(NetWorthRules, TheInvitedCoOwnerOnlyAnswersAndLinksTheOwnersItem)
{
    // Four fields differ from the stored item: the status, the mirrored flag, the link and the
    // update time.
    const Map accepted = with(with(with(with(cottage_, "coOwnerStatus", Value("accepted")), "coOwnerMirrored", Value(true)),
                                  "linkedItemId", Value("copy")),
        "updatedAt", Value(2.0));
    const Map rejected = with(with(cottage_, "coOwnerStatus", Value("rejected")), "updatedAt", Value(2.0));
    const char* item = "netWorthItems/cottage";
    const std::vector<NetWorthRuleCase> cases = {
        {"olga", "revalues her item", request(item, with(cottage_, "currentValue", Value(210000.0)), Op::Update), V::Allow},
        {"olga", "changes the share", request(item, with(cottage_, "ownerShare", Value(50.0)), Op::Update), V::Allow},
        {"cora", "reads the item she is invited to", request(item, std::nullopt, Op::Get), V::Allow},
        {"cora", "accepts", request(item, accepted, Op::Update), V::Allow},
        {"cora", "declines", request(item, rejected, Op::Update), V::Allow},
        {"cora", "writes a value directly", request(item, with(cottage_, "currentValue", Value(1.0)), Op::Update),
            V::Deny},
        {"cora", "accepts and takes a bigger share", request(item, with(accepted, "ownerShare", Value(10.0)), Op::Update),
            V::Deny},
        {"cora", "renames it", request(item, with(cottage_, "name", Value("Mine")), Op::Update), V::Deny},
        {"cora", "hands the invitation on", request(item, with(cottage_, "coOwnerUid", Value("sam")), Op::Update),
            V::Deny},
        {"cora", "takes the item over", request(item, with(cottage_, "userId", Value("cora")), Op::Update), V::Deny},
        {"cora", "deletes it", request(item, std::nullopt, Op::Delete), V::Deny},
        {"sam", "reads it", request(item, std::nullopt, Op::Get), V::Deny},
        {"sam", "declines for Cora", request(item, rejected, Op::Update), V::Deny},
        {"olga", "deletes it", request(item, std::nullopt, Op::Delete), V::Allow},
    };
    expectAll(cases);
}

// The invitation lets Cora read the item's history but not add to it or alter it, and it does not
// reach the snapshots, which lie under Olga's user document.
TEST_F(NetWorthRules, OnlyTheOwnerWritesTheHistoryAndTheSnapshots)
{
    const Map entry {{QStringLiteral("value"), Value(1.0)}, {QStringLiteral("notes"), Value()}};
    // Neither h2 nor s2 is stored, so those requests create; h1 and s1 exist, so reads, updates
    // and deletes have a document to work on.
    const char* history = "netWorthItems/cottage/history/h2";
    const char* kept = "netWorthItems/cottage/history/h1";
    const char* snapshot = "users/olga/netWorthSnapshots/s2";
    const std::vector<NetWorthRuleCase> cases = {
        {"olga", "adds an entry", request(history, entry, Op::Create), V::Allow},
        {"cora", "adds an entry", request(history, entry, Op::Create), V::Deny},
        {"cora", "reads an entry", request(kept, std::nullopt, Op::Get), V::Allow},
        {"cora", "rewrites an entry", request(kept, entry, Op::Update), V::Deny},
        {"cora", "deletes an entry", request(kept, std::nullopt, Op::Delete), V::Deny},
        {"sam", "reads an entry", request(kept, std::nullopt, Op::Get), V::Deny},
        {"sam", "adds an entry", request(history, entry, Op::Create), V::Deny},
        {"olga", "records a snapshot", request(snapshot, entry, Op::Create), V::Allow},
        {"cora", "records one for Olga", request(snapshot, entry, Op::Create), V::Deny},
        {"cora", "reads Olga's snapshots", request("users/olga/netWorthSnapshots/s1", std::nullopt, Op::Get), V::Deny},
    };
    expectAll(cases);
}

} // namespace net_worth_rules_test
