// The bookings screen's rules without its widgets: how the lists load and
// follow changes, what a failed list shows, which rows each section holds
// and what the viewer may do on them, and the delete, copy and move flows.

#include "app/features/trip_admin/screens/trip_bookings_state.h"
#include "tests/app/features/trip_admin/trip_bookings_fake.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace trip_bookings_state_test {

using namespace orvello;
using namespace trip_bookings_fake;
using testing_support::await;
using testing_support::waitUntil;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// The ids are listed as ann, ben, cat, and that order shows up again wherever members are offered
// for a choice. The viewer's uid is passed apart from the admin flag, so a test can make any
// member the viewer, with or without admin rights.
TripBookingsArgs threeMembers(bool admin, const QString& viewer)
{
    TripBookingsArgs args;
    args.groupId = s("g1");
    args.groupName = s("Alps");
    args.memberIds = {s("ann"), s("ben"), s("cat")};
    args.memberNames = {{s("ann"), s("Ann")}, {s("ben"), s("Ben")}, {s("cat"), s("Cat")}};
    args.viewerIsAdmin = admin;
    args.viewerUid = viewer;
    return args;
}

class TripBookingsStateTest : public ::testing::Test {
protected:
    // Builds a state on the current world, hands it the prompts and only then starts it. A second
    // call replaces the earlier state, but what the prompts recorded stays: edits_, asked_ and
    // errors_ keep growing, so a test that opens twice clears what it wants to count again.
    void open(TripBookingsArgs args)
    {
        state_ = std::make_unique<TripBookingsState>(std::move(args), world_.backend());
        TripBookingsPrompts prompts;
        // Records the request and answers at once with a filled optional, so no form has to be
        // driven. What a flow asked for is then read from edits_.
        prompts.editBooking = [this](BookingEditRequest request) -> QCoro::Task<std::optional<QString>> {
            edits_.push_back(request);
            co_return std::optional<QString>(QString());
        };
        // confirm_ is read when the question is asked, not when the prompt is installed, so a test
        // can change the answer between two deletions on the same state.
        prompts.confirmDelete = [this](QString title) -> QCoro::Task<bool> {
            asked_.push_back(title);
            co_return confirm_;
        };
        // Without a choice set by the test the answer is nullopt, which stands for cancelling. The
        // candidates are kept as well: if copyCandidates_ is still empty after a copy, the person
        // was never asked.
        prompts.pickCopyTarget = [this](TripMemberNames candidates) -> QCoro::Task<std::optional<QString>> {
            copyCandidates_ = candidates;
            co_return copyChoice_;
        };
        // Keeps all that the picker would show. The answer has three forms that the move flow must
        // tell apart: nullopt for cancelled, an empty list for nobody chosen, and a list of uids.
        prompts.pickMembers = [this](QString title, QString prompt, TripMemberNames members,
                                  QStringList selected) -> QCoro::Task<std::optional<QStringList>> {
            pickerTitle_ = title;
            pickerPrompt_ = prompt;
            pickerMembers_ = members;
            pickerSelected_ = selected;
            co_return moveChoice_;
        };
        prompts.showError = [this](QString text) { errors_.push_back(text); };
        state_->setPrompts(std::move(prompts));
        state_->start();
    }

    // Every list answered: Ann has two own bookings, the group one flight
    // for Ann and Cat.
    void answerAll()
    {
        // These deliveries fix the row numbers other tests use. Ann's section becomes a1, a2, g1,
        // so index 0 is her own booking and index 2 the shared flight. Cat has only the shared
        // flight, and Ben has nothing.
        world_.deliver(s("ann"), {booking(s("a1"), s("Hotel Ann"), 3), booking(s("a2"), s("Train Ann"), 5)});
        world_.deliver(s("ben"), {});
        world_.deliver(s("cat"), {});
        world_.deliverGroup({booking(s("g1"), s("Group flight"), 1, {s("ann"), s("cat")})});
    }

    // Declared before state_ and therefore destroyed after it, so the world that made the backend
    // is still there while the state is torn down.
    FakeBookingsWorld world_;
    std::unique_ptr<TripBookingsState> state_;
    std::vector<BookingEditRequest> edits_;
    std::vector<QString> asked_;
    bool confirm_ = true;
    TripMemberNames copyCandidates_;
    std::optional<QString> copyChoice_;
    QString pickerTitle_;
    QString pickerPrompt_;
    TripMemberNames pickerMembers_;
    QStringList pickerSelected_;
    std::optional<QStringList> moveChoice_;
    std::vector<QString> errors_;
};

TEST_F(TripBookingsStateTest, LoadsUntilEveryListAnswersAndThenFollowsChanges)
{
    // Four lists have to answer here: one for each of the three members and one for the group. An
    // empty list counts as an answer, which is why three empty deliveries still leave the page
    // loading and the fourth ends it.
    open(threeMembers(true, s("ann")));
    EXPECT_TRUE(state_->isLoading());
    world_.deliver(s("ann"), {});
    world_.deliver(s("ben"), {});
    world_.deliver(s("cat"), {});
    EXPECT_TRUE(state_->isLoading()) << "the group list has not answered";
    world_.deliverGroup({});
    EXPECT_FALSE(state_->isLoading());

    // Another account adds a booking: it shows without a reload.
    world_.deliver(s("ben"), {booking(s("b1"), s("Ferry"), 2)});
    // The size is asserted before the element is read, since indexing an empty list on the next
    // line would be undefined behaviour.
    ASSERT_EQ(state_->memberBookings(s("ben")).size(), 1u);
    EXPECT_EQ(state_->memberBookings(s("ben"))[0].title, s("Ferry"));
    // Still one subscription after two deliveries: the new booking came through the listener that
    // was already open, not through a second read.
    EXPECT_EQ(world_.members[s("ben")].subscriptions, 1);
}

TEST_F(TripBookingsStateTest, AFailedOrSilentListIsMarkedFailedAndRetriedAlone)
{
    // A short limit, so that the silence is seen.
    state_ = std::make_unique<TripBookingsState>(threeMembers(true, s("ann")), world_.backend());
    // The limit has to be in place before start(), which is why this test builds the state itself
    // instead of calling open(). No prompts are set because nothing here asks the person anything.
    state_->setReadLimitMs(30);
    state_->start();
    world_.fail(s("ann"), s("refused"));
    world_.deliver(s("ben"), {booking(s("b1"), s("Ferry"), 2)});
    world_.deliverGroup({});
    // Cat's list never answers.
    ASSERT_TRUE(waitUntil([this] { return !state_->isLoading(); }));
    // Two different causes end in the same status: Ann's list reported an error, while Cat's
    // stayed silent past the 30 ms limit. Ben's bookings and the group's remain usable beside
    // them.
    EXPECT_EQ(state_->memberStatus(s("ann")), TripBookingsListStatus::failed);
    EXPECT_EQ(state_->memberStatus(s("cat")), TripBookingsListStatus::failed);
    EXPECT_EQ(state_->memberStatus(s("ben")), TripBookingsListStatus::ready);
    EXPECT_EQ(state_->groupStatus(), TripBookingsListStatus::ready);

    // Cat's subscriptions go from 1 to 2 while Ben's stay at 1. The page-wide loading flag is
    // separate from the status of one list: it stays false during the retry although Cat's own
    // status is back to loading.
    state_->retryMember(s("cat"));
    EXPECT_EQ(world_.members[s("cat")].subscriptions, 2);
    EXPECT_EQ(world_.members[s("ben")].subscriptions, 1) << "only the failed list is read again";
    EXPECT_FALSE(state_->isLoading()) << "a retry keeps the page on screen";
    EXPECT_EQ(state_->memberStatus(s("cat")), TripBookingsListStatus::loading);
    world_.deliver(s("cat"), {booking(s("c1"), s("Coach"), 4)});
    EXPECT_EQ(state_->memberStatus(s("cat")), TripBookingsListStatus::ready);
    EXPECT_EQ(state_->memberBookings(s("cat")).size(), 1u);
}

TEST_F(TripBookingsStateTest, AMemberSectionListsOwnBookingsThenSharedOnesAndCountsBoth)
{
    open(threeMembers(true, s("ann")));
    answerAll();
    // Own bookings come first, in the order delivered, and group bookings that name the member
    // follow, marked as shared. The count is the sum of both: Ann 2 + 1 = 3, Ben 0 + 0 = 0, Cat 0
    // + 1 = 1. The flight is still a single row in the group list, however many members it names.
    const std::vector<TripBookingRow> ann = state_->memberRows(s("ann"));
    ASSERT_EQ(ann.size(), 3u);
    EXPECT_EQ(ann[0].booking.id, s("a1"));
    EXPECT_EQ(ann[1].booking.id, s("a2"));
    EXPECT_EQ(ann[2].booking.id, s("g1"));
    EXPECT_FALSE(ann[0].shared);
    EXPECT_TRUE(ann[2].shared);
    EXPECT_EQ(state_->memberCount(s("ann")), 3);
    EXPECT_EQ(state_->memberCount(s("ben")), 0);
    EXPECT_EQ(state_->memberCount(s("cat")), 1);
    EXPECT_EQ(state_->groupRows().size(), 1u);
}

// What each kind of viewer may do on each kind of row.
TEST_F(TripBookingsStateTest, RightsFollowTheViewerAndTheRow)
{
    // One viewer, one row and the four rights expected on it. The section is a member's uid, or
    // the marker "#group", which the loop turns into a call to groupRows().
    struct Case {
        const char* name;
        bool admin;
        const char* section; // whose section, or "#group"
        std::size_t row;
        bool edit, del, move, copy;
    };
    // A shared row inside a member's section gives an admin fewer rights than the same booking in
    // the group list: it can be edited and copied there, but deleted only from the group list.
    // Moving applies to a member's own bookings alone, and copying is kept for admins even where
    // members may edit.
    const Case cases[] = {
        {"admin on a member's own", true, "ann", 0, true, true, true, true},
        {"admin on a shared row", true, "ann", 2, true, false, false, true},
        {"admin on the group list", true, "#group", 0, true, true, false, false},
        {"member on their own", false, "ann", 0, true, true, true, false},
        {"member on a shared row", false, "ann", 2, false, false, false, false},
        {"member on the group list", false, "#group", 0, false, false, false, false},
        {"member on another's", false, "cat", 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with an empty world, so that no delivery or subscription count carries
        // over from the case before. The reset comes ahead of open(), which takes its backend from
        // world_.
        world_ = FakeBookingsWorld();
        open(threeMembers(c.admin, s("ann")));
        answerAll();
        // Replaces the empty list that answerAll() gave Cat. Her row 0 is now her own coach;
        // without this it would be the shared flight, and the case on another member's booking
        // would test the wrong kind of row.
        world_.deliver(s("cat"), {booking(s("c1"), s("Coach"), 4)});
        const QString section = s(c.section);
        const std::vector<TripBookingRow> rows
            = section == s("#group") ? state_->groupRows() : state_->memberRows(section);
        // Guards the index below. A failed ASSERT leaves the whole test, not just this turn of the
        // loop, so the cases after it would not run.
        ASSERT_LT(c.row, rows.size());
        const TripBookingRow& row = rows[c.row];
        EXPECT_EQ(row.canEdit, c.edit);
        EXPECT_EQ(row.canDelete, c.del);
        EXPECT_EQ(row.canMove, c.move);
        EXPECT_EQ(row.canCopy, c.copy);
        EXPECT_FALSE(row.canViewDocument) << "no document attached";
    }
}

TEST_F(TripBookingsStateTest, ASharedRowWithoutADocumentHasNoMenuForAMember)
{
    open(threeMembers(false, s("ann")));
    // Both bookings are shared with Ann, who is no admin and so may not edit, delete, move or copy
    // either of them. The stored document is the only thing that can give the second row a menu.
    TripBooking withDocument = booking(s("g2"), s("Hotel"), 2, {s("ann")});
    withDocument.documentStoragePath = s("trip_documents/g1/group/bookings_1.pdf");
    world_.deliver(s("ann"), {});
    world_.deliver(s("ben"), {});
    world_.deliver(s("cat"), {});
    world_.deliverGroup({booking(s("g1"), s("Flight"), 1, {s("ann")}), withDocument});
    const std::vector<TripBookingRow> rows = state_->memberRows(s("ann"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].hasMenu());
    EXPECT_TRUE(rows[1].hasMenu());
    EXPECT_TRUE(rows[1].canViewDocument);
}

TEST_F(TripBookingsStateTest, DeletingAsksFirstAndIsRefusedOnAnotherMembersBookings)
{
    open(threeMembers(false, s("ann")));
    answerAll();
    // A copy, not a reference into the state's list, so it can be passed to several deletions
    // whatever the list does in between.
    const TripBooking own = state_->memberBookings(s("ann"))[0];

    // Refusing the question still records the booking's title in asked_, which shows that the
    // person was asked, and leaves the world without a delete.
    confirm_ = false;
    await(state_->deleteIndividualBooking(s("ann"), own));
    EXPECT_EQ(asked_, std::vector<QString> {s("Hotel Ann")});
    EXPECT_TRUE(world_.deletes.empty());

    confirm_ = true;
    await(state_->deleteIndividualBooking(s("ann"), own));
    ASSERT_EQ(world_.deletes.size(), 1u);
    EXPECT_EQ(world_.deletes[0], std::make_pair(s("ann"), s("a1")));

    // confirm_ is still true here, so it is the viewer's rights that stop both calls and not a
    // declined question. The count stays at the one delete made above.
    await(state_->deleteIndividualBooking(s("cat"), booking(s("c1"), s("Coach"), 4)));
    await(state_->deleteGroupBooking(state_->groupBookings()[0]));
    EXPECT_EQ(world_.deletes.size(), 1u) << "a member changes only their own bookings";

    // The failure is set only after the refused calls, so the single error comes from Ann's own,
    // permitted delete. The check uses contains() and leaves the words around the store's message
    // open.
    world_.failWrite = s("Not allowed");
    await(state_->deleteIndividualBooking(s("ann"), own));
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_TRUE(errors_[0].contains(s("Not allowed")));
}

TEST_F(TripBookingsStateTest, CopyingOpensTheFormPrefilledForTheChosenMemberWithoutDocumentOrMembers)
{
    TripBookingsArgs two = threeMembers(true, s("ann"));
    two.memberIds = {s("ann"), s("ben")};
    two.memberNames = {{s("ann"), s("Ann")}, {s("ben"), s("Ben")}};
    open(two);
    // The source carries one field that must survive the copy, the seat number, and one that must
    // not, the document path.
    TripBooking source = booking(s("a1"), s("Flight"), 3);
    source.seatNumber = s("12A");
    source.documentStoragePath = s("trip_documents/g1/ann/bookings_1.pdf");

    // Two members: the other one is chosen without asking.
    await(state_->copyToMember(s("ann"), source));
    EXPECT_TRUE(copyCandidates_.empty());
    ASSERT_EQ(edits_.size(), 1u);
    EXPECT_EQ(edits_[0].memberUid, s("ben"));
    // The form gets the copy as an existing booking, but with an empty id, so it does not point
    // back at the source. The seat 12A comes along, the document path and member list are dropped,
    // and allMembers is unset because this is one member's booking.
    ASSERT_TRUE(edits_[0].existing);
    EXPECT_TRUE(edits_[0].existing->id.isEmpty());
    EXPECT_EQ(edits_[0].existing->seatNumber, s("12A"));
    EXPECT_FALSE(edits_[0].existing->documentStoragePath);
    EXPECT_TRUE(edits_[0].existing->memberUids.isEmpty());
    EXPECT_FALSE(edits_[0].allMembers);

    // Three: the person chooses; cancelling opens nothing.
    edits_.clear();
    open(threeMembers(true, s("ann")));
    await(state_->copyToMember(s("ann"), source));
    // The source member is left out of the choice: of ann, ben and cat only ben and cat remain, in
    // the group's order. copyChoice_ has not been set yet, so this first round is the cancelled
    // one.
    ASSERT_EQ(copyCandidates_.size(), 2u);
    EXPECT_EQ(copyCandidates_[0].first, s("ben"));
    EXPECT_TRUE(edits_.empty());
    copyChoice_ = s("cat");
    await(state_->copyToMember(s("ann"), source));
    ASSERT_EQ(edits_.size(), 1u);
    EXPECT_EQ(edits_[0].memberUid, s("cat"));

    // Alone in the group, or not an administrator: nothing happens.
    edits_.clear();
    // copyChoice_ still holds "cat" from the step above, so neither this round nor the one for a
    // plain member can pass merely because the picker was cancelled.
    TripBookingsArgs alone = threeMembers(true, s("ann"));
    alone.memberIds = {s("ann")};
    alone.memberNames = {{s("ann"), s("Ann")}};
    open(alone);
    await(state_->copyToMember(s("ann"), source));
    open(threeMembers(false, s("ann")));
    await(state_->copyToMember(s("ann"), source));
    EXPECT_TRUE(edits_.empty());
}

TEST_F(TripBookingsStateTest, MovingToTheGroupAsksForMembersWithTheSourcePreselected)
{
    // No list is delivered in this test: the move works on the booking it is handed. Ben is a
    // plain member, which is enough to move what is his own.
    open(threeMembers(false, s("ben")));
    const TripBooking own = booking(s("b1"), s("Ferry"), 2);

    await(state_->moveToGroup(s("ben"), own));
    EXPECT_EQ(pickerTitle_, s("Move to group booking"));
    EXPECT_EQ(pickerPrompt_, s("Select all members this booking applies to:"));
    EXPECT_EQ(pickerSelected_, QStringList {s("ben")});
    EXPECT_EQ(pickerMembers_.size(), 3u);
    EXPECT_TRUE(world_.promotions.empty()) << "cancelled";

    // An empty choice is a real answer and not a cancel, yet it must not write either, since the
    // group booking would then apply to nobody.
    moveChoice_ = QStringList {};
    await(state_->moveToGroup(s("ben"), own));
    EXPECT_TRUE(world_.promotions.empty()) << "nobody chosen";

    moveChoice_ = QStringList {s("ben"), s("cat")};
    await(state_->moveToGroup(s("ben"), own));
    ASSERT_EQ(world_.promotions.size(), 1u);
    EXPECT_EQ(world_.promotions[0].booking.id, s("b1"));
    EXPECT_EQ(world_.promotions[0].uid, s("ben"));
    // The extra parentheses are needed because the preprocessor splits macro arguments at commas
    // that stand inside braces.
    EXPECT_EQ(world_.promotions[0].memberUids, (QStringList {s("ben"), s("cat")}));

    // Someone else's booking is not the member's to move.
    await(state_->moveToGroup(s("cat"), booking(s("c1"), s("Coach"), 4)));
    // moveChoice_ still names two members, so only the check on whose booking it is can keep this
    // second move from being written.
    EXPECT_EQ(world_.promotions.size(), 1u);
}

TEST_F(TripBookingsStateTest, AddingAndEditingOpenTheFormInTheRightMode)
{
    open(threeMembers(true, s("ann")));
    answerAll();
    await(state_->addIndividualBooking(s("ben")));
    await(state_->addGroupBooking());
    await(state_->editGroupBooking(state_->groupBookings()[0]));
    ASSERT_EQ(edits_.size(), 3u);
    // The form's mode can be read from what is filled in. A member's booking has memberUid and no
    // allMembers; a group booking has no memberUid and all three members to choose from; an edit
    // also carries the existing booking.
    EXPECT_EQ(edits_[0].memberUid, s("ben"));
    EXPECT_FALSE(edits_[0].allMembers);
    EXPECT_FALSE(edits_[1].memberUid);
    ASSERT_TRUE(edits_[1].allMembers);
    EXPECT_EQ(edits_[1].allMembers->size(), 3u);
    ASSERT_TRUE(edits_[2].existing);
    EXPECT_EQ(edits_[2].existing->id, s("g1"));

    edits_.clear();
    open(threeMembers(false, s("ann")));
    await(state_->addIndividualBooking(s("ben")));
    await(state_->addGroupBooking());
    EXPECT_TRUE(edits_.empty()) << "a member adds only their own bookings";
}

TEST(TripBookingsRules, LinkLabelsAndKindIcons)
{
    const std::pair<const char*, const char*> links[] = {
        {"https://www.example.com/booking/1", "example.com"},
        {"https://WWW.Hotel.example/", "hotel.example"},
        {"https://tickets.rail.example/x?y=1", "tickets.rail.example"},
        {"not a link", "not a link"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
    };
    for (const auto& [link, label] : links)
        EXPECT_EQ(TripBookingsState::urlLabel(s(link)), s(label)) << link;

    // The type decides first and the transport mode counts only for transport: accommodation stays
    // "hotel" even with a flight mode set. Transport without a mode falls back to "flight", while
    // the explicit mode "other" gives "commute".
    const std::tuple<BookingType, std::optional<TransportMode>, const char*> kinds[] = {
        {BookingType::accommodation, TransportMode::flight, "hotel"},
        {BookingType::transfer, std::nullopt, "directions_car"},
        {BookingType::other, std::nullopt, "note"},
        {BookingType::transport, TransportMode::flight, "flight"},
        {BookingType::transport, TransportMode::train, "train"},
        {BookingType::transport, TransportMode::coach, "directions_bus"},
        {BookingType::transport, TransportMode::ferry, "directions_boat"},
        {BookingType::transport, TransportMode::other, "commute"},
        {BookingType::transport, std::nullopt, "flight"},
    };
    for (const auto& [type, mode, name] : kinds) {
        TripBooking b;
        b.type = type;
        b.transportMode = mode;
        EXPECT_EQ(TripBookingsState::kindIcon(b), s(name)) << name;
    }
}

TEST(TripBookingsRules, ParamsKeepTheMembersOrderAndTheNamesTheHubPassed)
{
    // QVariantMap keeps its keys sorted, so the names arrive as amy, guest, zed whatever the order
    // of insertion. The members' order can therefore come only from memberIds.
    QVariantMap names;
    names.insert(s("zed"), s("Zed"));
    names.insert(s("amy"), s("Amy"));
    names.insert(s("guest"), s("Guest"));
    QVariantMap params;
    params.insert(s("groupId"), s("g1"));
    params.insert(s("groupName"), s("Alps"));
    params.insert(s("memberIds"), QStringList {s("zed"), s("amy"), s("lost")});
    params.insert(s("memberNames"), names);
    params.insert(s("isAdmin"), true);
    params.insert(s("currentUid"), s("amy"));
    const TripBookingsArgs args = TripBookingsArgs::fromParams(params);
    EXPECT_EQ(args.memberIds, (QStringList {s("zed"), s("amy"), s("lost")}));
    // Names follow memberIds first, giving zed and amy, and then come those whose uid is not in
    // that list, here guest. "lost" has no name and so gets no entry, though it stays in
    // memberIds.
    ASSERT_EQ(args.memberNames.size(), 3u);
    EXPECT_EQ(args.memberNames[0].first, s("zed"));
    EXPECT_EQ(args.memberNames[1].first, s("amy"));
    EXPECT_EQ(args.memberNames[2].first, s("guest"));
    EXPECT_TRUE(args.viewerIsAdmin);

    // An empty backend will do because start() is never called and only names are looked up. For a
    // uid without a name the two lookups differ: memberName() falls back to "Member", chipName()
    // to the uid itself.
    TripBookingsState state(args, TripBookingsBackend {});
    EXPECT_EQ(state.memberName(s("lost")), s("Member"));
    EXPECT_EQ(state.chipName(s("lost")), s("lost"));
    EXPECT_EQ(state.chipName(s("amy")), s("Amy"));
}

} // namespace

} // namespace trip_bookings_state_test
