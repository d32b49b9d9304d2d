/*
 * Drives the whole group location screen, from stored documents to the widgets a person sees.
 * SetUp() stores the group, the household and Ben's user document, and open() builds the screen
 * with the fixture's own device and recorded notifications. The tests then follow the screen
 * between its map, empty and error pages, and check the header, the share button, the markers and
 * a member's details. Screen updates follow store changes with a delay, so page changes are polled
 * for. The clock and the shared tile source are global, so TearDown() puts both back.
 */
#include "app/features/location/screens/group_location_screen.h"
#include "app/features/location/widgets/map_tile_source.h"
#include "app/features/location/widgets/tile_map_widget.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/relative_time_ticker.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/floating_action_button.h"

#include "tests/support/app_fixture.h"
#include "tests/support/recording_notifications.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace group_location_screen_test {

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::s;
using testing_support::textList;
using testing_support::waitUntil;

namespace {

// Ann, signed in, with Ben in the location group "loc"; the map's tiles
// come from a closed local port.
class GroupLocationScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The share windows in these tests are measured from kNow, so the clock is held there and
        // can't run past the end of one.
        Clock::setFixed(kNow);
        MapTileSource::Options options;
        options.urlTemplate = s("http://127.0.0.1:9/{z}/{x}/{y}.png");
        tiles = std::make_unique<MapTileSource>(options);
        // The shared source is a plain pointer to an object the fixture owns, so it must be
        // cleared again before tiles is destroyed.
        MapTileSource::setSharedForTesting(tiles.get());
        ann = signUp(s("ann@example.org")).uid;
        members = QStringList {ann, s("ben")};
        put(s("groups/loc"), Map {{s("members"), textList(members)}, {s("createdBy"), Value(ann)}});
        put(s("households/h"), Map {{s("createdBy"), Value(ann)}, {s("members"), textList(members)},
                                   {s("locationGroupId"), Value("loc")}});
        // Ben has a display name; Ann is given none and appears below under her e-mail address.
        put(s("users/ben"), Map {{s("displayName"), Value("Ben")}, {s("householdId"), Value("h")}});
    }
    void TearDown() override
    {
        // The screen goes first, while the tile source, the device and the fixed clock it works
        // with are still in place.
        screen.reset();
        MapTileSource::setSharedForTesting(nullptr);
        Clock::reset();
        AppFixture::TearDown();
    }

    // Builds and shows a fresh screen. A second call destroys the screen of the first, so a
    // reference kept from the earlier call is no longer valid.
    GroupLocationScreen& open(bool mayManage = true)
    {
        GroupLocationServices services;
        // Lent, not handed over: the device belongs to the fixture, which lets a test read back
        // what the screen has set on it.
        services.device = &device;
        services.notifications = std::shared_ptr<platform::LocalNotifications>(std::make_shared<RecordingNotifications>());
        screen = std::make_unique<GroupLocationScreen>(s("loc"), s("Home Location"), ann, mayManage, members, services);
        screen->resize(800, 600);
        screen->show();
        return *screen;
    }
    // Makes a record whose window opened a minute before kNow, so that it is active until the
    // given time. With no names in the share list it is meant for the whole group.
    MemberLocation sharing(QDateTime until) const
    {
        MemberLocation m;
        m.sharingEnabled = true;
        m.shareFrom = kNow.addSecs(-60);
        m.shareUntil = std::move(until);
        return m;
    }

    const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    std::unique_ptr<MapTileSource> tiles;
    QString ann;
    QStringList members;
    DevicePosition device;
    std::unique_ptr<GroupLocationScreen> screen;
};

TEST_F(GroupLocationScreenTest, TheHeaderAndTheButtonSayWhetherTheUserIsSharing)
{
    // Settings and position are both stored before the screen opens, so it starts out already
    // sharing. The accuracy of 7.6 comes back rounded in the details, as ±8 m.
    const LocationRepository repo(s("loc"));
    await(repo.updateSharingSettings(sharing(kNow.addSecs(3600))));
    await(repo.updateMyLocation(51.5, -0.12, 7.6));
    GroupLocationScreen& sc = open();
    ASSERT_TRUE(waitUntil([&] { return sc.shareButton()->text() == s("Sharing"); }));
    EXPECT_EQ(sc.header()->titleLabel()->text(), s("Home Location"));
    EXPECT_EQ(sc.header()->secondLineLabel()->text(),
        s("Sharing until ") + GroupLocationScreenState::formatDateTime(kNow.addSecs(3600)));
    // The button may change before the map has drawn its marker, so the page and the marker get a
    // wait of their own.
    ASSERT_TRUE(waitUntil([&] { return sc.currentPage() == sc.mapPage() && sc.map()->markers().size() == 1; }));
    const MapMarker& me = sc.map()->markers().front();
    // The button sits inside the body, over the map.
    EXPECT_TRUE(sc.shareButton()->isVisible());
    // geometry() is in the parent's coordinates, which is why it can be compared with the parent's
    // rect() as it is.
    EXPECT_TRUE(sc.shareButton()->parentWidget()->rect().contains(sc.shareButton()->geometry()));
    EXPECT_EQ(me.kind, MapMarkerKind::avatar);
    EXPECT_EQ(me.initial, s("A"));
    EXPECT_EQ(me.colour, AppThemes::current().colors.primary);

    // The details of one's own marker.
    const MemberLocation record = sc.state()->visibleRecords().front();
    // The test owns this widget and never shows it, so it is deleted at the end of the test.
    std::unique_ptr<QWidget> detail(sc.memberDetailContent(record));
    QStringList texts;
    for (const QLabel* label : detail->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(s("ann@example.org")));
    EXPECT_TRUE(texts.contains(s("(You)")));
    EXPECT_TRUE(texts.contains(s("Last updated: Just now")));
    EXPECT_TRUE(texts.contains(s("Accuracy: ±8 m")));
    EXPECT_TRUE(texts.contains(s("Sharing until: ") + GroupLocationScreenState::formatDateTime(kNow.addSecs(3600))));
    // Left open, the sheet's age moves on with the clock.
    Clock::setFixed(record.updatedAt.addSecs(5 * 60));
    // Takes the place of the ticker's timer, so that the open details work out their age again at
    // once.
    RelativeTimeTicker::instance().tickForTesting();
    auto* updated = detail->findChild<QWidget*>(s("detailRow_Last updated"));
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(updated->findChild<QLabel*>(s("detailText"))->text(), s("Last updated: 5 min ago"));
    // Back to kNow, so that the rest of the test runs inside the one-hour share window.
    Clock::setFixed(kNow);
    // Bold under the app's style, which sets the title role's weight.
    AppThemes::apply(AppThemeMode::light);
    auto* name = detail->findChild<QLabel*>(s("memberDetailName"));
    ASSERT_NE(name, nullptr);
    // A widget that has not been shown has not had its style applied yet; without this the font
    // would still be the unstyled one.
    name->ensurePolished();
    EXPECT_GE(name->font().weight(), QFont::Bold);

    // The button is right as soon as disable() has finished, whereas the header may follow later
    // and is waited for.
    await(sc.state()->disable());
    EXPECT_EQ(sc.shareButton()->text(), s("Share location"));
    EXPECT_EQ(sc.shareButton()->iconName(), s("my_location"));
    EXPECT_TRUE(waitUntil([&] { return sc.header()->secondLineLabel()->text() == s("Location"); }));
}

TEST_F(GroupLocationScreenTest, ManagePlacesIsOfferedOnlyToThoseWhoMayManageThem)
{
    for (const bool may : {true, false}) {
        GroupLocationScreen& sc = open(may);
        if (may) {
            ASSERT_NE(sc.managePlacesButton(), nullptr);
            EXPECT_EQ(sc.managePlacesButton()->toolTip(), s("Manage places"));
        } else {
            EXPECT_EQ(sc.managePlacesButton(), nullptr);
            // The button must be missing from the header altogether; a hidden one would still be
            // found here.
            EXPECT_TRUE(sc.header()->findChildren<QToolButton*>(s("managePlacesButton")).isEmpty());
        }
    }
}

TEST_F(GroupLocationScreenTest, AFailedListShowsTheMessageAndRetryListensAgain)
{
    // Set before open(), so that the very first listen fails.
    setReadsFail(true);
    GroupLocationScreen& sc = open();
    ASSERT_TRUE(waitUntil([&] { return sc.currentPage() == sc.errorPage(); }));
    EXPECT_EQ(sc.errorMessage()->text(), s("Location data unavailable. Please check your connection and try again."));
    EXPECT_EQ(sc.retryButton()->text(), s("Retry"));
    setReadsFail(false);
    sc.retryButton()->click();
    // Nobody shares and no place is stored, so a listen that works ends on the empty page.
    EXPECT_TRUE(waitUntil([&] { return sc.currentPage() == sc.emptyPage(); }));
}

TEST_F(GroupLocationScreenTest, TheEmptyStateGivesWayToThePlacesAndTheMapSetsAPositionByHand)
{
    GroupLocationScreen& sc = open();
    ASSERT_TRUE(waitUntil([&] { return sc.currentPage() == sc.emptyPage(); }));
    EXPECT_EQ(sc.emptyTitle()->text(), s("No one is sharing their location"));
    EXPECT_EQ(sc.emptyHint()->text(), s("Tap \"Share location\" to share yours"));
    EXPECT_TRUE(sc.setPositionButton()->isVisible());
    EXPECT_EQ(sc.setPositionButton()->text(), s("Set my position"));

    GroupPlace place;
    place.name = s("School");
    place.lat = 51.49;
    place.lng = -0.11;
    place.radiusMetres = 250;
    place.createdBy = ann;
    put(s("groups/loc/places/p1"), place.toFirestore());
    // Still nobody is sharing: a place alone is enough to bring up the map.
    ASSERT_TRUE(waitUntil([&] { return sc.currentPage() == sc.mapPage(); }));
    ASSERT_EQ(sc.map()->markers().size(), 1u);
    EXPECT_EQ(sc.map()->markers().front().kind, MapMarkerKind::placePin);
    EXPECT_EQ(sc.map()->markers().front().label, s("School"));
    ASSERT_EQ(sc.map()->circles().size(), 1u);
    // The circle takes its radius from the place, in metres, while its fill and stroke are fixed
    // by the screen.
    EXPECT_EQ(sc.map()->circles().front().radiusMetres, 250);
    EXPECT_EQ(sc.map()->circles().front().fill.alpha(), 40);
    EXPECT_EQ(sc.map()->circles().front().strokeWidth, 1.5);
    // With no member on the map, it centres on the place itself.
    EXPECT_NEAR(sc.map()->centre().lat, 51.49, 1e-6);
    EXPECT_EQ(sc.map()->zoom(), GroupLocationScreenState::kZoom);

    // The middle of the widget shows the map's centre, so the menu opened there should yield the
    // place's own coordinates. The tolerance of 1e-4 degrees, looser than the one above, leaves
    // room for rounding to whole pixels.
    const QPoint middle(sc.map()->width() / 2, sc.map()->height() / 2);
    std::unique_ptr<QMenu> menu(sc.mapMenu(middle));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), s("Set my position here"));
    // The action is triggered directly, as popping the menu up would wait for a person to choose.
    menu->actions().front()->trigger();
    // This is the device lent to the screen in open(), so the menu has acted on the real object
    // and not just on the map.
    ASSERT_TRUE(device.manualPosition().has_value());
    EXPECT_NEAR(device.manualPosition()->latitude, 51.49, 1e-4);
    EXPECT_NEAR(device.manualPosition()->longitude, -0.11, 1e-4);
}

} // namespace

} // namespace group_location_screen_test
