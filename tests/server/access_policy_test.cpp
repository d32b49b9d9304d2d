#include "server/access_policy.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using orvello::server::AccessPolicy;
using Op = AccessPolicy::Operation;
using D = AccessPolicy::Decision;

TEST(AccessPolicy, DefaultRulesKeepUsersOutOfEachOthersDocumentsAndTheServersOwn)
{
    struct Case {
        const char* uid;
        Op op;
        const char* path;
        D expected;
    };
    const std::vector<Case> cases = {
        {"alice", Op::Get, "users/alice", D::Allow},
        {"alice", Op::Update, "users/alice", D::Allow},
        {"alice", Op::Create, "users/alice/notes/n1", D::Allow},
        {"alice", Op::List, "users/alice/notes", D::Allow},
        {"alice", Op::Get, "users/bob", D::Deny},
        {"alice", Op::Create, "users/bob", D::Deny},
        {"alice", Op::Delete, "users/bob/notes/n1", D::Deny},
        {"alice", Op::List, "users/bob/notes", D::Deny},
        {"alice", Op::Get, "users/bob/notes/n1/deeper/d", D::Deny},
        // A uid that is a prefix of another's is not theirs.
        {"ali", Op::Get, "users/alice", D::Deny},
        {"alice", Op::List, "users", D::FilterEach},
        {"alice", Op::Create, "groups/g1", D::Allow},
        {"alice", Op::List, "groups/g1/members", D::Allow},
        {"alice", Op::Create, "exchangeRates/2025-06-13", D::Allow},
        {"bob", Op::Update, "exchangeRates/2025-06-13", D::Allow},
        {"bob", Op::Delete, "exchangeRates/2025-06-13", D::Deny},
        {"alice", Op::Get, "_server/commits/alice/c1", D::Deny},
        {"alice", Op::Create, "_server/x", D::Deny},
        {"alice", Op::List, "_server", D::Deny},
        {"alice", Op::List, "_server/commits/alice/c", D::Deny},
        {"", Op::Get, "groups/g1", D::Deny},
        {"alice", Op::Get, "users//x", D::Deny},
        {"alice", Op::Get, "", D::Deny},
    };
    const AccessPolicy policy;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.uid) + " " + c.path + " op " + std::to_string(int(c.op)));
        EXPECT_EQ(policy.decide(QString::fromUtf8(c.uid), c.op, QString::fromUtf8(c.path)), c.expected);
    }
}

TEST(AccessPolicy, QueriesOfManyOwnersAreFilteredToWhatTheUserMayRead)
{
    const AccessPolicy policy;
    docstore::QueryDefinition group;
    group.collectionGroup = QStringLiteral("notes");
    EXPECT_EQ(policy.checkQuery(QStringLiteral("alice"), group), D::FilterEach);

    std::vector<docstore::StoredDocument> docs(4);
    docs[0].path = QStringLiteral("users/alice/notes/a");
    docs[1].path = QStringLiteral("users/bob/notes/b");
    docs[2].path = QStringLiteral("groups/g/notes/c");
    docs[3].path = QStringLiteral("_server/x/notes/d");
    policy.filter(QStringLiteral("alice"), docs);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].path, QStringLiteral("users/alice/notes/a"));
    EXPECT_EQ(docs[1].path, QStringLiteral("groups/g/notes/c"));

    docstore::QueryDefinition others;
    others.collectionPath = QStringLiteral("users/bob/notes");
    EXPECT_EQ(testing_support::errorCodeOf([&] { policy.checkQuery(QStringLiteral("alice"), others); }), QStringLiteral("permission-denied"));
    EXPECT_EQ(testing_support::errorCodeOf([&] { policy.check(QStringLiteral("alice"), Op::Get, QStringLiteral("users/bob")); }),
        QStringLiteral("permission-denied"));
}

TEST(AccessPolicy, ATableOfItsOwnReplacesTheDefault)
{
    const AccessPolicy readOnly({{QStringLiteral("public/*"), D::Allow, D::Allow, D::Deny, D::Deny, D::Deny}});
    EXPECT_EQ(readOnly.decide(QStringLiteral("u"), Op::Get, QStringLiteral("public/p")), D::Allow);
    EXPECT_EQ(readOnly.decide(QStringLiteral("u"), Op::Update, QStringLiteral("public/p")), D::Deny);
    // Nothing matches: denied.
    EXPECT_EQ(readOnly.decide(QStringLiteral("u"), Op::Get, QStringLiteral("other/p")), D::Deny);
}
