#pragma once

#include "app/features/location/models/group_place.h"
#include "app/features/location/models/member_location.h"
#include "app/features/location/services/device_position.h"
#include "app/shared/services/store_access.h"

#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace orvello {

enum class LocationPermission { denied, deniedForever, whileInUse, always, undetermined };

inline bool isGranted(LocationPermission p) { return p == LocationPermission::whileInUse || p == LocationPermission::always; }

// Where the marker of one visible record is drawn: the record's index in
// the list that was spread, and the point.
struct DisplayLocation {
    qsizetype index = 0;
    double lat = 0;
    double lng = 0;
    friend bool operator==(const DisplayLocation&, const DisplayLocation&) = default;
};

// The rules the location screens share, and their door to the device's
// position. It keeps nothing: consent lives in the preferences, the inside
// set of checkGeofences belongs to the caller.
namespace LocationSharingService {

// The earth's radius the distances are measured on, metres.
inline constexpr double kEarthRadiusMetres = 6378137.0;
// Members closer than this to a cluster's first member (in latitude and in
// longitude, degrees) are fanned out around it, at this distance.
inline constexpr double kSpreadCloseDegrees = 0.00015;
inline constexpr double kSpreadOffsetDegrees = 0.00025;

// Granted while the desktop's source has not refused access (or when there
// is none, so the position is set by hand); denied for good once it has,
// since the desktop offers no prompt to ask again.
QCoro::Task<LocationPermission> requestPermission(DevicePosition& device = DevicePosition::instance());
// One position within 15 seconds, or none; never fails.
QCoro::Task<std::optional<DevicePositionFix>> getCurrentPosition(DevicePosition& device = DevicePosition::instance());

bool isSharingExpired(const MemberLocation& location, const QDateTime& now = Clock::now());

// Dates on the location screens and sheets: "9 Mar 18:30", local time,
// English month names.
QString dateTimeText(const QDateTime& time);

// Haversine great-circle distance on a sphere of kEarthRadiusMetres.
double distanceMetres(double lat1, double lng1, double lat2, double lng2);

// The places with arrival alerts that `position` has just entered, in
// place order; `inside` (the caller's) is updated: entered places join it,
// places left are taken out, so the next entry is announced again. Places
// without alerts are skipped and keep whatever they had in the set.
QList<GroupPlace> checkGeofences(const DevicePositionFix& position, const QList<GroupPlace>& places, QSet<QString>& inside);

// Members at nearly one point fanned out on a small circle around their own
// positions, cluster by cluster in the order of each cluster's first
// member; closeness is measured to that first member only.
QList<DisplayLocation> spreadMarkers(const QList<MemberLocation>& visible);

// Consent is kept per user as well as per group: one account's agreement
// on a shared computer does not speak for another's. False without a
// signed-in user; recordConsent fails without one. Preference failures
// reach the caller.
bool hasConsented(const QString& groupId, const CurrentUserId& user = {});
QCoro::Task<> recordConsent(QString groupId, CurrentUserId user = {});
QString consentKey(const QString& groupId, const QString& uid);

} // namespace LocationSharingService

} // namespace orvello
