#include "server/access_policy.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using orvello::server::AccessPolicy;
using docstore::Map;
using docstore::Value;
using Op = AccessPolicy::Operation;
using V = AccessPolicy::Verdict;

namespace {

AccessPolicy::Caller caller(const char* uid)
{
    AccessPolicy::Caller c;
    c.uid = QString::fromUtf8(uid);
    return c;
}

AccessPolicy::Request request(Op op, const char* path)
{
    AccessPolicy::Request r;
    r.operation = op;
    r.path = QString::fromUtf8(path);
    return r;
}

} // namespace

TEST(AccessPolicy, PatternsMatchWholeSegmentsAndNobodyOrAnUnlistedPathIsRefused)
{
    struct Case {
        const char* uid;
        Op op;
        const char* path;
        V expected;
    };
    const std::vector<Case> cases = {
        {"alice", Op::Update, "users/alice", V::Allow},
        {"alice", Op::Create, "users/alice/notes/n1", V::Allow},
        {"alice", Op::List, "users/alice/notes", V::Allow},
        {"alice", Op::Get, "users/alice/notes/n1/deeper/d", V::Allow},
        {"alice", Op::Delete, "users/bob/notes/n1", V::Deny},
        {"alice", Op::List, "users/bob/notes", V::Deny},
        // A uid that is a prefix of another's is not theirs.
        {"ali", Op::Update, "users/alice/notes/n", V::Deny},
        {"alice", Op::Get, "_server/commits/alice/c1", V::Deny},
        {"alice", Op::List, "_server", V::Deny},
        {"alice", Op::Create, "unknownThings/t1", V::Deny},
        {"alice", Op::List, "unknownThings", V::Deny},
        {"", Op::Get, "users/alice", V::Deny},
        {"alice", Op::Get, "users//x", V::Deny},
        {"alice", Op::Get, "", V::Deny},
        {"alice", Op::Get, "mail/m1", V::Deny},
        {"alice", Op::Create, "mail/m1", V::Allow},
        {"bob", Op::Update, "exchangeRates/2025-06-13", V::Allow},
        {"bob", Op::Delete, "exchangeRates/2025-06-13", V::Deny},
    };
    const AccessPolicy policy;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.uid) + " " + c.path + " op " + std::to_string(int(c.op)));
        EXPECT_EQ(policy.decide(caller(c.uid), request(c.op, c.path)).verdict, c.expected);
    }
}

TEST(AccessPolicy, ARuleThatNeedsAnotherDocumentAsksForItAndDecidesOnceGiven)
{
    const AccessPolicy policy;
    auto expense = request(Op::Get, "groups/g1/expenses/e1");
    expense.before = Map {{QStringLiteral("title"), Value("Dinner")}};

    const auto first = policy.decide(caller("bob"), expense);
    EXPECT_EQ(first.verdict, V::NeedDocuments);
    EXPECT_EQ(first.needed, QStringList {QStringLiteral("groups/g1")});

    AccessPolicy::Documents docs;
    docs[QStringLiteral("groups/g1")] = Map {{QStringLiteral("members"), Value(docstore::Array {Value("alice"), Value("bob")})}};
    EXPECT_EQ(policy.decide(caller("bob"), expense, docs).verdict, V::Allow);
    EXPECT_EQ(policy.decide(caller("carol"), expense, docs).verdict, V::Deny);
    // A group that does not exist has no members.
    docs[QStringLiteral("groups/g1")] = std::nullopt;
    EXPECT_EQ(policy.decide(caller("bob"), expense, docs).verdict, V::Deny);
}

TEST(AccessPolicy, ATableOfItsOwnReplacesTheAppsAndAnEmptyCheckRefuses)
{
    const auto anyone = [](const AccessPolicy::Context&) { return true; };
    const AccessPolicy readOnly({{QStringLiteral("public/{doc}"), anyone, anyone, {}, {}, {}, {}}});
    EXPECT_EQ(readOnly.decide(caller("u"), request(Op::Get, "public/p")).verdict, V::Allow);
    EXPECT_EQ(readOnly.decide(caller("u"), request(Op::Update, "public/p")).verdict, V::Deny);
    EXPECT_EQ(readOnly.decide(caller("u"), request(Op::Get, "other/p")).verdict, V::Deny);
    EXPECT_EQ(readOnly.decide(caller("u"), request(Op::Get, "public/p/deeper/d")).verdict, V::Deny);
}
