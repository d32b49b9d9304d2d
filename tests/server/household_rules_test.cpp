/*
 * Checks who may read, list, create, change and delete a household, and who may touch the
 * household link in another user's record. The fixture keeps a small set of documents in memory,
 * keyed by path; requests are built from altered copies of them, and the policy's verdict is
 * compared with the expected one. While deciding, the policy may ask for more documents, which the
 * fixture supplies round by round. No proposed change is written back, so the rows of a table
 * don't affect each other, and a test that needs another state edits the stored documents itself.
 */
#include "server/access_policy.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace household_rules_test {

using orvello::server::AccessPolicy;
using docstore::Map;
using docstore::Value;
using Op = AccessPolicy::Operation;
using V = AccessPolicy::Verdict;

namespace {

Value ids(std::initializer_list<const char*> list)
{
    docstore::Array out;
    for (const char* id : list)
        out.push_back(Value(id));
    return Value(out);
}

// Takes the map by value, so the caller's map stays as it was and calls can be nested to change
// several fields of one copy. A field already there is overwritten, a new one is added.
Map with(Map data, const char* field, Value value)
{
    data[QString::fromUtf8(field)] = std::move(value);
    return data;
}

// Drops the key itself rather than setting it to null, which is how a cleared link looks in these
// requests. Erasing a field that isn't there changes nothing.
Map without(Map data, const char* field)
{
    data.erase(QString::fromUtf8(field));
    return data;
}

// `who` serves both as the caller's uid and as the label in a failure message. Rows that don't
// turn on an address leave out the last two fields and get an empty, unverified email.
struct Case {
    const char* who;
    const char* what;
    AccessPolicy::Request request;
    V expected;
    const char* email = "";
    bool verified = false;
};

// Olga owns household h with Mia; Pia has an open invitation and
// eve@example.com one by address. Sam lives in another household; Nora and
// Ned in none (Ned's link names a household that is gone).
class HouseholdRules : public ::testing::Test {
protected:
    HouseholdRules()
    {
        household_ = Map {{QStringLiteral("name"), Value("Home")}, {QStringLiteral("createdBy"), Value("olga")},
            {QStringLiteral("members"), ids({"olga", "mia"})}, {QStringLiteral("pendingMemberUids"), ids({"pia"})},
            {QStringLiteral("invitedEmails"), ids({"eve@example.com"})}, {QStringLiteral("locationGroupId"), Value("loc")}};
        stored_[QStringLiteral("households/h")] = household_;
        stored_[QStringLiteral("households/other")]
            = Map {{QStringLiteral("createdBy"), Value("zed")}, {QStringLiteral("members"), ids({"zed", "sam"})}};
        // The creator is not among the members here: Kim is the only one left and did not create
        // it. That separates ending a household as its last member from deleting it as its owner.
        stored_[QStringLiteral("households/last")]
            = Map {{QStringLiteral("createdBy"), Value("olga")}, {QStringLiteral("members"), ids({"kim"})}};
        stored_[QStringLiteral("users/olga")] = Map {{QStringLiteral("householdId"), Value("h")}};
        stored_[QStringLiteral("users/mia")] = Map {{QStringLiteral("householdId"), Value("h")}};
        stored_[QStringLiteral("users/pia")] = Map {{QStringLiteral("pendingHouseholdInviteId"), Value("h")}};
        stored_[QStringLiteral("users/sam")] = Map {{QStringLiteral("householdId"), Value("other")}};
        stored_[QStringLiteral("users/nora")] = Map {{QStringLiteral("displayName"), Value("Nora")}};
        stored_[QStringLiteral("users/ned")] = Map {{QStringLiteral("householdId"), Value("gone")}};
        stored_[QStringLiteral("groups/loc")]
            = Map {{QStringLiteral("createdBy"), Value("olga")}, {QStringLiteral("members"), ids({"olga"})}};
    }

    // Decides as the server does: whatever the rules ask for is read from
    // the stored documents (missing ones as missing) and they decide again.
    V decide(const char* uid, AccessPolicy::Request request, const char* email = "", bool verified = false) const
    {
        AccessPolicy::Caller caller;
        caller.uid = QString::fromUtf8(uid);
        AccessPolicy::Documents docs;
        // One document can lead to the next, as when a user's record names a household that must
        // then be read. The bound keeps a policy that goes on asking from hanging the test:
        // NeedDocuments then comes back, which no row expects, so the row fails.
        for (int round = 0; round < 6; ++round) {
            const auto d = policy_.decide(caller, request, docs);
            if (d.verdict != V::NeedDocuments)
                return d.verdict;
            // The account is filled in only on request, so a rule that used the email without
            // asking for it would see none.
            if (d.needAccount) {
                caller.accountKnown = true;
                caller.email = QString::fromUtf8(email);
                caller.emailVerified = verified;
            }
            for (const QString& path : d.needed) {
                const auto it = stored_.find(path);
                // An entry holding nullopt means looked up and not found, while a path without an
                // entry has not been read yet. Leaving missing documents out would make the two
                // look alike.
                docs[path] = it == stored_.end() ? std::nullopt : std::optional<Map>(it->second);
            }
        }
        return V::NeedDocuments;
    }

    // Serves reads and deletes too, which pass nullopt for `after`. `before` is copied from
    // stored_ when the request is built, so a later edit of stored_ does not reach it.
    AccessPolicy::Request write(const char* path, std::optional<Map> after, Op op = Op::Update) const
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

    AccessPolicy::Request list(const char* field, docstore::Op op, const char* value) const
    {
        // The request keeps a bare pointer to this query, so the query must neither move nor go
        // away before the decision. Growing a deque at its end leaves references to earlier
        // elements valid; a vector could move them.
        docstore::QueryDefinition& query = queries_.emplace_back();
        query.collectionPath = QStringLiteral("households");
        query.filters = {docstore::Filter::field(docstore::FieldPath(QString::fromUtf8(field)), op, Value(value))};
        AccessPolicy::Request r;
        r.operation = Op::List;
        r.path = QStringLiteral("households");
        r.query = &query;
        return r;
    }

    void expectAll(const std::vector<Case>& cases) const
    {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.who) + ": " + k.what);
            EXPECT_EQ(decide(k.who, k.request, k.email, k.verified), k.expected);
        }
    }

    // at() throws for a user with no stored record, so a mistyped uid stops the test instead of
    // starting from an empty map.
    const Map& user(const char* uid) const { return stored_.at(QStringLiteral("users/") + QString::fromUtf8(uid)); }

    AccessPolicy policy_;
    Map household_;
    std::map<QString, Map> stored_;
    // Each listing request points at its own query.
    mutable std::deque<docstore::QueryDefinition> queries_;
};

} // namespace

TEST_F(HouseholdRules, TheOwnerRunsTheHouseholdMembersShareItAndInviteesOnlyTakeOrRefuseTheirPlace)
{
    const Map& h = household_;
    // The same result can be right for one caller and wrong for another. Members [olga] is allowed
    // to Olga as a removal and to Mia as her own leaving; an empty pendingMemberUids is allowed to
    // Olga, who revokes, and to Pia, who declines, but not to Mia. Eve's allowed row spells her
    // address in mixed case against the lower-case one stored, so the match must ignore case.
    const std::vector<Case> cases = {
        {"olga", "renames", write("households/h", with(h, "name", Value("Flat"))), V::Allow},
        {"mia", "renames", write("households/h", with(h, "name", Value("Mine"))), V::Deny},
        {"olga", "removes Mia", write("households/h", with(h, "members", ids({"olga"}))), V::Allow},
        {"mia", "leaves", write("households/h", with(h, "members", ids({"olga"}))), V::Allow},
        {"olga", "leaves while Mia stays", write("households/h", with(h, "members", ids({"mia"}))), V::Deny},
        {"olga", "leaves and renames it", write("households/h", with(with(h, "members", ids({"mia"})), "name", Value("X"))),
            V::Deny},
        {"mia", "removes the owner", write("households/h", with(h, "members", ids({"mia"}))), V::Deny},
        {"mia", "invites Nora", write("households/h", with(h, "pendingMemberUids", ids({"pia", "nora"}))), V::Allow},
        {"mia", "invites an address", write("households/h", with(h, "invitedEmails", ids({"eve@example.com", "x@y.org"}))),
            V::Allow},
        {"mia", "revokes Pia", write("households/h", with(h, "pendingMemberUids", ids({}))), V::Deny},
        {"mia", "revokes an address", write("households/h", with(h, "invitedEmails", ids({}))), V::Deny},
        {"olga", "revokes Pia", write("households/h", with(h, "pendingMemberUids", ids({}))), V::Allow},
        {"mia", "links a bill-split group", write("households/h", with(h, "billSplitGroupId", Value("g"))), V::Allow},
        {"mia", "sets a budget", write("households/h", with(h, "budgetLimits", Value(Map {{QStringLiteral("food"), Value(300)}}))),
            V::Allow},
        {"mia", "takes the household over", write("households/h", with(h, "createdBy", Value("mia"))), V::Deny},
        {"olga", "hands the household over", write("households/h", with(h, "createdBy", Value("mia"))), V::Deny},
        {"pia", "accepts", write("households/h", with(with(h, "members", ids({"olga", "mia", "pia"})), "pendingMemberUids", ids({}))),
            V::Allow},
        {"pia", "declines", write("households/h", with(h, "pendingMemberUids", ids({}))), V::Allow},
        {"pia", "accepts and renames",
            write("households/h",
                with(with(with(h, "members", ids({"olga", "mia", "pia"})), "pendingMemberUids", ids({})), "name", Value("P"))),
            V::Deny},
        {"pia", "accepts and brings Nora",
            write("households/h", with(with(h, "members", ids({"olga", "mia", "pia", "nora"})), "pendingMemberUids", ids({}))),
            V::Deny},
        {"nora", "joins uninvited", write("households/h", with(h, "members", ids({"olga", "mia", "nora"}))), V::Deny},
        {"eve", "turns her address into an invitation",
            write("households/h", with(with(h, "invitedEmails", ids({})), "pendingMemberUids", ids({"pia", "eve"}))), V::Allow,
            "Eve@Example.com", true},
        {"eve", "does so unverified",
            write("households/h", with(with(h, "invitedEmails", ids({})), "pendingMemberUids", ids({"pia", "eve"}))), V::Deny,
            "eve@example.com", false},
        {"eve", "joins straight away by address",
            write("households/h", with(with(h, "invitedEmails", ids({})), "members", ids({"olga", "mia", "eve"}))), V::Deny,
            "eve@example.com", true},
        {"olga", "deletes", write("households/h", std::nullopt, Op::Delete), V::Allow},
        {"mia", "deletes", write("households/h", std::nullopt, Op::Delete), V::Deny},
        {"kim", "leaves last and ends it", write("households/last", std::nullopt, Op::Delete), V::Allow},
    };
    expectAll(cases);
}

TEST_F(HouseholdRules, OnlyMembersInviteesAndTheInvitedAddressReadTheHouseholdAndOneHouseholdAtATime)
{
    AccessPolicy::Request get = write("households/h", std::nullopt, Op::Get);
    // No such document is stored, so `before` stays empty. Even an outsider like Sam is to be
    // allowed to learn that nothing is there.
    AccessPolicy::Request missing = write("households/gone", std::nullopt, Op::Get);
    // Nora is both creator and sole member. Her refused rows below break one of the two at a time,
    // by adding Sam to the members or by naming him as creator.
    const Map fresh {{QStringLiteral("name"), Value("New")}, {QStringLiteral("members"), ids({"nora"})},
        {QStringLiteral("createdBy"), Value("nora")}, {QStringLiteral("invitedEmails"), ids({})}};
    // Ned and Sam both have a householdId in their user records, but Sam's leads to a stored
    // household and Ned's to none, so the policy has to follow the link rather than just see that
    // it is set. Listings turn on the filter's value: Mia may ask for households containing "mia",
    // not "sam".
    const std::vector<Case> cases = {
        {"mia", "reads", get, V::Allow},
        {"pia", "reads the household that invited her", get, V::Allow},
        {"eve", "reads it by her verified address", get, V::Allow, "eve@example.com", true},
        {"eve", "reads it unverified", get, V::Deny, "eve@example.com", false},
        {"sam", "reads another household", get, V::Deny},
        {"sam", "finds a household gone", missing, V::Allow},
        {"mia", "lists her households", list("members", docstore::Op::ArrayContains, "mia"), V::Allow},
        {"mia", "lists Sam's", list("members", docstore::Op::ArrayContains, "sam"), V::Deny},
        {"eve", "lists invitations to her address", list("invitedEmails", docstore::Op::ArrayContains, "eve@example.com"),
            V::Allow, "eve@example.com", true},
        {"eve", "lists invitations to another address", list("invitedEmails", docstore::Op::ArrayContains, "x@y.org"),
            V::Deny, "eve@example.com", true},
        {"nora", "creates one", write("households/n", fresh, Op::Create), V::Allow},
        {"ned", "creates one over a stale link",
            write("households/n", with(with(fresh, "createdBy", Value("ned")), "members", ids({"ned"})), Op::Create), V::Allow},
        {"sam", "creates one while in another",
            write("households/n", with(with(fresh, "createdBy", Value("sam")), "members", ids({"sam"})), Op::Create), V::Deny},
        {"nora", "creates one with Sam in it", write("households/n", with(fresh, "members", ids({"nora", "sam"})), Op::Create),
            V::Deny},
        {"nora", "creates one for Sam", write("households/n", with(fresh, "createdBy", Value("sam")), Op::Create), V::Deny},
    };
    expectAll(cases);
}

TEST_F(HouseholdRules, AnotherUsersHouseholdLinkChangesOnlyThroughTheHouseholdsOwnOperations)
{
    // An invitation may carry a new updatedAt along, but not a new displayName, and updatedAt may
    // not change alone. Clearing a link depends on the household it names: Olga may clear Mia's,
    // which is h, but not Sam's, which is another household.
    const std::vector<Case> cases = {
        {"mia", "invites Nora", write("users/nora", with(user("nora"), "pendingHouseholdInviteId", Value("h"))), V::Allow},
        {"mia", "invites Nora, stamping the time",
            write("users/nora", with(with(user("nora"), "pendingHouseholdInviteId", Value("h")), "updatedAt", Value(1))), V::Allow},
        {"nora", "invites Sam into a household she is not in",
            write("users/sam", with(user("sam"), "pendingHouseholdInviteId", Value("h"))), V::Deny},
        {"mia", "invites Nora and renames her",
            write("users/nora", with(with(user("nora"), "pendingHouseholdInviteId", Value("h")), "displayName", Value("N"))),
            V::Deny},
        {"olga", "revokes Pia's invitation", write("users/pia", without(user("pia"), "pendingHouseholdInviteId")), V::Allow},
        {"mia", "revokes Pia's invitation", write("users/pia", without(user("pia"), "pendingHouseholdInviteId")), V::Deny},
        {"olga", "removes Mia", write("users/mia", without(user("mia"), "householdId")), V::Allow},
        {"mia", "removes the owner", write("users/olga", without(user("olga"), "householdId")), V::Deny},
        {"olga", "removes Sam from another household", write("users/sam", without(user("sam"), "householdId")), V::Deny},
        {"mia", "moves Nora into the household", write("users/nora", with(user("nora"), "householdId", Value("h"))), V::Deny},
        {"mia", "only stamps Nora's time", write("users/nora", with(user("nora"), "updatedAt", Value(1))), V::Deny},
    };
    // Has to run before the edits below, because the policy reads stored_ while deciding and the
    // rows that revoke Pia's invitation need her to be an invitee still.
    expectAll(cases);

    // A new member joins the household's location-sharing group, and only
    // that one.
    stored_[QStringLiteral("users/pia")] = Map {{QStringLiteral("householdId"), Value("h")}};
    stored_[QStringLiteral("households/h")] = with(household_, "members", ids({"olga", "mia", "pia"}));
    const Map loc = stored_.at(QStringLiteral("groups/loc"));
    // The group goes from [olga] to [olga, pia], so the caller adds just herself. Nora fails below
    // for not being in the household, and Pia fails once her change also brings in Nora.
    EXPECT_EQ(decide("pia", write("groups/loc", with(loc, "members", ids({"olga", "pia"})))), V::Allow);
    EXPECT_EQ(decide("nora", write("groups/loc", with(loc, "members", ids({"olga", "nora"})))), V::Deny);
    EXPECT_EQ(decide("pia", write("groups/loc", with(loc, "members", ids({"olga", "pia", "nora"})))), V::Deny);
}

} // namespace household_rules_test
