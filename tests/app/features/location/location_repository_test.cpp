/*
 * Runs the location repository against a seeded test store, acting for different people by giving
 * each repository a function that returns the wanted uid. The tests follow records from saving
 * settings and positions, through what each viewer's live list shows, to their removal when
 * sharing ends, a household is left or the group is cleared. Single calls are awaited and their
 * refusals compared as error codes, while live lists report through callbacks that the tests wait
 * for. The clock is pinned by the fixture, and the test that needs time to pass releases it first.
 */
#include "app/features/location/repositories/location_repository.h"
#include "app/shared/services/household_repository.h"

#include "tests/support/app_fixture.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace location_repository_test {

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::s;
using testing_support::textList;
using testing_support::waitUntil;

namespace {

// Keeps the order of the list, so comparing the result also checks the order of delivery.
QStringList uidsOf(const QList<MemberLocation>& records)
{
    QStringList out;
    for (const MemberLocation& r : records)
        out << r.uid;
    return out;
}

// Ann owns household h, whose location group "loc" holds Ann, Ben and Cat;
// Zed is in neither.
class LocationRepositoryTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(kNow);
        // Two documents decide what a person may do in these tests: the group's member list opens
        // the records and places for reading, and the household's createdBy makes Ann the one who
        // may change places and clear the group.
        put(s("groups/loc"), Map {{s("members"), textList({s("ann"), s("ben"), s("cat")})}, {s("createdBy"), Value("ann")}});
        put(s("households/h"), Map {{s("createdBy"), Value("ann")}, {s("members"), textList({s("ann"), s("ben"), s("cat")})},
                                   {s("locationGroupId"), Value("loc")}, {s("name"), Value("Home")}});
        for (const char* uid : {"ann", "ben", "cat"})
            put(s("users/") + QString::fromLatin1(uid), Map {{s("householdId"), Value("h")}});
        // Ben's profile holds his name and photo under full_name and photo_url. The settings test
        // expects them to turn up as displayName and photoUrl in his record.
        put(s("users/ben"), Map {{s("householdId"), Value("h")}, {s("full_name"), Value("Ben Old")}, {s("photo_url"), Value("b.png")}});
    }
    void TearDown() override
    {
        // The pinned time is shared by the whole process, so without this later tests would go on
        // running at kNow.
        Clock::reset();
        AppFixture::TearDown();
    }

    // The uid comes from the function passed in and not from a sign-in, so one test can act for
    // several people in turn. The id is captured by value because the function is called after
    // this one has returned.
    static LocationRepository repo(const char* uid)
    {
        const QString id = QString::fromLatin1(uid);
        return LocationRepository(s("loc"), [id] { return id; });
    }
    static MemberLocation settings(QStringList shareWith, QDateTime from, QDateTime until)
    {
        MemberLocation m;
        m.sharingEnabled = true;
        m.shareWithUids = std::move(shareWith);
        m.shareFrom = std::move(from);
        m.shareUntil = std::move(until);
        return m;
    }
    Map record(const char* uid) { return read(s("groups/loc/locations/") + QString::fromLatin1(uid)); }

    // What `uid`'s live list holds once it has delivered.
    QStringList seenBy(const char* uid)
    {
        // Two optionals tell "delivered an empty list" from "nothing delivered yet". An error is
        // returned as a single entry starting with "error: ", so lists and refusals can be
        // compared in the same way.
        std::optional<QList<MemberLocation>> got;
        std::optional<QString> error;
        // The callbacks write to the two locals above by reference. Being declared after them, the
        // subscription is destroyed before them.
        LocationSubscription sub = repo(uid).streamLocations(
            [&](const QList<MemberLocation>& list) { got = list; }, [&](const docstore::StoreError& e) { error = e.code(); });
        EXPECT_TRUE(waitUntil([&] { return got || error; }));
        if (error)
            return {QStringLiteral("error: ") + *error};
        // After a timeout the expectation above has already failed, and the empty list only lets
        // the test go on.
        return got ? uidsOf(*got) : QStringList {};
    }

    const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
};

TEST_F(LocationRepositoryTest, AViewerGetsTheirOwnRecordAndThoseActiveForThemAndNothingOutsideTheGroup)
{
    // The window starts a minute before the pinned time, because a record is not yet active at the
    // very instant of its start.
    await(repo("ben").updateSharingSettings(settings({s("ann")}, kNow.addSecs(-60), kNow.addSecs(3600))));
    await(repo("cat").updateSharingSettings(settings({}, kNow.addSecs(-60), kNow.addSecs(3600))));
    await(repo("ann").disableSharing());
    // A former member's record, open to everyone, is shown to nobody.
    put(s("groups/loc/locations/zed"), settings({}, kNow.addSecs(-60), kNow.addSecs(3600)).toFirestore());

    // Ann's own record is switched off and still comes first in her list: a viewer's own record is
    // shown whether it is active or not.
    EXPECT_EQ(seenBy("ann"), (QStringList {s("ann"), s("ben"), s("cat")}));
    // Cat shares with every member, Ben with Ann only.
    EXPECT_EQ(seenBy("ben"), (QStringList {s("ben"), s("cat")}));
    // Cat is not listed by Ben.
    EXPECT_EQ(seenBy("cat"), QStringList {s("cat")});
    EXPECT_EQ(seenBy("zed"), QStringList {s("error: permission-denied")});

    // Reading settings, sending a position and switching off are all refused to Zed, although a
    // record under his id exists.
    for (const auto& call : {errorCodeOf(repo("zed").getMySettings()), errorCodeOf(repo("zed").updateMyLocation(1, 1, 1)),
             errorCodeOf(repo("zed").disableSharing())})
        EXPECT_EQ(call, s("permission-denied"));
    // With no uid at all the code is a different one from that of a known person who is not a
    // member.
    EXPECT_EQ(errorCodeOf(LocationRepository(s("loc"), [] { return QString(); }).getMySettings()), s("unauthenticated"));
}

TEST_F(LocationRepositoryTest, TheListFollowsMembershipAndTheOpeningAndClosingOfWindows)
{
    // The list has to change as time goes by, which it could not do under a pinned clock.
    Clock::reset();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The window opens 300 ms from now and closes 900 ms from now. Ann has no record of her own,
    // so the deliveries should be an empty list, then Ben, then an empty list again.
    await(repo("ben").updateSharingSettings(settings({}, now.addMSecs(300), now.addMSecs(900))));
    std::vector<QStringList> deliveries;
    std::optional<QString> error;
    LocationSubscription sub = repo("ann").streamLocations([&](const QList<MemberLocation>& list) { deliveries.push_back(uidsOf(list)); },
        [&](const docstore::StoreError& e) { error = e.code(); });
    // Each wait is an ASSERT because back() on an empty vector is undefined.
    ASSERT_TRUE(waitUntil([&] { return deliveries.size() == 1; }));
    EXPECT_EQ(deliveries.back(), QStringList {});
    // Ben's window opens, then closes, without anything being written.
    ASSERT_TRUE(waitUntil([&] { return deliveries.size() == 2; }));
    EXPECT_EQ(deliveries.back(), QStringList {s("ben")});
    ASSERT_TRUE(waitUntil([&] { return deliveries.size() == 3; }));
    EXPECT_EQ(deliveries.back(), QStringList {});

    // Taken out of the group: an error, and nothing after it.
    put(s("groups/loc"), Map {{s("members"), textList({s("ben"), s("cat")})}});
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(*error, s("permission-denied"));
    // Still three: the removal reached the error callback without another list being delivered.
    EXPECT_EQ(deliveries.size(), 3u);
}

TEST_F(LocationRepositoryTest, SettingsAreTheCallersOwnAndAWindowEndingBeforeItsStartIsRefused)
{
    MemberLocation mine = settings({s("ann")}, kNow, kNow.addSecs(3600));
    mine.uid = s("cat"); // The sheet leaves it empty; a value here names no other document.
    await(repo("ben").updateSharingSettings(mine));
    const Map stored = record("ben");
    EXPECT_EQ(stored.at(s("uid")).toString(), s("cat"));
    EXPECT_FALSE(exists(s("groups/loc/locations/cat")));
    // The profile's older keys supply the name and photo.
    EXPECT_EQ(stored.at(s("displayName")).toString(), s("Ben Old"));
    EXPECT_EQ(stored.at(s("photoUrl")).toString(), s("b.png"));
    // Saved without a fix: no position at all, rather than 0, 0.
    EXPECT_FALSE(stored.count(s("lat")));
    EXPECT_FALSE(await(repo("ben").getMySettings())->hasPosition);

    const MemberLocation backwards = settings({}, kNow, kNow.addSecs(-1));
    // Caught by hand instead of through errorCodeOf, because the message is checked as well as the
    // code.
    try {
        await(repo("ben").updateSharingSettings(backwards));
        ADD_FAILURE() << "an end before the start was saved";
    } catch (const docstore::StoreError& e) {
        EXPECT_EQ(e.code(), s("invalid-argument"));
        EXPECT_EQ(QString::fromUtf8(e.what()).contains(LocationRepository::endBeforeStartMessage()), true);
    }
    // The refused save changed nothing: the stored end is still an hour after kNow, not a second
    // before it.
    EXPECT_EQ(record("ben").at(s("shareUntil")).asTimestamp(), docstore::Timestamp::fromDateTime(kNow.addSecs(3600)));
}

TEST_F(LocationRepositoryTest, OnlyARealFixIsWrittenAndEndingSharingTakesThePositionAway)
{
    // Switched off before ever saving: sharingEnabled and updatedAt alone.
    await(repo("cat").disableSharing());
    Map stored = record("cat");
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_FALSE(stored.at(s("sharingEnabled")).toBool());
    EXPECT_TRUE(stored.count(s("updatedAt")));

    await(repo("ben").updateSharingSettings(settings({}, kNow, kNow.addSecs(3600))));
    await(repo("ben").updateMyLocation(51.5, -0.12, 8));
    // Each tuple has one bad value among good ones: a latitude that is no number, a longitude past
    // 180 and a negative accuracy.
    for (const auto& [lat, lng, accuracy] : {std::tuple {std::nan(""), 0.0, 1.0}, std::tuple {0.0, 181.0, 1.0},
             std::tuple {0.0, 0.0, -3.0}})
        EXPECT_EQ(errorCodeOf(repo("ben").updateMyLocation(lat, lng, accuracy)), s("invalid-argument"));
    std::optional<MemberLocation> mine = await(repo("ben").getMySettings());
    ASSERT_TRUE(mine.has_value());
    // The good position sent before the three refusals is still there, and sending it left the
    // saved settings in place.
    EXPECT_TRUE(mine->hasPosition);
    EXPECT_EQ(mine->lat, 51.5);
    EXPECT_TRUE(mine->sharingEnabled);

    await(repo("ben").disableSharing());
    stored = record("ben");
    // The position keys are gone from the document, not just hidden by the flag, while the end of
    // the window stays stored.
    EXPECT_FALSE(stored.count(s("lat")));
    EXPECT_FALSE(stored.count(s("accuracy")));
    EXPECT_FALSE(stored.at(s("sharingEnabled")).toBool());
    EXPECT_TRUE(stored.count(s("shareUntil")));
}

TEST_F(LocationRepositoryTest, PlacesAreReadByMembersAndWrittenByTheHouseholdOwnerWithFailuresReported)
{
    GroupPlace home;
    // The id, the spaces around the name and the creation time three years back are all there to
    // be overruled. The place gets a new id, the trimmed name and another creation time.
    home.id = s("ignored");
    home.name = s("  Home  ");
    home.lat = 51.5;
    home.lng = -0.12;
    home.createdBy = s("ann");
    home.createdAt = kNow.addYears(-3);
    const QString id = await(repo("ann").addPlace(home));
    EXPECT_NE(id, s("ignored"));
    Map stored = read(s("groups/loc/places/") + id);
    EXPECT_EQ(stored.at(s("name")).toString(), s("Home"));
    // The radius was never set on the record, so this is its default.
    EXPECT_EQ(stored.at(s("radiusMetres")).toDouble(), 200);
    EXPECT_TRUE(stored.at(s("notifyOnArrival")).toBool());
    const Value created = stored.at(s("createdAt"));
    EXPECT_NE(created.asTimestamp(), docstore::Timestamp::fromDateTime(home.createdAt));

    home.id = id;
    home.name = s("Flat");
    home.radiusMetres = 500;
    // An update must not change who created a place or when. This value is sent along, yet the
    // document read back below still names Ann and has the creation time noted above.
    home.createdBy = s("ben");
    await(repo("ann").updatePlace(home));
    stored = read(s("groups/loc/places/") + id);
    EXPECT_EQ(stored.at(s("name")).toString(), s("Flat"));
    EXPECT_EQ(stored.at(s("createdBy")).toString(), s("ann"));
    EXPECT_EQ(stored.at(s("createdAt")), created);

    std::optional<QStringList> seen;
    LocationSubscription sub = repo("cat").streamPlaces([&](const QList<GroupPlace>& places) {
        // Started afresh on each delivery, so it holds the latest list and not the sum of all of
        // them.
        seen = QStringList {};
        for (const GroupPlace& p : places)
            *seen << p.name;
    });
    ASSERT_TRUE(waitUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(*seen, QStringList {s("Flat")});

    GroupPlace bad = home;
    bad.name = s("   ");
    struct Refusal {
        const char* what;
        QString code;
        QString expected;
    };
    // Updating a place that does not exist must fail and not create it, which is checked after the
    // loop.
    GroupPlace gone = home;
    gone.id = s("gone");
    // The calls run one after another while the array is being filled, and the loop below only
    // compares their codes. Ben is a member and may read places, but he does not own the
    // household. The blank name is three spaces, of which trimming leaves nothing.
    const Refusal refusals[] = {
        {"a member adds", errorCodeOf(repo("ben").addPlace(home)), s("permission-denied")},
        {"a member deletes", errorCodeOf(repo("ben").deletePlace(id)), s("permission-denied")},
        {"an outsider edits", errorCodeOf(repo("zed").updatePlace(home)), s("permission-denied")},
        {"a blank name", errorCodeOf(repo("ann").addPlace(bad)), s("invalid-argument")},
        {"a place that is gone", errorCodeOf(repo("ann").updatePlace(gone)), s("not-found")},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(r.code, r.expected) << r.what;
    EXPECT_FALSE(exists(s("groups/loc/places/gone")));

    // A place damaged by another member's client is left out of the live
    // list, which goes on listing the others.
    std::optional<QString> error;
    std::optional<QStringList> listed;
    // The damage is a number where the name should be text.
    put(s("groups/loc/places/odd"), Map {{s("name"), Value(7)}, {s("lat"), Value(1)}, {s("lng"), Value(1)},
                                        {s("createdAt"), Value(docstore::Timestamp::fromDateTime(kNow))}});
    LocationSubscription withDamage = repo("cat").streamPlaces(
        [&](const QList<GroupPlace>& places) {
            listed = QStringList {};
            for (const GroupPlace& p : places)
                *listed << p.name;
        },
        [&](const docstore::StoreError& e) { error = e.code(); });
    // Waiting for either outcome makes an unwanted error fail the test at once, without running
    // into the timeout.
    ASSERT_TRUE(waitUntil([&] { return listed || error; }));
    EXPECT_FALSE(error);
    EXPECT_EQ(listed.value_or(QStringList {}), QStringList {s("Flat")});

    await(repo("ann").deletePlace(id));
    EXPECT_FALSE(exists(s("groups/loc/places/") + id));
}

TEST_F(LocationRepositoryTest, LeavingTheHouseholdDropsOnesRecordAndTheOwnerClearsTheGroup)
{
    for (const char* uid : {"ann", "ben", "cat"})
        await(repo(uid).updateSharingSettings(settings({}, kNow, kNow.addSecs(3600))));
    GroupPlace p;
    p.name = s("Park");
    p.lat = 1;
    p.lng = 1;
    await(repo("ann").addPlace(p));

    // This repository is given no uid function, so leaving the household needs a real sign-in. The
    // new account's uid takes the place of the plain id "ben" in the member lists of both
    // household and group, because saving a record is refused to anyone outside the group.
    const HouseholdRepository households;
    signUp(s("ben@example.com"));
    const QString ben = auth_->currentUser()->uid;
    put(s("users/") + ben, Map {{s("householdId"), Value("h")}});
    put(s("households/h"), Map {{s("createdBy"), Value("ann")}, {s("members"), textList({s("ann"), ben, s("cat")})},
                               {s("locationGroupId"), Value("loc")}});
    put(s("groups/loc"), Map {{s("members"), textList({s("ann"), ben, s("cat")})}});
    await(LocationRepository(s("loc")).updateSharingSettings(settings({}, kNow, kNow.addSecs(3600))));
    ASSERT_TRUE(exists(s("groups/loc/locations/") + ben));
    // Leaving goes through the household repository, and the person's location record has to
    // disappear with it.
    await(households.leaveHousehold(s("h")));
    EXPECT_FALSE(exists(s("groups/loc/locations/") + ben));

    // Cat is a member of the group, which is not enough to clear it.
    EXPECT_EQ(errorCodeOf(repo("cat").clearGroupData()), s("permission-denied"));
    // The group's member list no longer has the plain id "ben", but the record saved under it at
    // the start of the test is still there. Naming it in the call gets it removed along with Ann's
    // and Cat's.
    await(repo("ann").clearGroupData({s("ben")}));
    for (const char* uid : {"ann", "ben", "cat"})
        EXPECT_FALSE(exists(s("groups/loc/locations/") + QString::fromLatin1(uid))) << uid;
    EXPECT_TRUE(await(store().collection(s("groups/loc/places")).get()).empty());
}

} // namespace

} // namespace location_repository_test
