/*
 * Checks the member and place records on their own, with no store behind them: when a shared
 * position is visible to a viewer, when sharing has run out, and how the records are read from and
 * written to maps. The visibility tests build one record for Ben with a fixed window of an hour
 * and question it as different viewers at chosen instants. The parsing tests hand small maps to
 * fromFirestore, where an empty optional means the document was refused, and then look at what
 * toFirestore gives back.
 */
#include "app/features/location/models/group_place.h"
#include "app/features/location/models/member_location.h"
#include "app/features/location/services/location_sharing_service.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace location_records_test {

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::s;

namespace {

const QDateTime kFrom = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
const QDateTime kUntil = kFrom.addSecs(3600);
const QStringList kMembers {s("ann"), s("ben"), s("cat")};

// Only the list of viewers varies between tests. No position is set, so the record counts as
// having no fix until a test fills one in.
MemberLocation sharingWith(QStringList listed)
{
    MemberLocation m;
    m.uid = s("ben");
    m.sharingEnabled = true;
    m.shareWithUids = std::move(listed);
    m.shareFrom = kFrom;
    m.shareUntil = kUntil;
    return m;
}

TEST(MemberLocationRules, ActiveOnlyStrictlyInsideTheWindowAndExpiredOnlyStrictlyAfterIt)
{
    const MemberLocation m = sharingWith({});
    struct Instant {
        const char* what;
        QDateTime now;
        bool active;
        bool expired;
    };
    // Steps of one millisecond pin down both bounds. Counted from the start, the record is active
    // from 1 ms to 3,599,999 ms and run out from 3,600,001 ms.
    const Instant instants[] = {
        {"before the start", kFrom.addMSecs(-1), false, false},
        {"at the start", kFrom, false, false},
        {"just after the start", kFrom.addMSecs(1), true, false},
        {"just before the end", kUntil.addMSecs(-1), true, false},
        // Neither visible nor run out at the very instant of the end.
        {"at the end", kUntil, false, false},
        {"just after the end", kUntil.addMSecs(1), false, true},
    };
    for (const Instant& i : instants) {
        SCOPED_TRACE(i.what);
        EXPECT_EQ(m.isActiveFor(s("ann"), kMembers, i.now), i.active);
        EXPECT_EQ(LocationSharingService::isSharingExpired(m, i.now), i.expired);
    }
    // Switching off counts as run out at once, here only 60 seconds into the window. The copy
    // keeps its stored end, so the flag decides and not the time.
    const MemberLocation off = m.withSharingOff();
    EXPECT_FALSE(off.isActiveFor(s("ann"), kMembers, kFrom.addSecs(60)));
    EXPECT_TRUE(LocationSharingService::isSharingExpired(off, kFrom.addSecs(60)));
    EXPECT_EQ(off.shareUntil, m.shareUntil);
}

TEST(MemberLocationRules, AListedViewerSeesItAndAnEmptyListMeansEveryMemberButNobodyElse)
{
    const QDateTime inside = kFrom.addSecs(60);
    const MemberLocation onlyAnn = sharingWith({s("ann")});
    EXPECT_TRUE(onlyAnn.isActiveFor(s("ann"), kMembers, inside));
    EXPECT_FALSE(onlyAnn.isActiveFor(s("cat"), kMembers, inside));
    const MemberLocation everyone = sharingWith({});
    EXPECT_TRUE(everyone.isActiveFor(s("cat"), kMembers, inside));
    EXPECT_FALSE(everyone.isActiveFor(s("zed"), kMembers, inside));
    // An empty viewer id matches no member, so even a record open to everyone stays hidden.
    EXPECT_FALSE(everyone.isActiveFor(QString(), kMembers, inside));
    // Listed but no longer in the group.
    EXPECT_FALSE(sharingWith({s("zed")}).isActiveFor(s("zed"), kMembers, inside));
}

TEST(MemberLocationRecord, MissingKeysTakeTheirDefaultsAndAWrongTypeRefusesTheDocument)
{
    // Switched off before ever saving settings: run out, and no position.
    const std::optional<MemberLocation> bare
        = MemberLocation::fromFirestore(s("ben"), Map {{s("sharingEnabled"), Value(false)}, {s("uid"), Value("")}});
    ASSERT_TRUE(bare.has_value());
    // The stored uid is empty, so the document's id takes its place.
    EXPECT_EQ(bare->uid, s("ben"));
    EXPECT_FALSE(bare->hasPosition);
    EXPECT_EQ(bare->lat, 0);
    EXPECT_EQ(bare->shareUntil.toMSecsSinceEpoch(), 0);
    EXPECT_TRUE(LocationSharingService::isSharingExpired(*bare, kFrom));

    // Sharing on without an end: the epoch ends it, for everybody.
    const std::optional<MemberLocation> endless = MemberLocation::fromFirestore(
        s("ben"), Map {{s("sharingEnabled"), Value(true)}, {s("lat"), Value(51)}, {s("lng"), Value(qint64(0))}});
    ASSERT_TRUE(endless.has_value());
    // The keys being there makes a position, not their values: a longitude of 0 is not taken for a
    // missing one, and the integer 51 is read as 51.0.
    EXPECT_TRUE(endless->hasPosition);
    EXPECT_EQ(endless->lat, 51.0);
    EXPECT_TRUE(LocationSharingService::isSharingExpired(*endless, kFrom));
    EXPECT_FALSE(endless->isActiveFor(s("ann"), kMembers, kFrom));

    // Each map holds just one field, of a type that field does not take. Missing keys are allowed,
    // so that field alone must cause the refusal.
    const std::pair<const char*, Value> wrong[] = {{"lat", Value("51")}, {"sharingEnabled", Value(1)},
        {"shareWithUids", Value("ann")}, {"shareUntil", Value(12)}, {"displayName", Value(3.5)}};
    for (const auto& [field, value] : wrong) {
        SCOPED_TRACE(field);
        EXPECT_FALSE(MemberLocation::fromFirestore(s("ben"), Map {{QString::fromLatin1(field), value}}).has_value());
    }
}

TEST(MemberLocationRecord, TheStoredFormKeepsNameAndPhotoOutAndThePositionOnlyWithAFix)
{
    MemberLocation m = sharingWith({s("ann")});
    m.displayName = s("Ben");
    Map stored = m.toFirestore();
    EXPECT_FALSE(stored.count(s("lat")));
    // The name is set on the record and still left out of its stored form. The repository's tests
    // find a name in the saved document, taken there from the profile.
    EXPECT_FALSE(stored.count(s("displayName")));
    EXPECT_TRUE(stored.at(s("updatedAt")).isTransform());
    m.hasPosition = true;
    m.lat = 48.85;
    m.lng = 2.35;
    m.accuracy = 12;
    stored = m.toFirestore();
    EXPECT_EQ(stored.at(s("lat")).toDouble(), 48.85);
    EXPECT_EQ(stored.at(s("shareFrom")).asTimestamp(), docstore::Timestamp::fromDateTime(kFrom));
    // One bad value at a time: a latitude that is no number, a latitude past 90 and a negative
    // accuracy.
    EXPECT_FALSE(isUsableFix(std::nan(""), 0, 0));
    EXPECT_FALSE(isUsableFix(91, 0, 0));
    EXPECT_FALSE(isUsableFix(0, 0, -1));
}

TEST(GroupPlaceRecord, DefaultsAnUnlistedRadiusAndRequiredFields)
{
    const Map base {{s("name"), Value("Home")}, {s("lat"), Value(51.5)}, {s("lng"), Value(-0.12)}};
    const std::optional<GroupPlace> plain = GroupPlace::fromFirestore(s("p1"), base);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->id, s("p1"));
    EXPECT_EQ(plain->radiusMetres, 200);
    EXPECT_TRUE(plain->notifyOnArrival);
    EXPECT_EQ(plain->createdBy, QString());

    Map odd = base;
    // A radius other than the default of 200 is kept as stored.
    odd[s("radiusMetres")] = Value(qint64(300));
    EXPECT_EQ(GroupPlace::fromFirestore(s("p1"), odd)->radiusMetres, 300);

    for (const char* required : {"name", "lat", "lng"}) {
        Map missing = base;
        missing.erase(QString::fromLatin1(required));
        EXPECT_FALSE(GroupPlace::fromFirestore(s("p1"), missing).has_value()) << required;
    }
    Map wrong = base;
    wrong[s("notifyOnArrival")] = Value("yes");
    EXPECT_FALSE(GroupPlace::fromFirestore(s("p1"), wrong).has_value());

    // The creation time set on the record is not what gets written: createdAt goes out as a
    // transform, and the id is not stored as a field.
    GroupPlace p = *plain;
    p.createdAt = kFrom;
    const Map stored = p.toFirestore();
    EXPECT_FALSE(stored.count(s("id")));
    EXPECT_TRUE(stored.at(s("createdAt")).isTransform());
}

} // namespace

} // namespace location_records_test
