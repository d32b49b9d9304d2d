/*
 * Checks how a household invitation is sent, refused, accepted, declined, revoked and claimed
 * through the repository, by reading the stored documents back after the calls. An open invitation
 * to an account is held in three places: the household's pendingMemberUids, the invitee's
 * pendingHouseholdInviteId and a notice below the invitee's profile. An address without an account
 * goes into the household's invitedEmails instead, with a queued mail. Each test picks the
 * signed-in user with actAs and awaits the call before it looks at the store. Refusals are
 * compared with snapshots taken beforehand, so a partial write shows up as a difference.
 */
#include "app/shared/models/app_notification.h"

#include "tests/app/shared/household/household_fixture.h"

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// Olga owns "Home" with Mia; Nora has an account and no household.
class HouseholdInvitationsTest : public HouseholdFixture {
protected:
    // The override hides the base fixture's SetUp, so it has to be called by hand. The accounts
    // come before the household because the ids they return form its member list, with the owner
    // first.
    void SetUp() override
    {
        HouseholdFixture::SetUp();
        olga_ = account(s("olga@example.com"), s("Olga"));
        mia_ = account(s("mia@example.com"), s("Mia"));
        nora_ = account(s("nora@example.com"), s("Nora"));
        home_ = household(s("Home"), {olga_, mia_});
    }

    // The code and message a task fails with, as "code: message".
    template <typename T>
    QString failureOf(QCoro::Task<T>&& task)
    {
        // A void task yields nothing to discard, so it needs a branch of its own. Only
        // ServiceError is caught; an exception of another type passes through and fails the test.
        try {
            if constexpr (std::is_void_v<T>)
                await(std::move(task));
            else
                static_cast<void>(await(std::move(task)));
        } catch (const platform::ServiceError& e) {
            return QString::fromUtf8(e.what());
        }
        // Success gives an empty string, which cannot match an expected "code: message".
        return {};
    }

    // Everything an invitation could have written.
    struct Written {
        Map household;
        Map invitee;
        // The two documents are compared field by field, but notices and mails only by their
        // number.
        std::size_t notices;
        std::size_t mails;
        friend bool operator==(const Written&, const Written&) = default;
    };
    // Reads the store afresh on each call, so take one value before the action and one after it.
    // The mail count is not limited to the invitee.
    Written written(const QString& householdId, const QString& invitee)
    {
        return {home(householdId), user(invitee), noticesOf(invitee).size(), mail().size()};
    }

    QString olga_;
    QString mia_;
    QString nora_;
    // One test assigns a new household to this in every round. Lambdas that capture this see the
    // current value, not the one from SetUp.
    QString home_;
};

} // namespace

TEST_F(HouseholdInvitationsTest, AnAddressOfARegisteredUserStagesTheInvitationItsLinkAndItsNoticeTogether)
{
    actAs(mia_); // any member may invite
    // The spaces and capitals are deliberate: Nora is found only if the address is trimmed and
    // lower-cased before the lookup.
    EXPECT_EQ(await(repo.inviteByEmail(s("  Nora@Example.COM "), home_)), InviteResult::pending);

    EXPECT_EQ(field(home(home_), "pendingMemberUids"), QStringList{nora_});
    // A registered address is listed by uid alone, so nothing goes to invitedEmails and, as
    // checked below, no mail is queued.
    EXPECT_TRUE(field(home(home_), "invitedEmails").isEmpty());
    EXPECT_EQ(text(user(nora_), "pendingHouseholdInviteId"), home_);
    EXPECT_EQ(text(user(nora_), "displayName"), s("Nora")); // merged
    const auto notices = noticesOf(nora_);
    ASSERT_EQ(notices.size(), 1u);
    // Parsing the stored map with the app's own model checks that the keys written are the keys it
    // reads.
    const AppNotification n = AppNotification::fromJson(notices[0].id(), notices[0].data());
    EXPECT_EQ(n.type, s("household_invite"));
    EXPECT_EQ(n.title, s("Household Invitation"));
    EXPECT_EQ(n.body, s("Mia has invited you to join \"Home\"."));
    EXPECT_FALSE(n.isRead || n.isArchived || n.isDeleted);
    EXPECT_EQ(n.data.at(s("householdId")).toString(), home_);
    EXPECT_EQ(n.data.at(s("householdName")).toString(), s("Home"));
    // The ownerUid and ownerName entries carry the inviter, here Mia, although Olga owns the
    // household.
    EXPECT_EQ(n.data.at(s("ownerUid")).toString(), mia_);
    EXPECT_EQ(n.data.at(s("ownerName")).toString(), s("Mia"));
    EXPECT_EQ(notices[0].get("senderUid").toString(), mia_);
    EXPECT_TRUE(mail().empty());

    // Again by address: the lists do not grow, a second notice is added.
    EXPECT_EQ(await(repo.inviteByEmail(s("nora@example.com"), home_)), InviteResult::pending);
    EXPECT_EQ(field(home(home_), "pendingMemberUids"), QStringList{nora_});
    EXPECT_EQ(noticesOf(nora_).size(), 2u);
    // By id, an open invitation counts as membership.
    EXPECT_EQ(await(repo.inviteContactByUid(home_, nora_)), InviteResult::alreadyMember);
    EXPECT_EQ(noticesOf(nora_).size(), 2u);
}

TEST_F(HouseholdInvitationsTest, AnInvitationWhoseNoticeCannotBeWrittenLeavesNothingBehind)
{
    actAs(olga_);
    // Only writes below Nora's notices are refused. The household and the profile could still be
    // written on their own, so they stay unchanged only if all three writes stand or fall
    // together.
    engine2_->refusedPrefixes.insert(s("users/%1/notifications").arg(nora_));
    const Written before = written(home_, nora_);
    struct Case {
        const char* what;
        // Kept as a function so that the repository is called inside the loop, after the snapshot
        // was taken and within its own trace.
        std::function<QCoro::Task<InviteResult>()> invite;
    };
    const std::vector<Case> cases = {
        {"by address", [this] { return repo.inviteByEmail(s("nora@example.com"), home_); }},
        {"by id", [this] { return repo.inviteContactByUid(home_, nora_); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorCodeOf(c.invite()), s("permission-denied"));
        // Nobody is left listed as invited without a link and a notice.
        EXPECT_EQ(written(home_, nora_), before);
    }
    // The same call now answers pending. Had a refused attempt left Nora listed, it would answer
    // alreadyMember instead.
    engine2_->refusedPrefixes.clear();
    EXPECT_EQ(await(repo.inviteContactByUid(home_, nora_)), InviteResult::pending);
}

TEST_F(HouseholdInvitationsTest, AnInvitersNameFallsBackToTheAddressAndThenToSomeone)
{
    // A display name of spaces only counts as missing, so the notice falls back to the address.
    put(s("users/") + olga_, Map{{s("email"), Value(s("olga@example.com"))}, {s("displayName"), Value(s("  "))}});
    actAs(olga_);
    ASSERT_EQ(await(repo.inviteContactByUid(home_, nora_)), InviteResult::pending);
    EXPECT_EQ(noticesOf(nora_).at(0).get("body").toString(), s("olga@example.com has invited you to join \"Home\"."));

    // Without a profile there is neither a name nor an address to use. Olga may still invite,
    // because that right does not depend on her profile. The address has no account, so the text
    // is checked in a mail rather than in a notice.
    await(store().doc(s("users/") + olga_).remove());
    ASSERT_EQ(await(repo.inviteByEmail(s("new@example.com"), home_)), InviteResult::pendingEmailSent);
    ASSERT_EQ(mail().size(), 1u);
    EXPECT_EQ(mail()[0].get("message.subject").toString(), s("Someone has invited you to join their household on Orvello"));
}

TEST_F(HouseholdInvitationsTest, AddressesWithoutARegisteredAccountAreStoredLowerCaseMailedAndRevokedTheSameWay)
{
    // A guest placeholder carries the address but is no account.
    put(s("users/guest1"), Map{{s("email"), Value(s("guest@example.com"))}, {s("emailNormalised"), Value(s("guest@example.com"))},
                                {s("isPending"), Value(true)}, {s("displayName"), Value(s("Guest"))}});
    actAs(olga_);
    EXPECT_EQ(await(repo.inviteByEmail(s("  New.Person@Example.com "), home_)), InviteResult::pendingEmailSent);
    EXPECT_EQ(await(repo.inviteByEmail(s("guest@example.com"), home_)), InviteResult::pendingEmailSent);
    EXPECT_EQ(field(home(home_), "invitedEmails"), (QStringList{s("new.person@example.com"), s("guest@example.com")}));
    // The placeholder has isPending set, so it is not matched as an account: its address is mailed
    // and its profile gets no link.
    EXPECT_FALSE(has(user(s("guest1")), "pendingHouseholdInviteId"));
    const auto sent = mail();
    ASSERT_EQ(sent.size(), 2u);
    QStringList recipients;
    for (const docstore::DocumentSnapshot& m : sent)
        recipients << strings(m.get("to"));
    // Sorted so that the test does not depend on the order in which the mails are read back.
    recipients.sort();
    EXPECT_EQ(recipients, (QStringList{s("guest@example.com"), s("new.person@example.com")}));
    // Either mail may come first, which does not matter here, as the subject names only the
    // inviter.
    EXPECT_EQ(sent[0].get("message.subject").toString(), s("Olga has invited you to join their household on Orvello"));

    await(repo.revokeInvite(s(" NEW.person@EXAMPLE.com"), home_));
    EXPECT_EQ(field(home(home_), "invitedEmails"), QStringList{s("guest@example.com")});

    // The e-mail cannot be queued: the invitation stands all the same.
    engine2_->refusedPrefixes.insert(s("mail/"));
    EXPECT_EQ(await(repo.inviteByEmail(s("late@example.com"), home_)), InviteResult::pendingEmailSent);
    EXPECT_TRUE(field(home(home_), "invitedEmails").contains(s("late@example.com")));
    // Still the two earlier mails. The answer pendingEmailSent therefore means that the address is
    // stored, not that a mail was queued.
    EXPECT_EQ(mail().size(), 2u);
}

TEST_F(HouseholdInvitationsTest, BadAddressesOutsidersAndMissingHouseholdsAreRefusedBeforeAnythingIsWritten)
{
    actAs(olga_);
    const Written before = written(home_, nora_);
    // In turn: empty, empty once trimmed, no at sign, no domain, no local part, no dot in the
    // domain, and a space inside.
    for (const char* bad : {"", "   ", "nora", "nora@", "@example.com", "nora@example", "no ra@example.com"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(errorCodeOf(repo.inviteByEmail(s(bad), home_)), s("invalid-argument"));
    }
    EXPECT_EQ(failureOf(repo.inviteByEmail(s("x"), home_)), s("invalid-argument: Invalid email address"));
    // A missing household gives the same error as one the caller does not belong to, which Nora
    // meets below.
    EXPECT_EQ(failureOf(repo.inviteByEmail(s("nora@example.com"), s("gone"))),
              s("permission-denied: Not authorised to invite members to this household"));
    // By id a missing household reads as taken, and is no failure.
    EXPECT_EQ(await(repo.inviteContactByUid(s("gone"), nora_)), InviteResult::inAnotherHousehold);
    // A slash would split the id into two path segments, so it cannot name a user's document.
    EXPECT_EQ(errorCodeOf(repo.inviteContactByUid(home_, s("a/b"))), s("invalid-argument"));

    // Nora is outside the household. The right to invite is checked first, so even Olga's id gives
    // the refusal and not alreadyMember.
    actAs(nora_);
    EXPECT_EQ(failureOf(repo.inviteByEmail(s("x@example.com"), home_)),
              s("permission-denied: Not authorised to invite members to this household"));
    EXPECT_EQ(failureOf(repo.inviteContactByUid(home_, olga_)),
              s("permission-denied: Not authorised to invite members to this household"));
    // One comparison at the end covers all the refused calls above, Olga's as well as Nora's.
    EXPECT_EQ(written(home_, nora_), before);
}

TEST_F(HouseholdInvitationsTest, MembersAreReportedOnBothPaths)
{
    actAs(olga_);
    const Written before = written(home_, mia_);
    EXPECT_EQ(await(repo.inviteByEmail(s("MIA@example.com"), home_)), InviteResult::alreadyMember);
    EXPECT_EQ(await(repo.inviteContactByUid(home_, mia_)), InviteResult::alreadyMember);
    // Inviting oneself is no special error: Olga is on the member list and gets the same answer as
    // for Mia.
    EXPECT_EQ(await(repo.inviteByEmail(s("olga@example.com"), home_)), InviteResult::alreadyMember);
    EXPECT_EQ(written(home_, mia_), before);
}

TEST_F(HouseholdInvitationsTest, SomeoneListedInAnotherHouseholdIsReportedAndNothingIsWritten)
{
    // Nora has to be on the other household's list. A link to a household that does not list her
    // is stale and would not stop the invitation.
    const QString other = household(s("Other"), {s("zed"), nora_});
    struct Case {
        const char* what;
        const char* linkKey;
    };
    for (const Case& c : {Case{"the current key", "householdId"}, Case{"the older key only", "household_id"}}) {
        SCOPED_TRACE(c.what);
        // The whole profile is written anew in each round, so in the second one household_id is
        // the only link left to go by. The address fields and isPending are repeated so that the
        // lookup by address still finds Nora.
        put(s("users/") + nora_, Map{{s("email"), Value(s("nora@example.com"))}, {s("emailNormalised"), Value(s("nora@example.com"))},
                                      {s("isPending"), Value(false)}, {s(c.linkKey), Value(other)}});
        actAs(olga_);
        // Taken after the profile was rewritten. Since it includes the link, it also shows that a
        // link which still holds is not removed.
        const Written before = written(home_, nora_);
        EXPECT_EQ(await(repo.inviteByEmail(s("nora@example.com"), home_)), InviteResult::inAnotherHousehold);
        EXPECT_EQ(await(repo.inviteContactByUid(home_, nora_)), InviteResult::inAnotherHousehold);
        EXPECT_EQ(written(home_, nora_), before);
    }
}

TEST_F(HouseholdInvitationsTest, AStaleLinkIsRemovedAndTheInvitationGoesAhead)
{
    const QString notListing = household(s("Elsewhere"), {s("zed")});
    struct Case {
        const char* what;
        QString link;
        bool byAddress;
    };
    const std::vector<Case> cases = {
        {"a deleted household, by address", s("gone"), true},
        {"a deleted household, by id", s("gone"), false},
        {"a household that does not list them, by address", notListing, true},
        {"a household that does not list them, by id", notListing, false},
    };
    actAs(olga_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Withdraws the previous round's invitation, because an open one would make the call by id
        // answer alreadyMember. In the first round there is nothing to withdraw, and that is no
        // error.
        await(repo.revokePendingUidInvite(home_, nora_));
        // Sets this one field and keeps the rest of the profile, which the lookup by address
        // needs.
        link(nora_, s("householdId"), Value(c.link));
        const InviteResult result = c.byAddress ? await(repo.inviteByEmail(s("nora@example.com"), home_))
                                                : await(repo.inviteContactByUid(home_, nora_));
        EXPECT_EQ(result, InviteResult::pending);
        // The stale link is removed, not replaced by the new household: householdId stays unset
        // until Nora accepts.
        EXPECT_FALSE(has(user(nora_), "householdId"));
        EXPECT_EQ(text(user(nora_), "pendingHouseholdInviteId"), home_);
        EXPECT_EQ(field(home(home_), "pendingMemberUids"), QStringList{nora_});
    }
}

TEST_F(HouseholdInvitationsTest, AcceptingJoinsTheHouseholdAndItsLocationGroupOnlyWhenThereIsOne)
{
    // The group lists Olga and Mia from the start, but only Located will point at it.
    put(s("groups/loc"), Map{{s("name"), Value(s("Home Location"))}, {s("createdBy"), Value(olga_)}, {s("members"), Value(ids({olga_, mia_}))}});
    const QString located = household(s("Located"), {olga_}, Map{{s("locationGroupId"), Value(s("loc"))}});
    actAs(olga_);
    ASSERT_EQ(await(repo.inviteContactByUid(home_, nora_)), InviteResult::pending);
    // A profile holds a single pending link, and this second invitation moves it to Located. Home
    // can be accepted all the same, and Located afterwards without any link, so what counts is the
    // household's pendingMemberUids.
    ASSERT_EQ(await(repo.inviteContactByUid(located, nora_)), InviteResult::pending);

    actAs(nora_);
    await(repo.acceptHouseholdInvite(home_));
    EXPECT_EQ(field(home(home_), "members"), (QStringList{olga_, mia_, nora_}));
    EXPECT_TRUE(field(home(home_), "pendingMemberUids").isEmpty());
    EXPECT_EQ(text(user(nora_), "householdId"), home_);
    EXPECT_FALSE(has(user(nora_), "pendingHouseholdInviteId"));
    EXPECT_EQ(field(read(s("groups/loc")), "members"), (QStringList{olga_, mia_})); // not this household's group
    EXPECT_EQ(noticesOf(nora_).size(), 2u); // the notices are the callers' to tidy

    // Nora is linked to Home by now. Accepting another invitation is not refused, and her link
    // moves to the new household.
    await(repo.acceptHouseholdInvite(located));
    EXPECT_EQ(field(home(located), "members"), (QStringList{olga_, nora_}));
    EXPECT_EQ(text(user(nora_), "householdId"), located);
    EXPECT_EQ(field(read(s("groups/loc")), "members"), (QStringList{olga_, mia_, nora_}));
}

TEST_F(HouseholdInvitationsTest, AcceptingAClosedInvitationFailsAndWritesNothing)
{
    struct Case {
        const char* what;
        // Ends the invitation in one particular way and may change the signed-in user, so the test
        // signs Nora in again afterwards.
        std::function<void()> close;
    };
    const std::vector<Case> cases = {
        {"revoked", [this] { actAs(olga_); await(repo.revokePendingUidInvite(home_, nora_)); }},
        {"declined", [this] { actAs(nora_); await(repo.rejectHouseholdInvite(home_)); }},
        {"deleted", [this] { actAs(olga_); await(repo.deleteHousehold(home_)); }},
        {"never sent", [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round needs a new household and a clean profile, as the previous one may have
        // deleted or changed them. The member is assigned, not a local, because the closing
        // lambdas read it.
        home_ = household(s("Home"), {olga_, mia_});
        put(s("users/") + nora_, Map{{s("displayName"), Value(s("Nora"))}});
        actAs(olga_);
        // Compared as a std::string, since two const char pointers would be compared by address.
        if (std::string(c.what) != "never sent") {
            ASSERT_EQ(await(repo.inviteContactByUid(home_, nora_)), InviteResult::pending);
        }
        c.close();
        actAs(nora_);
        // The deleted round has no household document to read. Both sides then use an empty map,
        // and the exists check shows that accepting does not bring the household back.
        const bool gone = !exists(s("households/") + home_);
        const Map householdBefore = gone ? Map{} : home(home_);
        const Map nora = user(nora_);
        // All four cases give this one message, so a deleted household is not reported as
        // not-found here.
        EXPECT_EQ(failureOf(repo.acceptHouseholdInvite(home_)), s("failed-precondition: This invitation is no longer open"));
        EXPECT_EQ(gone ? Map{} : home(home_), householdBefore);
        EXPECT_EQ(exists(s("households/") + home_), !gone);
        EXPECT_EQ(user(nora_), nora);
    }
}

TEST_F(HouseholdInvitationsTest, DecliningAndRevokingClearTheLinkOnlyWhenItStillNamesThisHousehold)
{
    const QString flat = household(s("Flat"), {s("zed")});
    actAs(olga_);
    ASSERT_EQ(await(repo.inviteContactByUid(home_, nora_)), InviteResult::pending);
    actAs(nora_);
    await(repo.rejectHouseholdInvite(home_));
    EXPECT_TRUE(field(home(home_), "pendingMemberUids").isEmpty());
    EXPECT_FALSE(has(user(nora_), "pendingHouseholdInviteId"));
    EXPECT_EQ(noticesOf(nora_).size(), 1u); // stays in the message centre

    // A newer invitation elsewhere keeps its link when an older one ends.
    actAs(olga_);
    ASSERT_EQ(await(repo.inviteContactByUid(home_, nora_)), InviteResult::pending);
    // Setting the link alone is enough to imitate a newer invitation; Flat's own lists are left as
    // they are.
    link(nora_, s("pendingHouseholdInviteId"), Value(flat));
    await(repo.revokePendingUidInvite(home_, nora_));
    EXPECT_TRUE(field(home(home_), "pendingMemberUids").isEmpty());
    EXPECT_EQ(text(user(nora_), "pendingHouseholdInviteId"), flat);

    // Inviting again points the link back at Home, so this time revoking does clear it.
    ASSERT_EQ(await(repo.inviteContactByUid(home_, nora_)), InviteResult::pending);
    await(repo.revokePendingUidInvite(home_, nora_));
    EXPECT_FALSE(has(user(nora_), "pendingHouseholdInviteId"));

    // Declining an invitation to a household that is gone still clears it.
    link(nora_, s("pendingHouseholdInviteId"), Value(s("gone")));
    actAs(nora_);
    await(repo.rejectHouseholdInvite(s("gone")));
    EXPECT_FALSE(has(user(nora_), "pendingHouseholdInviteId"));
}

TEST_F(HouseholdInvitationsTest, AnAddressInvitationBecomesAnInAppOneOnceTheAddressIsVerified)
{
    actAs(olga_);
    ASSERT_EQ(await(repo.inviteByEmail(s("Eve@Example.com"), home_)), InviteResult::pendingEmailSent);
    // A second household with the same address, used below for someone who is listed by address
    // and by uid at once.
    const QString alreadyIn = household(s("Theirs"), {s("zed")}, Map{{s("invitedEmails"), Value(ids({s("eve@example.com")}))}});
    signOut();

    const platform::AuthUser eve = signUp(s("EVE@example.com"));
    // Unverified, the address proves nothing.
    EXPECT_EQ(errorCodeOf(repo.claimEmailInvitations(s("eve@example.com"))), s("permission-denied"));
    verifyEmail();
    // Being verified is not enough: the address asked for must be the signed-in account's own.
    EXPECT_EQ(errorCodeOf(repo.claimEmailInvitations(s("someone.else@example.com"))), s("permission-denied"));
    // Already listed there: left alone.
    await(store().doc(s("households/") + alreadyIn).update(Map{{s("pendingMemberUids"), Value(ids({eve.uid}))}}));

    // The result counts the households changed. Two hold the address, but one already lists Eve by
    // uid and is skipped, which leaves 1.
    EXPECT_EQ(await(repo.claimEmailInvitations(s(" eve@EXAMPLE.com "))), 1);
    EXPECT_TRUE(field(home(home_), "invitedEmails").isEmpty());
    EXPECT_EQ(field(home(home_), "pendingMemberUids"), QStringList{eve.uid});
    // A skipped household keeps the address too, so the next claim meets it again and still
    // returns 0.
    EXPECT_EQ(field(home(alreadyIn), "invitedEmails"), QStringList{s("eve@example.com")});
    EXPECT_EQ(text(user(eve.uid), "pendingHouseholdInviteId"), home_);
    const auto notices = noticesOf(eve.uid);
    ASSERT_EQ(notices.size(), 1u);
    const AppNotification n = AppNotification::fromJson(notices[0].id(), notices[0].data());
    EXPECT_EQ(n.type, s("household_invite"));
    EXPECT_EQ(n.body, s("Olga has invited you to join \"Home\"."));
    EXPECT_EQ(n.data.at(s("ownerUid")).toString(), olga_);
    EXPECT_EQ(n.data.at(s("ownerName")).toString(), s("Olga"));
    // The notice is written by Eve's own claim, hence her uid as sender, while ownerUid and
    // ownerName still point to Olga.
    EXPECT_EQ(notices[0].get("senderUid").toString(), eve.uid);

    // Nothing left to claim the next time; the invitation is answered as any other.
    EXPECT_EQ(await(repo.claimEmailInvitations(s("eve@example.com"))), 0);
    await(repo.acceptHouseholdInvite(home_));
    EXPECT_EQ(field(home(home_), "members"), (QStringList{olga_, mia_, eve.uid}));
}

TEST_F(HouseholdInvitationsTest, ClaimingGoesOnPastAHouseholdItCannotChange)
{
    const QString broken = household(s("Broken"), {s("zed")}, Map{{s("invitedEmails"), Value(ids({s("eve@example.com")}))}});
    const QString fine = household(s("Fine"), {s("yan")}, Map{{s("invitedEmails"), Value(ids({s("eve@example.com")}))}});
    // The prefix holds this household's id, so writes to Fine still go through.
    engine2_->refusedPrefixes.insert(s("households/") + broken);
    const platform::AuthUser eve = signUp(s("eve@example.com"));
    verifyEmail();
    // One of two: the refused household is neither counted nor reported to the caller as an error.
    EXPECT_EQ(await(repo.claimEmailInvitations(s("eve@example.com"))), 1);
    EXPECT_EQ(field(home(fine), "pendingMemberUids"), QStringList{eve.uid});
    EXPECT_EQ(field(home(broken), "invitedEmails"), QStringList{s("eve@example.com")});
    // The failed household's batch left nothing behind either.
    EXPECT_EQ(text(user(eve.uid), "pendingHouseholdInviteId"), fine);
    EXPECT_EQ(noticesOf(eve.uid).size(), 1u);
}
