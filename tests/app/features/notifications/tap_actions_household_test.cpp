/*
 * Checks how a household invitation is answered, from the stored household to the banner. Each
 * test delivers a notice that carries a household id and taps it, with the household stored
 * beforehand where the case needs one. It then compares the dialog, the stored documents and the
 * banners. The stored household decides whether the invitation is open, whatever the notice itself
 * says.
 */
#include "tests/app/features/notifications/tap_actions_fixture.h"
#include "tests/support/test_support.h"

using namespace orvello;
using docstore::Map;
using docstore::Value;

namespace {

using testing_support::s;

class TapHouseholdTest : public TapActionsTest {
protected:
    // A household of Olive's that lists me as invited.
    void putInvitingHousehold(const QString& id, const QString& name)
    {
        Map household;
        household[s("name")] = name;
        household[s("createdBy")] = owner_;
        household[s("members")] = docstore::Array{Value(owner_)};
        // This entry is what keeps the invitation open; members holds Olive alone, so joining and
        // declining both leave a visible trace.
        household[s("pendingMemberUids")] = docstore::Array{Value(me_)};
        put(s("households/") + id, household);
    }
};

} // namespace

// ---- Household invitations ---------------------------------------------------------

TEST_F(TapHouseholdTest, AHouseholdInvitationNamesTheStoredHouseholdAndIsAnsweredThroughIt)
{
    putInvitingHousehold(s("h1"), s("The Fenwrights"));
    Map data;
    data[s("householdId")] = s("h1");
    data[s("householdName")] = s("Free money"); // the sender's words are not shown
    data[s("ownerName")] = s("Olive");
    const AppNotification n = deliver(s("olive@example.com"), notice(s("inv"), s("household_invite"), data));

    tap(n); // closed without an answer
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].title, s("Join \"The Fenwrights\"?"));
    EXPECT_EQ(dialogs_[0].message, s("Olive has invited you to join their household."));
    // Closing the dialog is not an answer: the notice stays unread and can be tapped again, as the
    // next step does.
    EXPECT_FALSE(isRead(s("inv")));
    EXPECT_TRUE(banners().isEmpty());

    answer_ = s("Accept");
    tap(n);
    EXPECT_EQ(read(s("users/") + me_).at(s("householdId")).toString(), s("h1"));
    EXPECT_TRUE(isRead(s("inv")));
    // Accepting marks the notice read in the store and also tells the screen, so both are checked.
    EXPECT_EQ(host_->shownAsRead, QStringList{s("inv")});
    EXPECT_EQ(banners(), QStringList{s("You've joined \"The Fenwrights\".")});
}

TEST_F(TapHouseholdTest, DecliningAHouseholdInvitationLeavesItsPlaceAndShowsTheDialogAgainWhenRead)
{
    putInvitingHousehold(s("h1"), s("Home"));
    Map data;
    data[s("householdId")] = s("h1");
    AppNotification n = notice(s("inv"), s("household_invite"), data);
    // Makes deliver() mark the notice read after sending it, so the tap below starts from a read
    // notice.
    n.isRead = true;
    n = deliver(s("olive@example.com"), n);

    answer_ = s("Decline");
    tap(n);
    ASSERT_EQ(dialogs_.size(), 1u);
    // The data has no ownerName, so the message falls back to "Someone".
    EXPECT_EQ(dialogs_[0].message, s("Someone has invited you to join their household."));
    EXPECT_TRUE(read(s("households/h1")).at(s("pendingMemberUids")).toArray().empty());
    EXPECT_EQ(banners(), QStringList{s("Invitation declined.")});
}

TEST_F(TapHouseholdTest, AHouseholdInvitationTheHouseholdNoLongerHoldsOpensNoDialog)
{
    Map elsewhere;
    elsewhere[s("name")] = s("Elsewhere");
    elsewhere[s("createdBy")] = other_;
    elsewhere[s("members")] = docstore::Array{Value(other_)};
    elsewhere[s("pendingMemberUids")] = docstore::Array{Value(owner_)};
    put(s("households/h2"), elsewhere);
    // "gone" has no household, "h2" exists but invites Olive instead of me, and "a/b" contains a
    // path separator, so it is not a plain document id.
    for (const char* id : {"gone", "h2", "a/b"}) {
        Map data;
        data[s("householdId")] = s(id);
        tap(deliver(s("mallory@example.com"), notice(s("inv"), s("household_invite"), data)));
    }
    // This notice carries no household id at all.
    tap(deliver(s("mallory@example.com"), notice(s("noid"), s("household_invite"))));

    EXPECT_TRUE(dialogs_.empty());
    EXPECT_EQ(banners(), QStringList(3, s("Error: This invitation is no longer open.")));
    EXPECT_FALSE(read(s("users/") + me_).count(s("householdId")));
    EXPECT_FALSE(isRead(s("inv")));
}


TEST_F(TapHouseholdTest, AnInvitationWithdrawnWhileTheDialogIsOpenFailsAndStaysUnread)
{
    putInvitingHousehold(s("h1"), s("Home"));
    Map data;
    data[s("householdId")] = s("h1");
    const AppNotification n = deliver(s("olive@example.com"), notice(s("inv"), s("household_invite"), data));
    answer_ = s("Accept");
    // respond() runs this after recording the dialog and before clicking Accept, so the invitation
    // was open when the dialog appeared and is gone when the answer arrives.
    beforeAnswer_ = [this] {
        Map withdrawn = read(s("households/h1"));
        withdrawn[s("pendingMemberUids")] = docstore::Array{};
        put(s("households/h1"), withdrawn);
    };
    tap(n);

    EXPECT_FALSE(read(s("users/") + me_).count(s("householdId")));
    // Olive is still the only member, so the late answer added nobody.
    EXPECT_EQ(strings(read(s("households/h1")).at(s("members"))), QStringList{owner_});
    EXPECT_FALSE(isRead(s("inv")));
    EXPECT_TRUE(host_->shownAsRead.isEmpty());
    // This text has no closing full stop, unlike the one shown when no dialog opens, and the exact
    // comparison tells the two failures apart.
    EXPECT_EQ(banners(), QStringList{s("Error: This invitation is no longer open")});
}
