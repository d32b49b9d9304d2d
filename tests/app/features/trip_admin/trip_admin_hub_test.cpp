/*
 * Runs the trip hub in three settings: on a fake backend, on the app fixture's store, and as the
 * screen registry builds it. For the first, a test fills a HubWorld, hubBackend turns it into the
 * callbacks TripAdminState reads through, and make adds short time limits and a navigate callback
 * that records the pages opened. The world is shared by pointer, so a test can change it between
 * two loads and the next refresh sees the change. The reads are coroutines, so the tests drive
 * them with await and waitUntil, and hold them back with gates where order matters.
 */
#include "app/features/trip_admin/screens/trip_admin_screen.h"
#include "app/features/trip_admin/screens/trip_admin_state.h"
#include "app/features/trip_admin/screens/trip_group_info_screen.h"
#include "app/features/trip_admin/trip_admin_feature.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/hub_card.h"
#include "platform/docstore/errors.h"
#include "tests/support/app_fixture.h"
#include "tests/support/page_column.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QStackedWidget>

#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

#include <map>
#include <memory>
#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace trip_admin_hub_test {

using namespace orvello;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

namespace {

// Every one of the twelve parts of a trip profile filled in.
TripProfile completeProfile(const QString& uid)
{
    // The parts are personal id, passport, contacts, insurance, accessibility, visa, financials,
    // legal forms, communication, entry requirements, documents and the medical flag. One field in
    // a part is enough for it to count, which is why bob is expected at 12/12.
    TripProfile p;
    p.uid = uid;
    PersonalId id;
    id.fullLegalName = s("Full Name");
    p.personalId = id;
    PassportDetails passport;
    passport.number = s("P1");
    p.passport = passport;
    EmergencyContact contact;
    contact.fullName = s("Kin");
    p.emergencyContacts = {contact};
    TravelInsurance policy;
    policy.policyNumber = s("I1");
    p.insurance = {policy};
    AccessibilityInfo access;
    access.languageNeeds = s("None");
    p.accessibility = access;
    TripVisa visa;
    visa.type = s("Tourist");
    p.visa = visa;
    TripFinancials money;
    money.travelCards = s("Card");
    p.financials = money;
    TripLegalForms forms;
    // An explicit "not signed" is an answer too: the part counts as filled in although its only
    // value is false.
    forms.consentFormsSigned = false;
    p.legalForms = forms;
    TripCommunication talk;
    talk.localSimDetails = s("eSIM");
    p.communication = talk;
    TripDestinationRequirements entry;
    entry.entryFormCompleted = true;
    p.destinationRequirements = entry;
    // A default checklist counts as well, since it is its presence that matters and not what is
    // ticked.
    p.documents = TripDocumentChecklist {};
    p.medicalDataOnFile = true;
    return p;
}

// The e-mail is always assigned, even when empty, while the photo stays unset for an empty
// argument. The name is optional and may be blank, which lets the tests reach the fallbacks of a
// card's name.
User hubUser(const char* id, std::optional<QString> name, const char* email = "", const char* photo = "")
{
    User user;
    user.id = s(id);
    user.displayName = std::move(name);
    user.email = s(email);
    if (*photo)
        user.photoUrl = s(photo);
    return user;
}

docstore::Value hubList(const QStringList& uids)
{
    docstore::Array list;
    for (const QString& uid : uids)
        list.push_back(docstore::Value(uid));
    return docstore::Value(list);
}

// What the hub reads, held in plain fields a test sets; a read marked
// slow never answers, one marked failing throws.
struct HubWorld {
    // An empty uid stands for nobody being signed in.
    QString viewer = s("ann");
    docstore::Map group;
    bool groupFails = false;
    bool groupSlow = false;
    std::map<QString, TripProfile> profiles;
    QStringList failingProfiles;
    QStringList slowProfiles;
    std::vector<User> users;
    bool usersSlow = false;
    std::optional<TripGroupInfo> info;
    bool infoFails = false;
    // Goes up as soon as a read begins, before any wait or failure, so a test can wait for a read
    // to be under way.
    int groupReads = 0;
    // When set, the first group read waits for it to open.
    std::shared_ptr<testing_support::TestGate> gate;
    // The uids in the order they were asked for, including reads that then fail or never answer.
    QStringList profileReads;
};

// The gate belongs to the coroutine itself and nobody can open it, so a caller never gets past
// this await. A load that meets it ends only through the state's own time limit, which make sets
// to 200 ms.
QCoro::Task<> hubNever()
{
    testing_support::TestGate never;
    co_await qCoro(&never, &testing_support::TestGate::opened);
}

// Each callback holds the shared pointer, so the world lives as long as the backend. The captures
// sit in the closures and not in the coroutine frames, though: a read that is suspended and then
// resumes uses `w` again, so the backend must still exist at that point.
TripAdminBackend hubBackend(std::shared_ptr<HubWorld> w)
{
    TripAdminBackend b;
    b.viewerUid = [w] { return w->viewer; };
    b.readGroup = [w](QString) -> QCoro::Task<docstore::Map> {
        // The group as it stood when the read began.
        docstore::Map group = w->group;
        // The number is taken before the wait, so only the first read stops at the gate and a
        // second one started meanwhile runs straight through.
        const int read = ++w->groupReads;
        if (w->gate && read == 1) {
            // A local copy keeps the gate alive while this read waits on it, even if the world
            // drops or replaces its own.
            std::shared_ptr<testing_support::TestGate> gate = w->gate;
            co_await qCoro(gate.get(), &testing_support::TestGate::opened);
        }
        if (w->groupSlow)
            co_await hubNever();
        if (w->groupFails)
            throw docstore::StoreError::unavailable(s("the store cannot be reached"));
        co_return group;
    };
    b.getProfile = [w](QString, QString uid) -> QCoro::Task<std::optional<TripProfile>> {
        w->profileReads << uid;
        if (w->slowProfiles.contains(uid))
            co_await hubNever();
        if (w->failingProfiles.contains(uid))
            throw docstore::StoreError(s("permission-denied"), s("refused"));
        const auto it = w->profiles.find(uid);
        std::optional<TripProfile> profile;
        // A member without a stored profile gives an empty optional, which is an ordinary answer
        // and not an error.
        if (it != w->profiles.end())
            profile = it->second;
        co_return profile;
    };
    b.getUsers = [w](QStringList uids) -> QCoro::Task<std::vector<User>> {
        if (w->usersSlow)
            co_await hubNever();
        std::vector<User> found;
        // Answers in the order of the uids asked for, not the order of the stored users, and
        // leaves out a uid that has no record.
        for (const QString& uid : uids)
            for (const User& user : w->users)
                if (user.id == uid)
                    found.push_back(user);
        co_return found;
    };
    b.firstGroupInfo = [w](QString) -> QCoro::Task<std::optional<TripGroupInfo>> {
        if (w->infoFails)
            throw docstore::StoreError(s("permission-denied"), s("refused"));
        std::optional<TripGroupInfo> info = w->info;
        co_return info;
    };
    return b;
}

// Six members; ann and bob administer.
std::shared_ptr<HubWorld> sixMembers()
{
    // The members cover the cases a card must handle. ann views and has no profile, bob's is
    // complete, cy has a blank name but an e-mail, dee has neither, eve has no user record, and
    // fay's name is in lower case with three words.
    auto w = std::make_shared<HubWorld>();
    w->group[s("members")] = hubList({s("ann"), s("bob"), s("cy"), s("dee"), s("eve"), s("fay")});
    w->group[s("admins")] = hubList({s("ann"), s("bob")});
    w->users = {hubUser("ann", s("Ann Admin"), "ann@example.org"), hubUser("bob", s("Bob"), "bob@example.org"),
        hubUser("cy", s("   "), "cy@example.org"), hubUser("dee", s(" "), ""), hubUser("fay", s("mary ann smith"))};
    // eve has no user record.
    w->profiles[s("bob")] = completeProfile(s("bob"));
    // Passport and medical flag are two parts, so cy stands at 2/12. The pending flag is shown on
    // the card but is not counted as a part.
    TripProfile cy;
    cy.uid = s("cy");
    PassportDetails passport;
    passport.number = s("X");
    cy.passport = passport;
    cy.medicalDataOnFile = true;
    cy.pendingValidation = true;
    w->profiles[s("cy")] = cy;
    return w;
}

class TripAdminHubTest : public ::testing::Test {
protected:
    // The world is taken by value, so a test that keeps its own pointer can go on changing what
    // the state reads. The navigate callback captures the fixture, so the state must not outlive
    // the test.
    std::unique_ptr<TripAdminState> make(std::shared_ptr<HubWorld> w)
    {
        auto state = std::make_unique<TripAdminState>(s("g1"), s("Alps"), hubBackend(std::move(w)));
        TripAdminLimits limits;
        // Short enough for a test of a read that never answers to finish quickly, while reads that
        // answer at once stay far inside it.
        limits.groupMs = limits.profileMs = limits.usersMs = limits.groupInfoMs = 200;
        state->setLimits(limits);
        // Returns at once without a result, as if the opened page had been closed straight away,
        // so whatever the state does on return happens within the same await.
        state->setNavigate([this](QString screen, QVariantMap params) -> QCoro::Task<std::optional<QVariant>> {
            opened.push_back({screen, params});
            co_return std::nullopt;
        });
        return state;
    }
    // Blocks until the load has ended, by success, failure or time limit, so the checks can follow
    // directly.
    static void loadNow(TripAdminState& state) { await(state.refresh()); }

    std::vector<TripAdminOpenRequest> opened;
};

TEST_F(TripAdminHubTest, AnAdminSeesEveryNamedMemberWithTheirProfileProgress)
{
    auto state = make(sixMembers());
    loadNow(*state);
    ASSERT_EQ(state->view(), TripAdminView::loaded);
    EXPECT_EQ(state->title(), s("Alps — Trip Admin"));
    EXPECT_TRUE(state->viewerIsAdmin());
    // Six members are listed, but the heading counts the cards, and eve has none.
    EXPECT_EQ(state->membersHeading(), s("Members (5)"));

    struct Expected {
        const char* uid;
        const char* name;
        const char* progress;
        bool pending;
        bool you;
        bool adminChip;
    };
    // eve has no user record, so no card; dee's name is blank and she has
    // no address, so her uid stands in.
    const std::vector<Expected> expected = {
        {"ann", "Ann Admin", "0/12", false, true, false},
        {"bob", "Bob", "12/12", false, false, true},
        {"cy", "cy@example.org", "2/12", true, false, false},
        {"dee", "dee", "0/12", false, false, false},
        {"fay", "mary ann smith", "0/12", false, false, false},
    };
    const std::vector<TripMemberCard> cards = state->memberCards();
    ASSERT_EQ(cards.size(), expected.size());
    for (size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(expected[i].uid);
        EXPECT_EQ(cards[i].uid, s(expected[i].uid));
        EXPECT_EQ(cards[i].name, s(expected[i].name));
        EXPECT_EQ(cards[i].progressText(), s(expected[i].progress));
        EXPECT_EQ(cards[i].pending, expected[i].pending);
        EXPECT_EQ(cards[i].isViewer, expected[i].you);
        EXPECT_EQ(cards[i].showsAdminChip, expected[i].adminChip);
    }
    EXPECT_TRUE(cards[1].complete());
    EXPECT_EQ(state->kitListSubtitle(), s("Manage the suggested kit list for members."));
    EXPECT_EQ(state->bookingsSubtitle(), s("View and manage bookings for all members."));
    // With no information stored, an admin is invited to add some; a plain member gets a different
    // line, checked in the next test.
    EXPECT_EQ(state->groupInfoLines(), QStringList {s("Tap to add group trip information.")});
}

TEST_F(TripAdminHubTest, AMemberWhoIsNotAnAdminSeesOnlyTheirOwnCard)
{
    auto w = sixMembers();
    w->viewer = s("cy");
    auto state = make(w);
    loadNow(*state);
    EXPECT_FALSE(state->viewerIsAdmin());
    // A member has no list to head, so the heading is empty and not "Members (1)".
    EXPECT_TRUE(state->membersHeading().isEmpty());
    const std::vector<TripMemberCard> cards = state->memberCards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].uid, s("cy"));
    EXPECT_TRUE(cards[0].isViewer);
    EXPECT_TRUE(cards[0].pending);
    // Only their own profile is read.
    EXPECT_EQ(w->profileReads, QStringList {s("cy")});
    EXPECT_EQ(state->kitListSubtitle(), s("View suggested kit and manage your personal list."));
    EXPECT_EQ(state->bookingsSubtitle(), s("View and manage your trip bookings."));
    EXPECT_EQ(state->groupInfoLines(), QStringList {s("No group information entered yet.")});
}

TEST_F(TripAdminHubTest, TheCreatorOfAGroupWithoutAdminsOrMembersIsItsAdmin)
{
    // Neither list exists in this group, so the right to administer comes from createdBy alone.
    // ann has a user record but still gets no card, because cards follow the members list.
    auto w = std::make_shared<HubWorld>();
    w->group[s("createdBy")] = docstore::Value(s("ann"));
    w->users = {hubUser("ann", s("Ann"))};
    auto state = make(w);
    loadNow(*state);
    EXPECT_TRUE(state->viewerIsAdmin());
    EXPECT_EQ(state->membersHeading(), s("Members (0)"));
    EXPECT_TRUE(state->memberCards().empty());
}

TEST_F(TripAdminHubTest, GroupInformationShowsOnlyTheLinesItHolds)
{
    auto w = sixMembers();
    TripGroupInfo info;
    info.groupLeaderName = s("Ann");
    w->info = info;
    auto state = make(w);
    loadNow(*state);
    EXPECT_EQ(state->groupInfoLines(), QStringList {s("Group leader: Ann")});

    info.whatsappGroup = s("Alps 2027");
    info.headcount = 14;
    // The second load replaces the lines of the first. They come in a fixed order, leader,
    // WhatsApp, headcount, and a value that is unset takes no line.
    w->info = info;
    loadNow(*state);
    EXPECT_EQ(state->groupInfoLines(),
        (QStringList {s("Group leader: Ann"), s("WhatsApp: Alps 2027"), s("Headcount: 14")}));
}

TEST_F(TripAdminHubTest, OnlyTheGroupReadOrAMissingUserFailsTheLoad)
{
    struct Case {
        const char* what;
        std::function<void(HubWorld&)> arrange;
        const char* error;
    };
    const std::vector<Case> failing = {
        {"signed out", [](HubWorld& w) { w.viewer.clear(); }, "No user logged in"},
        {"group read fails", [](HubWorld& w) { w.groupFails = true; }, "the store cannot be reached"},
        {"group read too slow", [](HubWorld& w) { w.groupSlow = true; }, "The group could not be read in time."},
    };
    for (const Case& c : failing) {
        SCOPED_TRACE(c.what);
        // A fresh world for each row, so one arranged failure cannot carry over into the next.
        auto w = sixMembers();
        c.arrange(*w);
        auto state = make(w);
        // In the slow case this returns once the 200 ms limit has passed, and the error text is
        // then the state's own and not one from the store.
        loadNow(*state);
        EXPECT_EQ(state->view(), TripAdminView::failed);
        EXPECT_EQ(state->errorText(), s(c.error));
        EXPECT_FALSE(state->data());
    }

    // The other reads leave out what they could not give.
    auto w = sixMembers();
    // Three troubles at once: bob's profile is refused, cy's never answers and the group
    // information is refused. The page must still load, with each gap confined to its own card or
    // line.
    w->failingProfiles = {s("bob")};
    w->slowProfiles = {s("cy")};
    w->infoFails = true;
    auto state = make(w);
    loadNow(*state);
    ASSERT_EQ(state->view(), TripAdminView::loaded);
    const std::vector<TripMemberCard> cards = state->memberCards();
    ASSERT_EQ(cards.size(), 5u);
    // bob keeps his card but drops from 12/12 to 0/12, and cy below loses the pending mark, since
    // both facts come from the profile.
    EXPECT_EQ(cards[1].progressText(), s("0/12"));
    EXPECT_FALSE(cards[2].pending);
    EXPECT_EQ(state->groupInfoLines(), QStringList {s("Tap to add group trip information.")});

    // Without user records there are no names and so no cards, and the heading follows the cards
    // down to 0 although the group still has six members. The page counts as loaded all the same.
    w->usersSlow = true;
    loadNow(*state);
    EXPECT_EQ(state->view(), TripAdminView::loaded);
    EXPECT_TRUE(state->memberCards().empty());
    EXPECT_EQ(state->membersHeading(), s("Members (0)"));
}

TEST_F(TripAdminHubTest, ThePageFollowsTheNewestLoadOnly)
{
    auto w = sixMembers();
    w->gate = std::make_shared<testing_support::TestGate>();
    auto state = make(w);
    bool firstDone = false;
    // The lambda captures nothing and takes what it needs as parameters, because these are kept in
    // the coroutine frame. The closure itself is a temporary that is gone after this statement,
    // while the coroutine is still waiting, so captures would dangle.
    [](TripAdminState* st, bool& done) -> QCoro::Task<> {
        co_await st->refresh();
        done = true;
    }(state.get(), firstDone);
    // The first read must have copied the old member list before the list changes below. Without
    // this wait both loads could read the new list and the test would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return w->groupReads == 1; }));
    // The second load reads a group in which cy is no longer a member.
    w->group[s("members")] = hubList({s("ann"), s("bob")});
    bool secondDone = false;
    [](TripAdminState* st, bool& done) -> QCoro::Task<> {
        co_await st->refresh();
        done = true;
    }(state.get(), secondDone);
    // The second load finishes while the first is still held, since only read number 1 stops at
    // the gate.
    ASSERT_TRUE(waitUntil([&] { return secondDone; }));
    EXPECT_EQ(state->memberCards().size(), 2u);
    // The older load ends last, with the old member list: it is dropped.
    w->gate->open();
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_EQ(state->view(), TripAdminView::loaded);
    // Had the older load won, its list would give five cards: ann, bob, cy, dee and fay.
    EXPECT_EQ(state->memberCards().size(), 2u);
}

TEST_F(TripAdminHubTest, CardsOpenTheirPagesAndAllButTheKitListsReloadOnReturn)
{
    auto w = sixMembers();
    auto state = make(w);
    loadNow(*state);
    // The first load has already read the group, so the reloads are counted from here.
    const int before = w->groupReads;

    await(state->openGroupInfo());
    await(state->openKitList());
    await(state->openGroupKitList());
    await(state->openBookings());
    await(state->openMember(s("cy")));
    await(state->openMember(s("eve"))); // no card, so nothing opens
    ASSERT_EQ(opened.size(), 5u);
    // Five pages opened, less the two kit lists that do not reload, makes three. The call for eve
    // adds neither a page nor a read.
    EXPECT_EQ(w->groupReads - before, 3) << "group info, bookings and the member page reload";

    EXPECT_EQ(opened[0].screen, screens::kTripGroupInfo);
    EXPECT_EQ(opened[0].params.value(s("groupId")).toString(), s("g1"));
    EXPECT_TRUE(opened[0].params.value(s("isAdmin")).toBool());
    EXPECT_EQ(opened[1].screen, screens::kIndividualKitList);
    EXPECT_EQ(opened[1].params.value(s("groupName")).toString(), s("Alps"));
    EXPECT_TRUE(opened[1].params.value(s("isAdmin")).toBool());
    EXPECT_EQ(opened[2].screen, screens::kGroupKitList);

    EXPECT_EQ(opened[3].screen, screens::kTripBookings);
    // The ids passed on are those with a card, so eve is missing here too.
    EXPECT_EQ(opened[3].params.value(s("memberIds")).toStringList(),
        (QStringList {s("ann"), s("bob"), s("cy"), s("dee"), s("fay")}));
    // The names handed over are the ones the cards show, with their fallbacks applied: cy's blank
    // name has become the e-mail.
    EXPECT_EQ(opened[3].params.value(s("memberNames")).toMap().value(s("cy")).toString(), s("cy@example.org"));
    EXPECT_EQ(opened[3].params.value(s("currentUid")).toString(), s("ann"));

    EXPECT_EQ(opened[4].screen, screens::kTripMemberDetail);
    const QVariantMap member = opened[4].params;
    EXPECT_EQ(member.value(s("memberUid")).toString(), s("cy"));
    EXPECT_EQ(member.value(s("memberName")).toString(), s("cy@example.org"));
    EXPECT_TRUE(member.value(s("viewerIsAdmin")).toBool());
    // This is false although ann is in the members list, so the parameter does not say whether the
    // viewer belongs to the group. Here she looks at someone else's profile.
    EXPECT_FALSE(member.value(s("viewerIsMember")).toBool());
}

TEST_F(TripAdminHubTest, AMembersBookingsShowTheirOwnSectionAndNameEveryoneTheyShareWith)
{
    // A group booking lists the members it covers; a member who is not an
    // admin must see their names there, not their ids.
    auto w = sixMembers();
    w->viewer = s("cy");
    auto state = make(w);
    loadNow(*state);
    await(state->openBookings());
    ASSERT_EQ(opened.size(), 1u);
    // The two parameters differ on purpose: the ids decide whose sections are shown, and the names
    // cover the others in the group as well.
    EXPECT_EQ(opened[0].params.value(s("memberIds")).toStringList(), QStringList {s("cy")});
    const QVariantMap names = opened[0].params.value(s("memberNames")).toMap();
    EXPECT_EQ(names.value(s("ann")).toString(), s("Ann Admin"));
    EXPECT_EQ(names.value(s("cy")).toString(), s("cy@example.org"));
    // Names only: the others' profiles stay unread (the return reloads).
    EXPECT_EQ(w->profileReads.filter(s("cy")).size(), w->profileReads.size());
}

TEST_F(TripAdminHubTest, TheScreenDrawsCardsAndTheLoadError)
{
    auto w = sixMembers();
    TripAdminScreen screen(s("g1"), s("Alps"), hubBackend(w));
    screen.resize(1000, 800);
    // Replaces navigation with one that opens nothing, as this test looks only at what is drawn.
    screen.state()->setNavigate([](QString, QVariantMap) -> QCoro::Task<std::optional<QVariant>> { co_return std::nullopt; });
    // Nothing here calls start or refresh: showing the screen has to be enough to set off the load
    // that the next line waits for.
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.state()->view() == TripAdminView::loaded; }));
    EXPECT_TRUE(screen.groupInfoCard()->isVisible());
    EXPECT_EQ(screen.membersHeading()->text(), s("Members (5)"));
    const std::vector<TripMemberCardWidget*>& cards = screen.memberCards();
    ASSERT_EQ(cards.size(), 5u);
    EXPECT_EQ(cards[0]->chipTexts(), QStringList {s("You")});
    EXPECT_EQ(cards[1]->chipTexts(), QStringList {s("Admin")});
    EXPECT_EQ(cards[1]->barColorName(), QColor(0x4C, 0xAF, 0x50).name());
    // A finished profile has its own green bar, and one at 2/12 must look different from it.
    EXPECT_NE(cards[2]->barColorName(), cards[1]->barColorName());
    EXPECT_TRUE(cards[2]->showsWarning());
    // The label is found by its object name, so renaming that object breaks this check even if the
    // text is still drawn.
    EXPECT_TRUE(cards[2]->findChild<QLabel*>(s("tripMemberPending")));
    EXPECT_FALSE(cards[3]->showsWarning());
    // fay's name has three words, "mary ann smith"; the initials are in capitals and are "MA", not
    // "MS".
    EXPECT_EQ(cards[4]->avatarInitials(), s("MA"));
    EXPECT_EQ(screen.bookingsCard()->subtitleLabel()->text(), s("View and manage bookings for all members."));

    w->groupFails = true;
    await(screen.state()->refresh());
    // A failed refresh replaces the cards already on show with the error page, which is the
    // label's parent in the stack.
    EXPECT_EQ(screen.body()->currentWidget(), screen.errorLabel()->parentWidget());
    // The screen adds the "Error: " in front; the state's errorText holds only the message.
    EXPECT_EQ(screen.errorLabel()->text(), s("Error: the store cannot be reached"));
}

TEST(TripAdminHubHelp, PromisesNothingTheHubLacks)
{
    const std::vector<HelpSection> help = TripAdminState::helpSections();
    // An assertion, since the fixed indexes below need the sections to be there.
    ASSERT_EQ(help.size(), 5u);
    // Each phrase would describe something the hub does not offer. The text of every section is
    // searched, so help added later is covered too.
    for (const HelpSection& section : help) {
        EXPECT_FALSE(section.body.contains(s("settings icon"))) << section.title.toStdString();
        EXPECT_FALSE(section.body.contains(s("all members' lists"))) << section.title.toStdString();
        EXPECT_FALSE(section.body.contains(s("Pull down"))) << section.title.toStdString();
    }
    // The order of the sections is part of what is checked, not only their number.
    EXPECT_EQ(help[2].title, s("Member Profiles"));
    EXPECT_EQ(help[3].title, s("Admin View"));
}

} // namespace

} // namespace trip_admin_hub_test

namespace trip_admin_hub_store_test {

using namespace orvello;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

namespace {

// The hub on the app's own store: what it reads of the stored records, and
// how it follows what other accounts write there.
class TripAdminHubStoreTest : public AppFixture {
};

TEST_F(TripAdminHubStoreTest, ReadsTheStoredRecordsAndFollowsOthersWrites)
{
    // The viewer's uid is given by the sign-up, so the group record is built from it and not from
    // a fixed name.
    const QString me = signUp(s("ann@example.org")).uid;
    put(s("groups/g1"), {{s("name"), s("Alps")}, {s("admins"), testing_support::textList({me})},
                            {s("members"), testing_support::textList({me, s("bob")})}});
    put(s("users/bob"), {{s("displayName"), s("Bob")}, {s("email"), s("bob@example.org")}});
    docstore::Map bob;
    // One part of twelve is stored, the passport with just a number, so the card must say 1/12;
    // pendingValidation next to it does not add to the count.
    bob[s("passport")] = docstore::Value(docstore::Map {{s("number"), docstore::Value(s("enc:abc"))}});
    bob[s("pendingValidation")] = docstore::Value(true);
    put(s("groups/g1/trip_profiles/bob"), bob);
    put(s("groups/g1/trip_info/data"), {{s("groupLeaderName"), s("Ann")}});

    TripAdminState state(s("g1"), s("Alps"));
    // Uses start and not refresh, because the rest of the test depends on the state following
    // later writes. No backend is passed, so the reads go to the store.
    state.start();
    ASSERT_TRUE(waitUntil([&] { return state.view() == TripAdminView::loaded; }));
    std::vector<TripMemberCard> cards = state.memberCards();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_TRUE(cards[0].isViewer);
    EXPECT_EQ(cards[1].name, s("Bob"));
    EXPECT_EQ(cards[1].progressText(), s("1/12"));
    EXPECT_TRUE(cards[1].pending);
    EXPECT_EQ(state.groupInfoLines(), QStringList {s("Group leader: Ann")});

    // Left alone, the page stays still: its own reads are no change.
    int idleLoads = 0;
    const QMetaObject::Connection counting
        = QObject::connect(&state, &TripAdminState::changed, &state, [&] { ++idleLoads; });
    // The condition is never true, so this simply lets the event loop run for 2.5 seconds. If the
    // page took its own reads for changes, it would load again and again and be counted here.
    waitUntil([] { return false; }, 2500);
    QObject::disconnect(counting);
    EXPECT_EQ(idleLoads, 0);

    // Bob fills in more from his own computer; the page follows without
    // being asked and without going back to its spinner.
    bob[s("medicalDataOnFile")] = docstore::Value(true);
    bob[s("pendingValidation")] = docstore::Value(false);
    std::vector<TripAdminView> views;
    // Records the view at each change, so even a brief return to loading between two loaded states
    // would be found afterwards.
    QObject::connect(&state, &TripAdminState::changed, &state, [&] { views.push_back(state.view()); });
    put(s("groups/g1/trip_profiles/bob"), bob);
    // The size is checked before the index is used, as the list may be short while a reload is
    // under way. Passport and medical flag now make two parts.
    ASSERT_TRUE(waitUntil([&] { return state.memberCards().size() == 2 && state.memberCards()[1].completed == 2; }));
    EXPECT_FALSE(state.memberCards()[1].pending);
    for (TripAdminView view : views)
        EXPECT_EQ(view, TripAdminView::loaded);

    // The leader is written again along with the headcount, so two lines are expected, with the
    // new one last.
    put(s("groups/g1/trip_info/data"), {{s("groupLeaderName"), s("Ann")}, {s("headcount"), 6}});
    ASSERT_TRUE(waitUntil([&] { return state.groupInfoLines().size() == 2; }));
    EXPECT_EQ(state.groupInfoLines().back(), s("Headcount: 6"));
}

} // namespace

} // namespace trip_admin_hub_store_test

namespace trip_admin_hub_registry_test {

using namespace orvello;
using testing_support::s;
using testing_support::waitUntil;

namespace {

TEST(TripAdminHubRegistry, TheGroupCardsNamesOpenTheHubAndItsTripInformation)
{
    // The registration has to come first, since the registry builds a screen from its name.
    registerTripAdminFeature();
    QVariantMap hubParams {{s("groupId"), s("g1")}, {s("groupName"), s("Alps")}};
    // The registry hands back a plain pointer, and the test takes ownership of the widget. Neither
    // screen is shown here: only the parameters it was built with are checked.
    std::unique_ptr<QWidget> hub(ScreenRegistry::instance().build(screens::kTripAdmin, hubParams));
    // Gives null if the name leads to another kind of screen, which the assertion reports before
    // the pointer is used.
    auto* hubScreen = qobject_cast<TripAdminScreen*>(hub.get());
    ASSERT_TRUE(hubScreen);
    EXPECT_EQ(hubScreen->state()->groupId(), s("g1"));
    EXPECT_EQ(hubScreen->state()->title(), s("Alps — Trip Admin"));

    // groupId and isAdmin are the same keys the hub sends when its group information card is
    // opened, so a key renamed on one side only shows up in a test.
    QVariantMap infoParams {{s("groupId"), s("g1")}, {s("isAdmin"), true}};
    std::unique_ptr<QWidget> info(ScreenRegistry::instance().build(screens::kTripGroupInfo, infoParams));
    auto* infoScreen = qobject_cast<TripGroupInfoScreen*>(info.get());
    ASSERT_TRUE(infoScreen);
    EXPECT_TRUE(infoScreen->state()->isAdmin());
}

TEST(TripAdminHubRegistry, BothPagesKeepACentredColumnOnAWideWindow)
{
    // Borrows helpers from the unnamed namespace inside trip_admin_hub_test. That works only
    // because both namespaces are in the same translation unit; moved to a separately compiled
    // file, these tests would need their own.
    auto hubWorld = trip_admin_hub_test::sixMembers();
    TripAdminScreen hub(s("g1"), s("Alps"), trip_admin_hub_test::hubBackend(hubWorld));
    hub.resize(1920, 1080);
    hub.show();
    // The width is measured once the cards are there, not while the page is still loading.
    ASSERT_TRUE(waitUntil([&] { return hub.state()->view() == TripAdminView::loaded; }));
    testing_support::expectBoundedPage(&hub, PageWidth::List, "trip hub");

    TripGroupInfoBackend backend;
    // Answers inside the call itself, before the registration is returned, with no information
    // stored. The form is therefore expected right after show, without the wait the hub needs.
    backend.streamGroupInfo = [](QString, TripGroupInfoBackend::InfoHandler onInfo, TripGroupInfoBackend::ErrorHandler) {
        onInfo(std::nullopt);
        return docstore::ListenerRegistration();
    };
    TripGroupInfoScreen info(s("g1"), true, backend);
    info.resize(1920, 1080);
    info.show();
    ASSERT_EQ(info.body()->currentWidget(), info.formPage());
    // The two pages have different bounds: the hub is measured as a list, this one as a form.
    testing_support::expectBoundedPage(&info, PageWidth::Form, "trip information");
}

} // namespace

} // namespace trip_admin_hub_registry_test
