/*
 * Gathers the rules behind location sharing as free functions: permission, position, arrival at
 * places, marker layout and stored consent. They keep no sharing state of their own; the set of
 * places a device is inside belongs to the caller, and consent lives in the platform preferences.
 * Distances for both the geofences and DevicePosition's filter come from one haversine formula.
 * The coroutines that ask for permission and position rely on the DevicePosition they are given.
 */
#include "app/features/location/services/location_sharing_service.h"

#include "app/shared/services/platform_services.h"
#include "platform/core/plugin_names.h"
#include "platform/preferences/preferences.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvello::LocationSharingService {

namespace {

std::shared_ptr<platform::Preferences> preferences()
{
    // Callers use the result without a null check, so a missing plugin has to end in an exception
    // here.
    auto p = PlatformServices::get<platform::Preferences>(platform::plugins::kPreferences);
    if (!p)
        throw platform::PreferencesError(QStringLiteral("unavailable"), QStringLiteral("The preferences are not available"));
    return p;
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// With the cosines of both latitudes given, so a walk over many places
// works out the position's once.
double haversine(double lat1, double lng1, double cos1, double lat2, double lng2, double cos2)
{
    // Halved differences are squared through the sine, so the two points may be swapped, and
    // longitudes on either side of the 180 degree line need no special case: a difference of 359
    // degrees gives the same result as one of 1 degree.
    const double sLat = std::sin(radians(lat2 - lat1) / 2);
    const double sLng = std::sin(radians(lng2 - lng1) / 2);
    const double a = sLat * sLat + cos1 * cos2 * sLng * sLng;
    return 2 * kEarthRadiusMetres * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

} // namespace

QCoro::Task<LocationPermission> requestPermission(DevicePosition& device)
{
    // Shows no prompt and does not wait: it reads the flag that DevicePosition sets on an access
    // error. Until a source has refused, the answer is whileInUse.
    co_return device.accessRefused() ? LocationPermission::deniedForever : LocationPermission::whileInUse;
}

QCoro::Task<std::optional<DevicePositionFix>> getCurrentPosition(DevicePosition& device)
{
    std::optional<DevicePositionFix> fix = co_await device.currentPosition(std::chrono::seconds(15));
    co_return fix;
}

bool isSharingExpired(const MemberLocation& location, const QDateTime& now) { return location.hasRunOut(now); }

QString dateTimeText(const QDateTime& time)
{
    // English month names, as on every other screen of the app.
    static const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    // Converted to the viewer's local time, without a year, as in "5 Mar 14:07".
    return english.toString(time.toLocalTime(), QStringLiteral("d MMM HH:mm"));
}

double distanceMetres(double lat1, double lng1, double lat2, double lng2)
{
    return haversine(lat1, lng1, std::cos(radians(lat1)), lat2, lng2, std::cos(radians(lat2)));
}

// Reports a place only on the step from outside to inside, so the caller must pass the same set
// each time. With a radius of 100 metres, distances of 150, 80, 60, 120 and 90 report an arrival
// at 80 and again at 90. With an empty set, places the device is already in count as arrivals.
QList<GroupPlace> checkGeofences(const DevicePositionFix& position, const QList<GroupPlace>& places, QSet<QString>& inside)
{
    QList<GroupPlace> arrived;
    const double cosHere = std::cos(radians(position.latitude));
    for (const GroupPlace& place : places) {
        // Skipped before the set is touched, so an id already in it stays there while
        // notifications are off.
        if (!place.notifyOnArrival)
            continue;
        const double d = haversine(place.lat, place.lng, std::cos(radians(place.lat)), position.latitude, position.longitude, cosHere);
        // NaN compares false: outside.
        if (d <= place.radiusMetres) {
            if (!inside.contains(place.id)) {
                inside.insert(place.id);
                arrived << place;
            }
        } else {
            inside.remove(place.id);
        }
    }
    return arrived;
}

// Moves markers that would cover each other apart on a small circle. Each record gives exactly one
// entry, carrying its index in the input, but a cluster's entries come out together at its
// anchor's turn, so the output order can differ from the input's.
QList<DisplayLocation> spreadMarkers(const QList<MemberLocation>& visible)
{
    const qsizetype n = visible.size();
    QList<DisplayLocation> out;
    out.reserve(n);
    // The records by latitude, so that each anchor looks only at the narrow
    // band of latitudes that can be close to it, not at every later record.
    // A record without a finite point is close to nothing (and could not
    // be sorted).
    const auto finite = [&](qsizetype i) { return std::isfinite(visible[i].lat) && std::isfinite(visible[i].lng); };
    std::vector<qsizetype> byLat;
    byLat.reserve(std::size_t(n));
    for (qsizetype i = 0; i < n; ++i)
        if (finite(i))
            byLat.push_back(i);
    std::sort(byLat.begin(), byLat.end(), [&](qsizetype a, qsizetype b) {
        // Equal latitudes fall back to the index, so the order is the same on every run.
        return visible[a].lat < visible[b].lat || (visible[a].lat == visible[b].lat && a < b);
    });
    const auto latOf = [&](qsizetype i) { return visible[i].lat; };
    // Marks records that already belong to a cluster, so that none is drawn twice.
    std::vector<bool> taken(std::size_t(n), false);
    std::vector<qsizetype> cluster;
    for (qsizetype i = 0; i < n; ++i) {
        if (taken[std::size_t(i)])
            continue;
        taken[std::size_t(i)] = true;
        const MemberLocation& anchor = visible[i];
        cluster.clear();
        cluster.push_back(i);
        // A band twice as wide as the limit, so that rounding never leaves
        // out a record the exact test below would take.
        auto it = finite(i) ? std::lower_bound(byLat.begin(), byLat.end(), anchor.lat - 2 * kSpreadCloseDegrees,
                                  [&](qsizetype k, double value) { return latOf(k) < value; })
                            : byLat.end();
        for (; it != byLat.end() && latOf(*it) - anchor.lat < 2 * kSpreadCloseDegrees; ++it) {
            const qsizetype j = *it;
            // Skips the anchor itself and records placed earlier; only later records can join.
            if (j <= i || taken[std::size_t(j)])
                continue;
            // Closeness is judged against the anchor, not along a chain: if B is close to A and C
            // only to B, C starts a cluster of its own.
            if (std::abs(visible[j].lat - anchor.lat) < kSpreadCloseDegrees
                && std::abs(visible[j].lng - anchor.lng) < kSpreadCloseDegrees) {
                taken[std::size_t(j)] = true;
                cluster.push_back(j);
            }
        }
        if (cluster.size() == 1) {
            // A lone record keeps its exact coordinates, and one without a finite point also ends
            // up here, passed on as it is.
            out.push_back({i, anchor.lat, anchor.lng});
            continue;
        }
        // Fanned out in list order, the anchor first.
        std::sort(cluster.begin(), cluster.end());
        const double count = double(cluster.size());
        for (std::size_t k = 0; k < cluster.size(); ++k) {
            const MemberLocation& r = visible[cluster[k]];
            // Splits the full circle evenly. With four records the turns are 0, 90, 180 and 270
            // degrees, which shift them north, east, south and west; with two, north and south.
            // Each shift starts from the record's own point, not the anchor's.
            const double turn = 2 * std::numbers::pi * double(k) / count;
            out.push_back({cluster[k], r.lat + kSpreadOffsetDegrees * std::cos(turn), r.lng + kSpreadOffsetDegrees * std::sin(turn)});
        }
    }
    return out;
}

QString consentKey(const QString& groupId, const QString& uid)
{
    // Consent is kept per group and per user: group "g1" and user "u1" give
    // "location_consent_g1_u1". Changing this format would make stored consents unfindable.
    return QStringLiteral("location_consent_") + groupId + u'_' + uid;
}

bool hasConsented(const QString& groupId, const CurrentUserId& user)
{
    const QString uid = signedInUserId(user);
    if (uid.isEmpty())
        return false;
    // A key that was never written counts as no consent.
    return preferences()->getBool(consentKey(groupId, uid)).value_or(false);
}

// The arguments are taken by value because a coroutine can outlive the caller's own strings.
// Errors thrown here reach whoever awaits the task.
QCoro::Task<> recordConsent(QString groupId, CurrentUserId user)
{
    const QString uid = signedInUserId(user);
    if (uid.isEmpty())
        throw NoUserLoggedInError(QStringLiteral("Not authenticated"));
    // Held in a local so that the preferences stay alive until the write has finished.
    const std::shared_ptr<platform::Preferences> prefs = preferences();
    co_await prefs->setBool(consentKey(groupId, uid), true);
}

} // namespace orvello::LocationSharingService
