/*
 * Checks that an expense claim and the items below it are open to the account that created the
 * claim and closed to another. The fixture puts one claim and one item into the stored documents,
 * and the test runs a table of requests against them, each with the verdict expected. Most
 * requests appear once for the creator and once for the other account, so that only the caller
 * differs between an allowed and a refused case.
 */
#include "tests/server/rules_test_world.h"

#include <gtest/gtest.h>

#include <map>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace expense_claim_rules_test {

using orvello::server::AccessPolicy;
using docstore::Map;
using docstore::Value;
using Op = AccessPolicy::Operation;
using V = AccessPolicy::Verdict;

namespace {

using ClaimRuleCase = rules_test_world::RuleCase;

// Olga's March claim and its lunch item are hers alone; Sam is anybody
// else with an account.
class ExpenseClaimRules : public ::testing::Test, protected rules_test_world::RulesTestWorld {
protected:
    // Fills the base's stored documents. The item has no createdBy of its own, so whose it is can
    // only be told from the claim above it.
    ExpenseClaimRules()
    {
        march_ = Map {{QStringLiteral("createdBy"), Value("olga")}, {QStringLiteral("title"), Value("March")},
            {QStringLiteral("year"), Value(qint64(2026))}, {QStringLiteral("month"), Value(qint64(3))},
            {QStringLiteral("status"), Value("draft")}};
        lunch_ = Map {{QStringLiteral("categoryId"), Value("food")}, {QStringLiteral("amount"), Value(12.5)}};
        stored[QStringLiteral("expenseClaims/march")] = march_;
        stored[QStringLiteral("expenseClaims/march/items/lunch")] = lunch_;
    }

    // A listing of `collection`, filtered on "createdBy" == `owner` when one
    // is given.
    AccessPolicy::Request list(const char* collection, const char* owner) const
    {
        // Qualified because this two-argument list hides the base's version with three.
        return RulesTestWorld::list(collection, "createdBy", owner);
    }

    // Kept beside the stored copies so that cases can write them again or derive changed versions.
    Map march_;
    Map lunch_;
};

} // namespace

TEST_F(ExpenseClaimRules, AClaimAndItsItemsAreTheirCreatorsAloneForEveryOperation)
{
    const char* march = "expenseClaims/march";
    const char* lunch = "expenseClaims/march/items/lunch";
    const Map renamed = rules_test_world::withField(march_, "title", Value("March: Leeds"));
    // The same content as samsOwn below, put to a different use: written over the March claim it
    // changes the owner, which is refused to both accounts, while samsOwn is a new claim in Sam's
    // own name, which is allowed.
    const Map handedOver = rules_test_world::withField(march_, "createdBy", Value("sam"));
    const Map samsOwn = rules_test_world::withField(march_, "createdBy", Value("sam"));
    const Map dearer = rules_test_world::withField(lunch_, "amount", Value(99.0));
    // A creation is judged by the createdBy it carries: march_ written as "april" is allowed to
    // Olga and refused to Sam, who may create it only with his own name in it. Listing claims
    // needs the filter on the caller, so Sam is refused both with Olga's name and with no filter;
    // items are listed without one. Below a claim only "items" is open, and a note is refused even
    // to the creator. A claim that does not exist reads as allowed, not refused.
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
    // Each case carries its account and a description next to the request and verdict, so a new
    // rule needs only a new row.
    expectAll(cases);
}

} // namespace expense_claim_rules_test
