/*
 * Checks that a guest profile, created when someone is invited by e-mail, is handed over to the
 * real account once its owner signs in with a verified address. Each test starts from the same
 * seeded store, signs somebody in, runs the linking step and then reads the raw documents to see
 * which ids were replaced. Linking needs the signed-in account, its verified address and the
 * address passed in to agree. It can be run again, which matters when a step was refused the first
 * time. The fixture's refusing_ object makes chosen writes and queries fail.
 */
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "tests/app/shared/requests/two_accounts_fixture.h"

// Its own namespace: this file shares a translation unit with others of its binary.
namespace link_pending_accounts_test {

using orvello::UserRepository;
using orvello::fieldsOf;
using docstore::Value;

namespace {

docstore::Array ids(std::initializer_list<const char*> list)
{
    docstore::Array out;
    for (const char* id : list)
        out.emplace_back(QString::fromLatin1(id));
    return out;
}

} // namespace

// Bob runs a group with a guest he invited by e-mail before Alice had an
// account; Alice then signs up with that address.
class LinkPendingAccountsTest : public TwoAccountsTest {
protected:
    static constexpr const char* kGuest = "guestAlice";

    // The base fixture is set up first, because the seeding builds paths from bob_ and writes
    // through its store.
    void SetUp() override
    {
        TwoAccountsTest::SetUp();
        guest_ = QString::fromLatin1(kGuest);
        put(QStringLiteral("users/") + bob_, fieldsOf(QStringLiteral("displayName"), QStringLiteral("Bob Baker"),
                                              QStringLiteral("email"), QStringLiteral("bob@example.com")));
        // The address is stored in mixed case, with a lower-case copy next to it in
        // emailNormalised, so matching cannot depend on how the inviter typed it.
        put(QStringLiteral("users/") + guest_,
            fieldsOf(QStringLiteral("displayName"), QStringLiteral("Alice (invited)"), QStringLiteral("email"),
                QStringLiteral("Alice@Example.com"), QStringLiteral("emailNormalised"),
                QStringLiteral("alice@example.com"), QStringLiteral("isPending"), true,
                QStringLiteral("invitedToGroups"), ids({"trip"})));
        put(QStringLiteral("groups/trip"),
            fieldsOf(QStringLiteral("name"), QStringLiteral("Trip"), QStringLiteral("members"),
                docstore::Array{Value(bob_), Value(guest_)}, QStringLiteral("admins"), docstore::Array{Value(bob_)}));
        // The guest and Bob are mixed on purpose. Split s2 belongs to the guest but sits under an
        // expense Bob paid, so following the guest's own expenses would miss it. Split s3 is Bob's
        // and must stay his. The two payments name the guest once as sender and once as receiver.
        put(QStringLiteral("groups/trip/expenses/e1"), fieldsOf(QStringLiteral("paidBy"), guest_));
        put(QStringLiteral("groups/trip/expenses/e2"), fieldsOf(QStringLiteral("paidBy"), bob_));
        put(QStringLiteral("groups/trip/expenses/e1/splits/s1"), fieldsOf(QStringLiteral("userId"), guest_));
        put(QStringLiteral("groups/trip/expenses/e2/splits/s2"), fieldsOf(QStringLiteral("userId"), guest_));
        put(QStringLiteral("groups/trip/expenses/e2/splits/s3"), fieldsOf(QStringLiteral("userId"), bob_));
        put(QStringLiteral("groups/trip/payments/p1"),
            fieldsOf(QStringLiteral("fromUserId"), guest_, QStringLiteral("toUserId"), bob_));
        put(QStringLiteral("groups/trip/payments/p2"),
            fieldsOf(QStringLiteral("fromUserId"), bob_, QStringLiteral("toUserId"), guest_));
        bobsContact_ = putContact(bob_, fieldsOf(QStringLiteral("linkedUid"), guest_, QStringLiteral("displayName"),
                                            QStringLiteral("Alice")));
        // This item lies outside the group, so it has to be found without going through the
        // group's documents.
        put(QStringLiteral("netWorthItems/house"), fieldsOf(QStringLiteral("coOwnerUid"), guest_));
    }

    // A new repository is built for each call, so a repeated run cannot lean on anything
    // remembered in the earlier object. Since await passes on errors, a plain return also shows
    // that linking did not fail towards its caller.
    void link(const QString& email = QStringLiteral("alice@example.com"))
    {
        testing_support::await(UserRepository().linkPendingAccounts(email));
    }
    // The order matters: verification applies to whoever is signed in at that moment.
    void signInVerifiedAlice()
    {
        signInAsAlice();
        verifySignedInEmail();
    }
    QString field(const QString& path, const char* name) { return read(path)[QString::fromLatin1(name)].toString(); }

    QString guest_;
    QString bobsContact_;
};

TEST_F(LinkPendingAccountsTest, AVerifiedSignInTakesOverTheGuestsMembershipLedgerAndLinks)
{
    signInVerifiedAlice();
    link(QStringLiteral(" Alice@Example.com"));

    const docstore::Map group = read(QStringLiteral("groups/trip"));
    // Alice's id replaces the guest's, so the list still has two entries and does not name her
    // twice.
    EXPECT_EQ(strings(group.at(QStringLiteral("members"))), (QStringList{bob_, alice_}));
    EXPECT_EQ(field(QStringLiteral("groups/trip/expenses/e1"), "paidBy"), alice_);
    EXPECT_EQ(field(QStringLiteral("groups/trip/expenses/e2"), "paidBy"), bob_);
    // Found by a query across every expense of every group.
    EXPECT_EQ(field(QStringLiteral("groups/trip/expenses/e1/splits/s1"), "userId"), alice_);
    EXPECT_EQ(field(QStringLiteral("groups/trip/expenses/e2/splits/s2"), "userId"), alice_);
    EXPECT_EQ(field(QStringLiteral("groups/trip/expenses/e2/splits/s3"), "userId"), bob_);
    EXPECT_EQ(field(QStringLiteral("groups/trip/payments/p1"), "fromUserId"), alice_);
    EXPECT_EQ(field(QStringLiteral("groups/trip/payments/p1"), "toUserId"), bob_);
    EXPECT_EQ(field(QStringLiteral("groups/trip/payments/p2"), "fromUserId"), bob_);
    EXPECT_EQ(field(QStringLiteral("groups/trip/payments/p2"), "toUserId"), alice_);
    EXPECT_EQ(field(QStringLiteral("netWorthItems/house"), "coOwnerUid"), alice_);

    // Bob's own contact is his to change; Alice gets one for him.
    EXPECT_EQ(field(QStringLiteral("users/%1/contacts/%2").arg(bob_, bobsContact_), "linkedUid"), guest_);
    const auto book = docsOf(QStringLiteral("users/%1/contacts").arg(alice_));
    // Fatal on purpose, because the next line reads the first entry.
    ASSERT_EQ(book.size(), 1u);
    const docstore::Map contact = book[0].data();
    EXPECT_EQ(contact.at(QStringLiteral("linkedUid")).toString(), bob_);
    // The name and address come from Bob's user profile, not from the contact he keeps for the
    // guest.
    EXPECT_EQ(contact.at(QStringLiteral("displayName")).toString(), QStringLiteral("Bob Baker"));
    EXPECT_EQ(contact.at(QStringLiteral("emailNormalised")).toString(), QStringLiteral("bob@example.com"));
    EXPECT_EQ(contact.at(QStringLiteral("contactStatus")).toString(), QStringLiteral("accepted"));

    // The seeding gives Alice no name of her own, so she takes over the one Bob entered for the
    // guest. A name she already has would win, as the test with the legacy keys shows.
    EXPECT_EQ(field(QStringLiteral("users/") + alice_, "displayName"), QStringLiteral("Alice (invited)"));
    EXPECT_FALSE(exists(QStringLiteral("users/") + guest_));

    // A second run finds nothing left and adds no second contact.
    link();
    EXPECT_EQ(docsOf(QStringLiteral("users/%1/contacts").arg(alice_)).size(), 1u);
}

// Invitations move only to an account that proved it owns the address.
TEST_F(LinkPendingAccountsTest, NothingMovesWithoutAVerifiedMatchingAddress)
{
    // Samples one document from each part of the hand-over: the guest profile, the group's
    // membership and the ledger.
    const auto untouched = [&] {
        EXPECT_TRUE(exists(QStringLiteral("users/") + guest_));
        EXPECT_EQ(strings(read(QStringLiteral("groups/trip")).at(QStringLiteral("members"))), (QStringList{bob_, guest_}));
        EXPECT_EQ(field(QStringLiteral("groups/trip/expenses/e1"), "paidBy"), guest_);
    };
    // Runs before this test signs anybody in. The call is expected to return quietly and change
    // nothing, not to throw.
    link();
    untouched();

    signInAsAlice();
    // Alice is signed in with the right address, but it has not been verified yet.
    link();
    untouched();

    // Bob, verified, cannot claim an invitation addressed to Alice.
    signInAsBob();
    verifySignedInEmail();
    link(QStringLiteral("alice@example.com"));
    untouched();
}

TEST_F(LinkPendingAccountsTest, OnlyGroupsWhoseMembersNameTheGuestAreJoined)
{
    // This group does not list the guest among its members, although the guest profile will claim
    // an invitation to it.
    put(QStringLiteral("groups/private"),
        fieldsOf(QStringLiteral("members"), docstore::Array{Value(bob_)}, QStringLiteral("admins"),
            docstore::Array{Value(bob_)}));
    put(QStringLiteral("groups/private/expenses/x"), fieldsOf(QStringLiteral("paidBy"), guest_));
    // Of the four entries just trip may be joined. The group's own member list decides, not the
    // guest's claim: private does not name the guest, gone does not exist and must not be created
    // by the attempt, and the last entry contains slashes and so is no plain document id. None of
    // them may stop trip from being handled.
    testing_support::await(store().doc(QStringLiteral("users/") + guest_).update(fieldsOf(
        QStringLiteral("invitedToGroups"), ids({"private", "trip", "gone", "../../users"}))));

    signInVerifiedAlice();
    link();
    EXPECT_EQ(strings(read(QStringLiteral("groups/private")).at(QStringLiteral("members"))), QStringList{bob_});
    EXPECT_EQ(field(QStringLiteral("groups/private/expenses/x"), "paidBy"), guest_);
    EXPECT_EQ(strings(read(QStringLiteral("groups/trip")).at(QStringLiteral("members"))), (QStringList{bob_, alice_}));
    EXPECT_FALSE(exists(QStringLiteral("groups/gone")));
    // Entries that were passed over do not count as unfinished work, so the guest profile is still
    // removed.
    EXPECT_FALSE(exists(QStringLiteral("users/") + guest_));
}

TEST_F(LinkPendingAccountsTest, AnOlderGuestDocumentIsLinkedByItsLegacyKeys)
{
    // The usual guest is removed first, so that the older document is the one left to match. It
    // uses snake_case keys and has no emailNormalised, so it must be found through its plain email
    // field.
    testing_support::await(store().doc(QStringLiteral("users/") + guest_).remove());
    put(QStringLiteral("users/legacyGuest"),
        fieldsOf(QStringLiteral("full_name"), QStringLiteral("Ally"), QStringLiteral("email"),
            QStringLiteral("alice@example.com"), QStringLiteral("is_pending"), true, QStringLiteral("invited_to_groups"),
            ids({"trip"})));
    // The guest appears under archivedMembers here and not under members. That counts as being
    // named by the group too: Alice ends up in members, and the archived entry disappears.
    testing_support::await(store().doc(QStringLiteral("groups/trip")).update(fieldsOf(QStringLiteral("members"),
        docstore::Array{Value(bob_)}, QStringLiteral("archivedMembers"), ids({"legacyGuest"}))));
    // Gives Alice a name beforehand, to show that the guest's "Ally" does not overwrite it.
    put(QStringLiteral("users/") + alice_, fieldsOf(QStringLiteral("displayName"), QStringLiteral("Alice A")));

    signInVerifiedAlice();
    link();
    const docstore::Map group = read(QStringLiteral("groups/trip"));
    EXPECT_EQ(strings(group.at(QStringLiteral("members"))), (QStringList{bob_, alice_}));
    EXPECT_TRUE(strings(group.at(QStringLiteral("archivedMembers"))).isEmpty());
    EXPECT_EQ(field(QStringLiteral("users/") + alice_, "displayName"), QStringLiteral("Alice A"));
    EXPECT_FALSE(exists(QStringLiteral("users/legacyGuest")));
}

// The guest profile is how a later run finds what is left, so it stays
// while anything still names it.
TEST_F(LinkPendingAccountsTest, AStepThatFailsKeepsTheGuestForTheNextRun)
{
    // Refuses writes to the group document itself and the query that finds splits across groups.
    // The expenses and payments are not refused, so whatever happens to them follows from the
    // failed membership change.
    refusing_->refusedWrites.insert(QStringLiteral("groups/trip"));
    refusing_->refusedCollectionGroups.insert(QStringLiteral("splits"));
    signInVerifiedAlice();
    link();

    EXPECT_TRUE(exists(QStringLiteral("users/") + guest_));
    // With the membership change refused, the group's expenses and payments also keep the guest's
    // id, so the ledger does not name somebody who is not yet a member.
    EXPECT_EQ(strings(read(QStringLiteral("groups/trip")).at(QStringLiteral("members"))), (QStringList{bob_, guest_}));
    EXPECT_EQ(field(QStringLiteral("groups/trip/expenses/e1"), "paidBy"), guest_);
    EXPECT_EQ(field(QStringLiteral("groups/trip/payments/p1"), "fromUserId"), guest_);
    EXPECT_EQ(field(QStringLiteral("groups/trip/expenses/e1/splits/s1"), "userId"), guest_);
    // The shared item does not depend on the group, so it moves even though other steps failed.
    EXPECT_EQ(field(QStringLiteral("netWorthItems/house"), "coOwnerUid"), alice_);

    // Lifting the refusals and linking again must finish the remaining work from the half-moved
    // state, without undoing or repeating what the first run did.
    refusing_->refusedWrites.clear();
    refusing_->refusedCollectionGroups.clear();
    link();
    EXPECT_FALSE(exists(QStringLiteral("users/") + guest_));
    EXPECT_EQ(field(QStringLiteral("groups/trip/expenses/e1"), "paidBy"), alice_);
    EXPECT_EQ(field(QStringLiteral("groups/trip/payments/p1"), "fromUserId"), alice_);
    EXPECT_EQ(field(QStringLiteral("groups/trip/expenses/e1/splits/s1"), "userId"), alice_);
    // Two runs have now passed over the same group, yet Bob appears in Alice's contacts once.
    EXPECT_EQ(docsOf(QStringLiteral("users/%1/contacts").arg(alice_)).size(), 1u);
}

} // namespace link_pending_accounts_test
