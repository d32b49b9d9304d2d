/*
 * Drives the place dialog, the map picker and the places sheet, and checks both what the widgets
 * show and which documents end up in the store. The fixture seeds one group and one household, and
 * hands the widgets a PlaceServices whose repository is real but whose permission, position,
 * picker and banner calls read or fill fixture fields. A test therefore sets those fields, acts
 * through the widget or its state object, then reads the store and the collected banners. Work
 * that suspends is started in the background and watched with waitUntil, since clicks return
 * before their effect is complete. Accounts, fixes and gates must be set before the action that
 * uses them.
 */
#include "app/features/location/screens/map_picker_screen.h"
#include "app/features/location/sheets/add_edit_place_dialog.h"
#include "app/features/location/sheets/group_places_sheet.h"
#include "app/features/location/widgets/tile_map_widget.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/shared/widgets/scroll_page.h"

#include "tests/support/app_fixture.h"
#include "tests/support/widget_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace group_places_test {

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::s;
using testing_support::textList;
using testing_support::startAwaiting;
using testing_support::TestGate;
using testing_support::waitUntil;

namespace {

// Builds a place in memory without storing it, so an edit of it finds no document behind it.
// Creator and creation time keep their defaults, and the position is the same for each sample.
GroupPlace samplePlace(const char* id, const char* name, double radius, bool notify)
{
    GroupPlace p;
    p.id = s(id);
    p.name = s(name);
    p.lat = 51.5;
    p.lng = -0.12;
    p.radiusMetres = radius;
    p.notifyOnArrival = notify;
    return p;
}

// Ann owns household h, whose location group "loc" holds Ann and Ben. The
// writes go to the real repository of whoever `signedIn` names; the
// device, the map picker and the banners are the test's. The window holds
// the navigator's stack, so sheets, dialogs and the picker open over it.
class GroupPlacesTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Tests compute creation times as offsets from kNow, so the clock stands still at that
        // same moment.
        Clock::setFixed(kNow);
        // Ann is the creator of both the group and the household while Ben is just a member. The
        // tests of refused writes rely on that difference: Ben's adds and deletes fail with the
        // owner message.
        put(s("groups/loc"), Map {{s("members"), textList({s("ann"), s("ben")})}, {s("createdBy"), Value("ann")}});
        put(s("households/h"), Map {{s("createdBy"), Value("ann")}, {s("members"), textList({s("ann"), s("ben")})},
                                   {s("locationGroupId"), Value("loc")}, {s("name"), Value("Home")}});
        for (const char* uid : {"ann", "ben"})
            put(s("users/") + QString::fromLatin1(uid), Map {{s("householdId"), Value("h")}});

        MapTileSource::Options tiles;
        // The template points at the local machine, so map widgets built by these tests ask no
        // public tile server for images.
        tiles.urlTemplate = s("http://127.0.0.1:9/{z}/{x}/{y}.png");
        tileSource_ = std::make_unique<MapTileSource>(tiles);
        // The shared source is handed over as a raw pointer and the fixture keeps ownership.
        // TearDown must clear it before tileSource_ is destroyed, or later map widgets could reach
        // a dead object.
        MapTileSource::setSharedForTesting(tileSource_.get());

        window_.resize(900, 700);
        stack_ = new QStackedWidget(&window_);
        // The blank page is the navigator's root. It does not count as pushed, which is why the
        // tests expect pushedCount() to be 1 when the picker alone is open.
        stack_->addWidget(new QWidget);
        // No layout manages the stack inside the window, so it has to be given the window's size
        // by hand. Without it, pages pushed on the stack would not fill the 900 by 700 window.
        stack_->resize(window_.size());
        window_.show();
        Navigator::instance().attach(stack_);
    }
    void TearDown() override
    {
        // The order matters here. The responder goes first because it may hold references to
        // locals of a test that has already returned, and the pages are popped while the tile
        // source they may use is still in place.
        setAppDialogResponder({});
        Navigator::instance().popUntilRoot();
        MapTileSource::setSharedForTesting(nullptr);
        Clock::reset();
        AppFixture::TearDown();
    }

    // The signed-in account is copied when this is called, so a test must set signedIn first. The
    // replaced device and picker calls capture the fixture instead and read its fields when they
    // run, so permission, fix and picked may still change after the services were handed out.
    PlaceServices services()
    {
        const QString uid = signedIn;
        PlaceServices out = PlaceServices::standard(LocationRepository(s("loc"), [uid] { return uid; }));
        // The throw happens inside a coroutine, so the error surfaces where the task is awaited
        // and not where it is created. permissionFails takes precedence over whatever permission
        // holds.
        out.requestPermission = [this]() -> QCoro::Task<LocationPermission> {
            if (permissionFails)
                throw std::runtime_error("the location service crashed");
            co_return permission;
        };
        // Two different failures can be set up: positionFails raises an error, while an empty fix
        // is a normal answer meaning that no position was found. The dialog words its banner
        // differently for the two.
        out.getCurrentPosition = [this]() -> QCoro::Task<std::optional<DevicePositionFix>> {
            if (positionFails)
                throw std::runtime_error("no fix source");
            co_return fix;
        };
        // Stands in for the map page: it notes the starting point it was given and answers at once
        // with picked. An empty picked plays a user who leaves the picker without choosing.
        out.pickOnMap = [this](std::optional<GeoPoint> initial) -> QCoro::Task<std::optional<GeoPoint>> {
            pickerOpenedWith.push_back(initial);
            co_return picked;
        };
        out.banner = [this](const QString& text) { banners << text; };
        return out;
    }

    // Writes the document straight to the store, so a place can have Ben as its creator although
    // he may not add one through the repository. The id comes from the name, for example "Gym"
    // becomes "p_Gym", so names must differ within a test. Arrival notices are stored as off, the
    // opposite of the dialog's default.
    QString addStoredPlace(const char* name, double radius, const char* createdBy, QDateTime createdAt)
    {
        const QString id = s("p_") + QString::fromLatin1(name);
        put(s("groups/loc/places/") + id,
            Map {{s("name"), Value(QString::fromLatin1(name))}, {s("lat"), Value(48.8566)}, {s("lng"), Value(2.3522)},
                {s("radiusMetres"), Value(radius)}, {s("notifyOnArrival"), Value(false)},
                {s("createdBy"), Value(QString::fromLatin1(createdBy))},
                {s("createdAt"), Value(docstore::Timestamp::fromDateTime(createdAt))}});
        return id;
    }
    // A document that cannot be read as a place gives a default GroupPlace, so the test fails on
    // its field comparisons instead of on an empty optional.
    GroupPlace storedPlace(const QString& id)
    {
        const std::optional<GroupPlace> p = GroupPlace::fromFirestore(id, read(s("groups/loc/places/") + id));
        return p.value_or(GroupPlace {});
    }
    std::vector<docstore::DocumentSnapshot> allPlaces()
    {
        return await(store().collection(s("groups/loc/places")).get()).docs();
    }

    const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // The account the repository acts for. It is separate from the user id passed to dialogs and
    // sheets, so a test acting as Ben has to set both.
    QString signedIn = s("ann");
    LocationPermission permission = LocationPermission::whileInUse;
    bool permissionFails = false;
    bool positionFails = false;
    std::optional<DevicePositionFix> fix;
    std::optional<GeoPoint> picked;
    std::vector<std::optional<GeoPoint>> pickerOpenedWith;
    QStringList banners;

    std::unique_ptr<MapTileSource> tileSource_;
    // Declared after tileSource_, so it is destroyed first, together with the stack and any pages
    // parented to it, while the tile source still exists.
    QWidget window_;
    QStackedWidget* stack_ = nullptr;
};

// ---- the add and edit dialog ----

TEST_F(GroupPlacesTest, ANewPlaceSavedUntouchedTakesTheDefaultsAndTheTrimmedName)
{
    AddEditPlaceDialog dialog(std::nullopt, s("ann"), services());
    EXPECT_EQ(dialog.title(), s("Add place"));
    // focusWidget() names the child that would receive the keys once the dialog is active, so this
    // can be checked without showing the dialog.
    EXPECT_EQ(dialog.focusWidget(), dialog.nameField());
    EXPECT_EQ(dialog.coordinatesLabel()->text(), s("Location required"));
    EXPECT_EQ(dialog.radiusBox()->currentText(), s("200 m"));
    EXPECT_TRUE(dialog.notifySwitch()->isChecked());

    dialog.nameField()->setText(s("  School gate "));
    // The label pads to five decimals, so -0.1278 reads "-0.12780". Setting the position also
    // completes the form, as the name is already there.
    dialog.state().setPosition({51.50740, -0.1278});
    EXPECT_EQ(dialog.coordinatesLabel()->text(), s("51.50740, -0.12780"));
    ASSERT_TRUE(await(dialog.state().save()));

    const auto docs = allPlaces();
    ASSERT_EQ(docs.size(), 1u);
    // The id of a new place is not known in advance, so it is taken from the single document found
    // in the collection.
    const GroupPlace stored = storedPlace(docs.front().id());
    EXPECT_EQ(stored.name, s("School gate"));
    EXPECT_EQ(stored.radiusMetres, 200);
    EXPECT_TRUE(stored.notifyOnArrival);
    EXPECT_EQ(stored.createdBy, s("ann"));
    EXPECT_DOUBLE_EQ(stored.lat, 51.5074);
    EXPECT_TRUE(banners.isEmpty());
}

TEST_F(GroupPlacesTest, EditingAPlaceKeepsItsIdCreatorAndCreationTime)
{
    // Creator and date are chosen to differ from what a fresh save would give: Ben instead of Ann,
    // and 400 days ago instead of now. An edit that overwrote either would show up below.
    const QDateTime created = kNow.addDays(-400);
    const QString id = addStoredPlace("Gym", 500, "ben", created);
    AddEditPlaceDialog dialog(storedPlace(id), s("ann"), services());
    EXPECT_EQ(dialog.title(), s("Edit place"));
    EXPECT_EQ(dialog.nameField()->text(), s("Gym"));
    EXPECT_EQ(dialog.radiusBox()->currentText(), s("500 m"));
    EXPECT_FALSE(dialog.notifySwitch()->isChecked());
    EXPECT_EQ(dialog.coordinatesLabel()->text(), s("48.85660, 2.35220"));

    dialog.nameField()->setText(s("Climbing gym"));
    dialog.radiusBox()->setCurrentIndex(3);
    // Changing the index in code does not emit activated, which Qt reserves for a choice by the
    // user, so the test sends it itself. Index 3 is the "1 km" entry, stored as 1000.
    emit dialog.radiusBox()->activated(3);
    dialog.notifySwitch()->setChecked(true);
    ASSERT_TRUE(await(dialog.state().save()));

    // Still one document, so the edit went to the existing place and did not add a second one.
    ASSERT_EQ(allPlaces().size(), 1u);
    const GroupPlace stored = storedPlace(id);
    EXPECT_EQ(stored.name, s("Climbing gym"));
    EXPECT_EQ(stored.radiusMetres, 1000);
    EXPECT_TRUE(stored.notifyOnArrival);
    EXPECT_EQ(stored.createdBy, s("ben"));
    EXPECT_EQ(stored.createdAt, created);
}

TEST_F(GroupPlacesTest, SaveIsPressableOnlyWithANameAPositionAndWhileNotSaving)
{
    struct Case {
        const char* name;
        bool withPosition;
        bool enabled;
    };
    // Each of the first three rows lacks one thing, a name of blanks counting as no name. The last
    // shows that blanks around a real name do no harm.
    const Case cases[] = {
        {"", true, false},
        {"    ", true, false},
        {"Gym", false, false},
        {" Gym ", true, true},
    };
    for (const Case& c : cases) {
        AddEditPlaceDialog dialog(std::nullopt, s("ann"), services());
        dialog.nameField()->setText(s(c.name));
        if (c.withPosition)
            dialog.state().setPosition({1, 2});
        EXPECT_EQ(dialog.saveButton()->isEnabled(), c.enabled) << '"' << c.name << "\" " << c.withPosition;
        // Calling save() directly gets past the disabled button, so this shows that the state
        // object itself refuses an incomplete place and reports false.
        if (!c.enabled) {
            EXPECT_FALSE(await(dialog.state().save())) << c.name;
        }
    }
    EXPECT_TRUE(allPlaces().empty());

    // While the write waits, Save cannot be pressed again and shows its spinner.
    TestGate gate;
    int adds = 0;
    PlaceServices slow = services();
    // This replacement counts its calls and then waits for the gate, which holds the dialog in its
    // saving state for as long as the checks need. It writes nothing to the store.
    slow.addPlace = [&](GroupPlace) -> QCoro::Task<QString> {
        ++adds;
        co_await qCoro(&gate, &TestGate::opened);
        co_return s("new");
    };
    AddEditPlaceDialog dialog(std::nullopt, s("ann"), slow);
    dialog.nameField()->setText(s("Gym"));
    dialog.state().setPosition({1, 2});
    // The state is passed as an argument, not captured, because the lambda is a temporary: a
    // coroutine's arguments live in its frame, while captures would be gone once it suspends. The
    // plain bool is wrapped in an optional, so first->value can be told apart from no answer yet.
    auto first = startAwaiting([](AddEditPlaceState* state) -> QCoro::Task<std::optional<bool>> {
        QCoro::Task<bool> pending = state->save();
        std::optional<bool> saved = co_await std::move(pending);
        co_return saved;
    }(&dialog.state()));
    EXPECT_TRUE(dialog.state().saving());
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    // The dialog was never shown, so isVisible() would be false for its children. isVisibleTo()
    // asks whether the spinner would appear if the dialog did.
    EXPECT_TRUE(dialog.findChild<QWidget*>(s("savingSpinner"))->isVisibleTo(&dialog));
    // A second save during the first is turned away with false and never reaches addPlace, which
    // the count of 1 at the end confirms.
    EXPECT_FALSE(await(dialog.state().save()));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_EQ(first->value, std::optional<bool>(true));
    EXPECT_EQ(adds, 1);
}

TEST_F(GroupPlacesTest, AStoredRadiusThatIsNotOfferedIsShownAsItselfAndKept)
{
    const auto labels = [](const AddEditPlaceState& state) {
        QStringList out;
        for (const RadiusChoice& c : state.radiusChoices())
            out << c.label;
        return out;
    };
    {
        AddEditPlaceDialog fresh(std::nullopt, s("ann"), services());
        EXPECT_EQ(labels(fresh.state()), (QStringList {s("100 m"), s("200 m"), s("500 m"), s("1 km")}));
        EXPECT_EQ(fresh.radiusBox()->count(), 4);
    }
    // 300 m is not among the four standard choices, so it is slotted in by size between 200 and
    // 500. Only the name is edited afterwards, and the radius must come back from the store as
    // 300.
    const QString id = addStoredPlace("Park", 300, "ann", kNow.addDays(-2));
    AddEditPlaceDialog dialog(storedPlace(id), s("ann"), services());
    EXPECT_EQ(labels(dialog.state()), (QStringList {s("100 m"), s("200 m"), s("300 m"), s("500 m"), s("1 km")}));
    EXPECT_EQ(dialog.radiusBox()->currentText(), s("300 m"));
    dialog.nameField()->setText(s("Big park"));
    ASSERT_TRUE(await(dialog.state().save()));
    EXPECT_EQ(storedPlace(id).radiusMetres, 300);

    // The label drops the fraction, so 1500.6 reads "1500 m" and not "1501 m". Being larger than
    // the four standard radii it comes last, at index 4.
    GroupPlace wide = samplePlace("w", "Campus", 1500.6, true);
    AddEditPlaceState state(wide, s("ann"), services());
    EXPECT_EQ(labels(state).back(), s("1500 m"));
    EXPECT_EQ(state.radiusIndex(), 4);
}

TEST_F(GroupPlacesTest, AFailedSaveKeepsTheDialogOpenWithItsValuesAndSaysWhy)
{
    // Never written to the store, so the owner's edit passes the ownership rule and fails because
    // there is no document to update.
    GroupPlace gone = samplePlace("gone", "Old flat", 200, true);
    struct Case {
        const char* what;
        const char* signedInAs;
        std::optional<GroupPlace> place;
        QString banner;
    };
    const Case cases[] = {
        {"a member who is not the owner adds", "ben", std::nullopt,
            s("Could not save place: ") + LocationRepository::placesOwnerMessage()},
        {"the owner edits a place that is gone", "ann", gone, s("Could not save place: This place no longer exists")},
    };
    for (const Case& c : cases) {
        banners.clear();
        signedIn = s(c.signedInAs);
        auto* dialog = new AddEditPlaceDialog(c.place, s(c.signedInAs), services());
        // Turns null if the dialog is deleted, so the check after the banner catches a dialog that
        // closed itself on failure.
        const QPointer<AddEditPlaceDialog> alive(dialog);
        dialog->nameField()->setText(s("Corner shop"));
        dialog->state().setPosition({1, 2});
        auto shown = startAwaiting(dialog->showAndWait());
        dialog->saveButton()->click();
        // The click merely starts the save. The banner is the sign that it has failed, so nothing
        // about the dialog's state is checked before it appears.
        ASSERT_TRUE(waitUntil([&] { return !banners.isEmpty(); })) << c.what;
        EXPECT_EQ(banners, QStringList {c.banner}) << c.what;
        ASSERT_TRUE(alive) << c.what;
        EXPECT_FALSE(shown->done) << c.what;
        EXPECT_TRUE(dialog->saveButton()->isEnabled()) << c.what;
        EXPECT_EQ(dialog->nameField()->text(), s("Corner shop")) << c.what;
        // Cancelling ends showAndWait(), so the awaiting task is finished before the next case
        // opens its own dialog.
        dialog->cancelButton()->click();
        ASSERT_TRUE(waitUntil([&] { return shown->done; }));
    }
    EXPECT_TRUE(allPlaces().empty());
}

TEST_F(GroupPlacesTest, UseMyLocationFillsThePositionOrSaysWhyNot)
{
    const QString denied = s("Location permission denied. Enable it in your browser or device settings, or use "
                             "\"Pick on map\" instead.");
    struct Case {
        const char* what;
        LocationPermission permission;
        bool permissionFails;
        bool positionFails;
        std::optional<DevicePositionFix> fix;
        QStringList banners;
        QString coordinates;
    };
    // The two refused cases still have a fix of 1, 1 ready. If the dialog asked for a position
    // despite the refusal, the label would read "1.00000, 1.00000" instead of staying at "Location
    // required".
    const Case cases[] = {
        {"a position", LocationPermission::always, false, false, DevicePositionFix {52.2053, 0.1218, 12}, {}, s("52.20530, 0.12180")},
        {"denied", LocationPermission::denied, false, false, DevicePositionFix {1, 1, 1}, {denied}, s("Location required")},
        {"denied for good", LocationPermission::deniedForever, false, false, DevicePositionFix {1, 1, 1}, {denied},
            s("Location required")},
        {"no position", LocationPermission::whileInUse, false, false, std::nullopt,
            {s("Could not determine your location. Try \"Pick on map\" instead.")}, s("Location required")},
        {"the permission fails", LocationPermission::whileInUse, true, false, std::nullopt,
            {s("Location error: the location service crashed")}, s("Location required")},
        {"the position fails", LocationPermission::whileInUse, false, true, std::nullopt,
            {s("Location error: no fix source")}, s("Location required")},
    };
    for (const Case& c : cases) {
        banners.clear();
        permission = c.permission;
        permissionFails = c.permissionFails;
        positionFails = c.positionFails;
        fix = c.fix;
        AddEditPlaceDialog dialog(std::nullopt, s("ann"), services());
        await(dialog.state().useCurrentLocation());
        EXPECT_EQ(banners, c.banners) << c.what;
        EXPECT_EQ(dialog.coordinatesLabel()->text(), c.coordinates) << c.what;
        // Checked after failures as well as success: an error must also end the locating state, or
        // the button would stay disabled and the user could not try again.
        EXPECT_FALSE(dialog.state().locating()) << c.what;
        EXPECT_TRUE(dialog.useLocationButton()->isEnabled()) << c.what;
    }

    // While it locates, the button cannot be pressed and shows a spinner instead of its icon.
    TestGate gate;
    PlaceServices slow = services();
    slow.requestPermission = [&gate]() -> QCoro::Task<LocationPermission> {
        co_await qCoro(&gate, &TestGate::opened);
        co_return LocationPermission::whileInUse;
    };
    // A usable fix is ready on purpose, so that an answer arriving after the dialog has closed
    // would have something to apply.
    fix = DevicePositionFix {3, 4, 5};
    auto* dialog = new AddEditPlaceDialog(std::nullopt, s("ann"), slow);
    const QPointer<AddEditPlaceDialog> alive(dialog);
    dialog->useLocationButton()->click();
    EXPECT_FALSE(dialog->useLocationButton()->isEnabled());
    EXPECT_TRUE(dialog->useLocationButton()->icon().isNull());
    EXPECT_TRUE(dialog->findChild<QWidget*>(s("locatingSpinner"))->isVisibleTo(dialog));
    // Closed while it waits: the answer changes nothing and says nothing.
    banners.clear();
    dialog->dismiss();
    // The dialog must really be gone before the gate opens. Otherwise the waiting coroutine would
    // resume with its dialog still alive and the case would not be tested.
    ASSERT_TRUE(testing_support::deletedSoon(alive));
    gate.open();
    QCoreApplication::processEvents();
    EXPECT_TRUE(banners.isEmpty());
}

TEST_F(GroupPlacesTest, PickOnMapTakesThePickedPointAndLeavingThePickerKeepsThePositionItHad)
{
    AddEditPlaceState fresh(std::nullopt, s("ann"), services());
    picked = GeoPoint {40.4168, -3.7038};
    await(fresh.pickOnMap());
    ASSERT_EQ(pickerOpenedWith.size(), 1u);
    EXPECT_FALSE(pickerOpenedWith.back().has_value());
    EXPECT_EQ(fresh.position(), picked);

    const GroupPlace home = samplePlace("h1", "Home", 200, true);
    AddEditPlaceState edit(home, s("ann"), services());
    // From here the picker answers with nothing, as if it had been left. The edited place must
    // then keep 51.5, -0.12, which is also the point the picker was opened at.
    picked.reset();
    await(edit.pickOnMap());
    EXPECT_EQ(pickerOpenedWith.back(), (GeoPoint {home.lat, home.lng}));
    EXPECT_EQ(edit.position(), (GeoPoint {home.lat, home.lng}));
}

// ---- the map picker ----

TEST_F(GroupPlacesTest, ThePickerStartsOverLondonAtZoom5OrAtTheGivenPointAtZoom15)
{
    struct Case {
        std::optional<GeoPoint> initial;
        GeoPoint centre;
        int zoom;
        const char* card;
    };
    // The starting point decides both values: without one the map opens wide over a default
    // centre, with one it opens close in on that point.
    const Case cases[] = {
        {std::nullopt, {51.5074, -0.1278}, 5, "51.50740, -0.12780"},
        {GeoPoint {-33.8688, 151.2093}, {-33.8688, 151.2093}, 15, "-33.86880, 151.20930"},
    };
    for (const Case& c : cases) {
        MapPickerScreen screen(c.initial);
        EXPECT_NEAR(screen.map()->centre().lat, c.centre.lat, 1e-9);
        EXPECT_NEAR(screen.map()->centre().lng, c.centre.lng, 1e-9);
        EXPECT_EQ(screen.map()->zoom(), c.zoom);
        EXPECT_EQ(screen.coordinatesLabel()->text(), s(c.card));
        EXPECT_TRUE(screen.map()->markers().empty());
    }
}

// The map is the page and fills the window; the card over it keeps a
// form's width on a wide window, centred, and the window's less the insets
// on a narrow one.
TEST_F(GroupPlacesTest, ThePickersMapFillsTheWindowAndItsCardKeepsAFormsWidth)
{
    for (const int width : {720, 1280, 1920}) {
        MapPickerScreen screen(std::nullopt);
        screen.resize(width, 800);
        screen.show();
        // Showing only queues the layout work. The events have to run before the widths below mean
        // anything.
        QCoreApplication::processEvents();
        const QWidget* body = screen.findChild<QWidget*>(s("mapPickerBody"));
        const QWidget* card = screen.findChild<QWidget*>(s("pickerCard"));
        ASSERT_TRUE(body && card);
        EXPECT_EQ(screen.map()->width(), width);
        // The 32 pixels are both insets together, so at 720 the card may take at most 688, and
        // less if the form width is smaller.
        EXPECT_EQ(card->width(), std::min(width - 32, kFormPageWidth)) << width;
        // Compares the gaps left and right of the card. QRect::right() is the last pixel inside,
        // hence the extra 1: a card at x 16 and 688 wide ends at 703, and 720 - 703 - 1 gives 16
        // again. One pixel of difference is allowed for an odd remainder.
        EXPECT_LE(std::abs(card->x() - (body->width() - card->geometry().right() - 1)), 1) << width;
    }
}

TEST_F(GroupPlacesTest, SelectReturnsTheMapCentreAndLeavingThePickerReturnsNothing)
{
    auto chosen = startAwaiting(pickPointOnMap(GeoPoint {51.5, -0.12}));
    ASSERT_TRUE(waitUntil([] { return Navigator::instance().pushedCount() == 1; }));
    auto* screen = qobject_cast<MapPickerScreen*>(Navigator::instance().top());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->header()->titleLabel()->text(), s("Pick location"));
    EXPECT_EQ(screen->selectButton()->text(), s("Select"));
    // The cross-hair marks the map's centre, and the card follows the map as it moves.
    ASSERT_TRUE(waitUntil([&] { return screen->map()->width() > 100; }));
    const QPoint mark = screen->crossHair()->geometry().center();
    const QPointF centrePixel = screen->map()->pixelFor(screen->map()->centre());
    // QRect::center() rounds to whole pixels while the map works in fractions, so the two may
    // differ by a little over a pixel.
    EXPECT_NEAR(mark.x(), centrePixel.x(), 1.5);
    EXPECT_NEAR(mark.y(), centrePixel.y(), 1.5);
    screen->map()->setCentre({48.8566, 2.3522});
    EXPECT_EQ(screen->coordinatesLabel()->text(), s("48.85660, 2.35220"));
    screen->selectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return chosen->done; }));
    ASSERT_TRUE(chosen->value.has_value());
    EXPECT_NEAR(chosen->value->lat, 48.8566, 1e-9);
    EXPECT_NEAR(chosen->value->lng, 2.3522, 1e-9);

    auto left = startAwaiting(pickPointOnMap(std::nullopt));
    ASSERT_TRUE(waitUntil([] { return Navigator::instance().pushedCount() == 1; }));
    // The map is moved before leaving, to show that a moved centre does not count as a choice
    // unless Select is pressed.
    qobject_cast<MapPickerScreen*>(Navigator::instance().top())->map()->setCentre({10, 10});
    ASSERT_TRUE(Navigator::instance().pop());
    ASSERT_TRUE(waitUntil([&] { return left->done; }));
    EXPECT_FALSE(left->value.has_value());
}

TEST_F(GroupPlacesTest, TheDialogStepsAsideForThePickerAndTakesItsPoint)
{
    PlaceServices real = services();
    // Puts the real map page in place of the fixture's instant answer, so the dialog has to hide,
    // wait and come back.
    real.pickOnMap = [](std::optional<GeoPoint> initial) { return pickPointOnMap(initial); };
    auto* dialog = new AddEditPlaceDialog(std::nullopt, s("ann"), real);
    auto shown = startAwaiting(dialog->showAndWait());
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    dialog->pickOnMapButton()->click();
    ASSERT_TRUE(waitUntil([] { return Navigator::instance().pushedCount() == 1; }));
    // A modal dialog left over the page would keep the picker from being used.
    EXPECT_FALSE(dialog->isVisible());
    auto* screen = qobject_cast<MapPickerScreen*>(Navigator::instance().top());
    ASSERT_NE(screen, nullptr);
    screen->map()->setCentre({41.3874, 2.1686});
    screen->selectButton()->click();
    // Select closes the page first and the dialog takes the point when its own coroutine resumes,
    // so the position is waited for.
    ASSERT_TRUE(waitUntil([&] { return dialog->state().position().has_value(); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->coordinatesLabel()->text(), s("41.38740, 2.16860"));
    dialog->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return shown->done; }));
    // Taking a point is not saving: cancelling afterwards still ends the dialog without a value.
    EXPECT_FALSE(shown->value.has_value());
}

// ---- the places sheet ----

TEST_F(GroupPlacesTest, RowsGiveTheNameAndRadiusInListOrderOrTheSheetSaysThereAreNone)
{
    struct Case {
        double radius;
        bool notify;
        const char* subtitle;
    };
    // The radius is cut, not rounded, so 150.7 gives "150 m". It also stays in metres at 1000,
    // unlike the dialog's box, which says "1 km".
    const Case cases[] = {
        {1000, true, "1000 m radius · notifications on"},
        {150.7, false, "150 m radius"},
        {200, true, "200 m radius · notifications on"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ManagePlacesState::subtitleFor(samplePlace("x", "X", c.radius, c.notify)), s(c.subtitle)) << c.radius;

    // The places are passed out of alphabetical order, so the names below show that the sheet
    // keeps the caller's order.
    ManagePlacesSheet sheet({samplePlace("b", "School", 1000, true), samplePlace("a", "Allotment", 150.7, false)}, s("ann"),
        services());
    EXPECT_EQ(sheet.addButton()->toolTip(), s("Add place"));
    // The sheet is never shown here, so isHidden() is used: it tells whether the label itself was
    // hidden, whatever the state of its parent.
    EXPECT_TRUE(sheet.emptyLabel()->isHidden());
    QStringList names;
    for (QLabel* label : sheet.findChildren<QLabel*>(s("placeName")))
        names << label->text();
    EXPECT_EQ(names, (QStringList {s("School"), s("Allotment")}));
    EXPECT_EQ(sheet.rowOf(s("b"))->findChild<QLabel*>(s("placeSubtitle"))->text(), s("1000 m radius · notifications on"));

    ManagePlacesSheet none({}, s("ann"), services());
    EXPECT_FALSE(none.emptyLabel()->isHidden());
    EXPECT_EQ(none.emptyLabel()->text(), s("No places defined yet"));
}

TEST_F(GroupPlacesTest, OnlyDeleteDeletesAndTheDeletedRowLeavesAtOnce)
{
    const QString gym = addStoredPlace("Gym", 200, "ann", kNow.addDays(-3));
    const QString pool = addStoredPlace("Pool", 200, "ann", kNow.addDays(-2));
    ManagePlacesSheet sheet({storedPlace(gym), storedPlace(pool)}, s("ann"), services());

    struct Answer {
        const char* what;
        std::function<void(AppDialog&)> respond;
        bool deletes;
    };
    QString title, message, confirmVariant;
    const auto press = [&](const char* button) {
        // The texts are captured by reference so the test can read them after the dialog has gone.
        // The button name is copied, because it is a parameter of press and no longer exists when
        // the dialog calls back.
        return [&, button](AppDialog& d) {
            title = d.title();
            message = d.messageLabel()->text();
            confirmVariant = d.findChild<QPushButton*>(s("confirmButton"))->property("variant").toString();
            d.findChild<QPushButton*>(s(button))->click();
        };
    };
    // Delete has to come last, since the two refusals before it need the place to be still there.
    const Answer answers[] = {
        {"Cancel", press("cancelButton"), false},
        {"closed otherwise", [](AppDialog& d) { d.dismiss(); }, false},
        {"Delete", press("confirmButton"), true},
    };
    for (const Answer& a : answers) {
        setAppDialogResponder(a.respond);
        EXPECT_EQ(await(sheet.state().confirmDelete(storedPlace(gym))), a.deletes) << a.what;
        EXPECT_EQ(exists(s("groups/loc/places/") + gym), !a.deletes) << a.what;
        EXPECT_EQ(sheet.rowOf(gym) != nullptr, !a.deletes) << a.what;
    }
    // These hold what the last answered dialog showed, which is the one in which Delete was
    // pressed.
    EXPECT_EQ(title, s("Delete place"));
    EXPECT_EQ(message, s("Remove \"Gym\" from the group?"));
    EXPECT_EQ(confirmVariant, s("destructive"));
    EXPECT_TRUE(exists(s("groups/loc/places/") + pool));
    EXPECT_NE(sheet.rowOf(pool), nullptr);
    EXPECT_TRUE(sheet.emptyLabel()->isHidden());

    // Through the row's own button, the last place goes and the sheet says so.
    setAppDialogResponder(press("confirmButton"));
    sheet.deleteButtonOf(pool)->click();
    // The row goes when the delete has completed, not on the click, so its absence is waited for
    // before the store is checked.
    ASSERT_TRUE(waitUntil([&] { return sheet.rowOf(pool) == nullptr; }));
    EXPECT_FALSE(exists(s("groups/loc/places/") + pool));
    EXPECT_FALSE(sheet.emptyLabel()->isHidden());
    EXPECT_TRUE(banners.isEmpty());
}

TEST_F(GroupPlacesTest, AFailedDeleteSaysWhyAndThePlaceStays)
{
    const QString gym = addStoredPlace("Gym", 200, "ann", kNow.addDays(-3));
    // Ben confirms the delete, but the repository refuses him as he is not the owner. The row must
    // stay, because the place is still stored.
    signedIn = s("ben");
    ManagePlacesSheet sheet({storedPlace(gym)}, s("ben"), services());
    setAppDialogResponder([](AppDialog& d) { d.findChild<QPushButton*>(s("confirmButton"))->click(); });
    EXPECT_FALSE(await(sheet.state().confirmDelete(storedPlace(gym))));
    EXPECT_EQ(banners, QStringList {s("Could not delete place: ") + LocationRepository::placesOwnerMessage()});
    EXPECT_TRUE(exists(s("groups/loc/places/") + gym));
    EXPECT_NE(sheet.rowOf(gym), nullptr);
}

TEST_F(GroupPlacesTest, APlaceAddedFromTheSheetIsWrittenButItsListStaysAsItOpened)
{
    fix = DevicePositionFix {51.4545, -2.5879, 8};
    // Called with the dialog that the sheet's add button opens, and fills it in as a user would.
    // It must be set before the click.
    setAppDialogResponder([](AppDialog& d) {
        auto* dialog = qobject_cast<AddEditPlaceDialog*>(&d);
        ASSERT_NE(dialog, nullptr);
        dialog->nameField()->setText(s("Harbour"));
        dialog->radiusBox()->setCurrentIndex(0);
        emit dialog->radiusBox()->activated(0);
        dialog->notifySwitch()->setChecked(false);
        dialog->useLocationButton()->click();
        // Locating is asynchronous. Save becomes enabled once the position has arrived, as the
        // name is already set, so it serves as the sign to go on.
        ASSERT_TRUE(waitUntil([dialog] { return dialog->saveButton()->isEnabled(); }));
        dialog->saveButton()->click();
    });
    // The services are passed by value so that they live in the coroutine's frame while the sheet
    // is open. The sheet's task yields no value, so a true is returned in its place to mark that
    // it has closed.
    auto sheetDone = startAwaiting([](PlaceServices services) -> QCoro::Task<std::optional<bool>> {
        QCoro::Task<> shown = showManagePlacesSheet(QList<GroupPlace>(), s("ann"), std::move(services), nullptr);
        co_await std::move(shown);
        std::optional<bool> closed = true;
        co_return closed;
    }(services()));
    ManagePlacesSheet* sheet = nullptr;
    // The sheet opens inside the test's window some time after the call. The condition stores the
    // pointer as it looks, so sheet is set once the wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return (sheet = window_.findChild<ManagePlacesSheet*>()) != nullptr; }));
    sheet->addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return allPlaces().size() == 1; }));
    const GroupPlace stored = storedPlace(allPlaces().front().id());
    EXPECT_EQ(stored.name, s("Harbour"));
    EXPECT_EQ(stored.radiusMetres, 100);
    EXPECT_FALSE(stored.notifyOnArrival);
    EXPECT_DOUBLE_EQ(stored.lng, -2.5879);
    // The sheet shows the list it was given on opening, here an empty one. It goes on saying there
    // are no places although one is now stored.
    EXPECT_FALSE(sheet->emptyLabel()->isHidden());
    EXPECT_TRUE(sheet->findChildren<QLabel*>(s("placeName")).isEmpty());

    // Closing the sheet lets the awaiting task finish. It has to do so before TearDown takes the
    // window's pages and the fixture's services away.
    BottomSheet::of(sheet)->dismiss();
    ASSERT_TRUE(waitUntil([&] { return sheetDone->done; }));
}

} // namespace

} // namespace group_places_test
