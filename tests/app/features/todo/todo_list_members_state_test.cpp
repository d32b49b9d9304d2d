// The members screen's state on a recording fake: who may be removed, the
// delayed search and what it leaves out, guests with and without an
// invitation, and the group sync.
#include "tests/app/features/todo/todo_list_members_fixture.h"
#include "tests/support/test_support.h"

#include <QRegularExpression>

using namespace todo_members_test;
using testing_support::await;

namespace {

TEST_F(MembersStateTest, RemoveButtonsNeverOnTheOwnRowTheCreatorsRowOrALoneMember)
{
    struct Case {
        const char* what;
        const char* viewer;
        const char* creator;
        QStringList members;
        QStringList removable;
    };
    const std::vector<Case> cases = {
        {"a lone member", "ada", "ada", {"ada"}, {}},
        {"the creator looking", "ada", "ada", {"ada", "bob", "cy"}, {"bob", "cy"}},
        {"a member looking", "bob", "ada", {"ada", "bob", "cy"}, {"cy"}},
        {"a creator who is not loaded", "bob", "zed", {"bob", "cy"}, {"cy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->me = QString::fromLatin1(c.viewer);
        w->stored = c.members;
        open(membersTestList(c.creator, c.members));
        ASSERT_EQ(memberIds(), c.members);
        QStringList removable;
        for (const User& u : state->members())
            if (state->showsRemoveButton(u))
                removable << u.id;
        EXPECT_EQ(removable, c.removable);
    }
}

TEST_F(MembersStateTest, MembersComeFromTheStoredListElseFromTheRecordGiven)
{
    w->stored = QStringList{"cy", "ada"};
    open(membersTestList("ada", {"ada", "bob"}));
    EXPECT_FALSE(state->isLoading());
    EXPECT_EQ(memberIds(), (QStringList{"cy", "ada"}));
    EXPECT_EQ(state->body(), TodoListMembersState::Body::members);

    w->stored.reset(); // the document is gone
    open(membersTestList("ada", {"ada", "bob"}));
    EXPECT_EQ(memberIds(), (QStringList{"ada", "bob"}));

    w->stored = QStringList{};
    open(membersTestList("ada", {"ada"}));
    EXPECT_EQ(state->body(), TodoListMembersState::Body::noMembers);
}

TEST_F(MembersStateTest, SearchWaitsItsDelayAndLeavesOutMembersOldAndNew)
{
    w->stored = QStringList{"ada"}; // bob was removed during this visit
    open(membersTestList("ada", {"ada", "bob"}));
    w->found = {membersTestUser("ada", "ada@example.org"), membersTestUser("bob", "bob@example.org"),
        membersTestUser("dan", "dan@example.org", "Dan")};

    state->onSearchChanged(QStringLiteral(" d"));
    EXPECT_TRUE(state->isSearching());
    EXPECT_EQ(state->body(), TodoListMembersState::Body::progress);
    EXPECT_TRUE(state->searchTimerPending());
    EXPECT_EQ(state->searchTimerInterval(), 400);
    state->onSearchChanged(QStringLiteral(" da "));
    settle();
    EXPECT_TRUE(w->calls.filter(QStringLiteral("search")).isEmpty()) << "nothing is sent before the delay";

    state->fireSearchTimer();
    settle();
    EXPECT_EQ(w->calls.filter(QStringLiteral("search")), QStringList{QStringLiteral("search da")});
    EXPECT_FALSE(state->isSearching());
    EXPECT_EQ(resultIds(), QStringList{QStringLiteral("dan")});
    EXPECT_EQ(state->body(), TodoListMembersState::Body::results);

    // Emptied: the members are back at once, nothing waits.
    state->onSearchChanged(QString());
    EXPECT_FALSE(state->searchTimerPending());
    EXPECT_TRUE(state->results().empty());
    EXPECT_EQ(state->body(), TodoListMembersState::Body::members);
}

TEST_F(MembersStateTest, OneCharacterWithNoHitsSaysSoWithTheQueryAsTyped)
{
    w->stored = QStringList{"ada"};
    open(membersTestList("ada", {"ada"}));
    state->onSearchChanged(QStringLiteral("z"));
    state->fireSearchTimer();
    settle();
    EXPECT_EQ(state->body(), TodoListMembersState::Body::noResults);
    EXPECT_EQ(state->noResultsText(), QStringLiteral("No users found matching \"z\""));
}

TEST_F(MembersStateTest, AddingEmptiesTheSearchAndReloads)
{
    w->stored = QStringList{"ada"};
    open(membersTestList("ada", {"ada"}));
    w->found = {membersTestUser("bob", "bob@example.org")};
    int cleared = 0;
    QObject::connect(state.get(), &TodoListMembersState::searchCleared, [&] { ++cleared; });
    state->onSearchChanged(QStringLiteral("bob@example.org"));
    state->fireSearchTimer();
    settle();
    ASSERT_EQ(state->results().size(), 1u);

    await(state->addMember(state->results().front()));
    EXPECT_TRUE(w->calls.contains(QStringLiteral("add l1 bob")));
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(state->query().isEmpty());
    EXPECT_TRUE(state->results().empty());
    EXPECT_FALSE(state->isBusy());
    EXPECT_EQ(memberIds(), (QStringList{"ada", "bob"}));
}

TEST_F(MembersStateTest, FailuresShowTheirBannerAndEndBusy)
{
    w->stored = QStringList{"ada", "bob"};
    open(membersTestList("ada", {"ada", "bob"}));
    w->failing = QStringLiteral("add");
    await(state->addMember(membersTestUser("cy", "cy@example.org")));
    w->failing = QStringLiteral("remove");
    await(state->confirmRemove(member("bob")));
    w->failing = QStringLiteral("guest");
    await(state->createGuest({QStringLiteral("Zoe"), QString()}));
    ASSERT_EQ(banners.size(), 3);
    EXPECT_TRUE(banners[0].startsWith(QStringLiteral("Error adding member: "))) << banners[0].toStdString();
    EXPECT_TRUE(banners[1].startsWith(QStringLiteral("Error removing member: "))) << banners[1].toStdString();
    EXPECT_TRUE(banners[2].startsWith(QStringLiteral("Error creating member: "))) << banners[2].toStdString();
    EXPECT_TRUE(banners[2].contains(QStringLiteral("permission-denied")));
    EXPECT_FALSE(state->isBusy());
    EXPECT_EQ(memberIds(), (QStringList{"ada", "bob"}));
}

TEST_F(MembersStateTest, RemovingAsksFirstAndCancelChangesNothing)
{
    w->stored = QStringList{"ada", "bob"};
    open(membersTestList("ada", {"ada", "bob"}));
    removeAnswer = std::nullopt; // dismissed
    await(state->confirmRemove(member("bob")));
    removeAnswer = false;
    await(state->confirmRemove(member("bob")));
    EXPECT_TRUE(w->calls.filter(QStringLiteral("remove")).isEmpty());
    removeAnswer = true;
    await(state->confirmRemove(member("bob")));
    EXPECT_EQ(asked, (QStringList{"bob", "bob", "bob"}));
    EXPECT_TRUE(w->calls.contains(QStringLiteral("remove l1 bob")));
    EXPECT_EQ(memberIds(), QStringList{QStringLiteral("ada")});
}

TEST_F(MembersStateTest, AGuestIsAddedAndOnlyOneWithAnAddressIsInvited)
{
    w->stored = QStringList{"ada"};
    w->current = membersTestUser("ada", "ada@example.org", "Ada");
    open(membersTestList("ada", {"ada"}));

    guestAnswer = TodoGuestInput{QStringLiteral("  Zoe "), QString()};
    await(state->showCreateMemberDialog());
    EXPECT_EQ(w->calls.filter(QRegularExpression(QStringLiteral("^guest "))), QStringList{QStringLiteral("guest - l1 Zoe")});
    EXPECT_TRUE(w->calls.contains(QStringLiteral("add l1 guest1")));
    EXPECT_TRUE(w->calls.filter(QStringLiteral("mail")).isEmpty());
    EXPECT_EQ(banners, QStringList{QStringLiteral("Zoe added")});
    ASSERT_EQ(memberIds(), (QStringList{"ada", "guest1"}));
    EXPECT_TRUE(member("guest1").isPending);

    w->calls.clear();
    guestAnswer = TodoGuestInput{QStringLiteral("Yan"), QStringLiteral(" yan@example.org ")};
    await(state->showCreateMemberDialog());
    EXPECT_EQ(w->calls.filter(QRegularExpression(QStringLiteral("^guest "))), QStringList{QStringLiteral("guest yan@example.org l1 Yan")});
    EXPECT_EQ(w->calls.filter(QStringLiteral("mail")),
        QStringList{QStringLiteral("mail Flat | Ada | yan@example.org")});

    guestAnswer.reset(); // cancelled
    w->calls.clear();
    await(state->showCreateMemberDialog());
    EXPECT_TRUE(w->calls.isEmpty());
}

TEST_F(MembersStateTest, TheInviterIsNamedByNameElseAddressElseSomeone)
{
    const std::vector<std::pair<std::optional<User>, QString>> cases = {
        {membersTestUser("ada", "ada@example.org", "Ada"), QStringLiteral("Ada")},
        {membersTestUser("ada", "ada@example.org", "  "), QStringLiteral("ada@example.org")},
        {membersTestUser("ada", ""), QStringLiteral("Someone")},
        {std::nullopt, QStringLiteral("Someone")},
    };
    for (const auto& [current, inviter] : cases) {
        w->calls.clear();
        w->stored = QStringList{"ada"};
        w->current = current;
        open(membersTestList("ada", {"ada"}));
        await(state->createGuest({QStringLiteral("Zoe"), QStringLiteral("zoe@example.org")}));
        EXPECT_EQ(w->calls.filter(QStringLiteral("mail")),
            QStringList{QStringLiteral("mail Flat | ") + inviter + QStringLiteral(" | zoe@example.org")});
    }
}

TEST_F(MembersStateTest, GuestInputIsCheckedBeforeAnythingIsWritten)
{
    const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
        {"", "", "Name is required"},
        {"   ", "zoe@example.org", "Name is required"},
        {"Zoe", "zoe@example", "Enter a valid email address"},
        {"Zoe", "not an address", "Enter a valid email address"},
        {"Zoe", "", ""},
        {"Zoe", " zoe@example.org ", ""},
    };
    for (const auto& [name, email, error] : cases)
        EXPECT_EQ(TodoListMembersState::guestInputError(QString::fromLatin1(name), QString::fromLatin1(email)),
            QString::fromLatin1(error))
            << name << " / " << email;

    w->stored = QStringList{"ada"};
    open(membersTestList("ada", {"ada"}));
    await(state->createGuest({QStringLiteral("Zoe"), QStringLiteral("zoe@example")}));
    EXPECT_TRUE(w->calls.isEmpty());
}

TEST_F(MembersStateTest, SyncTakesTheGroupsMembersAndAGoneGroupDoesNothing)
{
    w->stored = QStringList{"ada", "bob"};
    open(membersTestList("ada", {"ada", "bob"}, QStringLiteral("g1")));
    EXPECT_EQ(state->linkedGroupText(), QStringLiteral("Linked to a group. Tap Sync to refresh members."));

    // Gone (or unreadable): no write, no message, the button back.
    w->group.reset();
    await(state->syncFromGroup());
    EXPECT_TRUE(w->calls.filter(QStringLiteral("sync")).isEmpty());
    EXPECT_TRUE(banners.isEmpty());
    EXPECT_FALSE(state->isSyncing());
    EXPECT_FALSE(state->linkedGroupName().has_value());

    w->group = TodoLinkedGroup{QStringLiteral("Flatmates"), {QStringLiteral("ada"), QStringLiteral("cy")}};
    await(state->syncFromGroup());
    EXPECT_TRUE(w->calls.contains(QStringLiteral("sync l1 ada,cy")));
    EXPECT_EQ(memberIds(), (QStringList{"ada", "cy"}));
    EXPECT_EQ(banners, QStringList{QStringLiteral("Members synced from group")});
    EXPECT_EQ(durations.value(0), std::chrono::milliseconds(4000));
    EXPECT_FALSE(state->isSyncing());

    w->failing = QStringLiteral("sync");
    await(state->syncFromGroup());
    ASSERT_EQ(banners.size(), 2);
    EXPECT_TRUE(banners[1].startsWith(QStringLiteral("Error syncing: ")));
    EXPECT_FALSE(state->isSyncing());
}

TEST_F(MembersStateTest, TheLinkedGroupIsNamedOnceRead)
{
    w->stored = QStringList{"ada"};
    w->group = TodoLinkedGroup{QStringLiteral("Flatmates"), {}};
    open(membersTestList("ada", {"ada"}, QStringLiteral("g1")));
    EXPECT_EQ(state->linkedGroupText(), QStringLiteral("Linked to \"Flatmates\". Tap Sync to refresh members."));

    w->group = TodoLinkedGroup{std::nullopt, {}};
    open(membersTestList("ada", {"ada"}, QStringLiteral("g1")));
    EXPECT_EQ(state->linkedGroupText(), QStringLiteral("Linked to \"Linked group\". Tap Sync to refresh members."));

    open(membersTestList("ada", {"ada"}));
    EXPECT_TRUE(state->linkedGroupText().isEmpty());
    EXPECT_EQ(state->headerTitle(), QStringLiteral("Members \u2014 Flat"));
}

} // namespace
