/*
 * Runs UserRepository::mergeUsers on a small store and reads the documents back to see which ids
 * moved. SetUp writes a group, an expense with a split, a payment, a contact and a net worth item
 * that name the guest; a test then signs in, merges, and compares the documents with the report in
 * notMerged. Who is signed in matters throughout, because the merge depends on the caller
 * administering a group that holds the removed account. A parameterised suite at the end varies
 * the kept profile and the caller, to settle when the chosen name and address are written.
 */
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "tests/app/shared/requests/two_accounts_fixture.h"

#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace merge_users_test {

using orvello::UserRepository;
using orvello::fieldsOf;
using docstore::Value;

namespace {

// Keeps the order of the list, which matters because the tests compare member lists element by
// element.
docstore::Array ids(const QStringList& list)
{
    docstore::Array out;
    for (const QString& id : list)
        out.emplace_back(id);
    return out;
}

// One entry of memberRates, which maps a user id to a map holding that user's share.
docstore::Map rate(double share) { return fieldsOf(QStringLiteral("share"), share); }

} // namespace

// Bob administers a group where Alice also appears as the guest "dupe" he
// added by another address; he merges the guest into Alice.
class MergeUsersTest : public TwoAccountsTest {
protected:
    void SetUp() override
    {
        TwoAccountsTest::SetUp();
        // The guest's id is placed in arrays, as a map key and in plain fields, inside the group,
        // below it and outside it, so that each kind of reference has to be found.
        put(QStringLiteral("users/dupe"),
            fieldsOf(QStringLiteral("displayName"), QStringLiteral("Ali"), QStringLiteral("isPending"), true));
        docstore::Map rates;
        // Both accounts have a rate, so the merge cannot just rename the key: it has to settle on
        // one of the two.
        rates[QStringLiteral("dupe")] = rate(0.25);
        rates[alice_] = rate(0.5);
        // Alice is already a member but not an administrator, so replacing the guest's id would
        // repeat her in members and add her to admins.
        put(QStringLiteral("groups/home"),
            fieldsOf(QStringLiteral("name"), QStringLiteral("Home"), QStringLiteral("members"),
                ids({bob_, alice_, QStringLiteral("dupe")}), QStringLiteral("admins"), ids({bob_, QStringLiteral("dupe")}),
                QStringLiteral("splitExcludedMembers"), ids({QStringLiteral("dupe")}), QStringLiteral("memberRates"),
                rates));
        put(QStringLiteral("groups/home/expenses/e1"), fieldsOf(QStringLiteral("paidBy"), QStringLiteral("dupe")));
        put(QStringLiteral("groups/home/expenses/e1/splits/s1"), fieldsOf(QStringLiteral("userId"), QStringLiteral("dupe")));
        put(QStringLiteral("groups/home/payments/p1"),
            fieldsOf(QStringLiteral("fromUserId"), QStringLiteral("dupe"), QStringLiteral("toUserId"), alice_));
        // The contact's id is kept because the test needs it to build the path when reading the
        // contact back.
        bobsContact_ = putContact(bob_, fieldsOf(QStringLiteral("linkedUid"), QStringLiteral("dupe")));
        put(QStringLiteral("netWorthItems/car"), fieldsOf(QStringLiteral("coOwnerUid"), QStringLiteral("dupe")));
    }

    UserRepository::MergeResult merge(const QString& kept, const QString& removed)
    {
        // The address has a leading space and capitals so that a test can tell the text stored as
        // given from its normalised form.
        return testing_support::await(
            UserRepository().mergeUsers(kept, removed, QStringLiteral("Alice Archer"), QStringLiteral(" Alice@Example.com")));
    }
    // The text of the error a merge fails with, "" when it succeeds.
    QString mergeError(const QString& kept, const QString& removed)
    {
        // Relies on await passing on the exception of the failed task. Something not derived from
        // std::exception would escape and fail the test.
        try {
            merge(kept, removed);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
    // The lookup itself does not throw on a missing name, as at() would; it yields a default Value
    // instead.
    QString field(const QString& path, const char* name) { return read(path)[QString::fromLatin1(name)].toString(); }

    QString bobsContact_;
};

TEST_F(MergeUsersTest, MovesTheGuestsIdsOntoTheKeptAccount)
{
    signInAsBob();
    const UserRepository::MergeResult result = merge(alice_, QStringLiteral("dupe"));
    EXPECT_TRUE(result.notMerged.isEmpty()) << result.notMerged.join(u'\n').toStdString();

    const docstore::Map group = read(QStringLiteral("groups/home"));
    // From bob, alice, dupe the guest becomes Alice, who is already there and must not appear
    // twice. In admins, bob and dupe become bob and alice.
    EXPECT_EQ(strings(group.at(QStringLiteral("members"))), (QStringList{bob_, alice_}));
    EXPECT_EQ(strings(group.at(QStringLiteral("admins"))), (QStringList{bob_, alice_}));
    EXPECT_EQ(strings(group.at(QStringLiteral("splitExcludedMembers"))), QStringList{alice_});
    const docstore::Map rates = group.at(QStringLiteral("memberRates")).toMap();
    EXPECT_EQ(rates.count(QStringLiteral("dupe")), 0u);
    // The kept account's own 0.5 wins; the guest's 0.25 is neither copied over it nor added to it.
    EXPECT_EQ(rates.at(alice_).toMap().at(QStringLiteral("share")).toDouble(), 0.5);

    EXPECT_EQ(field(QStringLiteral("groups/home/expenses/e1"), "paidBy"), alice_);
    EXPECT_EQ(field(QStringLiteral("groups/home/expenses/e1/splits/s1"), "userId"), alice_);
    // A payment between the two accounts becomes one from Alice to herself.
    EXPECT_EQ(field(QStringLiteral("groups/home/payments/p1"), "fromUserId"), alice_);
    EXPECT_EQ(field(QStringLiteral("groups/home/payments/p1"), "toUserId"), alice_);
    EXPECT_EQ(field(QStringLiteral("users/%1/contacts/%2").arg(bob_, bobsContact_), "linkedUid"), alice_);
    EXPECT_EQ(field(QStringLiteral("netWorthItems/car"), "coOwnerUid"), alice_);

    const docstore::Map kept = read(QStringLiteral("users/") + alice_);
    EXPECT_EQ(kept.at(QStringLiteral("displayName")).toString(), QStringLiteral("Alice Archer"));
    // The address is stored exactly as passed, leading space included; only emailNormalised is
    // trimmed and put in lower case.
    EXPECT_EQ(kept.at(QStringLiteral("email")).toString(), QStringLiteral(" Alice@Example.com"));
    EXPECT_EQ(kept.at(QStringLiteral("emailNormalised")).toString(), QStringLiteral("alice@example.com"));
    EXPECT_FALSE(kept.at(QStringLiteral("isPending")).toBool(true));
    EXPECT_TRUE(kept.at(QStringLiteral("updatedAt")).isTimestamp());
    EXPECT_FALSE(exists(QStringLiteral("users/dupe")));
}

TEST_F(MergeUsersTest, AnArchivedKeptAccountStaysArchived)
{
    // Moves Alice from members to archivedMembers while the guest stays active and an
    // administrator. A plain swap of ids would then list her in both arrays; the expected members
    // are Bob alone.
    testing_support::await(store().doc(QStringLiteral("groups/home")).update(fieldsOf(QStringLiteral("members"),
        ids({bob_, QStringLiteral("dupe")}), QStringLiteral("archivedMembers"), ids({alice_}))));
    signInAsBob();
    merge(alice_, QStringLiteral("dupe"));
    const docstore::Map group = read(QStringLiteral("groups/home"));
    EXPECT_EQ(strings(group.at(QStringLiteral("members"))), QStringList{bob_});
    EXPECT_EQ(strings(group.at(QStringLiteral("archivedMembers"))), QStringList{alice_});
}

// Each refusal comes before the first write.
TEST_F(MergeUsersTest, RefusesWithoutAnAdministratorOrAUsableId)
{
    // This call has to come before any sign-in, since it checks the refusal of a caller without an
    // account.
    EXPECT_EQ(mergeError(alice_, QStringLiteral("dupe")), QStringLiteral("mergeUsers: caller is not authenticated"));
    signInAsAlice();
    // Alice belongs to the group, but its admins are Bob and the guest, so membership alone is not
    // enough.
    EXPECT_EQ(mergeError(alice_, QStringLiteral("dupe")),
        QStringLiteral("mergeUsers: caller (%1) is not an admin of any group containing the account being removed "
                       "(dupe). Merge aborted.")
            .arg(alice_));
    // An id found in no group gets the same refusal as one in a group the caller does not
    // administer.
    EXPECT_EQ(mergeError(alice_, QStringLiteral("nobody")),
        QStringLiteral("mergeUsers: caller (%1) is not an admin of any group containing the account being removed "
                       "(nobody). Merge aborted.")
            .arg(alice_));
    signInAsBob();
    // The first 16 characters are exactly the error code, so the wording after it is left open.
    EXPECT_EQ(mergeError(QStringLiteral("a.b"), QStringLiteral("dupe")).left(16), QStringLiteral("invalid-argument"));
    EXPECT_EQ(mergeError(alice_, QStringLiteral("../dupe")).left(16), QStringLiteral("invalid-argument"));
    // Merging an account into itself is no error, and the checks below show that it changes
    // nothing.
    EXPECT_EQ(mergeError(alice_, alice_), QString());

    // All the calls above worked on the same store, so one look at the end covers every refusal.
    EXPECT_EQ(strings(read(QStringLiteral("groups/home")).at(QStringLiteral("members"))),
        (QStringList{bob_, alice_, QStringLiteral("dupe")}));
    EXPECT_EQ(field(QStringLiteral("groups/home/expenses/e1"), "paidBy"), QStringLiteral("dupe"));
    EXPECT_TRUE(exists(QStringLiteral("users/dupe")));
}

// Bob may fold Alice's registered account away only where he administers
// the group; her profile and the links to her elsewhere stay hers.
TEST_F(MergeUsersTest, LeavesWhatTheCallerDoesNotControlAndSaysSo)
{
    // The profile says nothing about being pending, which makes Alice count as registered.
    put(QStringLiteral("users/") + alice_, fieldsOf(QStringLiteral("displayName"), QStringLiteral("Alice")));
    // Bob is neither member nor administrator here, so the group with its expense and split must
    // stay as it is.
    put(QStringLiteral("groups/club"),
        fieldsOf(QStringLiteral("name"), QStringLiteral("Club"), QStringLiteral("members"),
            ids({QStringLiteral("carol"), alice_}), QStringLiteral("admins"), ids({QStringLiteral("carol")})));
    put(QStringLiteral("groups/club/expenses/c1"), fieldsOf(QStringLiteral("paidBy"), alice_));
    put(QStringLiteral("groups/club/expenses/c1/splits/cs"), fieldsOf(QStringLiteral("userId"), alice_));
    put(QStringLiteral("groups/locked"),
        fieldsOf(QStringLiteral("name"), QStringLiteral("Locked"), QStringLiteral("members"), ids({bob_, alice_}),
            QStringLiteral("admins"), ids({bob_})));
    // Bob administers this group, so it passes the check on administrators and fails only when its
    // document is written. One failing group must not stop the others.
    refusing_->refusedWrites.insert(QStringLiteral("groups/locked"));
    const QString carolsContact = putContact(QStringLiteral("carol"), fieldsOf(QStringLiteral("linkedUid"), alice_));

    signInAsBob();
    // The direction is reversed here: Alice is the account to remove and the guest is kept.
    const UserRepository::MergeResult result = merge(QStringLiteral("dupe"), alice_);

    EXPECT_EQ(strings(read(QStringLiteral("groups/home")).at(QStringLiteral("members"))),
        (QStringList{bob_, QStringLiteral("dupe")}));
    EXPECT_EQ(strings(read(QStringLiteral("groups/club")).at(QStringLiteral("members"))),
        (QStringList{QStringLiteral("carol"), alice_}));
    EXPECT_EQ(field(QStringLiteral("groups/club/expenses/c1"), "paidBy"), alice_);
    EXPECT_EQ(field(QStringLiteral("groups/club/expenses/c1/splits/cs"), "userId"), alice_);
    EXPECT_EQ(strings(read(QStringLiteral("groups/locked")).at(QStringLiteral("members"))), (QStringList{bob_, alice_}));
    EXPECT_EQ(field(QStringLiteral("users/carol/contacts/") + carolsContact, "linkedUid"), alice_);
    // Her account has to survive, as the club, the locked group and Carol's contact still refer to
    // it.
    EXPECT_TRUE(exists(QStringLiteral("users/") + alice_));

    const QString report = result.notMerged.join(u'\n');
    EXPECT_TRUE(report.contains(QStringLiteral("Group \u201CClub\u201D (club): you are not an administrator")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Group \u201CLocked\u201D (locked): the group could not be updated")));
    // The 1 is the split in the club. The split in the home group already names the guest, who is
    // kept, so it does not count.
    EXPECT_TRUE(report.contains(QStringLiteral("Expense shares: 1 in groups that were not merged")));
    EXPECT_TRUE(report.contains(QStringLiteral("registered account")));
}

// The chosen name and address replace the kept profile's only when it
// stands for nobody yet or belongs to the caller: Bob administering a group
// with Alice does not let him rename her or redirect her e-mail.
struct KeptProfileCase {
    const char* name;
    const char* pendingKey; // nullptr: the profile says nothing about it
    // Has an effect only when hasProfile is set and pendingKey is not null.
    bool pending;
    bool hasProfile;
    // Alice is signed in and made an administrator first; otherwise Bob is the caller.
    bool asAlice;
    // The expected outcome: whether the chosen name and address end up in the kept profile.
    bool written;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Failures then show the case's name instead of raw bytes.
void PrintTo(const KeptProfileCase& c, std::ostream* os) { *os << c.name; }

// A class of its own keeps the plain tests of MergeUsersTest from needing a parameter, while the
// set-up is shared.
class MergeKeptProfileTest : public MergeUsersTest, public ::testing::WithParamInterface<KeptProfileCase> { };

TEST_P(MergeKeptProfileTest, WritesTheChosenNameOnlyIntoAGuestOrTheCallersOwnProfile)
{
    const KeptProfileCase& c = GetParam();
    if (c.hasProfile) {
        // Holds no emailNormalised, so finding that field after the merge shows that the merge
        // wrote it.
        docstore::Map profile = fieldsOf(QStringLiteral("displayName"), QStringLiteral("Alice"),
            QStringLiteral("email"), QStringLiteral("alice@example.com"));
        if (c.pendingKey)
            profile[QString::fromLatin1(c.pendingKey)] = c.pending;
        put(QStringLiteral("users/") + alice_, profile);
    }
    if (c.asAlice) {
        // Without this the merge would refuse Alice as a caller. It replaces the whole admins
        // array, so the guest is no longer in it.
        testing_support::await(store().doc(QStringLiteral("groups/home")).update(
            fieldsOf(QStringLiteral("admins"), ids({bob_, alice_}))));
        signInAsAlice();
    } else {
        signInAsBob();
    }
    const UserRepository::MergeResult result = merge(alice_, QStringLiteral("dupe"));

    const docstore::Map kept = read(QStringLiteral("users/") + alice_);
    EXPECT_EQ(kept.at(QStringLiteral("displayName")).toString(),
        c.written ? QStringLiteral("Alice Archer") : QStringLiteral("Alice"));
    EXPECT_EQ(kept.at(QStringLiteral("email")).toString(),
        c.written ? QStringLiteral(" Alice@Example.com") : QStringLiteral("alice@example.com"));
    EXPECT_EQ(kept.count(QStringLiteral("emailNormalised")), c.written ? 1u : 0u);
    if (c.written) {
        // This also covers the profile that had only is_pending: the merge has to write isPending
        // as false there.
        EXPECT_FALSE(kept.at(QStringLiteral("isPending")).toBool(true));
    }
    // Everything else of the guest still moves, and the guest goes.
    EXPECT_EQ(strings(read(QStringLiteral("groups/home")).at(QStringLiteral("members"))), (QStringList{bob_, alice_}));
    EXPECT_EQ(field(QStringLiteral("groups/home/expenses/e1"), "paidBy"), alice_);
    EXPECT_FALSE(exists(QStringLiteral("users/dupe")));
    const QString report = result.notMerged.join(u'\n');
    // The report mentions the name and address exactly when they were not written, so the caller
    // learns of it and is not told so needlessly.
    EXPECT_EQ(report.contains(QStringLiteral("name and e-mail address were left")), !c.written)
        << report.toStdString();
}

// The first and last cases have the same profile and differ only in the caller: with Bob the name
// stays Alice, with Alice herself it becomes Alice Archer. The names become part of the test
// names, so they have to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(KeptAccounts, MergeKeptProfileTest,
    ::testing::Values(KeptProfileCase {"registered", nullptr, false, true, false, false},
        KeptProfileCase {"registeredNotPending", "isPending", false, true, false, false},
        KeptProfileCase {"pending", "isPending", true, true, false, true},
        KeptProfileCase {"pendingOlderKey", "is_pending", true, true, false, true},
        KeptProfileCase {"noProfileYet", nullptr, false, false, false, true},
        KeptProfileCase {"registeredMergingHerOwnDuplicate", nullptr, false, true, true, true}),
    [](const ::testing::TestParamInfo<KeptProfileCase>& info) { return std::string(info.param.name); });

} // namespace merge_users_test
