/*
 * Checks what happens to the stored documents when a household is created, renamed, left or
 * deleted and when members are removed, together with its budget store and live stream. Membership
 * is held twice, in the household's members list and as householdId in the member's profile, and
 * the tests read both sides. The list decides: a link to a household that does not list the user
 * is stale and blocks nothing. Refused calls are followed by a comparison with the earlier state.
 */
#include "tests/app/shared/household/household_fixture.h"

#include <QSignalSpy>

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// Olga owns "Home" with Mia and Kai; Nora has an account and no household.
class HouseholdMembershipTest : public HouseholdFixture {
protected:
    void SetUp() override
    {
        HouseholdFixture::SetUp();
        olga_ = account(s("olga@example.com"), s("Olga"));
        mia_ = account(s("mia@example.com"), s("Mia"));
        kai_ = account(s("kai@example.com"), s("Kai"));
        nora_ = account(s("nora@example.com"), s("Nora"));
        // Two members besides the owner, so that after one is removed or leaves there is still
        // another whose entry must not change.
        home_ = household(s("Home"), {olga_, mia_, kai_});
    }

    // The task is moved into await and used up, so each call needs a new one. The result is the
    // text of the ServiceError, or an empty string on success; other exceptions pass through.
    template <typename T>
    QString failureOf(QCoro::Task<T>&& task)
    {
        try {
            if constexpr (std::is_void_v<T>)
                await(std::move(task));
            else
                static_cast<void>(await(std::move(task)));
        } catch (const platform::ServiceError& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

    // Counting starts at January 2020 on each call, so a second call for the same household would
    // overwrite months, not add to them.
    void addMonths(const QString& householdId, int count)
    {
        for (int i = 1; i <= count; ++i) {
            // With i from 1, 12 gives 2020-12, 13 gives 2021-01 and 30 gives 2022-06. The month is
            // padded to two digits so that the ids sort as text in the order of time.
            const QString month = QStringLiteral("%1-%2").arg(2020 + (i - 1) / 12).arg((i - 1) % 12 + 1, 2, 10, QChar(u'0'));
            put(s("households/%1/budgetHistory/%2").arg(householdId, month),
                Map{{s("month"), Value(month)}, {s("totalSpend"), Value(qint64(i))}});
        }
    }

    QString olga_;
    QString mia_;
    QString kai_;
    QString nora_;
    QString home_;
};

} // namespace

TEST_F(HouseholdMembershipTest, CreatingIsRefusedWhileListedInAHouseholdAndOverwritesAStaleLink)
{
    actAs(mia_);
    EXPECT_EQ(failureOf(repo.createHousehold(s("Second"))), s("failed-precondition: You are already in a household"));
    // The older key counts the same.
    put(s("users/") + mia_, Map{{s("household_id"), Value(home_)}});
    EXPECT_EQ(errorCodeOf(repo.createHousehold(s("Second"))), s("failed-precondition"));
    // Only Home exists, so neither refused attempt left a household behind.
    EXPECT_EQ(docsOf(s("households")).size(), 1u);

    const QString notListing = household(s("Elsewhere"), {s("zed")});
    // Three kinds of stale link: a missing household, one that does not list Nora, and text with
    // slashes that cannot be a document id. None of them may block the creation or make it fail.
    for (const QString& stale : {s("gone"), notListing, s("not/an/id")}) {
        SCOPED_TRACE(stale.toStdString());
        actAs(nora_);
        link(nora_, s("householdId"), Value(stale));
        const QString id = await(repo.createHousehold(s("Nora's")));
        EXPECT_EQ(text(user(nora_), "householdId"), id);
        // Her own household lists her, so a further one is refused; leaving
        // it (its last member) ends it.
        EXPECT_EQ(errorCodeOf(repo.createHousehold(s("Again"))), s("failed-precondition"));
        await(repo.leaveHousehold(id));
        EXPECT_FALSE(exists(s("households/") + id));
    }
}

TEST_F(HouseholdMembershipTest, AMemberIsRefusedEveryOwnersActionAndNothingChanges)
{
    // The invitation by uid, the one by address and the two months give the refused actions below
    // something to destroy. Without them a revocation wrongly let through could pass unnoticed.
    actAs(olga_);
    ASSERT_EQ(await(repo.inviteContactByUid(home_, nora_)), InviteResult::pending);
    ASSERT_EQ(await(repo.inviteByEmail(s("new@example.com"), home_)), InviteResult::pendingEmailSent);
    addMonths(home_, 2);

    actAs(mia_);
    const Map household = home(home_);
    const Map kai = user(kai_);
    const Map nora = user(nora_);
    const QString refused = s("permission-denied: Only the household's owner can do that");
    EXPECT_EQ(failureOf(repo.renameHousehold(home_, s("Mine"))), refused);
    EXPECT_EQ(failureOf(repo.removeMember(home_, kai_)), refused);
    EXPECT_EQ(failureOf(repo.revokeInvite(s("new@example.com"), home_)), refused);
    EXPECT_EQ(failureOf(repo.revokePendingUidInvite(home_, nora_)), refused);
    EXPECT_EQ(failureOf(repo.deleteHousehold(home_)), refused);
    EXPECT_EQ(home(home_), household);
    EXPECT_EQ(user(kai_), kai);
    EXPECT_EQ(user(nora_), nora);
    // The months are documents of their own below the household, so comparing the household's map
    // does not cover them.
    EXPECT_EQ(docsOf(s("households/%1/budgetHistory").arg(home_)).size(), 2u);

    // Someone outside is refused the members' actions too.
    actAs(nora_);
    EXPECT_EQ(failureOf(repo.setBillSplitGroup(home_, s("g1"))), s("permission-denied: Only the household's members can do that"));
    // An empty optional asks for the link to be removed, and that is refused to outsiders just as
    // setting one is.
    EXPECT_EQ(failureOf(repo.setLocationGroup(home_, std::nullopt)), s("permission-denied: Only the household's members can do that"));
    EXPECT_EQ(home(home_), household);

    // And the owner cannot remove herself.
    actAs(olga_);
    // The caller does own the household, so the code is failed-precondition and not
    // permission-denied.
    EXPECT_EQ(errorCodeOf(repo.removeMember(home_, olga_)), s("failed-precondition"));
    EXPECT_EQ(field(home(home_), "members"), (QStringList{olga_, mia_, kai_}));
}

TEST_F(HouseholdMembershipTest, TheOwnerRenamesAndLinksGroupsWhichAnyMemberMaySetOrRemove)
{
    actAs(olga_);
    await(repo.renameHousehold(home_, s("  Flat 3 ")));
    // The name is stored exactly as given, spaces included, unlike an invited address.
    EXPECT_EQ(text(home(home_), "name"), s("  Flat 3 "));
    EXPECT_EQ(errorCodeOf(repo.renameHousehold(s("gone"), s("X"))), s("not-found"));

    actAs(mia_);
    await(repo.setBillSplitGroup(home_, s("bills")));
    await(repo.setLocationGroup(home_, s("loc")));
    EXPECT_EQ(text(home(home_), "billSplitGroupId"), s("bills"));
    EXPECT_EQ(text(home(home_), "locationGroupId"), s("loc"));
    // An empty optional removes the field itself; it does not store an empty text.
    await(repo.setBillSplitGroup(home_, std::nullopt));
    EXPECT_FALSE(has(home(home_), "billSplitGroupId"));
    EXPECT_EQ(errorCodeOf(repo.setLocationGroup(home_, s("a/b"))), s("invalid-argument"));
    // The refused id leaves the earlier link in place.
    EXPECT_EQ(text(home(home_), "locationGroupId"), s("loc"));
}

TEST_F(HouseholdMembershipTest, RemovingAMemberUnlinksThemAndTakesThemOutOfTheLocationGroupOnly)
{
    // Both groups start with the same three members, so a difference at the end comes from the
    // kind of link alone.
    put(s("groups/loc"), Map{{s("createdBy"), Value(olga_)}, {s("members"), Value(ids({olga_, mia_, kai_}))}});
    put(s("groups/bills"), Map{{s("createdBy"), Value(olga_)}, {s("members"), Value(ids({olga_, mia_, kai_}))}});
    actAs(olga_);
    // Mia is removed before a group is linked, so she stays in "loc": linking a group later does
    // not bring its members into line with the household.
    await(repo.removeMember(home_, mia_));
    EXPECT_EQ(field(home(home_), "members"), (QStringList{olga_, kai_}));
    EXPECT_FALSE(has(user(mia_), "householdId"));
    EXPECT_EQ(text(user(mia_), "displayName"), s("Mia"));

    await(repo.setLocationGroup(home_, s("loc")));
    await(repo.setBillSplitGroup(home_, s("bills")));
    await(repo.removeMember(home_, kai_));
    EXPECT_EQ(field(home(home_), "members"), QStringList{olga_});
    // Only Kai is missing, as he was removed while the link was set. The bill-split group was
    // linked too and keeps all three.
    EXPECT_EQ(field(read(s("groups/loc")), "members"), (QStringList{olga_, mia_}));
    EXPECT_EQ(field(read(s("groups/bills")), "members"), (QStringList{olga_, mia_, kai_}));

    // A member whose account is gone, or whose profile names a newer
    // household, is still taken off the list without touching that profile.
    const QString flat = household(s("Flat"), {olga_, s("ghost"), nora_});
    await(store().doc(s("users/ghost")).remove());
    // Creating this household moves Nora's link to it, while Flat still lists her.
    const QString theirs = household(s("Theirs"), {nora_});
    await(repo.removeMember(flat, s("ghost")));
    await(repo.removeMember(flat, nora_));
    EXPECT_EQ(field(home(flat), "members"), QStringList{olga_});
    // Clearing the link must not create a profile for an account that has none.
    EXPECT_FALSE(exists(s("users/ghost")));
    EXPECT_EQ(text(user(nora_), "householdId"), theirs);
}

TEST_F(HouseholdMembershipTest, RevokeAndResendLeavesTheMemberOutUnlinkedAndInvited)
{
    actAs(olga_);
    await(repo.removeMember(home_, mia_));
    // This answers pending only because the removal took Mia off the list first; while listed she
    // would be reported as alreadyMember.
    EXPECT_EQ(await(repo.inviteContactByUid(home_, mia_)), InviteResult::pending);
    EXPECT_EQ(field(home(home_), "members"), (QStringList{olga_, kai_}));
    EXPECT_EQ(field(home(home_), "pendingMemberUids"), QStringList{mia_});
    EXPECT_FALSE(has(user(mia_), "householdId"));
    EXPECT_EQ(text(user(mia_), "pendingHouseholdInviteId"), home_);
}

TEST_F(HouseholdMembershipTest, TwoAccountsInviteJoinGetRemovedAndAreInvitedAgain)
{
    actAs(nora_);
    const QString id = await(repo.createHousehold(s("Nora's")));
    EXPECT_EQ(await(repo.inviteByEmail(s("kai@example.com"), id)), InviteResult::inAnotherHousehold);
    actAs(kai_);
    // Leaving clears the list entry and the link, which is what turns the answer for the same
    // address from inAnotherHousehold into pending below.
    await(repo.leaveHousehold(home_));
    EXPECT_EQ(field(home(home_), "members"), (QStringList{olga_, mia_}));
    EXPECT_FALSE(has(user(kai_), "householdId"));

    actAs(nora_);
    EXPECT_EQ(await(repo.inviteByEmail(s("kai@example.com"), id)), InviteResult::pending);
    actAs(kai_);
    // Kai is only invited at this point, and can already read the household.
    const std::optional<Household> invited = await(repo.getHousehold(id));
    ASSERT_TRUE(invited);
    EXPECT_EQ(invited->pendingMemberUids, QStringList{kai_});
    await(repo.acceptHouseholdInvite(id));
    EXPECT_EQ(text(user(kai_), "householdId"), id);
    // Once in, Kai may invite too; the owner's actions stay Nora's.
    EXPECT_EQ(await(repo.inviteContactByUid(id, mia_)), InviteResult::inAnotherHousehold);
    EXPECT_EQ(errorCodeOf(repo.removeMember(id, nora_)), s("permission-denied"));

    actAs(nora_);
    await(repo.removeMember(id, kai_));
    EXPECT_EQ(await(repo.getHousehold(id))->members, QStringList{nora_});
    // An earlier membership leaves no trace that would block a new invitation, and accepting it
    // lists Kai once.
    EXPECT_EQ(await(repo.inviteContactByUid(id, kai_)), InviteResult::pending);
    actAs(kai_);
    await(repo.acceptHouseholdInvite(id));
    EXPECT_EQ(await(repo.getHousehold(id))->members, (QStringList{nora_, kai_}));
}

TEST_F(HouseholdMembershipTest, LeavingTakesTheMemberOutEvenWhenTheLocationGroupIsGone)
{
    put(s("groups/loc"), Map{{s("createdBy"), Value(olga_)}, {s("members"), Value(ids({olga_, mia_, kai_}))}});
    actAs(olga_);
    await(repo.setLocationGroup(home_, s("loc")));

    actAs(mia_);
    await(repo.leaveHousehold(home_));
    EXPECT_EQ(field(home(home_), "members"), (QStringList{olga_, kai_}));
    EXPECT_FALSE(has(user(mia_), "householdId"));
    EXPECT_EQ(field(read(s("groups/loc")), "members"), (QStringList{olga_, kai_}));

    // The household still names this group, so Kai's leaving meets a link to a missing document
    // and must succeed all the same.
    await(store().doc(s("groups/loc")).remove());
    actAs(kai_);
    await(repo.leaveHousehold(home_));
    EXPECT_EQ(field(home(home_), "members"), QStringList{olga_});
    EXPECT_FALSE(has(user(kai_), "householdId"));

    // Someone no longer listed only loses their own stale link.
    link(kai_, s("householdId"), Value(home_));
    await(repo.leaveHousehold(home_));
    EXPECT_FALSE(has(user(kai_), "householdId"));
    // Kai was off the list already, so this second call changes nothing in the household.
    EXPECT_EQ(field(home(home_), "members"), QStringList{olga_});
}

TEST_F(HouseholdMembershipTest, TheOwnerStaysWhileOthersRemainAndTheLastToLeaveEndsTheHousehold)
{
    actAs(olga_);
    EXPECT_EQ(failureOf(repo.leaveHousehold(home_)),
              s("failed-precondition: The owner cannot leave while others remain: remove them or delete the household"));
    EXPECT_EQ(field(home(home_), "members"), (QStringList{olga_, mia_, kai_}));
    EXPECT_EQ(text(user(olga_), "householdId"), home_);

    // Gives the household an open invitation, so that its end has to clear an invitee's link as
    // well as the owner's.
    ASSERT_EQ(await(repo.inviteContactByUid(home_, nora_)), InviteResult::pending);
    addMonths(home_, 3);
    await(repo.removeMember(home_, mia_));
    await(repo.removeMember(home_, kai_));
    // Olga is now the only member, so the same call that was refused above goes through and ends
    // the household, with its months and Nora's pending link.
    await(repo.leaveHousehold(home_));
    EXPECT_FALSE(exists(s("households/") + home_));
    EXPECT_TRUE(docsOf(s("households/%1/budgetHistory").arg(home_)).empty());
    EXPECT_FALSE(has(user(olga_), "householdId"));
    EXPECT_FALSE(has(user(nora_), "pendingHouseholdInviteId"));

    // A sole member who is not the owner may end it the same way.
    const QString left = household(s("Left"), {s("gone-owner")});
    // Replaces the list so that Mia is alone in a household whose owner is someone else. Had
    // others remained, deleting would be refused to her.
    await(store().doc(s("households/") + left).update(Map{{s("members"), Value(ids({mia_}))}}));
    link(mia_, s("householdId"), Value(left));
    actAs(mia_);
    await(repo.deleteHousehold(left));
    EXPECT_FALSE(exists(s("households/") + left));
    EXPECT_FALSE(has(user(mia_), "householdId"));
}

TEST_F(HouseholdMembershipTest, DeletingClearsEveryMembersAndInviteesLinkAndTheHistoryInOneCommit)
{
    put(s("groups/loc"), Map{{s("members"), Value(ids({olga_, mia_}))}});
    actAs(olga_);
    await(repo.setLocationGroup(home_, s("loc")));
    ASSERT_EQ(await(repo.inviteContactByUid(home_, nora_)), InviteResult::pending);
    const QString otherInvitee = account(s("pat@example.com"), s("Pat"));
    actAs(olga_);
    ASSERT_EQ(await(repo.inviteContactByUid(home_, otherInvitee)), InviteResult::pending);
    link(otherInvitee, s("pendingHouseholdInviteId"), Value(s("newer"))); // invited elsewhere since
    addMonths(home_, 30);

    // All links go in the same commit as the household: a refused write
    // anywhere leaves everything as it was.
    engine2_->refusedPrefixes.insert(s("users/") + kai_);
    EXPECT_EQ(errorCodeOf(repo.deleteHousehold(home_)), s("permission-denied"));
    EXPECT_TRUE(exists(s("households/") + home_));
    EXPECT_EQ(text(user(mia_), "householdId"), home_);
    EXPECT_EQ(text(user(nora_), "pendingHouseholdInviteId"), home_);
    // The months count too: a refused deletion must not have removed some of them already.
    EXPECT_EQ(docsOf(s("households/%1/budgetHistory").arg(home_)).size(), 30u);
    engine2_->refusedPrefixes.clear();

    await(repo.deleteHousehold(home_));
    EXPECT_FALSE(exists(s("households/") + home_));
    for (const QString& member : {olga_, mia_, kai_}) {
        EXPECT_FALSE(has(user(member), "householdId"));
        // Only the link is taken out of a member's profile; the rest of it has to survive.
        EXPECT_FALSE(text(user(member), "displayName").isEmpty());
    }
    EXPECT_FALSE(has(user(nora_), "pendingHouseholdInviteId"));
    // The pending link is cleared only where it still names this household, so Pat's newer one
    // stays.
    EXPECT_EQ(text(user(otherInvitee), "pendingHouseholdInviteId"), s("newer"));
    EXPECT_TRUE(docsOf(s("households/%1/budgetHistory").arg(home_)).empty());
    EXPECT_EQ(noticesOf(nora_).size(), 1u);
    // Deleting leaves the location group as it was, whereas removing a member or leaving takes
    // that person out of it.
    EXPECT_EQ(field(read(s("groups/loc")), "members"), (QStringList{olga_, mia_}));

    // Deleting what is gone does nothing.
    await(repo.deleteHousehold(home_));
}

TEST_F(HouseholdMembershipTest, AHistoryLongerThanOneCommitIsStillDeletedWhole)
{
    // Fifty years of months, more than one commit can carry.
    for (int first = 0; first < 600; first += 300) {
        // The months are written in two commits as well: m0 to m299, then m300 to m599.
        docstore::WriteBatch batch = store().batch();
        for (int i = first; i < first + 300; ++i)
            batch.set(store().doc(s("households/%1/budgetHistory/m%2").arg(home_).arg(i)), Map{{s("month"), Value(qint64(i))}});
        await(batch.commit());
    }
    actAs(olga_);
    await(repo.deleteHousehold(home_));
    EXPECT_FALSE(exists(s("households/") + home_));
    EXPECT_TRUE(docsOf(s("households/%1/budgetHistory").arg(home_)).empty());
    // Members are unlinked even when the deletion takes more than one commit.
    EXPECT_FALSE(has(user(kai_), "householdId"));
}

TEST_F(HouseholdMembershipTest, TheBudgetStoreKeepsTheNewestTwoYearsAndSwallowsEveryFailure)
{
    actAs(mia_);
    addMonths(home_, 30);
    const std::vector<Map> months = await(repo.getBudgetHistory(home_));
    // Of the thirty months from 2020-01 to 2022-06 the newest 24 come back, newest first, so the
    // list ends at 2020-07 and the oldest six are left out.
    ASSERT_EQ(months.size(), 24u);
    EXPECT_EQ(months.front().at(s("month")).toString(), s("2022-06"));
    // addMonths stores no id field, so this one is filled in from the document's own id.
    EXPECT_EQ(months.front().at(s("id")).toString(), s("2022-06"));
    EXPECT_EQ(months.back().at(s("month")).toString(), s("2020-07"));
    // Strictly falling, so a month that came twice would fail too. Comparing as text is enough
    // because the months are zero-padded.
    for (std::size_t i = 1; i < months.size(); ++i)
        EXPECT_GT(months[i - 1].at(s("month")).toString(), months[i].at(s("month")).toString());

    await(repo.saveBudgetHistoryMonth(home_, s("2030-01"), Map{{s("month"), Value(s("2030-01"))}, {s("id"), Value(s("mine"))}}));
    EXPECT_EQ(await(repo.getBudgetHistory(home_)).front().at(s("id")).toString(), s("mine")); // a stored id wins
    EXPECT_EQ(read(s("households/%1/budgetHistory/2030-01").arg(home_)).size(), 2u); // a whole write

    // No cache has been saved yet, which reads as nullopt and not as an empty map.
    EXPECT_EQ(await(repo.getSpendingCache(home_)), std::nullopt);
    const Map cache{{s("2030-01"), Value(Map{{s("food"), Value(12.5)}})}};
    await(repo.saveSpendingCache(home_, cache));
    EXPECT_EQ(await(repo.getSpendingCache(home_)), cache);
    // A value of the wrong type is treated like a missing cache and raises no error.
    await(store().doc(s("households/") + home_).update(Map{{s("spendingCache"), Value(s("not a map"))}}));
    EXPECT_EQ(await(repo.getSpendingCache(home_)), std::nullopt);

    // Missing households, outsiders and a store that cannot be read all
    // give the neutral value and write nothing.
    EXPECT_TRUE(await(repo.getBudgetHistory(s("gone"))).empty());
    EXPECT_EQ(await(repo.getSpendingCache(s("gone"))), std::nullopt);
    await(repo.saveSpendingCache(s("gone"), cache));
    // Saving to a missing household must not create it.
    EXPECT_FALSE(exists(s("households/gone")));
    actAs(nora_);
    EXPECT_TRUE(await(repo.getBudgetHistory(home_)).empty());
    EXPECT_EQ(await(repo.getSpendingCache(home_)), std::nullopt);
    // A refused save throws nothing, so only looking for the document shows that it was dropped.
    await(repo.saveBudgetHistoryMonth(home_, s("2031-01"), Map{{s("month"), Value(s("2031-01"))}}));
    EXPECT_FALSE(exists(s("households/%1/budgetHistory/2031-01").arg(home_)));
    actAs(mia_);
    // The slash makes this no valid document id. The call must come back without an exception,
    // which would fail the test.
    await(repo.saveBudgetHistoryMonth(home_, s("bad/month"), Map{}));
    engine2_->refusedPrefixes.insert(s("households/"));
    await(repo.saveSpendingCache(home_, Map{}));
    // The old value is still there, so the save was refused by the store and the failure was
    // swallowed.
    EXPECT_EQ(read(s("households/") + home_).at(s("spendingCache")).toString(), s("not a map"));
}

TEST_F(HouseholdMembershipTest, TheLiveHouseholdFollowsTheDocumentAndReportsOneItCannotRead)
{
    actAs(mia_);
    std::vector<std::optional<Household>> seen;
    QStringList errors;
    const docstore::ListenerRegistration live = repo.streamHousehold(
        home_, [&](const std::optional<Household>& h) { seen.push_back(h); }, [&](const QString& e) { errors << e; });
    // Changes arrive through callbacks, so the test waits for the expected count before it makes
    // the next change. That way each entry belongs to one known step.
    ASSERT_TRUE(testing_support::waitUntil([&] { return seen.size() == 1; }));
    ASSERT_TRUE(seen[0]);
    EXPECT_EQ(seen[0]->name, s("Home"));

    actAs(olga_);
    await(repo.renameHousehold(home_, s("Flat")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1]->name, s("Flat"));

    // With text in place of the list the document cannot be read as a household. The error
    // callback gets a message naming the field, and no value is delivered.
    await(store().doc(s("households/") + home_).update(Map{{s("members"), Value(s("everyone"))}}));
    ASSERT_TRUE(testing_support::waitUntil([&] { return errors.size() == 1; }));
    EXPECT_TRUE(errors[0].contains(s("members")));
    EXPECT_EQ(seen.size(), 2u);

    // The earlier error did not end the listening: the removal still arrives, as an empty
    // optional.
    await(store().doc(s("households/") + home_).remove());
    ASSERT_TRUE(testing_support::waitUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen[2], std::nullopt);

    // An id that names no document never listens.
    QStringList refused;
    const docstore::ListenerRegistration none = repo.streamHousehold(
        s("a/b"), [&](const std::optional<Household>&) { ADD_FAILURE(); }, [&](const QString& e) { refused << e; });
    // There is no wait here, so the error callback has to run before streamHousehold returns.
    EXPECT_FALSE(none.isActive());
    EXPECT_EQ(refused.size(), 1);
}
