// The members screen's state on a recording fake: who may be removed, the
// delayed search and what it leaves out, guests with and without an
// invitation, the group sync, and a removal confirmed while another change
// is under way.
#include "tests/app/features/todo/todo_list_members_fixture.h"
#include "tests/support/test_support.h"

#include <QRegularExpression>

#include <QCoro/QCoroSignal>

using namespace todo_members_test;
using testing_support::await;
using testing_support::TestGate;

namespace {

// Holds every add of a member until the gate opens, so that an add, or the
// add that ends a guest's creation, is still under way while the test acts.
class HeldAddsMembersBackend final : public MembersRecordingBackend {
public:
    HeldAddsMembersBackend(std::shared_ptr<MembersWorld> w, std::shared_ptr<TestGate> gate)
        : MembersRecordingBackend(std::move(w))
        , gate_(std::move(gate))
    {
    }
    // The ids are taken by value because this is a coroutine: references could dangle by the time
    // the gate opens and the add goes on.
    QCoro::Task<> addMember(QString listId, QString userId) override
    {
        // The copy lives in the coroutine's frame and keeps the gate alive for as long as this add
        // waits on it.
        const std::shared_ptr<TestGate> gate = gate_;
        // Waits for the next time the signal is sent. One sent earlier is not remembered, so a
        // test must open the gate after the add has begun.
        co_await qCoro(gate.get(), &TestGate::opened);
        co_await MembersRecordingBackend::addMember(listId, userId);
    }

private:
    std::shared_ptr<TestGate> gate_;
};

TEST_F(MembersStateTest, RemoveButtonsNeverOnTheOwnRowTheCreatorsRowOrALoneMember)
{
    struct Case {
        const char* what;
        const char* viewer;
        const char* creator;
        QStringList members;
        QStringList removable;
    };
    // Each case lists who should have a remove button. With bob looking at ada's list, his own row
    // and ada's drop out of ada, bob, cy and leave cy. In the last case the creator zed is not
    // among the members, so only bob's own row is held back.
    const std::vector<Case> cases = {
        {"a lone member", "ada", "ada", {"ada"}, {}},
        {"the creator looking", "ada", "ada", {"ada", "bob", "cy"}, {"bob", "cy"}},
        {"a member looking", "bob", "ada", {"ada", "bob", "cy"}, {"cy"}},
        {"a creator who is not loaded", "bob", "zed", {"bob", "cy"}, {"cy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Viewer and stored members are set before open(), since the state loads from them.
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
    // The stored list differs from the record in both content and order, so getting cy, ada shows
    // which of the two was used.
    w->stored = QStringList{"cy", "ada"};
    open(membersTestList("ada", {"ada", "bob"}));
    EXPECT_FALSE(state->isLoading());
    EXPECT_EQ(memberIds(), (QStringList{"cy", "ada"}));
    EXPECT_EQ(state->body(), TodoListMembersState::Body::members);

    w->stored.reset(); // the document is gone
    open(membersTestList("ada", {"ada", "bob"}));
    EXPECT_EQ(memberIds(), (QStringList{"ada", "bob"}));

    // An empty stored list is not the same as a missing one. A missing document falls back to the
    // record, while an empty list is taken as it stands, so the screen shows no members although
    // the record names ada.
    w->stored = QStringList{};
    open(membersTestList("ada", {"ada"}));
    EXPECT_EQ(state->body(), TodoListMembersState::Body::noMembers);
}

TEST_F(MembersStateTest, SearchWaitsItsDelayAndLeavesOutMembersOldAndNew)
{
    w->stored = QStringList{"ada"}; // bob was removed during this visit
    open(membersTestList("ada", {"ada", "bob"}));
    // Three hits for three reasons: ada is a member now, bob is only in the record the screen was
    // opened with, and dan is neither. Both ada and bob are left out, so a person just removed
    // does not turn up in this search.
    w->found = {membersTestUser("ada", "ada@example.org"), membersTestUser("bob", "bob@example.org"),
        membersTestUser("dan", "dan@example.org", "Dan")};

    // The state counts as searching from the first keystroke, while the request itself still waits
    // 400 milliseconds.
    state->onSearchChanged(QStringLiteral(" d"));
    EXPECT_TRUE(state->isSearching());
    EXPECT_EQ(state->body(), TodoListMembersState::Body::progress);
    EXPECT_TRUE(state->searchTimerPending());
    EXPECT_EQ(state->searchTimerInterval(), 400);
    // Typing again before the delay ends replaces the waiting query. One search goes out, for "da"
    // without its spaces, and none for "d".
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
    // There is no settle() before these checks: emptying the query stops the timer and drops the
    // results within the call itself.
    EXPECT_FALSE(state->searchTimerPending());
    EXPECT_TRUE(state->results().empty());
    EXPECT_EQ(state->body(), TodoListMembersState::Body::members);
}

TEST_F(MembersStateTest, OneCharacterWithNoHitsSaysSoWithTheQueryAsTyped)
{
    w->stored = QStringList{"ada"};
    open(membersTestList("ada", {"ada"}));
    // A single character is enough to search. The fake has nobody to find, so the body changes to
    // noResults and not to an empty results page.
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
    // Counts the signal, since an add should send it exactly once.
    QObject::connect(state.get(), &TodoListMembersState::searchCleared, [&] { ++cleared; });
    state->onSearchChanged(QStringLiteral("bob@example.org"));
    state->fireSearchTimer();
    settle();
    ASSERT_EQ(state->results().size(), 1u);

    // After a successful add the query and results are gone, and the members are read again, which
    // is how bob comes to be listed.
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
    // Names the operation the fake refuses. It is changed before each call, so the three banners
    // come in the order add, remove, guest.
    w->failing = QStringLiteral("add");
    await(state->addMember(membersTestUser("cy", "cy@example.org")));
    w->failing = QStringLiteral("remove");
    // The confirmation is answered by the fixture, and the removal goes ahead far enough to reach
    // the failing backend.
    await(state->confirmRemove(member("bob")));
    w->failing = QStringLiteral("guest");
    await(state->createGuest({QStringLiteral("Zoe"), QString()}));
    ASSERT_EQ(banners.size(), 3);
    EXPECT_TRUE(banners[0].startsWith(QStringLiteral("Error adding member: "))) << banners[0].toStdString();
    EXPECT_TRUE(banners[1].startsWith(QStringLiteral("Error removing member: "))) << banners[1].toStdString();
    EXPECT_TRUE(banners[2].startsWith(QStringLiteral("Error creating member: "))) << banners[2].toStdString();
    // The error code reaches the banner behind the fixed opening words.
    EXPECT_TRUE(banners[2].contains(QStringLiteral("permission-denied")));
    // A busy flag left set by a failed change would block the changes after it. The members must
    // be as they were too, as none of the three went through.
    EXPECT_FALSE(state->isBusy());
    EXPECT_EQ(memberIds(), (QStringList{"ada", "bob"}));
}

TEST_F(MembersStateTest, RemovingAsksFirstAndCancelChangesNothing)
{
    w->stored = QStringList{"ada", "bob"};
    open(membersTestList("ada", {"ada", "bob"}));
    // Dismissing the dialog and answering no both count as a refusal; only an explicit true
    // removes. The person is asked each time, hence three entries in asked.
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

// The confirmation is a dialog the person may leave open while another
// change starts; the removal they then confirm must not run alongside it.
TEST_F(MembersStateTest, ARemovalConfirmedWhileAnAddOrAGuestIsUnderWayIsDropped)
{
    struct Case {
        const char* what;
        // What starts while the confirmation is open; none for the plain removal.
        std::function<QCoro::Task<>(TodoListMembersState&)> begin;
        QStringList membersAfter;
    };
    // The first case is the control: with nothing else running, the same confirmation does remove
    // bob. In the other two bob stays and the newcomer joins, under the id guest1 when it is a
    // guest.
    const std::vector<Case> cases = {
        {"nothing else under way", nullptr, {"ada"}},
        {"an add",
            [](TodoListMembersState& s) { return s.addMember(membersTestUser("cy", "cy@example.org", "Cy")); },
            {"ada", "bob", "cy"}},
        {"a guest being created",
            [](TodoListMembersState& s) { return s.createGuest({QStringLiteral("Zoe"), QString()}); },
            {"ada", "bob", "guest1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->calls.clear();
        w->stored = QStringList{"ada", "bob"};
        const auto adds = std::make_shared<TestGate>();
        // Built by hand because it needs the backend that holds adds. The prompts have to be in
        // place before start().
        state = std::make_unique<TodoListMembersState>(
            membersTestList("ada", {"ada", "bob"}), std::make_unique<HeldAddsMembersBackend>(w, adds));
        TestGate confirmed;
        ListMembersPrompts prompts;
        // Stands in for an open dialog: the answer is yes, but it comes only when the test opens
        // the gate.
        prompts.confirmRemove = [&confirmed](User) -> QCoro::Task<std::optional<bool>> {
            co_await qCoro(&confirmed, &TestGate::opened);
            co_return true;
        };
        prompts.showBanner = [this](BannerRequest request) { banners << request.text; };
        state->setPrompts(std::move(prompts));
        state->start();
        settle();
        ASSERT_EQ(memberIds(), (QStringList{"ada", "bob"}));

        // Kept as a task and not awaited. It runs up to the confirmation and stops there; awaiting
        // it now would never end, since the gate is opened further down.
        const QCoro::Task<> removal = state->confirmRemove(member("bob"));
        settle();
        std::optional<QCoro::Task<>> change;
        if (c.begin) {
            change.emplace(c.begin(*state));
            settle();
            // Makes sure the other change really is under way; without that the case would pass
            // without testing an overlap.
            ASSERT_TRUE(state->isBusy());
        }
        // The order of the two gates is the point of the test. The removal is confirmed while the
        // add is still held; opening adds first would let the change finish, and the removal would
        // no longer overlap with it.
        confirmed.open();
        settle();
        // Finished although the adds are still held, so the removal was dropped and is not waiting
        // for its turn.
        EXPECT_TRUE(removal.isReady());
        adds->open();
        if (change) {
            EXPECT_TRUE(testing_support::waitUntil([&change] { return change->isReady(); }, 2000));
        }
        settle();

        // A remove call must be missing exactly when another change was begun, and present in the
        // plain case.
        EXPECT_EQ(w->calls.filter(QStringLiteral("remove")).isEmpty(), c.begin != nullptr)
            << w->calls.join(u'|').toStdString();
        EXPECT_EQ(memberIds().join(u','), c.membersAfter.join(u','));
        EXPECT_FALSE(state->isBusy());
    }
}

TEST_F(MembersStateTest, AGuestIsAddedAndOnlyOneWithAnAddressIsInvited)
{
    w->stored = QStringList{"ada"};
    w->current = membersTestUser("ada", "ada@example.org", "Ada");
    open(membersTestList("ada", {"ada"}));

    // The name has spaces to be trimmed and there is no address. The fake records that as "guest -
    // l1 Zoe", with a dash where the address would be.
    guestAnswer = TodoGuestInput{QStringLiteral("  Zoe "), QString()};
    await(state->showCreateMemberDialog());
    // The pattern is tied to the start of the entry because a plain search for "guest" would also
    // match "add l1 guest1".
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
    // The invitation carries the list's name, the inviter's name and the trimmed address, in that
    // order.
    EXPECT_EQ(w->calls.filter(QStringLiteral("mail")),
        QStringList{QStringLiteral("mail Flat | Ada | yan@example.org")});

    guestAnswer.reset(); // cancelled
    w->calls.clear();
    await(state->showCreateMemberDialog());
    EXPECT_TRUE(w->calls.isEmpty());
}

TEST_F(MembersStateTest, TheInviterIsNamedByNameElseAddressElseSomeone)
{
    // A name of only spaces counts as no name, so the second case falls through to the address.
    // With neither name nor address, or with no current user at all, the inviter is "Someone".
    const std::vector<std::pair<std::optional<User>, QString>> cases = {
        {membersTestUser("ada", "ada@example.org", "Ada"), QStringLiteral("Ada")},
        {membersTestUser("ada", "ada@example.org", "  "), QStringLiteral("ada@example.org")},
        {membersTestUser("ada", ""), QStringLiteral("Someone")},
        {std::nullopt, QStringLiteral("Someone")},
    };
    for (const auto& [current, inviter] : cases) {
        w->calls.clear();
        // The guest added in the round before is taken out again, so each round starts from the
        // same list.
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
    // An empty third entry means that the input is accepted. The address is optional but must be
    // well formed when given, and spaces around it do no harm.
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
    // createGuest() makes the check itself and does not rely on the dialog having done so. The
    // record of calls is still empty after loading, so an entry here would come from this call.
    await(state->createGuest({QStringLiteral("Zoe"), QStringLiteral("zoe@example")}));
    EXPECT_TRUE(w->calls.isEmpty());
}

TEST_F(MembersStateTest, SyncTakesTheGroupsMembersAndAGoneGroupDoesNothing)
{
    w->stored = QStringList{"ada", "bob"};
    open(membersTestList("ada", {"ada", "bob"}, QStringLiteral("g1")));
    // No group could be read when the list was opened, so the text speaks of "a group" without a
    // name.
    EXPECT_EQ(state->linkedGroupText(), QStringLiteral("Linked to a group. Tap Sync to refresh members."));

    // Gone (or unreadable): no write, no message, the button back.
    w->group.reset();
    await(state->syncFromGroup());
    EXPECT_TRUE(w->calls.filter(QStringLiteral("sync")).isEmpty());
    EXPECT_TRUE(banners.isEmpty());
    EXPECT_FALSE(state->isSyncing());
    EXPECT_FALSE(state->linkedGroupName().has_value());

    // The group's members replace the list's and are not merged in: ada, bob becomes ada, cy, so
    // bob goes and cy joins.
    w->group = TodoLinkedGroup{QStringLiteral("Flatmates"), {QStringLiteral("ada"), QStringLiteral("cy")}};
    await(state->syncFromGroup());
    EXPECT_TRUE(w->calls.contains(QStringLiteral("sync l1 ada,cy")));
    EXPECT_EQ(memberIds(), (QStringList{"ada", "cy"}));
    EXPECT_EQ(banners, QStringList{QStringLiteral("Members synced from group")});
    // value() gives a default when the entry is missing, so a banner without a recorded duration
    // fails the check and does not crash.
    EXPECT_EQ(durations.value(0), std::chrono::milliseconds(4000));
    EXPECT_FALSE(state->isSyncing());

    // A failed write has its own banner, unlike a missing group, and ends the syncing state just
    // the same.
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

    // A group that was read but has no name is shown as "Linked group" in quotes, which differs
    // from the wording for one that could not be read.
    w->group = TodoLinkedGroup{std::nullopt, {}};
    open(membersTestList("ada", {"ada"}, QStringLiteral("g1")));
    EXPECT_EQ(state->linkedGroupText(), QStringLiteral("Linked to \"Linked group\". Tap Sync to refresh members."));

    // Without a link there is no text at all. The header does not depend on the link and still
    // names the list.
    open(membersTestList("ada", {"ada"}));
    EXPECT_TRUE(state->linkedGroupText().isEmpty());
    EXPECT_EQ(state->headerTitle(), QStringLiteral("Members \u2014 Flat"));
}

} // namespace
