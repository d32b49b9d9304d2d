#pragma once

#include "app/features/location/models/group_place.h"
#include "app/features/location/models/member_location.h"
#include "app/features/location/repositories/location_repository.h"
#include "app/features/location/services/device_position.h"
#include "app/features/location/services/location_sharing_service.h"
#include "app/features/location/sheets/location_sharing_sheet.h"
#include "app/features/location/widgets/map_tile_source.h"
#include "app/shared/services/app_notification_repository.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace platform {
class LocalNotifications;
}

namespace orvello {

// What the screen talks to; the app's own by default, a test's in their place.
struct GroupLocationServices {
    std::optional<LocationRepository> repository; // none: the group's, for the signed-in user
    DevicePosition* device = nullptr;             // null: DevicePosition::instance()
    // None: the platform's. A null one: no local notices, only the in-app ones.
    std::optional<std::shared_ptr<platform::LocalNotifications>> notifications;
    std::optional<AppNotificationRepository> notificationRepository;
};

// The group's map of who shares their position: the live lists, the own
// record, following the device while own sharing is on, and the arrival
// announcements. No widget: the screen draws what this says.
class GroupLocationScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr int kZoom = 14;
    static constexpr int kSignInWaitMs = 5000;
    // Where the map opens with nobody and no place to show.
    static constexpr GeoPoint kFallbackCentre {51.5074, -0.1278};

    GroupLocationScreenState(QString groupId, QString groupName, QString currentUid, bool mayManagePlaces,
        QStringList memberIds, GroupLocationServices services = {}, QObject* parent = nullptr);
    ~GroupLocationScreenState() override;

    const QString& groupId() const { return groupId_; }
    const QString& groupName() const { return groupName_; }
    const QString& currentUid() const { return currentUid_; }
    bool mayManagePlaces() const { return mayManagePlaces_; }
    const QStringList& memberIds() const { return memberIds_; }
    const LocationRepository& repository() const { return repo_; }
    DevicePosition& device() const { return *device_; }

    // The opening: the live lists, the initial load and the notifications,
    // the last two without waiting. Once.
    void start();
    // Drops the live lists and listens again (the error's "Retry").
    void retry();

    // What the header and the floating button show.
    bool ownSharingActive() const;
    QString headerSubtitle() const;
    QString shareButtonText() const;
    QString shareButtonIcon() const;

    // The body: the error, the empty state or the map.
    std::optional<QString> locationsError() const { return locationsError_; }
    bool showsEmptyState() const;
    // The records drawn, in list order: the own one while it has not run
    // out, the other members' while active for this viewer; none without a
    // fix, and none of anyone outside the member ids.
    QList<MemberLocation> visibleRecords() const;
    QList<DisplayLocation> displayEntries() const;
    const QList<GroupPlace>& places() const { return places_; }
    // Mean of the visible records, else the first place, else London.
    GeoPoint initialCentre() const;
    // Set once per opening, as soon as there is someone or some place.
    std::optional<GeoPoint> centre() const { return centre_; }

    const std::optional<MemberLocation>& ownRecord() const { return own_; }
    const QHash<QString, QString>& memberNames() const { return names_; }
    // A marker's name and photo: the loaded ones, else the record's.
    QString markerName(const MemberLocation& record) const;
    QString markerPhoto(const MemberLocation& record) const;
    // The details sheet's name: as the marker's, else the user id.
    QString detailName(const MemberLocation& record) const;

    bool isTracking() const { return tracking_; }
    bool notificationsReady() const { return notificationsReady_; }
    const QSet<QString>& insidePlaces() const { return inside_; }
    // Who hears of an arrival: the other members, and only those listed
    // when the own record names anyone.
    QStringList arrivalRecipients() const;

    // The sharing sheet's arguments, its actions bound to this state.
    LocationSharingSheetArgs sharingSheetArgs();
    QCoro::Task<> save(MemberLocation location, bool startTracking);
    QCoro::Task<> disable();

    // One position of the device while tracking.
    QCoro::Task<> handlePosition(DevicePositionFix fix);
    QCoro::Task<> startTracking();
    void stopTracking();

    // "Just now", "5 min ago", "3h ago", else the date.
    static QString timeAgo(const QDateTime& time, const QDateTime& now);
    static QString formatDateTime(const QDateTime& time);
    // Stable across runs: a later arrival at the place replaces the notice.
    static int arrivalNoticeId(const QString& placeId);

signals:
    // The own record changed: the header and the floating button.
    void ownChanged();
    // A live list delivered, or the names arrived: the body.
    void bodyChanged();
    void centreChosen(orvello::GeoPoint centre, int zoom);

private:
    void subscribe();
    void onLocations(const QList<MemberLocation>& list);
    void considerCentre();
    void setOwn(std::optional<MemberLocation> own);
    void armExpiry();
    QCoro::Task<> loadInitialData();
    QCoro::Task<> initNotifications();
    QCoro::Task<> endRunOutSharing();
    void notifyArrival(const GroupPlace& place);
    static QCoro::Task<> saveFor(QPointer<GroupLocationScreenState> self, MemberLocation location, bool track);
    static QCoro::Task<> disableFor(QPointer<GroupLocationScreenState> self);

    const QString groupId_;
    const QString groupName_;
    const QString currentUid_;
    const bool mayManagePlaces_;
    const QStringList memberIds_;
    LocationRepository repo_;
    DevicePosition* device_;
    std::shared_ptr<platform::LocalNotifications> notifications_;
    AppNotificationRepository notificationRepo_;

    bool started_ = false;
    bool centred_ = false;
    std::optional<GeoPoint> centre_;
    bool tracking_ = false;
    // Each start and each stop begins a new run; a start resuming after its
    // first position goes on only while its run is still the current one.
    quint64 trackingRun_ = 0;
    QMetaObject::Connection positionListener_;
    std::optional<MemberLocation> own_;
    QHash<QString, QString> names_;
    QHash<QString, std::optional<QString>> photos_;
    QList<GroupPlace> places_;
    QList<MemberLocation> locations_;
    bool locationsArrived_ = false;
    std::optional<QString> locationsError_;
    QSet<QString> inside_;
    bool notificationsReady_ = false;
    LocationSubscription placesSubscription_;
    LocationSubscription locationsSubscription_;
    // Fires just after the own record's end while own sharing is on.
    QTimer expiryTimer_;
};

} // namespace orvello
