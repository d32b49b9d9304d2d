/*
 * Checks who may change a group's members, administrators and member rates, and what is stored
 * afterwards. Two repositories work on the same data and differ only in the user they act for, so
 * one call can be tried as an administrator and as a plain member. Refusals are compared by error
 * code, and the group document is then read back to show that a refused call left it as it was.
 * Groups stored without an administrator list are written directly, bypassing createGroup.
 */
#include "app/shared/services/group_repository.h"

#include "tests/support/app_fixture.h"

#include <cmath>
#include <limits>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace group_members_repository_test {

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

const QString kAlice = QStringLiteral("alice");
const QString kBob = QStringLiteral("bob");
const QString kCara = QStringLiteral("cara");

class GroupMembershipRulesTest : public AppFixture {
protected:
    // The function passed in supplies the acting user's id, so no signing in or out is needed
    // between calls.
    GroupRepository alice{[] { return kAlice; }};
    GroupRepository bob{[] { return kBob; }};

    // Alice's group (she alone administers it) with Bob and Cara as members.
    QString group()
    {
        // The order of these calls matters: the tests compare whole lists, and members come back
        // as Alice, Bob, Cara.
        const QString id = await(alice.createGroup(QStringLiteral("Flat"), GroupType::home));
        await(alice.addMember(id, kBob));
        await(alice.addMember(id, kCara));
        return id;
    }
    // Reads the document anew on each call, so a result taken before a change can serve as a
    // snapshot.
    docstore::Map data(const QString& id) { return read(QStringLiteral("groups/") + id); }
    // Expects the list to be there; for a group that may lack it, use count on the document
    // instead.
    QStringList admins(const QString& id) { return strings(data(id).at(QStringLiteral("admins"))); }
    QStringList members(const QString& id) { return strings(data(id).at(QStringLiteral("members"))); }
};

TEST_F(GroupMembershipRulesTest, RemovingAMemberAlsoTakesAwayTheirAdministration)
{
    const QString id = group();
    await(alice.addAdmin(id, kBob));
    ASSERT_EQ(admins(id), (QStringList{kAlice, kBob}));

    // One call has to update both lists; otherwise Bob would remain an administrator of a group he
    // no longer belongs to.
    await(alice.removeMember(id, kBob));
    EXPECT_EQ(members(id), (QStringList{kAlice, kCara}));
    EXPECT_EQ(admins(id), QStringList{kAlice});

    // With two administrators either may leave; the one left stays.
    await(alice.addAdmin(id, kCara));
    // Alice removes herself, which is allowed because Cara was named just before.
    await(alice.removeMember(id, kAlice));
    EXPECT_EQ(members(id), QStringList{kCara});
    EXPECT_EQ(admins(id), QStringList{kCara});
}

TEST_F(GroupMembershipRulesTest, TheLastAdministratorCannotBeRemovedOrDroppedUntilAnotherIsNamed)
{
    const QString id = group();
    const docstore::Map before = data(id);
    EXPECT_EQ(errorCodeOf(alice.removeMember(id, kAlice)), QStringLiteral("failed-precondition"));
    // Bob is no administrator, yet he gets the same code as Alice, not permission-denied.
    EXPECT_EQ(errorCodeOf(bob.removeMember(id, kAlice)), QStringLiteral("failed-precondition"));
    EXPECT_EQ(errorCodeOf(alice.removeAdmin(id, kAlice)), QStringLiteral("failed-precondition"));
    // Compares the whole document, so a partial write by any of the three refused calls would
    // show.
    EXPECT_EQ(data(id), before);

    // An archived sole administrator is still the last one.
    await(alice.archiveMember(id, kAlice));
    EXPECT_EQ(errorCodeOf(alice.removeMember(id, kAlice)), QStringLiteral("failed-precondition"));

    // Without an `admins` list the creator administers alone.
    put(QStringLiteral("groups/old"),
        docstore::Map{{QStringLiteral("createdBy"), kAlice},
            {QStringLiteral("members"), docstore::Array{docstore::Value(kAlice), docstore::Value(kBob)}}});
    EXPECT_EQ(errorCodeOf(bob.removeMember(QStringLiteral("old"), kAlice)), QStringLiteral("failed-precondition"));
    // A plain member may still leave, since the creator remains to administer the group.
    await(bob.removeMember(QStringLiteral("old"), kBob));
    const docstore::Map old = data(QStringLiteral("old"));
    EXPECT_EQ(strings(old.at(QStringLiteral("members"))), QStringList{kAlice});
    // No empty list was stored in place of the missing one.
    EXPECT_FALSE(old.count(QStringLiteral("admins")));
}

TEST_F(GroupMembershipRulesTest, OnlyAdministratorsNameOrDropAdministratorsAndCleanUpPhantoms)
{
    const QString id = group();
    const docstore::Map before = data(id);
    EXPECT_EQ(errorCodeOf(bob.addAdmin(id, kBob)), QStringLiteral("permission-denied"));
    EXPECT_EQ(errorCodeOf(bob.removeAdmin(id, kAlice)), QStringLiteral("permission-denied"));
    EXPECT_EQ(errorCodeOf(bob.cleanupPhantomMembers(id)), QStringLiteral("permission-denied"));
    EXPECT_EQ(data(id), before);
    // A group that does not exist is reported as such, not as a lack of permission.
    EXPECT_EQ(errorCodeOf(bob.addAdmin(QStringLiteral("missing"), kBob)), QStringLiteral("not-found"));
}

TEST_F(GroupMembershipRulesTest, NamingASecondAdministratorKeepsTheCreatorOfAGroupWithoutAList)
{
    put(QStringLiteral("groups/old"),
        docstore::Map{{QStringLiteral("createdBy"), kAlice},
            {QStringLiteral("members"), docstore::Array{docstore::Value(kAlice), docstore::Value(kBob)}}});
    // The stored list must start with the creator. Saving Bob alone would end Alice's
    // administration, because createdBy counts only while no list exists.
    await(alice.addAdmin(QStringLiteral("old"), kBob));
    EXPECT_EQ(admins(QStringLiteral("old")), (QStringList{kAlice, kBob}));
}

TEST_F(GroupMembershipRulesTest, RatesOutsideTheirRangeAreRefusedAndNothingIsStored)
{
    const QString id = group();
    struct Case {
        MemberRateType type;
        double value;
        bool stored;
    };
    // For percentages the table tries both sides of the range: 1 and 99 are stored, 0.5 and 150
    // refused. NaN has its own row because every ordered comparison with it is false, so a check
    // for too small or too large would let it through.
    const Case cases[] = {
        {MemberRateType::percentageOfShare, 0.5, false},
        {MemberRateType::percentageOfShare, 1, true},
        {MemberRateType::percentageOfShare, 99, true},
        {MemberRateType::percentageOfShare, 150, false},
        {MemberRateType::weightedParticipant, 100, false},
        {MemberRateType::weightedParticipant, -5, false},
        {MemberRateType::weightedParticipant, std::nan(""), false},
        {MemberRateType::budgetCap, 0, false},
        {MemberRateType::budgetCap, 5000, true},
        {MemberRateType::budgetCap, std::numeric_limits<double>::infinity(), false},
    };
    for (const Case& c : cases) {
        // Clears what an earlier case stored. Without this, the 99 accepted just before would
        // still be there when 150 is refused, and the count would be wrong.
        await(alice.clearMemberRate(id, kBob));
        const QString code = errorCodeOf(alice.setMemberRate(id, kBob, MemberRate(kBob, c.type, c.value)));
        const auto rates = GroupRepository::memberRatesFromData(data(id));
        // An empty code means the call succeeded. Code and stored rate are checked separately, so
        // neither an error after a write nor a silent refusal can pass.
        EXPECT_EQ(code.isEmpty(), c.stored) << memberRateTypeName(c.type).toStdString() << " " << c.value;
        EXPECT_EQ(rates.count(kBob) == 1, c.stored) << memberRateTypeName(c.type).toStdString() << " " << c.value;
        if (!c.stored) {
            EXPECT_EQ(code, QStringLiteral("invalid-argument"));
        }
    }
    // An overflow member that is not one path segment never reaches a key.
    EXPECT_EQ(errorCodeOf(alice.setMemberRate(id, kBob,
                  MemberRate(kBob, MemberRateType::budgetCap, 10, QStringLiteral("specific"), QStringLiteral("a/b")))),
        QStringLiteral("invalid-argument"));
}

} // namespace

} // namespace group_members_repository_test
