/*
 * Runs AccessPolicy::decide on callers and requests built in memory, with no server or store, and
 * compares the verdict it returns. A verdict allows, denies or says what is still missing. When a
 * rule depends on another document, decide names its path, and the test calls again with that
 * document in a Documents map. The caller's verified address is asked for in the same way. A
 * default-built policy carries the app's rules; one built from a table has that table in their
 * place.
 */
#include "server/access_policy.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace access_policy_test {

using orvello::server::AccessPolicy;
using docstore::Map;
using docstore::Value;
using Op = AccessPolicy::Operation;
using V = AccessPolicy::Verdict;

namespace {

// Sets nothing but the uid. The address fields keep their defaults, so a rule that turns on the
// address cannot be settled for this caller. An empty uid stands for nobody.
AccessPolicy::Caller caller(const char* uid)
{
    AccessPolicy::Caller c;
    c.uid = QString::fromUtf8(uid);
    return c;
}

// Leaves before and after unset, which is enough for rules that go by uid, operation and path.
// Tests of rules that look at content fill them in.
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
    // No row carries document content, so the verdicts rest on uid, operation and path. A user's
    // own area is open at any depth, as "users/alice/notes/n1/deeper/d" shows, while a path with
    // an empty segment or none at all is refused.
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
        // Nor is an empty message (what mail is sent: orvello_server_mail_rules_test.cpp).
        {"alice", Op::Create, "mail/m1", V::Deny},
        {"bob", Op::Get, "exchangeRates/2025-06-13", V::Allow},
        {"bob", Op::Delete, "exchangeRates/2025-06-13", V::Deny},
    };
    const AccessPolicy policy;
    for (const Case& c : cases) {
        // The loop goes on after a failed row, so the trace has to tell which one it was; the
        // operation appears as its enum number.
        SCOPED_TRACE(std::string(c.uid) + " " + c.path + " op " + std::to_string(int(c.op)));
        EXPECT_EQ(policy.decide(caller(c.uid), request(c.op, c.path)).verdict, c.expected);
    }
}

TEST(AccessPolicy, ARuleThatNeedsAnotherDocumentAsksForItAndDecidesOnceGiven)
{
    const AccessPolicy policy;
    auto expense = request(Op::Get, "groups/g1/expenses/e1");
    // The expense holds a title and nothing that ties bob to the group, so his right to read it
    // can come only from the group's own document.
    expense.before = Map {{QStringLiteral("title"), Value("Dinner")}};

    const auto first = policy.decide(caller("bob"), expense);
    EXPECT_EQ(first.verdict, V::NeedDocuments);
    EXPECT_EQ(first.needed, QStringList {QStringLiteral("groups/g1")});

    // A path absent from this map is still unknown and gets asked for, while a path mapped to
    // nullopt is known to be missing. Mixing the two up would make the policy ask for a missing
    // document again and again.
    AccessPolicy::Documents docs;
    docs[QStringLiteral("groups/g1")] = Map {{QStringLiteral("members"), Value(docstore::Array {Value("alice"), Value("bob")})}};
    EXPECT_EQ(policy.decide(caller("bob"), expense, docs).verdict, V::Allow);
    // Same documents as for bob: carol is missing from members, so this is a final refusal and not
    // another request.
    EXPECT_EQ(policy.decide(caller("carol"), expense, docs).verdict, V::Deny);
    // A group that does not exist has no members.
    docs[QStringLiteral("groups/g1")] = std::nullopt;
    EXPECT_EQ(policy.decide(caller("bob"), expense, docs).verdict, V::Deny);
}

TEST(AccessPolicy, ATableOfItsOwnReplacesTheAppsAndAnEmptyCheckRefuses)
{
    const auto anyone = [](const AccessPolicy::Context&) { return true; };
    // The checks follow the pattern by position. Get falls on one of the two that are filled,
    // Update on one of the four left empty.
    const AccessPolicy readOnly({{QStringLiteral("public/{doc}"), anyone, anyone, {}, {}, {}, {}}});
    EXPECT_EQ(readOnly.decide(caller("u"), request(Op::Get, "public/p")).verdict, V::Allow);
    EXPECT_EQ(readOnly.decide(caller("u"), request(Op::Update, "public/p")).verdict, V::Deny);
    EXPECT_EQ(readOnly.decide(caller("u"), request(Op::Get, "other/p")).verdict, V::Deny);
    // {doc} stands for exactly one segment: "public/p" matches with p in its place, but
    // "public/p/deeper/d" has four segments and fits no row.
    EXPECT_EQ(readOnly.decide(caller("u"), request(Op::Get, "public/p/deeper/d")).verdict, V::Deny);
}

// A new account takes the place of the guest it was invited as, once it has
// proved the guest's address is its own: it reads the group and swaps
// itself in, and nothing more.
TEST(AccessPolicy, AnAccountTakesItsGuestsPlaceInAGroupOnlyWithTheGuestsVerifiedAddress)
{
    const AccessPolicy policy;
    const auto list = [](std::initializer_list<const char*> ids) {
        docstore::Array out;
        for (const char* id : ids)
            out.push_back(Value(id));
        return Value(out);
    };
    // Dan is in neither list at the start, so whatever he is allowed below comes from the guest's
    // place alone.
    const Map group {{QStringLiteral("members"), list({"alice", "guest"})}, {QStringLiteral("admins"), list({"alice"})},
        {QStringLiteral("name"), Value("Trip")}};
    AccessPolicy::Documents docs;
    // This profile says eve and the server's record says dan. The eve rows are refused, and dan's
    // allowed, only if the policy goes by the record.
    docs[QStringLiteral("users/guest")]
        = Map {{QStringLiteral("isPending"), Value(true)}, {QStringLiteral("emailNormalised"), Value("eve@example.com")}};
    // The address the guest was made for, as the server recorded it; the
    // profile's own has been rewritten since.
    docs[AccessPolicy::guestRecordPath(QStringLiteral("users/guest"))]
        = Map {{QStringLiteral("createdBy"), Value("alice")}, {QStringLiteral("emailNormalised"), Value("dan@example.com")}};
    docs[QStringLiteral("users/alice")] = Map {{QStringLiteral("displayName"), Value("Alice")}};
    docs[QStringLiteral("users/eve")] = Map {{QStringLiteral("displayName"), Value("Eve")}};
    docs[QStringLiteral("users/dan")] = Map {{QStringLiteral("displayName"), Value("Dan")}};

    // The uid is dan's in every row; only the address and its verification vary. accountKnown says
    // that the address has been looked up, so a wrong or unverified one ends in Deny instead of a
    // request for the account.
    const auto who = [](const char* email, bool verified) {
        AccessPolicy::Caller c = caller("dan");
        c.email = QString::fromUtf8(email);
        c.emailVerified = verified;
        c.accountKnown = true;
        return c;
    };
    const auto with = [&](Op op, std::optional<Map> after) {
        auto r = request(op, "groups/g");
        r.before = group;
        r.after = std::move(after);
        return r;
    };
    // From [alice, guest], joined adds dan beside the guest and swapped puts him in the guest's
    // place. Both are allowed. withFriend brings in eve as well, which is one id too many.
    Map joined = group;
    joined[QStringLiteral("members")] = list({"alice", "guest", "dan"});
    Map swapped = group;
    swapped[QStringLiteral("members")] = list({"alice", "dan"});
    Map withFriend = group;
    withFriend[QStringLiteral("members")] = list({"alice", "guest", "dan", "eve"});
    // Starts from joined, whose membership change is allowed by itself, so the new name alone
    // causes the refusal.
    Map renamed = joined;
    renamed[QStringLiteral("name")] = Value("Mine now");

    struct Case {
        const char* email;
        bool verified;
        Op op;
        std::optional<Map> after;
        V expected;
    };
    const std::vector<Case> cases = {
        {"Dan@Example.com", true, Op::Get, std::nullopt, V::Allow},
        {"dan@example.com", true, Op::Update, joined, V::Allow},
        {"dan@example.com", true, Op::Update, swapped, V::Allow},
        {"dan@example.com", true, Op::Update, withFriend, V::Deny},
        {"dan@example.com", true, Op::Update, renamed, V::Deny},
        {"dan@example.com", false, Op::Get, std::nullopt, V::Deny},
        {"dan@example.com", false, Op::Update, joined, V::Deny},
        {"other@example.com", true, Op::Update, joined, V::Deny},
        {"eve@example.com", true, Op::Get, std::nullopt, V::Deny},
        {"eve@example.com", true, Op::Update, joined, V::Deny},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.email) + (k.verified ? " verified " : " unverified ") + std::to_string(int(k.op)));
        EXPECT_EQ(policy.decide(who(k.email, k.verified), with(k.op, k.after), docs).verdict, k.expected);
    }
    // The address is asked for only when a rule needs it.
    const auto unknown = policy.decide(caller("dan"), with(Op::Get, std::nullopt), docs);
    EXPECT_EQ(unknown.verdict, V::NeedDocuments);
    // The same docs settled every row above, so what is open here is the caller's address.
    // NeedDocuments covers that too, and needAccount tells the two apart.
    EXPECT_TRUE(unknown.needAccount);
}

} // namespace access_policy_test
