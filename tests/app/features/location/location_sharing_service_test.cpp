#include "app/features/location/services/location_sharing_service.h"

#include "tests/support/app_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace location_sharing_service_test {

using namespace orvello;
using namespace orvello::LocationSharingService;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::s;

namespace {

GroupPlace place(const char* id, double lat, double lng, double radius = 100, bool notify = true)
{
    GroupPlace p;
    p.id = QString::fromLatin1(id);
    p.name = p.id;
    p.lat = lat;
    p.lng = lng;
    p.radiusMetres = radius;
    p.notifyOnArrival = notify;
    return p;
}

DevicePositionFix at(double lat, double lng) { return {lat, lng, 5}; }

QStringList idsOf(const QList<GroupPlace>& places)
{
    QStringList out;
    for (const GroupPlace& p : places)
        out << p.id;
    return out;
}

// 0.001 degrees of latitude is about 111 m: inside a 200 m place, outside a
// 100 m one.
const double kNear = 0.001;

TEST(Geofences, DistancesAreHaversineOnTheMapSphere)
{
    EXPECT_NEAR(distanceMetres(0, 0, 1, 0), kEarthRadiusMetres * std::numbers::pi / 180, 1e-6);
    EXPECT_NEAR(distanceMetres(51.5, -0.12, 51.5, -0.12), 0, 1e-9);
    EXPECT_TRUE(std::isnan(distanceMetres(std::nan(""), 0, 0, 0)));
}

TEST(Geofences, EachEntryIsAnnouncedOnceUntilThePlaceIsLeft)
{
    const QList<GroupPlace> places {place("home", 0, 0)};
    QSet<QString> inside;
    QStringList arrivals;
    // Inside three times, out, in again.
    for (const DevicePositionFix& p : {at(0, 0), at(0.0001, 0), at(0, 0.0002), at(kNear * 2, 0), at(0, 0)})
        arrivals += idsOf(checkGeofences(p, places, inside));
    EXPECT_EQ(arrivals, (QStringList {s("home"), s("home")}));
    EXPECT_EQ(inside, (QSet<QString> {s("home")}));
}

TEST(Geofences, TheEdgeCountsAsInsideAndANonNumberAsOutside)
{
    const double edge = distanceMetres(0, 0, kNear, 0);
    QSet<QString> inside;
    EXPECT_EQ(idsOf(checkGeofences(at(kNear, 0), {place("p", 0, 0, edge)}, inside)), QStringList {s("p")});
    inside.clear();
    EXPECT_TRUE(checkGeofences(at(kNear, 0), {place("p", 0, 0, std::nextafter(edge, 0.0))}, inside).isEmpty());
    inside = {s("p")};
    EXPECT_TRUE(checkGeofences(at(std::nan(""), 0), {place("p", 0, 0)}, inside).isEmpty());
    EXPECT_TRUE(inside.isEmpty());
}

TEST(Geofences, OverlappingPlacesArriveInPlaceOrderAndPlacesWithoutAlertsKeepTheirState)
{
    QSet<QString> inside;
    const QList<GroupPlace> both {place("b", kNear, 0, 200), place("a", 0, 0, 200), place("far", 10, 10)};
    EXPECT_EQ(idsOf(checkGeofences(at(0, 0), both, inside)), (QStringList {s("b"), s("a")}));

    // Alerts switched off while inside: the id stays, and switching them on
    // again while still inside announces nothing until a new entry.
    QList<GroupPlace> muted {place("b", kNear, 0, 200, false), place("a", 0, 0, 200)};
    EXPECT_TRUE(checkGeofences(at(0, 0), muted, inside).isEmpty());
    EXPECT_TRUE(inside.contains(s("b")));
    EXPECT_TRUE(checkGeofences(at(0, 0), both, inside).isEmpty());

    // A deleted place's id stays and does nothing; no places change nothing.
    EXPECT_TRUE(checkGeofences(at(0, 0), {place("a", 0, 0, 200)}, inside).isEmpty());
    EXPECT_TRUE(inside.contains(s("b")));
    const QSet<QString> before = inside;
    EXPECT_TRUE(checkGeofences(at(5, 5), {}, inside).isEmpty());
    EXPECT_EQ(inside, before);
}

MemberLocation member(const char* uid, double lat, double lng)
{
    MemberLocation m;
    m.uid = QString::fromLatin1(uid);
    m.lat = lat;
    m.lng = lng;
    m.hasPosition = true;
    return m;
}

struct Drawn {
    QString uid;
    double lat;
    double lng;
};

void expectDrawn(const QList<MemberLocation>& visible, const std::vector<Drawn>& expected)
{
    std::vector<Drawn> got;
    for (const DisplayLocation& e : spreadMarkers(visible))
        got.push_back({visible[e.index].uid, e.lat, e.lng});
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(expected[i].uid.toStdString());
        EXPECT_EQ(got[i].uid, expected[i].uid);
        EXPECT_NEAR(got[i].lat, expected[i].lat, 1e-12);
        EXPECT_NEAR(got[i].lng, expected[i].lng, 1e-12);
    }
}

TEST(MarkerSpread, MembersAtOnePointAreFannedOutAroundTheirOwnPositions)
{
    const double o = kSpreadOffsetDegrees;
    // Ten metres apart: the first north of itself, the second south of itself.
    expectDrawn(QList<MemberLocation>({member("a", 51.5, -0.12), member("b", 51.50009, -0.12)}),
        {{s("a"), 51.5 + o, -0.12}, {s("b"), 51.50009 - o, -0.12}});
    // Three on one point: at 0°, 120° and 240°.
    const double c = std::cos(2 * std::numbers::pi / 3);
    const double sn = std::sin(2 * std::numbers::pi / 3);
    expectDrawn(QList<MemberLocation>({member("a", 0, 0), member("b", 0, 0), member("c", 0, 0)}),
        {{s("a"), o, 0}, {s("b"), o * c, o * sn}, {s("c"), o * c, -o * sn}});
    // A lone member stays where they are.
    expectDrawn(QList<MemberLocation>({member("a", 1, 1)}), {{s("a"), 1, 1}});
}

TEST(MarkerSpread, ClosenessIsMeasuredToTheAnchorAndClustersComeInAnchorOrder)
{
    const double o = kSpreadOffsetDegrees;
    // B is close to A, C close to B but not to A: C stays alone.
    expectDrawn(QList<MemberLocation>({member("a", 0, 0), member("b", 0.0001, 0), member("c", 0.0002, 0)}),
        {{s("a"), o, 0}, {s("b"), 0.0001 - o, 0}, {s("c"), 0.0002, 0}});
    // A far member between two close ones comes after their cluster; a
    // difference of exactly the limit is not close.
    expectDrawn(QList<MemberLocation>({member("a", 0, 0), member("far", 1, 1), member("b", 0, 0), member("edge", 0, 0.00015)}),
        {{s("a"), o, 0}, {s("b"), -o, 0}, {s("far"), 1, 1}, {s("edge"), 0, 0.00015}});
    EXPECT_TRUE(spreadMarkers({}).isEmpty());
}

class Consent : public AppFixture { };

TEST_F(Consent, IsKeptPerUserAndPerGroup)
{
    const CurrentUserId ann = [] { return s("ann"); };
    const CurrentUserId ben = [] { return s("ben"); };
    const CurrentUserId nobody = [] { return QString(); };
    EXPECT_FALSE(hasConsented(s("g1"), ann));
    await(recordConsent(s("g1"), ann));
    EXPECT_TRUE(hasConsented(s("g1"), ann));
    // Another account on the same computer has not agreed.
    EXPECT_FALSE(hasConsented(s("g1"), ben));
    EXPECT_FALSE(hasConsented(s("g2"), ann));
    EXPECT_FALSE(hasConsented(s("g1"), nobody));
    EXPECT_EQ(errorCodeOf(recordConsent(s("g1"), nobody)), s("unauthenticated"));
}

} // namespace

} // namespace location_sharing_service_test
