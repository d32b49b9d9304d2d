/*
 * Tests the state behind the group location screen without any widgets: whose records are shown,
 * when the map is centred, how tracking starts and ends, and who hears of an arrival. SetUp()
 * stores a group with members of differing names, and open() attaches signal spies before it
 * starts the state. Positions set on the fixture's device pass through the state into Ann's stored
 * record and, near a place, into inboxes and local notices. The share windows are judged by the
 * fixed Clock, while timers run in real time, and several tests play the two against each other.
 * The last tests check the formatting helpers alone.
 */
#include "app/features/location/screens/group_location_state.h"

#include "tests/support/app_fixture.h"
#include "tests/support/recording_notifications.h"

#include <QGeoPositionInfoSource>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace group_location_state_test {

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::s;
using testing_support::textList;
using testing_support::waitUntil;

namespace {

// A missing key gives an empty Value, so a test can poll for a field before the document or the
// field exists; it just doesn't match yet.
Value field(const Map& map, const QString& key)
{
    const auto it = map.find(key);
    return it == map.end() ? Value() : it->second;
}

// Keeps the order of the records. Where the order is not part of what is tested, the caller sorts
// both sides before comparing.
QStringList uidsOf(const QList<MemberLocation>& records)
{
    QStringList out;
    for (const MemberLocation& r : records)
        out << r.uid;
    return out;
}

// A position source that answers an ask for the current position only when
// the test gives it one, so that two starts can wait on it together.
class HeldSource final : public QGeoPositionInfoSource {
public:
    HeldSource()
        : QGeoPositionInfoSource(nullptr)
    {
    }
    // No cached position is offered, so a caller can't get a first fix without waiting for give().
    QGeoPositionInfo lastKnownPosition(bool = false) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return NoError; }
    void startUpdates() override { }
    void stopUpdates() override { }
    // Notes the ask and leaves it open. A test waits on this count to know that a start has
    // reached the point of waiting for its first position.
    void requestUpdate(int) override { ++asked; }
    // Sends one position to whoever is connected, which answers the asks still open and also
    // serves as a regular update.
    void give(double lat, double lng)
    {
        emit positionUpdated(QGeoPositionInfo(QGeoCoordinate(lat, lng), QDateTime::currentDateTimeUtc()));
    }
    int asked = 0;
};

// Ann (signed in) owns the household whose location group "loc" holds Ann,
// Ben and Cat; the group document also lists Zed, whom the household does
// not, so the screen is handed only the first three.
class GroupLocationStateTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(kNow);
        ann = signUp(s("ann@example.org")).uid;
        members = QStringList {ann, s("ben"), s("cat")};
        // The group and the household differ by Zed on purpose; the tests use that to show that
        // the members handed to the screen decide, not the group document.
        put(s("groups/loc"), Map {{s("members"), textList(members + QStringList {s("zed")})}, {s("createdBy"), Value(ann)}});
        put(s("households/h"), Map {{s("createdBy"), Value(ann)}, {s("members"), textList(members)},
                                   {s("locationGroupId"), Value("loc")}, {s("name"), Value("Home")}});
        put(s("users/") + ann, Map {{s("householdId"), Value("h")}, {s("email"), Value("ann@example.org")}});
        put(s("users/ben"), Map {{s("householdId"), Value("h")}, {s("displayName"), Value("Ben")}, {s("email"), Value("b@x.org")}});
        // A display name of blanks only, which must count as no name, so that Cat goes by her
        // e-mail address.
        put(s("users/cat"), Map {{s("householdId"), Value("h")}, {s("displayName"), Value("  ")}, {s("email"), Value("cat@x.org")}});
    }
    void TearDown() override
    {
        // The state goes before the clock is released and the store is taken down, as it may still
        // be listening and tracking until then.
        state.reset();
        Clock::reset();
        AppFixture::TearDown();
    }

    // Builds settings with a free choice of window. An empty shareWith means the whole group, and
    // a non-empty one limits the record to those listed.
    static MemberLocation sharing(QStringList shareWith, QDateTime from, QDateTime until)
    {
        MemberLocation m;
        m.sharingEnabled = true;
        m.shareWithUids = std::move(shareWith);
        m.shareFrom = std::move(from);
        m.shareUntil = std::move(until);
        return m;
    }
    // Another member's record as their own app stores it.
    void putRecord(const QString& uid, MemberLocation m, std::optional<std::pair<double, double>> at)
    {
        m.uid = uid;
        // Without a position the record still shares, but has nothing to draw on the map.
        if (at) {
            m.hasPosition = true;
            m.lat = at->first;
            m.lng = at->second;
            m.accuracy = 8;
        }
        put(s("groups/loc/locations/") + uid, m.toFirestore());
    }
    void putPlace(const QString& id, const QString& name, double lat, double lng, double radius = 100)
    {
        GroupPlace p;
        p.name = name;
        p.lat = lat;
        p.lng = lng;
        p.radiusMetres = radius;
        p.createdBy = ann;
        put(s("groups/loc/places/") + id, p.toFirestore());
    }
    LocationRepository annRepo() const { return LocationRepository(s("loc")); }

    GroupLocationScreenState& open()
    {
        GroupLocationServices services;
        services.device = &device;
        // Shared with the test through notices, so that local notices can be read after the state
        // has shown them.
        services.notifications = std::shared_ptr<platform::LocalNotifications>(notices);
        state = std::make_unique<GroupLocationScreenState>(s("loc"), s("Home Location"), ann, true, members, services);
        // Both spies are connected before start(), as a signal sent during the start would
        // otherwise go uncounted.
        bodies = std::make_unique<QSignalSpy>(state.get(), &GroupLocationScreenState::bodyChanged);
        centres = std::make_unique<QSignalSpy>(state.get(), &GroupLocationScreenState::centreChosen);
        state->start();
        return *state;
    }
    // Reads the store once and does not wait for notices still on their way, so a test that
    // expects one polls this.
    int inboxSize(const QString& uid)
    {
        return await(store().collection(s("users/") + uid + s("/notifications")).get()).size();
    }
    QList<AppNotification> inbox(const QString& uid)
    {
        QList<AppNotification> out;
        const docstore::QuerySnapshot snapshot = await(store().collection(s("users/") + uid + s("/notifications")).get());
        for (const docstore::DocumentSnapshot& d : snapshot.docs())
            out << AppNotification::fromJson(d.id(), d.data());
        return out;
    }
    // Reads what is stored, not what the state holds in memory, so a test can tell whether a
    // change was really written.
    Map ownDoc() { return read(s("groups/loc/locations/") + ann); }

    const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    QString ann;
    QStringList members;
    // Declared before state and so destroyed after it; the state holds a plain pointer to this
    // device.
    DevicePosition device;
    std::shared_ptr<RecordingNotifications> notices = std::make_shared<RecordingNotifications>();
    std::unique_ptr<GroupLocationScreenState> state;
    std::unique_ptr<QSignalSpy> bodies;
    std::unique_ptr<QSignalSpy> centres;
};

TEST_F(GroupLocationStateTest, OnlyRecordsActiveForTheViewerWithAPositionAreShownAndTheMapCentresOnceOnTheirMean)
{
    // Ann's own window has not opened yet: her position is shown all the same.
    await(annRepo().updateSharingSettings(sharing({}, kNow.addSecs(3600), kNow.addSecs(7200))));
    await(annRepo().updateMyLocation(51.50, -0.10, 5));
    putRecord(s("cat"), sharing({}, kNow.addSecs(-60), kNow.addSecs(3600)), std::pair {51.52, -0.14});
    // Ben shares with Cat only.
    putRecord(s("ben"), sharing({s("cat")}, kNow.addSecs(-60), kNow.addSecs(3600)), std::pair {51.6, -0.2});
    // Zed is in the group document but not among the screen's members.
    putRecord(s("zed"), sharing({}, kNow.addSecs(-60), kNow.addSecs(3600)), std::pair {51.7, -0.3});

    GroupLocationScreenState& st = open();
    // Records and names load separately, so the wait covers both.
    ASSERT_TRUE(waitUntil([&] { return st.visibleRecords().size() == 2 && !st.memberNames().isEmpty(); }))
        << uidsOf(st.visibleRecords()).join(u',').toStdString() << " names " << st.memberNames().size();
    QStringList shown = uidsOf(st.visibleRecords());
    shown.sort();
    QStringList expected {ann, s("cat")};
    expected.sort();
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(st.displayEntries().size(), 2);
    EXPECT_FALSE(st.showsEmptyState());
    // The centre is the mean of the two shown records: (51.50 + 51.52) / 2 = 51.51 and (-0.10 -
    // 0.14) / 2 = -0.12. Ben's or Zed's position would have shifted it.
    ASSERT_EQ(centres->count(), 1);
    const GeoPoint centre = centres->at(0).at(0).value<GeoPoint>();
    EXPECT_NEAR(centre.lat, 51.51, 1e-9);
    EXPECT_NEAR(centre.lng, -0.12, 1e-9);
    // Names: the display name, else the e-mail when it is blank.
    EXPECT_EQ(st.memberNames().value(s("ben")), s("Ben"));
    EXPECT_EQ(st.memberNames().value(s("cat")), s("cat@x.org"));
    EXPECT_EQ(st.memberNames().value(ann), s("ann@example.org"));

    // Cat's record without a position: nothing to draw, and no new centre.
    const int before = int(bodies->count());
    putRecord(s("cat"), sharing({}, kNow.addSecs(-60), kNow.addSecs(3600)), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return bodies->count() > before && st.visibleRecords().size() == 1; }));
    EXPECT_EQ(uidsOf(st.visibleRecords()), QStringList {ann});
    // Ann's position alone would give another mean, but the map must not jump once it has been
    // centred.
    EXPECT_EQ(centres->count(), 1);
}

TEST_F(GroupLocationStateTest, WithNobodyAndNoPlaceTheEmptyStateShowsAndAPlaceAloneCentresTheMapOnIt)
{
    GroupLocationScreenState& st = open();
    // The empty state is judged after two body changes, not on a state that has loaded nothing
    // yet.
    ASSERT_TRUE(waitUntil([&] { return bodies->count() >= 2; }));
    EXPECT_TRUE(st.showsEmptyState());
    EXPECT_EQ(centres->count(), 0);
    EXPECT_EQ(st.initialCentre(), GroupLocationScreenState::kFallbackCentre);

    putPlace(s("p1"), s("School"), 51.49, -0.11);
    putPlace(s("p2"), s("Park"), 51.40, -0.20);
    ASSERT_TRUE(waitUntil([&] { return st.places().size() == 2; }));
    EXPECT_FALSE(st.showsEmptyState());
    ASSERT_EQ(centres->count(), 1);
    // The first place is taken as it stands. The mean of the two would have been 51.445, and the
    // arrival of the second must not centre the map again.
    EXPECT_EQ(centres->at(0).at(0).value<GeoPoint>(), (GeoPoint {51.49, -0.11}));
    EXPECT_EQ(centres->at(0).at(1).toInt(), GroupLocationScreenState::kZoom);
}

TEST_F(GroupLocationStateTest, StayingAtAPlaceAnnouncesOneArrivalAndComingBackAnother)
{
    await(annRepo().updateSharingSettings(sharing({}, kNow.addSecs(-60), kNow.addSecs(3600))));
    putPlace(s("school"), s("School"), 51.5, -0.12, 150);
    GroupLocationScreenState& st = open();
    // A position set before the places are loaded would have nothing to be compared with, so
    // tracking, the place and the notifications must all be ready first.
    ASSERT_TRUE(waitUntil([&] { return device.updating() && st.places().size() == 1 && st.notificationsReady(); }));
    EXPECT_TRUE(st.isTracking());

    // 0.0001 degrees of latitude is about 11 m, so all four positions lie well inside the radius
    // of 150 m and make up a single stay.
    for (const double lat : {51.5, 51.5001, 51.4999, 51.5})
        device.setManualPosition(lat, -0.12, 5);
    // Far away, then written: every position before it has been judged.
    device.setManualPosition(51.6, -0.12, 5);
    ASSERT_TRUE(waitUntil([&] { return field(ownDoc(), s("lat")) == Value(51.6); }));
    ASSERT_EQ(inboxSize(s("ben")), 1);
    EXPECT_EQ(inboxSize(s("cat")), 1);
    // Ann gets no inbox entry for her own arrival; she is told by the local notice checked below.
    EXPECT_EQ(inboxSize(ann), 0);
    const AppNotification notice = inbox(s("ben")).front();
    EXPECT_EQ(notice.type, s("location_arrival"));
    EXPECT_EQ(notice.title, s("ann@example.org arrived at School"));
    EXPECT_EQ(notice.body, s("Home Location"));
    EXPECT_EQ(field(notice.data, s("groupId")), Value("loc"));
    EXPECT_EQ(field(notice.data, s("placeName")), Value("School"));
    EXPECT_FALSE(notice.isRead);
    ASSERT_EQ(notices->shown.size(), 1);
    EXPECT_EQ(notices->shown.front().title, s("You arrived at School"));
    EXPECT_EQ(notices->shown.front().channelId, s("location_arrivals"));
    EXPECT_EQ(notices->shown.front().channelName, s("Location arrivals"));
    // The id is derived from the place's id, so it can be worked out again from the place alone.
    EXPECT_EQ(notices->shown.front().id, GroupLocationScreenState::arrivalNoticeId(s("school")));

    // Inside again after having left: Ben's inbox and the local notices each go from one to two.
    device.setManualPosition(51.5, -0.12, 5);
    ASSERT_TRUE(waitUntil([&] { return inboxSize(s("ben")) == 2; }));
    EXPECT_TRUE(waitUntil([&] { return notices->shown.size() == 2; }));
}

TEST_F(GroupLocationStateTest, AnArrivalGoesToTheListedMembersOrEveryOtherMember)
{
    // Each case pairs a share list with the members who should hear of an arrival. Ann is never
    // among them, not even when the list is empty.
    struct Case {
        QStringList shareWith;
        QStringList recipients;
    };
    const Case cases[] = {
        {{s("ben")}, {s("ben")}},
        {{}, {s("ben"), s("cat")}},
        // Someone listed who is not a member hears nothing.
        {{s("cat"), s("zed")}, {s("cat")}},
    };
    GroupLocationScreenState& st = open();
    for (const Case& c : cases) {
        await(st.save(sharing(c.shareWith, kNow.addSecs(-60), kNow.addSecs(3600)), false));
        EXPECT_EQ(st.arrivalRecipients(), c.recipients) << c.shareWith.join(u',').toStdString();
    }

    // And the notices land only there.
    putPlace(s("shop"), s("Shop"), 51.5, -0.12);
    // Ben alone is listed now, so the arrival at the shop must reach him and leave Cat's inbox
    // empty.
    await(st.save(sharing({s("ben")}, kNow.addSecs(-60), kNow.addSecs(3600)), true));
    ASSERT_TRUE(waitUntil([&] { return device.updating() && st.places().size() == 1; }));
    device.setManualPosition(51.5, -0.12, 5);
    ASSERT_TRUE(waitUntil([&] { return inboxSize(s("ben")) == 1; }));
    EXPECT_EQ(inboxSize(s("cat")), 0);
}

TEST_F(GroupLocationStateTest, TheFirstPositionAfterTheEndSwitchesSharingOffAndStopsTracking)
{
    await(annRepo().updateSharingSettings(sharing({}, kNow.addSecs(-60), kNow.addSecs(60))));
    await(annRepo().updateMyLocation(51.5, -0.1, 5));
    GroupLocationScreenState& st = open();
    ASSERT_TRUE(waitUntil([&] { return device.updating(); }));
    EXPECT_EQ(st.shareButtonText(), s("Sharing"));

    // Not yet through the timer: the clock jumps, the position comes first.
    Clock::setFixed(kNow.addSecs(120));
    device.setManualPosition(51.51, -0.1, 5);
    ASSERT_TRUE(waitUntil([&] { return !st.isTracking(); }));
    EXPECT_FALSE(device.updating());
    // Read without a further wait: by the time tracking is off, the switch-off has to be in the
    // store.
    EXPECT_EQ(field(ownDoc(), s("sharingEnabled")), Value(false));
    // The late position is not written, and the one stored earlier is removed as well.
    EXPECT_FALSE(ownDoc().contains(s("lat")));
    EXPECT_EQ(st.shareButtonText(), s("Share location"));
    EXPECT_EQ(st.shareButtonIcon(), s("my_location"));
    EXPECT_EQ(st.headerSubtitle(), s("Location"));
}

TEST_F(GroupLocationStateTest, AtTheEndOfTheWindowTheHeaderAndButtonTurnBackWithoutAPosition)
{
    // The window ends 300 ms after kNow, short enough for a real timer to run out during the test.
    await(annRepo().updateSharingSettings(sharing({}, kNow.addSecs(-60), kNow.addMSecs(300))));
    await(annRepo().updateMyLocation(51.5, -0.1, 5));
    GroupLocationScreenState& st = open();
    ASSERT_TRUE(waitUntil([&] { return device.updating(); }));
    EXPECT_EQ(st.headerSubtitle(), s("Sharing until ") + GroupLocationScreenState::formatDateTime(kNow.addMSecs(300)));
    // Created once tracking runs, so that changes reported during the opening are not counted.
    QSignalSpy own(&st, &GroupLocationScreenState::ownChanged);
    // The fixed clock would stay at kNow for good. It is moved past the end so that the window
    // counts as over when the timer fires.
    Clock::setFixed(kNow.addSecs(1));
    // The header is worked out again when the state says the own record changed.
    ASSERT_TRUE(waitUntil([&] { return own.count() >= 1; }));
    EXPECT_EQ(st.headerSubtitle(), s("Location"));
    EXPECT_EQ(st.shareButtonText(), s("Share location"));
    EXPECT_FALSE(st.isTracking());
    // The stored record may change later than the header, hence a wait of its own.
    EXPECT_TRUE(waitUntil([&] { return field(ownDoc(), s("sharingEnabled")) == Value(false); }));
    EXPECT_FALSE(ownDoc().contains(s("lat")));
}

TEST_F(GroupLocationStateTest, ARecordThatRanOutWhileTheScreenWasClosedIsSwitchedOffOnOpening)
{
    // The window closed an hour before kNow. No position is given and the clock is not moved, so
    // opening the screen alone has to clear the record.
    await(annRepo().updateSharingSettings(sharing({}, kNow.addSecs(-7200), kNow.addSecs(-3600))));
    await(annRepo().updateMyLocation(51.5, -0.1, 5));
    GroupLocationScreenState& st = open();
    ASSERT_TRUE(waitUntil([&] { return field(ownDoc(), s("sharingEnabled")) == Value(false); }));
    EXPECT_FALSE(ownDoc().contains(s("lat")));
    EXPECT_FALSE(st.isTracking());
    EXPECT_EQ(st.shareButtonText(), s("Share location"));
}

TEST_F(GroupLocationStateTest, SaveStoresTheSettingsAndTracksAndDisableEndsBoth)
{
    GroupLocationScreenState& st = open();
    ASSERT_TRUE(waitUntil([&] { return !st.memberNames().isEmpty(); }));
    // Nothing has been saved yet, so there is no record at all, which is not the same as one with
    // sharing switched off.
    EXPECT_FALSE(st.ownRecord().has_value());
    EXPECT_EQ(st.headerSubtitle(), s("Location"));

    await(st.save(sharing({s("ben")}, kNow.addSecs(-60), kNow.addSecs(3600)), true));
    ASSERT_TRUE(st.ownRecord().has_value());
    EXPECT_TRUE(st.isTracking());
    EXPECT_TRUE(device.updating());
    EXPECT_EQ(st.shareButtonText(), s("Sharing"));
    EXPECT_EQ(st.shareButtonIcon(), s("location_on"));
    EXPECT_EQ(strings(field(ownDoc(), s("shareWithUids"))), QStringList {s("ben")});
    // The device had no position to give: none was written.
    EXPECT_FALSE(ownDoc().contains(s("lat")));

    // The sheet is given the other members in the order of members, without Ann, and under the
    // names the screen uses, so Cat appears by e-mail address.
    const LocationSharingSheetArgs args = st.sharingSheetArgs();
    EXPECT_EQ(args.groupId, s("loc"));
    ASSERT_TRUE(args.own.has_value());
    EXPECT_EQ(args.otherMembers, (QList<std::pair<QString, QString>> {{s("ben"), s("Ben")}, {s("cat"), s("cat@x.org")}}));

    // Called through the sheet's own arguments, to show that its switch ends tracking and updates
    // the stored record.
    await(args.disable());
    EXPECT_FALSE(st.isTracking());
    EXPECT_FALSE(device.updating());
    // The record is kept with sharing off; disabling does not remove it.
    EXPECT_FALSE(st.ownRecord()->sharingEnabled);
    EXPECT_EQ(field(ownDoc(), s("sharingEnabled")), Value(false));
    EXPECT_EQ(st.headerSubtitle(), s("Location"));
}

TEST_F(GroupLocationStateTest, OverlappingStartsFollowTheDeviceOnceAndAStopEndsIt)
{
    auto* source = new HeldSource;
    // With this source in place the test alone decides when a position arrives.
    device.setSource(source);
    await(annRepo().updateSharingSettings(sharing({}, kNow.addSecs(-60), kNow.addSecs(3600))));
    GroupLocationScreenState& st = open();
    // The opening's start waits for a first position; saving the sheet
    // starts again before it has one.
    ASSERT_TRUE(waitUntil([&] { return source->asked == 1; }));
    await(st.save(sharing({}, kNow.addSecs(-60), kNow.addSecs(7200)), true));
    // Both starts are now waiting for the same first position. If each went on to follow the
    // device by itself, every later position would be written twice.
    ASSERT_TRUE(waitUntil([&] { return source->asked == 2; }));

    // Each position, the first included, is written once. The wait after
    // each gives a second write, were there one, the time to land.
    for (const double lat : {51.50, 51.60, 51.70}) {
        // Taken anew for each position. The save above has already finished, so its own commit is
        // not counted here.
        const int before = engine_->commits;
        source->give(lat, -0.12);
        ASSERT_TRUE(waitUntil([&] { return field(ownDoc(), s("lat")) == Value(lat); })) << lat;
        QTest::qWait(100);
        // The steps of 0.1 degrees are about 11 km, far beyond the 50 m filter, so one commit is
        // due for each position.
        EXPECT_EQ(engine_->commits - before, 1) << lat;
    }
    EXPECT_TRUE(st.isTracking());
    EXPECT_TRUE(device.updating());

    st.stopTracking();
    EXPECT_FALSE(st.isTracking());
    EXPECT_FALSE(device.updating());
    const int before = engine_->commits;
    // The source still sends after the stop, so this shows that nobody writes any more: no commit
    // follows and 51.70 stays the last stored latitude.
    source->give(51.80, -0.12);
    QTest::qWait(100);
    EXPECT_EQ(engine_->commits, before);
    EXPECT_EQ(field(ownDoc(), s("lat")), Value(51.70));
}

TEST_F(GroupLocationStateTest, RetryListensAgainAfterAnError)
{
    setReadsFail(true);
    GroupLocationScreenState& st = open();
    ASSERT_TRUE(waitUntil([&] { return st.locationsError().has_value(); }));
    // A failed load is not an empty group, so the empty state must stay away while there is an
    // error.
    EXPECT_FALSE(st.showsEmptyState());
    setReadsFail(false);
    st.retry();
    ASSERT_TRUE(waitUntil([&] { return !st.locationsError() && st.showsEmptyState(); }));
}

TEST(GroupLocationFormats, AgesReadAsThePersonWouldSayThem)
{
    // Passed in as an argument, so these ages do not depend on the Clock.
    const QDateTime now = QDateTime(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC);
    struct Case {
        qint64 secondsAgo;
        QString expected;
    };
    // The cases sit at the edges of the units. Units are cut off, not rounded: 23 h 59 min still
    // reads 23h. From 24 hours on the date is shown, and a time in the future counts as just now.
    const Case cases[] = {
        {59, s("Just now")},
        {60, s("1 min ago")},
        {59 * 60, s("59 min ago")},
        {60 * 60, s("1h ago")},
        {23 * 3600 + 59 * 60, s("23h ago")},
        {24 * 3600, GroupLocationScreenState::formatDateTime(now.addSecs(-24 * 3600))},
        {-600, s("Just now")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroupLocationScreenState::timeAgo(now.addSecs(-c.secondsAgo), now), c.expected) << c.secondsAgo;
    // Given in local time, so the expected text is the same in any time zone. The day has no
    // leading zero, but the hour does.
    const QDateTime local(QDate(2026, 3, 5), QTime(7, 5));
    EXPECT_EQ(GroupLocationScreenState::formatDateTime(local), s("5 Mar 07:05"));
}

TEST(GroupLocationFormats, TheArrivalNoticeIdIsTheSameNumberInEveryRun)
{
    // FNV-1a of the bytes, kept to 31 bits: fixed values, not a seeded hash.
    EXPECT_EQ(GroupLocationScreenState::arrivalNoticeId(s("school")), GroupLocationScreenState::arrivalNoticeId(s("school")));
    // The line above would also hold for a hash seeded once per run; a fixed number would not.
    EXPECT_EQ(GroupLocationScreenState::arrivalNoticeId(s("school")), 525442249);
    // 2166136261 is FNV-1a's starting value and is too large for a 32-bit int. Clearing the top
    // bit gives 18652613, and in the same way keeps an id from turning negative.
    EXPECT_EQ(GroupLocationScreenState::arrivalNoticeId(s("")), int(2166136261u & 0x7fffffffu));
    EXPECT_NE(GroupLocationScreenState::arrivalNoticeId(s("school")), GroupLocationScreenState::arrivalNoticeId(s("shop")));
    EXPECT_GE(GroupLocationScreenState::arrivalNoticeId(s("a-very-long-place-id-0123456789")), 0);
}

} // namespace

} // namespace group_location_state_test
