// The idea list members screen's decisions without widgets: whose row may be
// removed, whom the search offers, what adding, a guest and a group sync
// write, and what each failure says.
#include "tests/app/features/ideas/idea_list_members_fixture.h"
#include "tests/support/test_support.h"

namespace idea_members_state_test {

using namespace idea_members_test;
using testing_support::await;

namespace {

using IdeaMembersStateTest
    = list_members_test::ListMembersStateFixture<IdeaListMembersState, IdeaList, IdeaMembersWorld>;

// Two conditions decide it together: the row isn't one's own, and the list has at least two
// members. Who created the list plays no part, which is why the cases pair the same rows with
// different viewers.
TEST_F(IdeaMembersStateTest, TheRemoveButtonIsOnEveryoneElsesRowTheCreatorsIncludedWhileTwoOrMoreRemain)
{
    struct Case {
        const char* why;
        const char* me;
        const char* creator;
        QStringList members;
        const char* row;
        bool removable;
    };
    // In the fifth case ada looks at a list she isn't in: cy's row isn't hers, yet it has no
    // button because removing cy would leave nobody. In the last case there are two members, so
    // bob may remove cy although cy is the creator.
    const std::vector<Case> cases = {
        {"another member's row", "ada", "ada", {"ada", "bob", "cy"}, "bob", true},
        {"the creator's row, seen by another member", "bob", "ada", {"ada", "bob", "cy"}, "ada", true},
        {"one's own row", "bob", "ada", {"ada", "bob", "cy"}, "bob", false},
        {"one's own row as the creator", "ada", "ada", {"ada", "bob"}, "ada", false},
        {"the only member, someone else", "ada", "cy", {"cy"}, "cy", false},
        {"the only member, oneself", "cy", "cy", {"cy"}, "cy", false},
        {"the other of two, the creator", "bob", "cy", {"bob", "cy"}, "cy", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        w->me = QString::fromLatin1(c.me);
        w->stored = c.members;
        // Each case opens a new state after the viewer and the stored members are set, so nothing
        // loaded for the previous case can decide this one.
        open(ideaMembersList(c.creator, c.members));
        ASSERT_EQ(memberIds(), c.members);
        EXPECT_EQ(state->showsRemoveButton(member(QString::fromLatin1(c.row))), c.removable);
    }
}

TEST_F(IdeaMembersStateTest, MembersComeFromTheStoredListElseFromTheOneGiven)
{
    // The stored list differs from the given one in both people and order. Getting cy before ada
    // shows that the rows follow the stored order and aren't sorted or merged with the given
    // members.
    w->stored = QStringList{"cy", "ada"};
    open(ideaMembersList("ada", {"ada", "bob"}));
    EXPECT_EQ(memberIds(), (QStringList{"cy", "ada"}));
    EXPECT_FALSE(state->isLoading());
    EXPECT_EQ(state->body(), IdeaListMembersState::Body::members);

    // The read gave nothing: the list the screen was opened with.
    w->stored.reset();
    open(ideaMembersList("ada", {"ada", "bob"}));
    EXPECT_EQ(memberIds(), (QStringList{"ada", "bob"}));

    // An id without a record is no row; none at all says so.
    w->stored = QStringList{"gone"};
    open(ideaMembersList("ada", {"gone"}));
    EXPECT_EQ(state->body(), IdeaListMembersState::Body::noMembers);
}

TEST_F(IdeaMembersStateTest, SearchWaitsForTheTypingToStopAndSkipsBlankQueries)
{
    w->stored = QStringList{"ada"};
    open(ideaMembersList("ada", {"ada"}));
    state->onSearchChanged(QStringLiteral("bo"));
    EXPECT_TRUE(state->searchTimerPending());
    EXPECT_EQ(state->searchTimerInterval(), 400);
    EXPECT_EQ(state->body(), IdeaListMembersState::Body::progress);
    // The second change replaces the first while its timer is still pending, so "bo" is never
    // searched. Firing the timer by hand spares the test the real wait.
    state->onSearchChanged(QStringLiteral("bob"));
    state->fireSearchTimer();
    settleIdeaMembers();
    // One search, of the last text, trimmed.
    EXPECT_EQ(w->calls.filter(QStringLiteral("search ")), QStringList{"search bob"});

    // Spaces only: no search, and the message quotes them as typed.
    w->calls.clear();
    // A blank query goes straight to the message: with no timer started there is nothing to wait
    // for, and showing progress would never end. Only a truly empty field counts as not searching.
    state->onSearchChanged(QStringLiteral("   "));
    EXPECT_FALSE(state->searchTimerPending());
    EXPECT_TRUE(w->calls.isEmpty());
    EXPECT_EQ(state->body(), IdeaListMembersState::Body::noResults);
    EXPECT_EQ(state->noResultsText(), QStringLiteral("No users found matching \"   \""));

    // Emptying the field brings the members back.
    state->onSearchChanged(QString());
    EXPECT_EQ(state->body(), IdeaListMembersState::Body::members);
}

TEST_F(IdeaMembersStateTest, SearchNeverOffersAMemberNorOneRemovedDuringTheVisit)
{
    w->users.push_back(ideaMember("dan", "dan@example.org", "Dan"));
    w->stored = QStringList{"ada", "bob", "cy"};
    open(ideaMembersList("ada", {"ada", "bob", "cy"}));
    // The removal has to go through this state, because the search leaves out people removed
    // during the visit as well as current members. Storing a list without cy from the start
    // wouldn't test that.
    await(state->confirmRemove(member(QStringLiteral("cy"))));
    ASSERT_EQ(memberIds(), (QStringList{"ada", "bob"}));

    // The backend finds all three, and the state filters them: bob is still a member, cy was
    // removed a moment ago, and only dan is left to offer.
    w->found = {ideaMember("bob", "bob@example.org"), ideaMember("cy", "cy@example.org", "Cy"),
        ideaMember("dan", "dan@example.org", "Dan")};
    search("example.org");
    EXPECT_EQ(resultIds(), QStringList{"dan"});
    EXPECT_EQ(state->body(), IdeaListMembersState::Body::results);

    // Everyone found is a member already.
    w->found = {ideaMember("ada", "ada@example.org", "Ada")};
    search("ada@example.org");
    EXPECT_EQ(state->body(), IdeaListMembersState::Body::noResults);
    EXPECT_EQ(state->noResultsText(), QStringLiteral("No users found matching \"ada@example.org\""));
}

TEST_F(IdeaMembersStateTest, AddingAFoundUserEmptiesTheSearchAndReloadsTheMembers)
{
    // The user is needed in two places: found feeds the search, while users supplies the record
    // behind the row once the members are reloaded.
    w->users.push_back(ideaMember("dan", "dan@example.org", "Dan"));
    w->stored = QStringList{"ada"};
    open(ideaMembersList("ada", {"ada"}));
    w->found = {ideaMember("dan", "dan@example.org", "Dan")};
    search("dan@example.org");
    ASSERT_EQ(resultIds(), QStringList{"dan"});
    int cleared = 0;
    // Connected before the add, so the signal can't be missed. The count must be exactly one,
    // although the add both empties the query and reloads the rows.
    QObject::connect(state.get(), &IdeaListMembersState::searchCleared, [&] { ++cleared; });

    await(state->addMember(state->results().front()));
    EXPECT_TRUE(w->calls.contains(QStringLiteral("add l1 dan")));
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(state->query().isEmpty());
    EXPECT_TRUE(state->results().empty());
    EXPECT_EQ(memberIds(), (QStringList{"ada", "dan"}));
    EXPECT_FALSE(state->isBusy());
    // Nothing is said, and nothing sent to the person added.
    EXPECT_TRUE(banners.isEmpty());
    EXPECT_TRUE(w->calls.filter(QStringLiteral("mail ")).isEmpty());
}

TEST_F(IdeaMembersStateTest, TheGuestDialogsChecks)
{
    const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
        {"", "", "Name is required"},
        {"   ", "zoe@example.org", "Name is required"},
        {"Zoe", "", ""},
        {" Zoe ", " zoe@example.org ", ""},
        {"Zoe", "zoe@example", "Enter a valid email address"},
        {"Zoe", "zoe@example.c", "Enter a valid email address"},
        {"Zoe", "zoe.example.org", "Enter a valid email address"},
        {"Zoe", "   ", ""},
    };
    for (const auto& [name, email, error] : cases)
        EXPECT_EQ(IdeaListMembersState::guestInputError(QString::fromUtf8(name), QString::fromUtf8(email)),
            QString::fromUtf8(error))
            << name << " / " << email;
}

TEST_F(IdeaMembersStateTest, AGuestIsInvitedToThisListAndMailedOnlyWhenAnAddressIsGiven)
{
    w->stored = QStringList{"ada"};
    w->current = ideaMember("ada", "ada@example.org", "Ada");
    open(ideaMembersList("ada", {"ada"}));

    guestAnswer = IdeaGuestInput{QStringLiteral("Zoe"), QString()};
    await(state->showCreateMemberDialog());
    // The dash stands where the address would be. Opening an unlinked list records no calls, so
    // the whole record can be compared without clearing it first.
    EXPECT_EQ(w->calls, (QStringList{"guest - l1 Zoe", "add l1 guest1"}));
    EXPECT_EQ(banners, QStringList{"Zoe added"});
    EXPECT_TRUE(member(QStringLiteral("guest1")).isPending);

    w->calls.clear();
    banners.clear();
    // Nobody to name as the inviter: "Someone" invites.
    w->current.reset();
    await(state->createGuest({QStringLiteral(" Yan "), QStringLiteral(" yan@example.org ")}));
    // The order matters: the guest must exist before the id can be added to the list, and the mail
    // goes last, once the guest is in. Name and address arrive trimmed at every step.
    EXPECT_EQ(w->calls, (QStringList{"guest yan@example.org l1 Yan", "add l1 guest1",
                            "mail Lisbon Ideas | Someone | yan@example.org"}));
    EXPECT_EQ(banners, QStringList{"Yan added"});

    // A refused input or a cancelled dialog writes nothing.
    w->calls.clear();
    // This calls createGuest directly, without the dialog, and shows that the state checks the
    // input itself before writing.
    await(state->createGuest({QStringLiteral("Xi"), QStringLiteral("xi@example")}));
    guestAnswer.reset();
    await(state->showCreateMemberDialog());
    EXPECT_TRUE(w->calls.isEmpty());
}

TEST_F(IdeaMembersStateTest, SyncMakesTheMembersTheGroupsAndSaysSo)
{
    w->users.push_back(ideaMember("gus", "gus@example.org", "Gus", true));
    w->stored = QStringList{"ada", "bob", "gus"};
    // The group shares only bob with the list. The sync replaces the members instead of merging
    // them: ada and gus go, cy comes, and the result is exactly bob and cy.
    w->group = IdeaLinkedGroup{QStringLiteral("Lisbon"), {"bob", "cy"}};
    open(ideaMembersList("ada", {"ada", "bob", "gus"}, QStringLiteral("g1")));
    EXPECT_EQ(state->linkedGroupText(), QStringLiteral("Linked to \"Lisbon\". Tap Sync to refresh members."));

    await(state->syncFromGroup());
    // The guest, the hand-added and the signed-in user all leave.
    EXPECT_TRUE(w->calls.contains(QStringLiteral("sync l1 bob,cy")));
    EXPECT_EQ(memberIds(), (QStringList{"bob", "cy"}));
    EXPECT_EQ(banners, QStringList{"Members synced from group"});
    EXPECT_EQ(durations, QList<std::chrono::milliseconds>{std::chrono::milliseconds(4000)});
    EXPECT_FALSE(state->isSyncing());

    // A group that is gone: nothing written, nothing said.
    w->calls.clear();
    banners.clear();
    w->group.reset();
    await(state->syncFromGroup());
    // The group is read first, and the sync stops there when nothing comes back. Going on with no
    // members would empty the list.
    EXPECT_EQ(w->calls, QStringList{"group g1"});
    EXPECT_TRUE(banners.isEmpty());
    EXPECT_FALSE(state->isSyncing());
}

TEST_F(IdeaMembersStateTest, AGroupWithoutANameOrAbsentGivesTheCardsOtherTexts)
{
    w->stored = QStringList{"ada"};
    w->group = IdeaLinkedGroup{std::nullopt, {}};
    open(ideaMembersList("ada", {"ada"}, QStringLiteral("g1")));
    EXPECT_EQ(state->linkedGroupText(), QStringLiteral("Linked to \"Linked group\". Tap Sync to refresh members."));
    w->group.reset();
    open(ideaMembersList("ada", {"ada"}, QStringLiteral("g1")));
    EXPECT_EQ(state->linkedGroupText(), QStringLiteral("Linked to a group. Tap Sync to refresh members."));
    open(ideaMembersList("ada", {"ada"}));
    EXPECT_TRUE(state->linkedGroupText().isEmpty());
}

TEST_F(IdeaMembersStateTest, EachFailureShowsItsBannerWithTheErrorAndEndsItsWork)
{
    struct Case {
        const char* failing;
        const char* banner;
        // What still ran, in order.
        QStringList calls;
    };
    // The fake doesn't record the call that fails, so the first three cases leave an empty record.
    // Mail fails last, after the guest was created and added, and sync fails after the group was
    // read, so those earlier calls remain.
    const std::vector<Case> cases = {
        {"add", "Error adding member: Not authorised to modify this list", {}},
        {"remove", "Error removing member: Not authorised to modify this list", {}},
        {"guest", "Error creating member: Not authorised to modify this list", {}},
        {"mail", "Error creating member: Not authorised to modify this list", {"guest zoe@example.org l1 Zoe", "add l1 guest1"}},
        {"sync", "Error syncing: Not authorised to modify this list", {"group g1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        // Set again for each case, because the mail case leaves guest1 in the stored members.
        w->stored = QStringList{"ada", "bob"};
        w->group = IdeaLinkedGroup{QStringLiteral("Lisbon"), {"ada"}};
        open(ideaMembersList("ada", {"ada", "bob"}, QStringLiteral("g1")));
        w->calls.clear();
        banners.clear();
        // The failure is switched on only after opening, so it hits the action being tested and
        // not the first load.
        w->failing = QString::fromLatin1(c.failing);
        const QString what = w->failing;
        if (what == QLatin1String("add"))
            await(state->addMember(ideaMember("cy", "cy@example.org", "Cy")));
        else if (what == QLatin1String("remove"))
            await(state->confirmRemove(member(QStringLiteral("bob"))));
        else if (what == QLatin1String("sync"))
            await(state->syncFromGroup());
        else
            await(state->createGuest({QStringLiteral("Zoe"), QStringLiteral("zoe@example.org")}));
        EXPECT_EQ(banners, QStringList{QString::fromLatin1(c.banner)});
        EXPECT_EQ(w->calls, c.calls);
        EXPECT_FALSE(state->isBusy());
        EXPECT_FALSE(state->isSyncing());
        // The steps after the failure did not run: the rows are not reloaded.
        EXPECT_EQ(memberIds(), (QStringList{"ada", "bob"}));
        // Cleared so that the next case can open its list without a failure left over from this
        // one.
        w->failing.clear();
    }
}

TEST_F(IdeaMembersStateTest, ARemovalWaitsForTheConfirmation)
{
    w->stored = QStringList{"ada", "bob"};
    open(ideaMembersList("ada", {"ada", "bob"}));
    // A refusal still counts as having asked, so asked holds bob while the record of calls stays
    // empty. The second attempt starts from the same state and shows that a refusal doesn't block
    // a later removal.
    removeAnswer = false;
    await(state->confirmRemove(member(QStringLiteral("bob"))));
    EXPECT_EQ(asked, QStringList{"bob"});
    EXPECT_TRUE(w->calls.isEmpty());
    removeAnswer = true;
    await(state->confirmRemove(member(QStringLiteral("bob"))));
    EXPECT_EQ(w->calls, QStringList{"remove l1 bob"});
    EXPECT_EQ(memberIds(), QStringList{"ada"});
}

} // namespace

} // namespace idea_members_state_test
