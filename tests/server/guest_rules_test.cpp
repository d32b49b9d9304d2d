#include "tests/server/server_fixture.h"

#include "platform/auth/local/local_auth.h"
#include "platform/docstore/field_value.h"

#include <QCborArray>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace guest_rules_test {

using docstore::Array;
using docstore::FieldValue;
using docstore::Map;
using docstore::Value;
namespace ops = wire::ops;
using K = docstore::WriteOperation::Kind;

namespace {

Value ids(std::initializer_list<QString> list)
{
    Array out;
    for (const QString& id : list)
        out.push_back(Value(id));
    return Value(out);
}

// A (owner) administers "g", where B is a member, and "trip", which only A
// and the guest are in. A made the guest "dan" for dan@example.com; D is the
// account Dan signs up with, with no profile written yet. C is an outsider
// with a group of its own. Every account but D has proved its address, so a
// refusal is the rules', not a missing verification.
class GuestRules : public ::testing::Test {
protected:
    GuestRules()
        : f(wire::kDefaultMaxFrameBytes, {}, std::chrono::seconds(60), std::chrono::seconds(30), orvello::server::AccessPolicy())
    {
        a = f.signedUpClient(QStringLiteral("a@example.com"), &uidA);
        b = f.signedUpClient(QStringLiteral("b@example.com"), &uidB);
        c = f.signedUpClient(QStringLiteral("c@example.com"), &uidC);
        d = f.signedUpClient(QStringLiteral("dan@example.com"), &uidD);
        verify(*a, QStringLiteral("a@example.com"));
        verify(*b, QStringLiteral("b@example.com"));
        verify(*c, QStringLiteral("c@example.com"));
        seed(QStringLiteral("users/") + uidA, Map {{"displayName", Value("A")}});
        seed(QStringLiteral("users/") + uidB, Map {{"displayName", Value("B")}});
        seed(QStringLiteral("users/") + uidC, Map {{"displayName", Value("C")}});
        seed(QStringLiteral("groups/g"), Map {{"name", Value("Flat")}, {"createdBy", Value(uidA)}, {"members", ids({uidA, uidB})},
                                             {"admins", ids({uidA})}});
        seed(QStringLiteral("groups/trip"), Map {{"name", Value("Trip")}, {"createdBy", Value(uidA)}, {"members", ids({uidA})},
                                                {"admins", ids({uidA})}});
        seed(QStringLiteral("groups/trip/expenses/e1"), Map {{"title", Value("Hotel")}, {"paidBy", Value(uidA)}});
        seed(QStringLiteral("groups/cs"), Map {{"name", Value("C's")}, {"createdBy", Value(uidC)}, {"members", ids({uidC})},
                                              {"admins", ids({uidC})}});

        // Made as the app makes a guest: the profile, then its place in the groups.
        EXPECT_FALSE(write('A', K::Set, QStringLiteral("users/dan"),
            Map {{"displayName", Value("Dan")}, {"email", Value("Dan@example.com")}, {"emailNormalised", Value("dan@example.com")},
                {"isPending", Value(true)}, {"invitedToGroups", ids({QStringLiteral("g")})}})
                         .isError());
        for (const char* group : {"groups/g", "groups/trip"})
            EXPECT_FALSE(write('A', K::Update, QLatin1String(group), Map {{"members", FieldValue::arrayUnion({Value("dan")})}}).isError());
        seed(QStringLiteral("users/") + uidA + QStringLiteral("/contacts/k"),
            Map {{"linkedUid", Value("dan")}, {"displayName", Value("Dan")}, {"notes", Value("A's own notes")}});
        seed(QStringLiteral("netWorthItems/n"), Map {{"userId", Value(uidA)}, {"coOwnerUid", Value("dan")}, {"value", Value(1000.0)}});
    }

    void verify(TestClient& client, const QString& email)
    {
        ASSERT_FALSE(client.call(ops::kAuthSendEmailVerification).isError());
        const QString code = f.server->auth().lastActionCodeForTesting(email, platform::AccountMail::Kind::VerifyEmail);
        ASSERT_FALSE(client.call(ops::kAuthApplyActionCode, QCborMap {{QLatin1String("code"), code}}).isError());
    }

    void seed(const QString& path, const Map& data)
    {
        docstore::WriteOperation w;
        w.path = path;
        w.data = data;
        f.engine->commitNow({w});
    }

    TestClient& client(char who) { return who == 'A' ? *a : who == 'B' ? *b : who == 'C' ? *c : *d; }

    // "{A}" … "{D}" become the accounts' uids.
    QString expand(QString text) const
    {
        return text.replace(QLatin1String("{A}"), uidA)
            .replace(QLatin1String("{B}"), uidB)
            .replace(QLatin1String("{C}"), uidC)
            .replace(QLatin1String("{D}"), uidD);
    }

    Map expand(const Map& data) const
    {
        Map out;
        for (const auto& [key, value] : data)
            out[key] = value.isString() ? Value(expand(value.toString())) : value;
        return out;
    }

    wire::Response write(char who, K kind, const QString& path, const Map& data = {})
    {
        docstore::WriteOperation w;
        w.kind = kind;
        w.path = path;
        w.data = data;
        return client(who).call(ops::kCommit, commitArgs(QStringLiteral("c%1").arg(++commits), QCborArray {wire::toCbor(w)}));
    }

    enum class Do { Get, List, Create, Update, Delete };
    struct Case {
        char who;
        Do what;
        const char* path; // for List a collection ("**/id": a collection group)
        Map data; // written ("{A}" … in strings expanded); for List the equality filters
        bool allowed;
    };

    // In order: the allowed writes change what later cases see.
    void run(const std::vector<Case>& cases)
    {
        for (const Case& k : cases) {
            const QString path = expand(QString::fromUtf8(k.path));
            SCOPED_TRACE(std::string(1, k.who) + " " + std::to_string(int(k.what)) + " " + path.toStdString());
            const Map data = expand(k.data);
            wire::Response r;
            switch (k.what) {
            case Do::Get:
                r = client(k.who).call(ops::kGet, pathArgs(path));
                break;
            case Do::List: {
                docstore::QueryDefinition q;
                if (path.startsWith(QLatin1String("**/")))
                    q.collectionGroup = path.mid(3);
                else
                    q.collectionPath = path;
                for (const auto& [field, value] : data)
                    q.filters.push_back(docstore::Filter::field(docstore::FieldPath(field), docstore::Op::Equal, value));
                r = client(k.who).call(ops::kQuery, QCborMap {{QLatin1String("query"), wire::toCbor(q)}});
                break;
            }
            case Do::Create:
                r = write(k.who, K::Set, path, data);
                break;
            case Do::Update:
                r = write(k.who, K::Update, path, data);
                break;
            case Do::Delete:
                r = write(k.who, K::Delete, path);
                break;
            }
            if (k.allowed)
                EXPECT_FALSE(r.isError()) << errorCode(r).toStdString() << " " << (r.error ? r.error->message.toStdString() : "");
            else
                EXPECT_EQ(errorCode(r), QStringLiteral("permission-denied"));
        }
    }

    ServerFixture f;
    QString uidA, uidB, uidC, uidD;
    std::unique_ptr<TestClient> a, b, c, d;
    int commits = 0;
};

const Value kNow = Value(docstore::Timestamp::fromDateTime(QDateTime::currentDateTimeUtc()));

} // namespace

// What was left for a guest (its places in groups, a co-ownership, other
// people's contacts that stand for it) goes to the account that proves the
// address the guest was made for, and to no one who wrote an address into
// the profile since.
TEST_F(GuestRules, WhatWasLeftForAGuestGoesOnlyToTheAccountOfTheAddressItWasMadeFor)
{
    run({
        // An outsider writes no guest's address, not even from a group of its
        // own that it adds the guest to.
        {'C', Do::Update, "users/dan", {{"email", Value("c@example.com")}, {"emailNormalised", Value("c@example.com")}}, false},
        {'C', Do::Update, "groups/cs", {{"members", Value(ids({uidC, QStringLiteral("dan")}))}}, true},
        {'C', Do::Update, "users/dan", {{"email", Value("c@example.com")}, {"emailNormalised", Value("c@example.com")}}, false},
        // A member of the guest's group sends the invitation to another
        // address; that is no proof of being the guest.
        {'B', Do::Update, "users/dan",
            {{"email", Value("b@example.com")}, {"emailNormalised", Value("b@example.com")}, {"inviteSentAt", kNow}}, true},
        {'B', Do::Update, "users/dan", {{"isPending", Value(false)}}, false},
        {'B', Do::Get, "groups/trip", {}, false},
        {'B', Do::Update, "groups/trip", {{"members", Value(ids({uidA, uidB}))}}, false},
        {'B', Do::Get, "groups/trip/expenses/e1", {}, false},
        {'C', Do::Update, "groups/trip", {{"members", Value(ids({uidA, uidC}))}}, false},
        // The guest's co-ownership and the contact that stands for it.
        {'C', Do::Get, "netWorthItems/n", {}, false},
        {'C', Do::List, "netWorthItems", {{"coOwnerUid", Value("dan")}}, false},
        {'C', Do::Update, "netWorthItems/n", {{"coOwnerUid", Value("{C}")}}, false},
        {'B', Do::Update, "netWorthItems/n", {{"coOwnerUid", Value("{B}")}}, false},
        {'C', Do::Get, "users/{A}/contacts/k", {}, false},
        {'C', Do::List, "**/contacts", {{"linkedUid", Value("dan")}}, false},
        {'C', Do::Update, "users/{A}/contacts/k", {{"linkedUid", Value("{C}")}}, false},
        {'B', Do::List, "**/contacts", {{"linkedUid", Value("dan")}}, false},
        // Administering a group the guest was put in later merges nothing.
        {'C', Do::Update, "users/{A}/contacts/k", {{"linkedUid", Value("{C}")}, {"updatedAt", kNow}}, false},
        {'C', Do::Update, "netWorthItems/n", {{"coOwnerUid", Value("{C}")}}, false},
        // Dan's own account, before its address is proved, and after.
        {'D', Do::Get, "groups/trip", {}, false},
    });
    verify(*d, QStringLiteral("dan@example.com"));
    run({
        {'D', Do::Get, "groups/trip", {}, true},
        {'D', Do::Update, "groups/trip", {{"members", Value(ids({uidA, uidD}))}}, true},
        {'D', Do::Get, "groups/trip/expenses/e1", {}, true},
        {'D', Do::List, "netWorthItems", {{"coOwnerUid", Value("dan")}}, true},
        {'D', Do::Update, "netWorthItems/n", {{"coOwnerUid", Value("{C}")}}, false},
        {'D', Do::Update, "netWorthItems/n", {{"coOwnerUid", Value("{D}")}}, true},
        {'D', Do::List, "**/contacts", {{"linkedUid", Value("dan")}}, true},
        {'D', Do::Get, "users/{A}/contacts/k", {}, true},
        {'D', Do::Update, "users/{A}/contacts/k", {{"notes", Value("Dan's now")}}, false},
        {'D', Do::Update, "users/{A}/contacts/k", {{"linkedUid", Value("{D}")}}, true},
        // The linking ends with the guest's profile; its id is never a new
        // guest's again.
        {'D', Do::Delete, "users/dan", {}, true},
        {'C', Do::Create, "users/dan", {{"displayName", Value("Dan")}, {"isPending", Value(true)}}, false},
    });
}

// The maker of a guest corrects the address its invitation goes to, and the
// proof follows it. An administrator of a group a guest was made for merges
// the guest into an account of that group; a member does not.
TEST_F(GuestRules, TheMakerMovesTheProofAndTheGuestsGroupsAdministratorMergesIt)
{
    verify(*d, QStringLiteral("dan@example.com"));
    run({
        {'A', Do::Update, "users/dan", {{"email", Value("dan.b@example.com")}, {"emailNormalised", Value("dan.b@example.com")}}, true},
        {'D', Do::Get, "groups/trip", {}, false},
        {'A', Do::Update, "users/dan", {{"email", Value("dan@example.com")}, {"emailNormalised", Value("dan@example.com")}}, true},
        {'D', Do::Get, "groups/trip", {}, true},
        // B's guest, which C keeps a contact for.
        {'B', Do::Create, "users/eve",
            {{"displayName", Value("Eve")}, {"isPending", Value(true)}, {"invitedToGroups", ids({QStringLiteral("g")})}}, true},
    });
    seed(QStringLiteral("users/") + uidC + QStringLiteral("/contacts/ke"), Map {{"linkedUid", Value("eve")}, {"displayName", Value("Eve")}});
    run({
        {'C', Do::Update, "users/eve", {{"displayName", Value("Eve C")}, {"isPending", Value(false)}}, false},
        {'B', Do::Update, "users/{C}/contacts/ke", {{"linkedUid", Value("{B}")}}, false},
        {'A', Do::List, "**/contacts", {{"linkedUid", Value("eve")}}, true},
        {'A', Do::Update, "users/{C}/contacts/ke", {{"linkedUid", Value("{C}")}}, false},
        {'A', Do::Update, "users/{C}/contacts/ke", {{"linkedUid", Value("{B}")}, {"displayName", Value("Bee")}}, false},
        {'A', Do::Update, "users/{C}/contacts/ke", {{"linkedUid", Value("{B}")}}, true},
        {'A', Do::Update, "users/eve", {{"displayName", Value("Eve B")}, {"email", Value("b@example.com")}, {"isPending", Value(false)}},
            true},
    });
}

// A guest profile is made under a new id by the account that invites: never
// under an account's id, whether or not that account has written its
// profile yet, and never over a registered profile. A registered profile is
// marked as invited only from a group both are in.
TEST_F(GuestRules, AGuestIsMadeUnderANewIdAndAnAccountIsInvitedOnlyFromItsGroups)
{
    const Map guest {{"displayName", Value("Mallory")}, {"isPending", Value(true)}};
    run({
        {'C', Do::Update, "users/{A}", {{"inviteSentAt", kNow}}, false},
        {'B', Do::Update, "users/{A}", {{"inviteSentAt", kNow}}, true},
        {'B', Do::Update, "users/{A}", {{"inviteSentAt", kNow}, {"email", Value("b@example.com")}}, false},
        {'C', Do::Create, "users/{D}", guest, false},
        {'C', Do::Create, "users/{B}", guest, false},
        {'C', Do::Create, "users/newGuest", guest, true},
        // D's own id is its own, even while it has no profile.
        {'D', Do::Create, "users/{D}", {{"displayName", Value("Dan")}}, true},
    });
    // Two guests under one id: the second finds the id taken.
    EXPECT_EQ(errorCode(write('B', K::Set, QStringLiteral("users/newGuest"), guest)), QStringLiteral("permission-denied"));
}

} // namespace guest_rules_test
