// The search that offers people to invite: anyone by full address, by prefix
// only the signed-in user's own contacts who stand for an account.
#include "app/shared/services/user_repository.h"

#include "tests/app/shared/user/map_of.h"
#include "tests/support/app_fixture.h"

using namespace orvello;
using docstore::Value;
using testing_support::await;

namespace {

class InviteSearchTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        me = signUp(QStringLiteral("me@example.com")).uid;
        for (const char* id : {"bob", "bonnie", "bo2", "boris"}) {
            const QString address = QString::fromLatin1(id) + QStringLiteral("@example.com");
            putAccount(id, address);
        }
        // Bob and Boris are in the book; Bonnie and bo2 are strangers.
        contact("c1", "bob", "bob@example.com");
        contact("c2", "boris", "boris@example.com");
        // Typed in by hand: no account behind it.
        contact("c3", nullptr, "bode@example.com");
        // Points at an account that no longer exists.
        contact("c4", "gone", "bonbon@example.com");
    }

    void putAccount(const char* id, const QString& address)
    {
        put(QStringLiteral("users/") + QString::fromLatin1(id),
            mapOf({{"email", Value(address)}, {"emailNormalised", Value(address.toLower())},
                {"displayName", Value(QString::fromLatin1(id).toUpper())}, {"phoneNumber", Value("0123")}}));
    }
    void contact(const char* id, const char* linked, const char* email)
    {
        docstore::Map data = mapOf({{"displayName", Value(email)}, {"email", Value(email)}});
        if (linked)
            data[QStringLiteral("linkedUid")] = QString::fromLatin1(linked);
        put(QStringLiteral("users/%1/contacts/%2").arg(me, QString::fromLatin1(id)), std::move(data));
    }
    QStringList idsFor(const char* query)
    {
        QStringList ids;
        for (const User& u : await(users.searchUsersForInvite(QString::fromLatin1(query))))
            ids << u.id;
        return ids;
    }

    QString me;
    UserRepository users;
};

TEST_F(InviteSearchTest, PrefixesReachOnlyContactsAndFullAddressesReachAnyone)
{
    const std::vector<std::pair<const char*, QStringList>> cases = {
        {"bo", {"bob", "boris"}},
        {"BOB", {"bob"}},
        {"bon", {}},
        {"bonnie@example.com", {"bonnie"}},
        {"  Bonnie@Example.COM ", {"bonnie"}},
        {"bonnie@example.co", {}},
        {"bob@example.com", {"bob"}},
        {"b", {}},
        {" ", {}},
    };
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(idsFor(query), expected) << query;
    // The old prefix search still lists strangers for its own callers.
    EXPECT_EQ(await(users.searchUsers(QStringLiteral("bo"))).size(), 4u);
}

TEST_F(InviteSearchTest, AnExactHitComesFirstOnceAndCarriesOnlyTheHitFields)
{
    // bob2@… is a stranger whose address starts with a contact's prefix.
    putAccount("bob2", QStringLiteral("bob@example.co"));
    const std::vector<User> hits = await(users.searchUsersForInvite(QStringLiteral("bob@example.co")));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].id, QStringLiteral("bob2"));
    EXPECT_EQ(hits[1].id, QStringLiteral("bob"));
    EXPECT_EQ(hits[1].displayName, QStringLiteral("BOB"));
    EXPECT_EQ(hits[1].phoneNumber, std::nullopt);
}

TEST_F(InviteSearchTest, SignedOutOrUnreadableFindsNobody)
{
    setReadsFail(true);
    EXPECT_TRUE(idsFor("bob@example.com").isEmpty());
    setReadsFail(false);
    signOut();
    EXPECT_TRUE(idsFor("bob@example.com").isEmpty());
}

} // namespace
