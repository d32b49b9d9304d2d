// What a person sees of the bookings screen and the booking form: the
// sections' texts and badges, "Retry" for a list that could not be read,
// the buttons and menus each viewer gets, the form's fields following the
// kind, the member picker, and bookings another account saves appearing
// on an open screen.

#include "app/features/trip_admin/repositories/trip_admin_repository.h"
#include "app/features/trip_admin/screens/booking_edit_dialog.h"
#include "app/features/trip_admin/screens/trip_bookings_screen.h"
#include "app/features/trip_admin/trip_admin_feature.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/row_actions.h"
#include "tests/app/features/trip_admin/trip_bookings_fake.h"
#include "tests/support/app_fixture.h"
#include "tests/support/page_column.h"
#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace trip_bookings_screen_test {

using namespace orvello;
using namespace trip_bookings_fake;
using testing_support::waitUntil;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// The viewer is Ann whatever the flag, so tests can compare her own section with Ben's under
// either role.
TripBookingsArgs pair(bool admin)
{
    TripBookingsArgs args;
    args.groupId = s("g1");
    args.groupName = s("Alps");
    args.memberIds = {s("ann"), s("ben")};
    args.memberNames = {{s("ann"), s("Ann")}, {s("ben"), s("Ben")}};
    args.viewerIsAdmin = admin;
    args.viewerUid = s("ann");
    return args;
}

// Visibility is asked relative to root, so a label counts unless it or a parent below root is
// hidden, even when root itself is not on the screen.
QStringList labelsIn(QWidget* root)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root))
            texts << label->text();
    return texts;
}

// A tile with no menu button also gives an empty list. A test that needs the button to be absent
// has to look for it separately.
QStringList menuTexts(QWidget* tile)
{
    QStringList texts;
    if (auto* more = tile->findChild<QToolButton*>(s("bookingMenu")))
        for (QAction* action : more->menu()->actions())
            texts << action->text();
    return texts;
}

class TripBookingsScreenTest : public ::testing::Test {
protected:
    // The tests deliver lists right after this returns, so the screen must have subscribed by
    // then. The fixed window size matters too: it bounds how many sections are drawn at first.
    TripBookingsScreen* open(TripBookingsArgs args)
    {
        screen_ = std::make_unique<TripBookingsScreen>(std::move(args), world_.backend());
        screen_->setPrompts(TripBookingsPrompts {});
        screen_->resize(1280, 800);
        screen_->show();
        return screen_.get();
    }

    // Declared before the screen so that it is destroyed after it; the screen's backend points
    // into this object.
    FakeBookingsWorld world_;
    std::unique_ptr<TripBookingsScreen> screen_;
};

TEST_F(TripBookingsScreenTest, AnEmptyTripSaysSoAndAFailedListOffersRetry)
{
    open(pair(true));
    EXPECT_TRUE(screen_->loadingPage()->isVisible());
    world_.deliver(s("ann"), {});
    world_.fail(s("ben"), s("refused"));
    world_.deliverGroup({});
    // Sections can be drawn in later steps. This finishes them now, so that the cards looked up
    // below exist.
    screen_->buildAll();
    EXPECT_FALSE(screen_->loadingPage()->isVisible());
    EXPECT_EQ(screen_->header()->titleLabel()->text(), s("Alps — Bookings"));

    Card* group = screen_->section(TripBookingsScreen::kGroupSection);
    Card* ann = screen_->section(s("ann"));
    Card* ben = screen_->section(s("ben"));
    ASSERT_TRUE(group && ann && ben);
    EXPECT_TRUE(labelsIn(group).contains(s("No group bookings. Add one to share a booking across multiple members.")));
    EXPECT_TRUE(labelsIn(ann).contains(s("No bookings entered.")));
    EXPECT_FALSE(labelsIn(ben).contains(s("No bookings entered."))) << "a list not read is not an empty one";
    // The badge is there but hidden for an empty list and for a failed one alike, so a count of
    // zero is never shown.
    for (Card* card : {group, ann, ben})
        EXPECT_FALSE(card->findChild<QLabel*>(s("sectionCount"))->isVisibleTo(card));

    auto* retry = ben->findChild<QPushButton*>(s("sectionRetry"));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->text(), s("Retry"));
    retry->click();
    // The first subscription came with opening the screen and the second from the click.
    EXPECT_EQ(world_.members[s("ben")].subscriptions, 2);
    world_.deliver(s("ben"), {booking(s("b1"), s("Ferry"), 2)});
    // Looked up again because the delivery may have rebuilt the section, which would leave the
    // earlier pointer dangling.
    ben = screen_->section(s("ben"));
    EXPECT_FALSE(ben->findChild<QPushButton*>(s("sectionRetry")));
    ASSERT_EQ(screen_->rows(s("ben")).size(), 1u);
    EXPECT_EQ(ben->findChild<QLabel*>(s("sectionCount"))->text(), s("1"));
    EXPECT_EQ(screen_->rows(s("ann")).size(), 0u) << "the other sections stay as they were";
}

TEST_F(TripBookingsScreenTest, AMemberGetsOnlyTheirOwnActions)
{
    open(pair(false));
    // "zed" is not among the trip's members, so there is no name to show for that uid.
    TripBooking shared = booking(s("g1"), s("Group flight"), 1, {s("ann"), s("zed")});
    TripBooking hotel = booking(s("g2"), s("Group hotel"), 2, {s("ann")});
    hotel.documentStoragePath = s("trip_documents/g1/group/bookings_1.pdf");
    TripBooking own = booking(s("a1"), s("My train"), 3);
    own.bookingUrl = s("https://www.rail.example/t/1");
    world_.deliver(s("ann"), {own});
    world_.deliver(s("ben"), {booking(s("b1"), s("Ferry"), 2)});
    world_.deliverGroup({shared, hotel});
    screen_->buildAll();

    Card* group = screen_->section(TripBookingsScreen::kGroupSection);
    EXPECT_FALSE(group->findChild<QPushButton*>(s("sectionAdd")));
    EXPECT_FALSE(group->findChild<QToolButton*>(s("bookingDelete")));
    const std::vector<QWidget*> groupRows = screen_->rows(TripBookingsScreen::kGroupSection);
    ASSERT_EQ(groupRows.size(), 2u);
    EXPECT_TRUE(labelsIn(groupRows[0]).contains(s("zed"))) << "an unknown member shows as their uid";
    EXPECT_TRUE(groupRows[1]->findChild<QToolButton*>(s("bookingViewDocument")));

    const std::vector<QWidget*> annRows = screen_->rows(s("ann"));
    // Ann's own booking comes first and then the two group bookings that name her. It is dated the
    // 3rd and they are the 1st and 2nd, so the section is not one list sorted by date.
    ASSERT_EQ(annRows.size(), 3u);
    // There is no "Copy to member", which only the administrator's menu has, and no "View
    // document", because this booking has none.
    EXPECT_EQ(menuTexts(annRows[0]), (QStringList {s("Edit"), s("Move to group booking"), s("Delete")}));
    auto* link = annRows[0]->findChild<QToolButton*>(s("bookingLink"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text(), s("rail.example"));
    EXPECT_TRUE(labelsIn(annRows[0]).contains(s("3 Jul 2026")));
    EXPECT_TRUE(menuTexts(annRows[1]).isEmpty()) << "a shared row without a document";
    EXPECT_FALSE(annRows[1]->findChild<QToolButton*>(s("bookingMenu")));
    EXPECT_TRUE(labelsIn(annRows[1]).contains(s("Shared")));
    EXPECT_EQ(menuTexts(annRows[2]), QStringList {s("View document")});
    EXPECT_TRUE(screen_->section(s("ann"))->findChild<QPushButton*>(s("sectionAdd")));
    EXPECT_EQ(screen_->section(s("ann"))->findChild<QLabel*>(s("sectionCount"))->text(), s("3"));

    // Ben's section: seen, not changed.
    Card* ben = screen_->section(s("ben"));
    EXPECT_FALSE(ben->findChild<QPushButton*>(s("sectionAdd")));
    ASSERT_EQ(screen_->rows(s("ben")).size(), 1u);
    // Ann sees Ben's ferry but has no action on it, so the tile carries no menu entries.
    EXPECT_TRUE(menuTexts(screen_->rows(s("ben"))[0]).isEmpty());
}

TEST_F(TripBookingsScreenTest, AnAdministratorsMenuHoldsEveryActionInOrderAlsoOnRightClick)
{
    open(pair(true));
    TripBooking own = booking(s("a1"), s("My train"), 3);
    own.documentStoragePath = s("trip_documents/g1/ann/bookings_1.pdf");
    world_.deliver(s("ann"), {own});
    world_.deliver(s("ben"), {});
    world_.deliverGroup({booking(s("g1"), s("Group flight"), 1, {s("ann")})});
    screen_->buildAll();
    const std::vector<QWidget*> rows = screen_->rows(s("ann"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(menuTexts(rows[0]), (QStringList {s("Edit"), s("View document"), s("Copy to member"),
                                      s("Move to group booking"), s("Delete")}));
    // A group booking inside a member's section can be edited or copied there but not moved or
    // deleted; its delete button sits in the group section.
    EXPECT_EQ(menuTexts(rows[1]), (QStringList {s("Edit"), s("Copy to member")}));
    RowActions* actions = RowActions::of(rows[0]);
    ASSERT_TRUE(actions);
    // The popup takes a global position, so the point inside the tile is converted first. It must
    // offer the same five actions as the button's menu.
    QMenu* menu = actions->popupMenu(rows[0]->mapToGlobal(QPoint(4, 4)));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().size(), 5);
    // An open popup keeps hold of mouse and keyboard input, so it is closed before the test goes
    // on.
    menu->hide();
    Card* group = screen_->section(TripBookingsScreen::kGroupSection);
    EXPECT_TRUE(group->findChild<QPushButton*>(s("sectionAdd")));
    EXPECT_TRUE(group->findChild<QToolButton*>(s("bookingDelete")));
}

TEST_F(TripBookingsScreenTest, ALargeTripDrawsWhatFillsTheWindowFirstAndTheRestLater)
{
    TripBookingsArgs args = pair(true);
    args.memberIds.clear();
    args.memberNames.clear();
    // Thirty members with ten bookings each make 300 rows, far more than an 800-pixel window can
    // show.
    for (int m = 0; m < 30; ++m) {
        args.memberIds << QStringLiteral("m%1").arg(m);
        args.memberNames.emplace_back(QStringLiteral("m%1").arg(m), QStringLiteral("Member %1").arg(m));
    }
    open(args);
    for (const QString& uid : args.memberIds) {
        std::vector<TripBooking> list;
        for (int i = 0; i < 10; ++i)
            list.push_back(booking(uid + QString::number(i), QStringLiteral("Booking %1").arg(i), 1 + i));
        world_.deliver(uid, list);
    }
    world_.deliverGroup({});
    // These two checks have to come before waitUntil, which lets the postponed drawing run.
    EXPECT_FALSE(screen_->isFullyBuilt());
    EXPECT_FALSE(screen_->section(s("m29"))) << "the last section is not drawn before the first frame";
    ASSERT_TRUE(waitUntil([this] { return screen_->isFullyBuilt(); }));
    EXPECT_EQ(screen_->rows(s("m29")).size(), 10u);
}

TEST_F(TripBookingsScreenTest, TheScreensNameOpensItForTheGroupTheHubPasses)
{
    // The screen's name must be registered before the registry is asked to build it.
    registerTripAdminFeature();
    QVariantMap names;
    names.insert(s("ann"), s("Ann"));
    // The keys are the contract with whoever opens the screen by name: a renamed key would leave
    // its argument unset without a compile error.
    QVariantMap params;
    params.insert(s("groupId"), s("g1"));
    params.insert(s("groupName"), s("Alps"));
    params.insert(s("memberIds"), QStringList {s("ann")});
    params.insert(s("memberNames"), names);
    params.insert(s("isAdmin"), false);
    params.insert(s("currentUid"), s("ann"));
    std::unique_ptr<QWidget> built(ScreenRegistry::instance().build(screens::kTripBookings, params));
    // Gives null when the name builds some other widget, so the assertion below also checks the
    // type.
    auto* screen = qobject_cast<TripBookingsScreen*>(built.get());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->state()->args().groupId, s("g1"));
    EXPECT_EQ(screen->state()->memberName(s("ann")), s("Ann"));
    EXPECT_FALSE(screen->state()->isAdmin());
}

TEST_F(TripBookingsScreenTest, TheSectionsKeepThePagesBound)
{
    open(pair(true));
    world_.deliver(s("ann"), {booking(s("a1"), s("Train"), 3)});
    world_.deliver(s("ben"), {});
    world_.deliverGroup({});
    screen_->buildAll();
    testing_support::expectBoundedPage(screen_.get(), PageWidth::List, "bookings");
}

TEST(BookingEditDialogTest, TheFormFollowsTheKindAndTheMembers)
{
    // Declared before the dialog, whose backend points into it, so that it is destroyed last.
    FakeBookingsWorld world;
    BookingEditRequest request;
    request.groupId = s("g1");
    request.allMembers = TripMemberNames {{s("ann"), s("Ann")}, {s("ben"), s("Ben")}};
    BookingEditDialog dialog(request, world.backend());
    dialog.show();
    using F = BookingTextField;
    const auto shown = [&dialog](F f) { return dialog.field(f)->isVisibleTo(&dialog); };
    EXPECT_TRUE(dialog.typeChip(BookingType::transport)->isChecked());
    EXPECT_TRUE(dialog.modeChip(TransportMode::flight)->isChecked());
    EXPECT_TRUE(shown(F::iataFrom));
    // One field serves the different transport modes and only its label changes, from a flight
    // number here to a train number below.
    EXPECT_EQ(dialog.fieldLabel(F::vehicleNumber)->text(), s("Flight number"));
    EXPECT_TRUE(dialog.departureTile()->isVisibleTo(&dialog));
    // A dash stands for a date not chosen yet.
    EXPECT_EQ(dialog.dateTile()->text(), s("—"));
    EXPECT_EQ(dialog.saveButton()->text(), s("Add Booking"));

    dialog.modeChip(TransportMode::train)->click();
    EXPECT_FALSE(shown(F::iataFrom));
    EXPECT_EQ(dialog.fieldLabel(F::vehicleNumber)->text(), s("Train number / service"));

    // Changing the kind must hide what belongs to transport, the mode row included, and bring out
    // the hotel fields in the same step.
    dialog.typeChip(BookingType::accommodation)->click();
    EXPECT_FALSE(dialog.modeRow()->isVisibleTo(&dialog));
    EXPECT_FALSE(shown(F::vehicleNumber));
    EXPECT_FALSE(dialog.departureTile()->isVisibleTo(&dialog));
    EXPECT_TRUE(shown(F::hotelName));
    EXPECT_TRUE(shown(F::address));

    EXPECT_EQ(dialog.toggleAllButton()->text(), s("Select all"));
    dialog.toggleAllButton()->click();
    EXPECT_EQ(dialog.toggleAllButton()->text(), s("Deselect all"));
    EXPECT_TRUE(dialog.memberChip(s("ben"))->isChecked());
    // With both members ticked, this click unticks Ben and leaves Ann as the whole selection.
    dialog.memberChip(s("ben"))->click();
    EXPECT_EQ(dialog.state()->selectedMembers(), QStringList {s("ann")});

    EXPECT_TRUE(dialog.closeButton()->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.attachButton()->isVisibleTo(&dialog));
    // No document is attached yet, so there is one to add but none to replace.
    EXPECT_FALSE(dialog.replaceButton()->isVisibleTo(&dialog));

    // Typing reaches the booking that is saved.
    QTest::keyClicks(static_cast<QLineEdit*>(dialog.field(F::title)), s("Lodge"));
    // The date is set on the state and not through the tile, so the tile's text shows that the
    // form follows its state.
    dialog.state()->setDate(QDate(2026, 8, 1));
    EXPECT_EQ(dialog.dateTile()->text(), s("1 Aug 2026"));
    // The fake records the booking during the call, so the saved values can be read as soon as the
    // await returns.
    testing_support::await(dialog.save());
    ASSERT_EQ(world.saves.size(), 1u);
    EXPECT_EQ(world.saves[0].booking.title, s("Lodge"));
    EXPECT_EQ(world.saves[0].booking.type, BookingType::accommodation);
}

TEST(TripMemberPickerTest, SelectAllTogglesAndConfirmGivesTheTickedMembers)
{
    const TripMemberNames members {{s("ann"), s("Ann")}, {s("ben"), s("Ben")}};
    // Ben starts out ticked. One of two is not everyone, so the button still offers "Select all".
    AppDialog* dialog = buildTripMemberPickerDialog(nullptr, s("Move to group booking"),
        s("Select all members this booking applies to:"), members, {s("ben")});
    auto* toggle = dialog->findChild<QPushButton*>(s("memberPickerToggleAll"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->text(), s("Select all"));
    toggle->click();
    EXPECT_EQ(toggle->text(), s("Deselect all"));
    EXPECT_TRUE(dialog->findChild<QCheckBox*>(s("memberPick_ann"))->isChecked());
    // With everyone ticked the same button clears the lot, including Ben, who was ticked from the
    // start. Only Ann is ticked again afterwards.
    toggle->click();
    EXPECT_FALSE(dialog->findChild<QCheckBox*>(s("memberPick_ben"))->isChecked());
    dialog->findChild<QCheckBox*>(s("memberPick_ann"))->click();

    std::optional<QStringList> result;
    // The lambda captures nothing and takes what it needs as parameters, so the coroutine does not
    // depend on the lambda object. The result it refers to lives in the test, which awaits the
    // task to its end.
    auto wait = [](AppDialog* d, std::optional<QStringList>& out) -> QCoro::Task<> {
        out = co_await showAppDialog<QStringList>(d);
    };
    // Set before the dialog is shown, or the await below would wait for a person to press a
    // button. It finds "Confirm" by its text, so renaming that button breaks this test.
    setAppDialogResponder([](AppDialog& d) {
        for (QPushButton* button : d.findChildren<QPushButton*>())
            if (button->text() == s("Confirm"))
                button->click();
    });
    testing_support::await(wait(dialog, result));
    // The responder is not bound to this one dialog, so it is cleared; left in place it would
    // answer dialogs in later tests.
    setAppDialogResponder({});
    EXPECT_EQ(result, QStringList {s("ann")});
}

// Two accounts on one store: what a member saves shows on the
// administrator's open screen without a reload.
class TripBookingsLiveTest : public AppFixture {};

TEST_F(TripBookingsLiveTest, AnotherAccountsBookingAppearsOnAnOpenScreen)
{
    // The administrator's uid comes from the sign-up and is not known beforehand, so the group
    // document is written after it.
    const QString admin = signUp(s("alice@example.com")).uid;
    const QString member = s("bob");
    put(s("groups/g1"), {{s("name"), s("Alps")}, {s("admins"), docstore::Array {admin}},
                            {s("members"), docstore::Array {admin, member}}});
    TripBookingsArgs args;
    args.groupId = s("g1");
    args.groupName = s("Alps");
    args.memberIds = {admin, member};
    args.memberNames = {{admin, s("Alice")}, {member, s("Bob")}};
    args.viewerIsAdmin = true;
    args.viewerUid = admin;
    // No backend is passed here, unlike in the tests above, so the screen reads the store that
    // Bob's repository writes to.
    TripBookingsScreen screen(args);
    screen.resize(1280, 800);
    screen.show();
    // Both the group and the member lists come from listeners, so the screen has to settle before
    // the new booking is saved. What appears later then came as an update.
    ASSERT_TRUE(waitUntil([&screen] { return !screen.state()->isLoading(); }));
    EXPECT_EQ(screen.state()->memberStatus(member), TripBookingsListStatus::ready);

    const TripAdminRepository bob([member] { return member; });
    // The empty id makes this a new booking. It needs its date, since the streams leave out
    // bookings without one.
    static_cast<void>(testing_support::await(bob.saveBooking(s("g1"), member, booking(QString(), s("Ferry"), 4))));
    // Waits for the drawn row and not just the state, so the booking has reached the open screen
    // with no reload.
    ASSERT_TRUE(waitUntil([&screen, member] { return screen.rows(member).size() == 1; }));
    EXPECT_EQ(screen.state()->memberBookings(member)[0].title, s("Ferry"));

    // And the group bookings the member may not change stay refused.
    EXPECT_EQ(testing_support::errorCodeOf(bob.saveGroupBooking(s("g1"), booking(QString(), s("Flight"), 1, {member}))),
        s("permission-denied"));
}

} // namespace

} // namespace trip_bookings_screen_test
