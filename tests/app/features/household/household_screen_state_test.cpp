/*
 * Drives HouseholdScreenState without its widgets and compares what the state reports with what
 * the store holds. A test writes its records, signs in, calls open() for a loaded state and then
 * awaits one action at a time. Paths put into refusing_->refusedWrites make a write fail,
 * BannerLog collects the messages shown, and DialogLog answers the dialogs that an action opens.
 * Both logs have to exist before the action whose output they catch.
 */
#include "app/features/household/household_screen.h"
#include "app/shared/services/contact_repository.h"
#include "tests/app/features/household/household_fixture.h"

#include <QPushButton>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace household_screen_state_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// The recorded navigation belongs to the fixture, not to one state, so it adds up over all the
// states a test opens.
class HouseholdScreenStateTest : public HouseholdTest {
protected:
    // A loaded screen state for whoever is signed in, with its navigation
    // recorded.
    std::unique_ptr<HouseholdScreenState> open()
    {
        // The callbacks below capture the fixture, so a state must not outlive it; the tests keep
        // theirs in local variables.
        auto state = std::make_unique<HouseholdScreenState>();
        HouseholdScreenState::Navigation nav;
        nav.openContact = [this](const Contact& c) { openedContacts.push_back(c); };
        // The co_return makes this a coroutine that finishes at once, so inviteFromContacts() can
        // be awaited without a real invite screen. Both arguments are taken by value and copied
        // out for the test to compare.
        nav.openContactInvite = [this](QString id, QSet<QString> excluded) -> QCoro::Task<> {
            inviteOpenedFor = id;
            excludedAtInvite = excluded;
            co_return;
        };
        state->setNavigation(std::move(nav));
        await(state->load());
        EXPECT_FALSE(state->loading());
        return state;
    }

    // Reads the contacts from the store rather than from a state, so a test can tell what was
    // really written for that user.
    std::vector<Contact> contactsOf(const QString& uid)
    {
        std::vector<Contact> out;
        for (const docstore::DocumentSnapshot& d : docsOf(u"users/%1/contacts"_s.arg(uid)))
            out.push_back(Contact::fromJson(d.data(), d.id()));
        return out;
    }

    std::vector<Contact> openedContacts;
    QString inviteOpenedFor;
    QSet<QString> excludedAtInvite;
};

// Clicks the first button whose whole text matches. A missing button is reported by its text, but
// the failure is not fatal and the caller carries on.
void pressButton(AppDialog& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == text) {
            b->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

} // namespace

// Alice's record names a household that has no document and also carries an invitation to one that
// exists. The household id takes precedence: it is reported as stored, the invitation stays hidden
// and the title falls back to the default.
TEST_F(HouseholdScreenStateTest, AHouseholdIdNamingAMissingHouseholdShowsNoInvitationEvenWithAPendingOne)
{
    household(u"h2"_s, u"The Elms"_s, bob_, {bob_});
    docstore::Map me;
    me[u"householdId"_s] = u"gone"_s;
    me[u"pendingHouseholdInviteId"_s] = u"h2"_s;
    merge(u"users/"_s + alice_, me);
    signInAsAlice();

    const auto state = open();
    EXPECT_EQ(state->householdId(), u"gone"_s);
    EXPECT_FALSE(state->household());
    EXPECT_FALSE(state->pendingInviteId());
    EXPECT_EQ(state->title(), u"My Household"_s);
}

// The first half covers an invitation whose household can be read, the second one whose household
// does not exist. The text loses the name in the second case, yet the invitation itself is still
// offered.
TEST_F(HouseholdScreenStateTest, TheInvitationCardNamesTheHouseholdOnlyWhenItCanBeRead)
{
    household(u"h2"_s, u"The Elms"_s, bob_, {bob_}, {alice_});
    signInAsAlice();
    EXPECT_EQ(open()->invitationText(), u"You've been invited to join \"The Elms\"!"_s);

    docstore::Map me;
    // No household is stored under this id, so there is no name to show and nothing to join.
    me[u"pendingHouseholdInviteId"_s] = u"vanished"_s;
    merge(u"users/"_s + alice_, me);
    BannerLog banners;
    const auto state = open();
    ASSERT_EQ(state->pendingInviteId(), u"vanished"_s);
    EXPECT_EQ(state->invitationText(), u"You've been invited to join a household!"_s);

    await(state->join());
    EXPECT_TRUE(banners.waitForPrefix(u"Error: "_s));
    EXPECT_EQ(state->pendingInviteId(), u"vanished"_s); // the card stays
    // A failed join must not leave the user pointing at a household they never entered.
    EXPECT_FALSE(read(u"users/"_s + alice_).contains(u"householdId"_s));
}

// Three spaces trim to nothing and give the default name, while "  Flat 9  " is stored as "Flat
// 9". Each result is checked in the state, in the stored document and in the title, so the three
// cannot drift apart.
TEST_F(HouseholdScreenStateTest, CreatingTrimsTheNameAndABlankOneBecomesMyHousehold)
{
    struct Case {
        QString typed;
        QString stored;
        QString account; // a fresh account each, so neither is in a household yet
    };
    for (const Case& c : {Case{u"   "_s, u"My Household"_s, u"alice@example.com"_s},
             Case{u"  Flat 9  "_s, u"Flat 9"_s, u"bob@example.com"_s}}) {
        SCOPED_TRACE(c.typed.toStdString());
        signIn(c.account);
        // Opened after signIn(), because a state loads for whoever is signed in at that moment.
        const auto state = open();
        await(state->createHousehold(c.typed));
        ASSERT_TRUE(state->household());
        EXPECT_EQ(state->household()->name, c.stored);
        EXPECT_EQ(householdDoc(*state->householdId()).at(u"name"_s).toString(), c.stored);
        EXPECT_EQ(state->title(), c.stored);
        EXPECT_TRUE(state->isOwner());
        // The creator is the sole member of a new household, hence the count of one.
        EXPECT_EQ(state->membersHeading(), u"Members (1)"_s);
    }
}

TEST_F(HouseholdScreenStateTest, MembersAreShownByNameElseByIdAndPendingInvitesAreCountedTogether)
{
    person(u"carol"_s, QString(), u"carol@example.com"_s);
    // Four members give "Members (4)". One pending uid and two invited addresses are added up to
    // give "Pending invites (3)".
    household(u"h1"_s, u"Flat 9"_s, alice_, {alice_, bob_, u"carol"_s, u"xghost"_s}, {u"dave"_s},
        {u"one@example.com"_s, u"two@example.com"_s});
    signInAsAlice();
    const auto state = open();

    EXPECT_EQ(state->membersHeading(), u"Members (4)"_s);
    EXPECT_EQ(state->shownName(bob_), u"Bob"_s);
    EXPECT_EQ(state->shownName(u"carol"_s), u"carol@example.com"_s); // no display name: the address
    EXPECT_EQ(state->shownName(u"xghost"_s), u"xghost"_s); // no record at all: the id
    // The id "xghost" gives "X": the first letter of the shown name, in upper case. An empty name
    // has no first letter and gets a question mark.
    EXPECT_EQ(HouseholdScreenState::avatarLetter(state->shownName(u"xghost"_s)), u"X"_s);
    EXPECT_EQ(HouseholdScreenState::avatarLetter(QString()), u"?"_s);
    EXPECT_EQ(state->pendingHeading(), u"Pending invites (3)"_s);

    await(state->inviteFromContacts());
    EXPECT_EQ(inviteOpenedFor, u"h1"_s);
    // The four members and the pending uid are excluded, five in all. The two invited addresses
    // are not, since the set holds user ids.
    EXPECT_EQ(excludedAtInvite, (QSet<QString>{alice_, bob_, u"carol"_s, u"xghost"_s, u"dave"_s}));
}

// Ownership follows the creator passed to household(), not membership: the same household is
// opened first by Bob and then by Alice.
TEST_F(HouseholdScreenStateTest, OnlyTheCreatorIsTheOwnerAndNobodyOpensTheirOwnRow)
{
    household(u"h1"_s, u"Flat 9"_s, alice_, {alice_, bob_});
    signInAsBob();
    const auto member = open();
    EXPECT_FALSE(member->isOwner());

    await(member->openMemberProfile(bob_));
    // Opening one's own row must neither navigate nor leave a contact for oneself behind.
    EXPECT_TRUE(openedContacts.empty());
    EXPECT_TRUE(contactsOf(bob_).empty());
    // A member may still open the others.
    await(member->openMemberProfile(alice_));
    ASSERT_EQ(openedContacts.size(), 1u);
    EXPECT_EQ(openedContacts[0].linkedUid, alice_);

    signInAsAlice();
    EXPECT_TRUE(open()->isOwner());
}

// Opening a member's profile needs a contact to show, so a missing one is created first. The
// second call must find that contact again instead of storing a duplicate.
TEST_F(HouseholdScreenStateTest, OpeningAMemberWhoIsNoContactAddsOneAndReusesItNextTime)
{
    household(u"h1"_s, u"Flat 9"_s, alice_, {alice_, bob_});
    signInAsAlice();
    const auto state = open();

    await(state->openMemberProfile(bob_));
    ASSERT_EQ(openedContacts.size(), 1u);
    // Copied, because the second call appends to the vector and may move its elements.
    const Contact first = openedContacts[0];
    // The contact handed to navigation already carries its id, which the second half compares.
    EXPECT_FALSE(first.id.isEmpty());
    EXPECT_EQ(first.linkedUid, bob_);
    EXPECT_EQ(first.displayName, u"Bob"_s);
    EXPECT_EQ(first.email, u"bob@example.com"_s);

    await(state->openMemberProfile(bob_));
    ASSERT_EQ(openedContacts.size(), 2u);
    EXPECT_EQ(openedContacts[1].id, first.id);
    EXPECT_EQ(contactsOf(alice_).size(), 1u);
}

// Alice's own entry is left out of the sync, so three members yield two new contacts. The later
// runs cover the remaining wordings, for nothing added and for a single member.
TEST_F(HouseholdScreenStateTest, SyncTellsHowManyContactsItAddedAndIgnoresASecondPress)
{
    person(u"carol"_s, u"Carol"_s, u"carol@example.com"_s);
    person(u"dave"_s, u"Dave"_s, u"dave@example.com"_s);
    household(u"h1"_s, u"Flat 9"_s, alice_, {alice_, bob_, u"carol"_s});
    signInAsAlice();
    BannerLog banners;
    const auto state = open();

    // With the gate held the first sync cannot finish, which gives the test time to see syncing()
    // as true and to press again.
    gate_->held = true;
    // A QCoro task starts running when it is called, not when it is awaited, so the flag can be
    // checked on the next line.
    QCoro::Task<> first = state->syncMembersToContacts();
    EXPECT_TRUE(state->syncing());
    // This await has to complete while the gate is still held, so the repeated call must return
    // without waiting for the first one.
    await(state->syncMembersToContacts()); // while "Syncing…" shows: nothing
    gate_->release();
    await(std::move(first));
    EXPECT_FALSE(state->syncing());
    EXPECT_TRUE(banners.waitFor(u"2 members added to your contacts."_s));
    // One banner for two presses: the ignored one reports nothing.
    EXPECT_EQ(banners.texts.size(), 1);

    await(state->syncMembersToContacts());
    EXPECT_TRUE(banners.waitFor(u"All members are already in your contacts."_s));

    docstore::Map more;
    // The stored member list is changed without another load() of the state. Bob and Carol are
    // contacts already, so only Dave is added and the banner uses the singular.
    more[u"members"_s] = array({alice_, bob_, u"carol"_s, u"dave"_s});
    merge(u"households/h1"_s, more);
    await(state->syncMembersToContacts());
    EXPECT_TRUE(banners.waitFor(u"1 member added to your contacts."_s));
}

TEST_F(HouseholdScreenStateTest, RenamingStoresTheTrimmedNameAndABlankOneWritesNothing)
{
    household(u"h1"_s, u"Flat 9"_s, alice_, {alice_});
    signInAsAlice();
    const auto state = open();

    // The handler plays the user: it checks that the field starts with the current name, then
    // types a padded one. An ASSERT inside it ends only the handler, not the test.
    DialogLog dialogs([](AppDialog& d) {
        auto* field = d.findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), u"Flat 9"_s);
        field->setText(u"  Flat Ten  "_s);
        pressButton(d, u"Save"_s);
    });
    await(state->renameDialog());
    EXPECT_EQ(dialogs.titles, QStringList{u"Rename household"_s});
    EXPECT_EQ(householdDoc(u"h1"_s).at(u"name"_s).toString(), u"Flat Ten"_s);
    EXPECT_EQ(state->title(), u"Flat Ten"_s);

    refusing_->refusedWrites.insert(u"households/h1"_s); // any write would now fail loudly
    BannerLog banners;
    // Unlike creation, where a blank name becomes the default, a blank rename changes nothing. Had
    // it reached the store, the refused write would have shown an error banner.
    await(state->rename(u"   "_s));
    EXPECT_TRUE(banners.texts.isEmpty());
    EXPECT_EQ(householdDoc(u"h1"_s).at(u"name"_s).toString(), u"Flat Ten"_s);
}

// The same state is used for a refused decline and for a second try that succeeds, so the failure
// must leave the invitation usable.
TEST_F(HouseholdScreenStateTest, AFailedDeclineKeepsTheCardAndSaysWhy)
{
    household(u"h2"_s, u"The Elms"_s, bob_, {bob_}, {alice_});
    signInAsAlice();
    BannerLog banners;
    const auto state = open();
    ASSERT_EQ(state->pendingInviteId(), u"h2"_s);

    // Only Alice's own record refuses writes here, not the household's document.
    refusing_->refusedWrites.insert(u"users/"_s + alice_);
    await(state->decline());
    EXPECT_TRUE(banners.waitForPrefix(u"Error: "_s));
    EXPECT_EQ(state->pendingInviteId(), u"h2"_s);
    EXPECT_EQ(state->pendingHouseholdName(), u"The Elms"_s);

    refusing_->refusedWrites.clear();
    await(state->decline());
    EXPECT_FALSE(state->pendingInviteId());
    EXPECT_FALSE(state->pendingHouseholdName());
    // Declining clears the household's side too, not just the invitation that Alice sees.
    EXPECT_FALSE(strings(householdDoc(u"h2"_s).at(u"pendingMemberUids"_s)).contains(alice_));
}

// Runs each change against a household whose document refuses writes. Every one must show an
// error, keep the household equal to the earlier copy and end with busy() cleared, so that the
// next action can start from the same state.
TEST_F(HouseholdScreenStateTest, FailedChangesSayWhyAndLeaveTheScreenAsItWas)
{
    person(u"dave"_s, u"Dave"_s, u"dave@example.com"_s);
    household(u"h1"_s, u"Flat 9"_s, alice_, {alice_, bob_}, {u"dave"_s}, {u"one@example.com"_s});
    signInAsAlice();
    BannerLog banners;
    // One handler serves both confirmations, telling them apart by title: the delete dialog is
    // answered with "Delete", any other with "Leave".
    DialogLog dialogs([](AppDialog& d) { pressButton(d, d.title() == u"Delete household"_s ? u"Delete"_s : u"Leave"_s); });
    const auto state = open();
    // A copy, so that later changes inside the state cannot alter the value it is compared with.
    const Household before = *state->household();
    refusing_->refusedWrites.insert(u"households/h1"_s);

    // Stored as functions, so that an action starts only when its turn comes. Tasks put into the
    // list directly would all begin running at once.
    const std::vector<std::pair<const char*, std::function<QCoro::Task<>()>>> actions = {
        {"create while in one", [&] { return state->createHousehold(u"Second"_s); }},
        {"remove", [&] { return state->removeMember(bob_); }},
        {"revoke", [&] { return state->revokeEmailInvite(u"one@example.com"_s); }},
        {"revoke pending", [&] { return state->revokePendingUser(u"dave"_s); }},
        {"rename", [&] { return state->rename(u"Other"_s); }},
        {"resend member", [&] { return state->revokeAndResendMember(bob_); }},
        {"resend address", [&] { return state->resendEmailInvite(u"one@example.com"_s); }},
        {"resend pending", [&] { return state->resendPendingUser(u"dave"_s); }},
        {"delete", [&] { return state->deleteDialog(); }},
    };
    for (const auto& [name, action] : actions) {
        SCOPED_TRACE(name);
        // Without this an earlier action's error would satisfy the wait below.
        banners.texts.clear();
        await(action());
        EXPECT_TRUE(banners.waitForPrefix(u"Error: "_s));
        EXPECT_EQ(*state->household(), before);
        EXPECT_FALSE(state->busy());
    }
    // These changes also concern the other person's record. Dave's invitation and Bob's membership
    // must survive, or a refused household write would leave the two sides disagreeing.
    EXPECT_EQ(read(u"users/dave"_s).at(u"pendingHouseholdInviteId"_s).toString(), u"h1"_s);
    EXPECT_EQ(read(u"users/"_s + bob_).at(u"householdId"_s).toString(), u"h1"_s);

    // A member's leaving fails the same way.
    signInAsBob();
    // The household document still refuses writes, so Bob's attempt to leave meets the same
    // failure from a member's side.
    const auto member = open();
    const Household seen = *member->household();
    banners.texts.clear();
    await(member->leaveDialog());
    EXPECT_TRUE(banners.waitForPrefix(u"Error: "_s));
    EXPECT_EQ(*member->household(), seen);
    EXPECT_EQ(read(u"users/"_s + bob_).at(u"householdId"_s).toString(), u"h1"_s);
    EXPECT_EQ(dialogs.titles.count(u"Leave household"_s), 1);
}

// Needs no store and no sign-in, as helpSections() is static.
TEST(HouseholdScreenHelp, DisbandingPromisesNoMoreThanDeletingDoes)
{
    const std::vector<HelpSection> help = HouseholdScreenState::helpSections();
    QStringList titles;
    for (const HelpSection& h : help)
        titles << h.title;
    // The order matters as well as the wording: the checks below take the last section to be the
    // one on leaving.
    EXPECT_EQ(titles, (QStringList{u"Creating a Household"_s, u"Inviting Members"_s, u"Accepting an Invitation"_s,
                          u"Shared Resources"_s, u"Leaving or Disbanding"_s}));
    // The lists and groups outlive the household, and the way out is the
    // screen's own buttons.
    const QString leaving = help.back().body;
    EXPECT_TRUE(leaving.contains(u"shared lists and groups stay with their members"_s)) << leaving.toStdString();
    EXPECT_TRUE(leaving.contains(u"\"Leave household\""_s) && leaving.contains(u"\"Delete household\""_s));
    EXPECT_FALSE(leaving.contains(u"removes all shared household data"_s));
}

// One action has to do two things: drop Bob from the members and put him among the pending. His
// own record must lose its householdId as well, and the state must show the result without another
// load().
TEST_F(HouseholdScreenStateTest, RevokeAndResendOfAMemberLeavesThemInvitedAgain)
{
    household(u"h1"_s, u"Flat 9"_s, alice_, {alice_, bob_});
    signInAsAlice();
    BannerLog banners;
    const auto state = open();

    await(state->revokeAndResendMember(bob_));
    EXPECT_TRUE(banners.waitFor(u"Bob removed and re-invited"_s));
    const docstore::Map h = householdDoc(u"h1"_s);
    EXPECT_EQ(strings(h.at(u"members"_s)), QStringList{alice_});
    EXPECT_TRUE(strings(h.at(u"pendingMemberUids"_s)).contains(bob_));
    EXPECT_FALSE(read(u"users/"_s + bob_).contains(u"householdId"_s));
    EXPECT_EQ(state->household()->members, QStringList{alice_});
    EXPECT_EQ(state->pendingHeading(), u"Pending invites (1)"_s);
}

// Covers an address with an account, one without and one that belongs to a member. The first two
// also change the relationship on a contact that Alice already has for that address.
TEST_F(HouseholdScreenStateTest, InvitingByEmailShowsTheResultAndSetsTheChosenRelationship)
{
    person(u"carol"_s, u"Carol"_s, u"carol@example.com"_s);
    household(u"h1"_s, u"Flat 9"_s, alice_, {alice_, u"carol"_s});
    signInAsAlice();
    // Bob kept by hand as a friend; the unknown address kept as a sibling.
    Contact bob(u"Bob"_s, std::nullopt, u"bob@example.com"_s);
    // Neither this contact nor the next is linked to a user, so they can only be matched by their
    // address.
    bob.relationship = Relationship::friend_;
    const QString bobId = putContact(alice_, bob.toJson());
    Contact zed(u"Zed"_s, std::nullopt, u"zed@example.com"_s);
    zed.relationship = Relationship::sibling;
    const QString zedId = putContact(alice_, zed.toJson());
    BannerLog banners;
    const auto state = open();

    struct Case {
        QString address;
        RelationshipChoice choice;
        QString banner;
    };
    // Bob's address is padded and in mixed case, yet it must find his account. A choice of {true,
    // std::nullopt} means that "not specified" was picked, which differs from the default {} where
    // nothing was chosen.
    const Case cases[] = {
        {u"  BOB@Example.com "_s, RelationshipChoice{true, std::nullopt},
            u"Invite sent — they'll see it when they open the app."_s},
        {u"zed@example.com"_s, RelationshipChoice{true, Relationship::parent},
            u"Invite sent — they'll receive an email to sign up."_s},
        {u"carol@example.com"_s, RelationshipChoice{}, u"That person is already a member."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        await(state->inviteByEmail(c.address, c.choice));
        EXPECT_TRUE(banners.waitFor(c.banner));
    }
    EXPECT_TRUE(state->household()->pendingMemberUids.contains(bob_));
    EXPECT_TRUE(state->household()->invitedEmails.contains(u"zed@example.com"_s));
    // "Not specified" clears the friend; the parent replaces the sibling.
    EXPECT_TRUE(waitUntil([&] { return !read(u"users/%1/contacts/%2"_s.arg(alice_, bobId)).contains(u"relationship"_s); }));
    // Polled, so the test does not depend on the contact being written by the time inviteByEmail()
    // completes.
    EXPECT_TRUE(waitUntil([&] {
        const docstore::Map stored = read(u"users/%1/contacts/%2"_s.arg(alice_, zedId));
        // find() allows for the field being absent during a poll, which then simply counts as not
        // ready.
        const auto relationship = stored.find(u"relationship"_s);
        return relationship != stored.end() && relationship->second.toString() == u"parent"_s;
    }));

    banners.texts.clear();
    await(state->inviteByEmail(u"not an address"_s, {}));
    EXPECT_TRUE(banners.waitFor(u"Error: Invalid email address"_s));
}

// A failed reload must not blank a screen that already shows a household. The last good members
// and title stay, loading() goes back to false and a banner tells of the failure.
TEST_F(HouseholdScreenStateTest, AnUnreadableHouseholdSaysSoAndKeepsWhatWasShown)
{
    household(u"h1"_s, u"Flat 9"_s, alice_, {alice_, bob_});
    signInAsAlice();
    BannerLog banners;
    const auto state = open();
    ASSERT_TRUE(state->household());

    docstore::Map broken;
    // Text where a list belongs makes the document unreadable while it still exists, which is a
    // different case from a missing household.
    broken[u"members"_s] = u"not a list"_s;
    merge(u"households/h1"_s, broken);
    await(state->load());
    EXPECT_TRUE(banners.waitForPrefix(u"Could not load household: "_s));
    EXPECT_FALSE(state->loading());
    ASSERT_TRUE(state->household());
    EXPECT_EQ(state->household()->members, (QStringList{alice_, bob_}));
    EXPECT_EQ(state->title(), u"Flat 9"_s);
}

// Joining touches three things: the household's member list, the invitation held by the state and
// the unread notification stored for Bob.
TEST_F(HouseholdScreenStateTest, JoiningShowsTheHouseholdAndMarksTheInvitationRead)
{
    household(u"h1"_s, u"Flat 9"_s, alice_, {alice_}, {bob_});
    docstore::Map notice;
    notice[u"type"_s] = u"household_invite"_s;
    notice[u"title"_s] = u"Household Invitation"_s;
    notice[u"body"_s] = u"Alice has invited you to join \"Flat 9\"."_s;
    notice[u"isRead"_s] = false;
    notice[u"isArchived"_s] = false;
    notice[u"isDeleted"_s] = false;
    notice[u"createdAt"_s] = docstore::Timestamp::fromMillis(1700000000000LL);
    put(u"users/%1/notifications/n1"_s.arg(bob_), notice);
    signInAsBob();
    const auto state = open();
    ASSERT_EQ(state->invitationText(), u"You've been invited to join \"Flat 9\"!"_s);

    await(state->join());
    ASSERT_TRUE(state->household());
    // The list is compared in order: the new member comes after those already there.
    EXPECT_EQ(state->household()->members, (QStringList{alice_, bob_}));
    EXPECT_FALSE(state->isOwner());
    EXPECT_FALSE(state->pendingInviteId());
    EXPECT_TRUE(read(u"users/%1/notifications/n1"_s.arg(bob_)).at(u"isRead"_s).toBool());
}

} // namespace household_screen_state_test
