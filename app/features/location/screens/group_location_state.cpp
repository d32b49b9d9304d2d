/*
 * Keeps what the group map shows in step with two live lists, the user's own sharing record and
 * the positions of the device. start() subscribes to the lists and launches the initial load,
 * which fills in names and photos, settles own_ and resumes tracking if sharing is still on. While
 * tracking, a position is stored first and then tested against the places, and an arrival becomes
 * a local notice plus one for the other members. own_ is replaced only through setOwn, which also
 * re-arms the expiry timer and signals the header. The coroutines can outlive this object, so they
 * hold a QPointer and test it after waiting, before they touch members again.
 */
#include "app/features/location/screens/group_location_state.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "platform/core/plugin_names.h"
#include "platform/notifications/local_notifications.h"


#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// QTimer takes an int of milliseconds: a longer wait is cut into steps, the
// state looking again at each.
constexpr qint64 kLongestExpiryStepMs = 24LL * 3600 * 1000;

std::shared_ptr<platform::LocalNotifications> platformNotifications()
{
    return PlatformServices::get<platform::LocalNotifications>(platform::plugins::kLocalNotifications);
}

// The wording for the other members; the user's own notice is built in notifyArrival. With who
// "Ann", place "Home" and group "Family" the title is "Ann arrived at Home" and the body "Family".
AppNotification arrivalNotice(const QString& who, const GroupPlace& place, const QString& groupId, const QString& groupName)
{
    AppNotification n;
    n.type = u"location_arrival"_s;
    n.title = who + u" arrived at "_s + place.name;
    n.body = groupName;
    n.data[u"groupId"_s] = groupId;
    n.data[u"placeName"_s] = place.name;
    return n;
}

} // namespace

// The repository is built from the member groupId_, because the parameter has already been moved
// from; this relies on groupId_ being declared before repo_.
GroupLocationScreenState::GroupLocationScreenState(QString groupId, QString groupName, QString currentUid,
    bool mayManagePlaces, QStringList memberIds, GroupLocationServices services, QObject* parent)
    : QObject(parent)
    , groupId_(std::move(groupId))
    , groupName_(std::move(groupName))
    , currentUid_(std::move(currentUid))
    , mayManagePlaces_(mayManagePlaces)
    , memberIds_(std::move(memberIds))
    , repo_(services.repository ? *services.repository : LocationRepository(groupId_))
    , device_(services.device ? services.device : &DevicePosition::instance())
    , notifications_(services.notifications ? *services.notifications : platformNotifications())
    , notificationRepo_(services.notificationRepository ? *services.notificationRepository : AppNotificationRepository())
{
    expiryTimer_.setSingleShot(true);
    connect(&expiryTimer_, &QTimer::timeout, this, [this] {
        if (!own_ || !own_->sharingEnabled)
            return;
        // The timer can fire before the end when the wait was cut to 24 hours; then only the next
        // step is armed.
        if (!LocationSharingService::isSharingExpired(*own_)) {
            armExpiry();
            return;
        }
        runInBackground(endRunOutSharing(), u"GroupLocationScreenState.endRunOutSharing"_s);
    });
}

GroupLocationScreenState::~GroupLocationScreenState()
{
    // Positions are followed only while the screen is open.
    stopTracking();
}

void GroupLocationScreenState::start()
{
    // A second call would subscribe again and run the initial load twice.
    if (started_)
        return;
    started_ = true;
    subscribe();
    runInBackground(loadInitialData(), u"GroupLocationScreenState.loadInitialData"_s);
    // If this fails, notificationsReady_ stays false and only the local notices are missing; the
    // map and the notices to other members do not depend on it.
    runInBackground(initNotifications(), QString());
}

void GroupLocationScreenState::subscribe()
{
    placesSubscription_ = repo_.streamPlaces(
        [this](const QList<GroupPlace>& list) {
            // The places may arrive before the locations; considerCentre then holds back until
            // both can be weighed.
            places_ = list;
            considerCentre();
            emit bodyChanged();
        },
        [this](const docstore::StoreError&) {
            // A place list that fails shows no places; the map stays.
            places_.clear();
            emit bodyChanged();
        });
    locationsSubscription_ = repo_.streamLocations(
        [this](const QList<MemberLocation>& list) { onLocations(list); },
        [this](const docstore::StoreError& e) {
            log::logFailure(log::ui(), u"GroupLocationScreenState.streamLocations", QString::fromUtf8(e.what()));
            locationsError_ = QString::fromUtf8(e.what());
            emit bodyChanged();
        });
}

void GroupLocationScreenState::retry()
{
    // The old subscriptions go first, so that a late delivery from them does not mix with the new
    // ones. places_ and locations_ keep their last content until the new lists arrive, and
    // centred_ stays set, so a retry does not move a map that has already been centred.
    placesSubscription_.remove();
    locationsSubscription_.remove();
    locationsError_.reset();
    locationsArrived_ = false;
    emit bodyChanged();
    subscribe();
}

void GroupLocationScreenState::onLocations(const QList<MemberLocation>& list)
{
    locations_ = list;
    locationsArrived_ = true;
    locationsError_.reset();
    // A change made on another device, or an expiry written here, reaches
    // the header and the button.
    const auto mine = std::find_if(list.begin(), list.end(), [this](const MemberLocation& r) { return r.uid == currentUid_; });
    // Storing a position also brings a new list. As long as the sharing flag is unchanged own_ is
    // kept, so such deliveries neither re-arm the timer nor signal the header.
    if (mine != list.end() && (!own_ || own_->sharingEnabled != mine->sharingEnabled))
        setOwn(*mine);
    considerCentre();
    emit bodyChanged();
}

void GroupLocationScreenState::considerCentre()
{
    // Waiting for the locations keeps the map from settling on a place when members are about to
    // appear. The one centring is not used up while there is nothing to show: a first member or
    // place arriving later still triggers it.
    if (centred_ || !locationsArrived_ || locationsError_)
        return;
    if (visibleRecords().isEmpty() && places_.isEmpty())
        return;
    centred_ = true;
    centre_ = initialCentre();
    emit centreChosen(*centre_, kZoom);
}

bool GroupLocationScreenState::ownSharingActive() const
{
    // Judged by the clock as well as by the flag, so this turns false at the end of the sharing
    // time even while the write that switches sharing off is still under way.
    return own_ && own_->sharingEnabled && !LocationSharingService::isSharingExpired(*own_);
}

QString GroupLocationScreenState::headerSubtitle() const
{
    // own_ is dereferenced only in the branch where ownSharingActive() has already shown that it
    // holds a record.
    return ownSharingActive() ? u"Sharing until "_s + formatDateTime(own_->shareUntil) : u"Location"_s;
}

QString GroupLocationScreenState::shareButtonText() const
{
    return ownSharingActive() ? u"Sharing"_s : u"Share location"_s;
}

QString GroupLocationScreenState::shareButtonIcon() const
{
    return ownSharingActive() ? u"location_on"_s : u"my_location"_s;
}

bool GroupLocationScreenState::showsEmptyState() const
{
    // Also true before the first lists have arrived, since both are empty then. An error takes
    // precedence over the empty state.
    return !locationsError_ && visibleRecords().isEmpty() && places_.isEmpty();
}

QList<MemberLocation> GroupLocationScreenState::visibleRecords() const
{
    // One instant for the whole pass, so that all records are judged against the same time.
    const QDateTime now = Clock::now();
    QList<MemberLocation> out;
    for (const MemberLocation& r : locations_) {
        // Without a fix there is nowhere to draw it; someone the screen was
        // not told is a member is not shown, whatever their record says.
        if (!r.hasPosition || !memberIds_.contains(r.uid))
            continue;
        const bool shown = r.uid == currentUid_ ? r.sharingEnabled && !r.hasRunOut(now)
                                                : r.isActiveFor(currentUid_, memberIds_, now);
        if (shown)
            out << r;
    }
    return out;
}

QList<DisplayLocation> GroupLocationScreenState::displayEntries() const
{
    return LocationSharingService::spreadMarkers(visibleRecords());
}

GeoPoint GroupLocationScreenState::initialCentre() const
{
    const QList<MemberLocation> visible = visibleRecords();
    if (!visible.isEmpty()) {
        // A plain mean of the coordinates: records at (51, 0) and (53, 2) give (52, 1). The list
        // is known not to be empty here, so the division is by at least one.
        double lat = 0, lng = 0;
        for (const MemberLocation& r : visible) {
            lat += r.lat;
            lng += r.lng;
        }
        return {lat / double(visible.size()), lng / double(visible.size())};
    }
    if (!places_.isEmpty())
        return {places_.front().lat, places_.front().lng};
    return kFallbackCentre;
}

QString GroupLocationScreenState::markerName(const MemberLocation& record) const
{
    if (const auto it = names_.constFind(record.uid); it != names_.constEnd())
        return *it;
    return record.displayName.value_or(QString());
}

QString GroupLocationScreenState::markerPhoto(const MemberLocation& record) const
{
    // An entry without a value means that the user was loaded and has no photo. The result is then
    // empty, and the photo in the location record is not used.
    if (const auto it = photos_.constFind(record.uid); it != photos_.constEnd())
        return it->value_or(QString());
    return record.photoUrl.value_or(QString());
}

QString GroupLocationScreenState::detailName(const MemberLocation& record) const
{
    const QString name = markerName(record);
    // The user id stands in only when neither the loaded names nor the record supplies a name.
    return name.isEmpty() && !names_.contains(record.uid) && !record.displayName ? record.uid : name;
}

QStringList GroupLocationScreenState::arrivalRecipients() const
{
    QStringList out;
    for (const QString& uid : memberIds_) {
        if (uid == currentUid_)
            continue;
        // An empty shareWithUids means no restriction. With members a, b and c and the user being
        // a, an empty list gives b and c, while a list of b gives only b. A listed id outside
        // memberIds_ gets nothing, because the loop runs over the members.
        if (own_ && !own_->shareWithUids.isEmpty() && !own_->shareWithUids.contains(uid))
            continue;
        out << uid;
    }
    return out;
}

void GroupLocationScreenState::setOwn(std::optional<MemberLocation> own)
{
    own_ = std::move(own);
    // Armed after own_ is replaced, since the timer is computed from the new record; a record with
    // sharing off just leaves it stopped.
    armExpiry();
    emit ownChanged();
}

void GroupLocationScreenState::armExpiry()
{
    expiryTimer_.stop();
    if (!own_ || !own_->sharingEnabled || !own_->shareUntil.isValid())
        return;
    // Just after the end: hasRunOut is strict.
    const qint64 wait = Clock::now().msecsTo(own_->shareUntil) + 1;
    // With 30 hours left the wait is cut to 86,400,000 ms, and the timeout handler arms the
    // remaining 6 hours. An end already past gives a negative wait, raised to 0, so the timer
    // fires as soon as the event loop runs.
    expiryTimer_.start(int(std::clamp<qint64>(wait, 0, kLongestExpiryStepMs)));
}

QCoro::Task<> GroupLocationScreenState::loadInitialData()
{
    QPointer<GroupLocationScreenState> self(this);
    // Without an account the load waits up to kSignInWaitMs for one and gives up if none appears.
    // The live lists were subscribed separately and are not held up by this wait.
    if (!signedInAccount()) {
        const std::shared_ptr<platform::Auth> auth = PlatformServices::get<platform::Auth>(platform::plugins::kAuth);
        const std::optional<platform::AuthUser> user
            = co_await waitForSignedInUser(auth, std::chrono::milliseconds(kSignInWaitMs));
        if (!self || !user)
            co_return;
    }
    std::vector<User> users;
    std::optional<MemberLocation> settings;
    try {
        const UserRepository userRepository;
        users = co_await userRepository.getUsersByIds(memberIds_);
        if (!self)
            co_return;
        // Has its own try so that a failed read of the settings does not discard the users already
        // loaded.
        try {
            settings = co_await repo_.getMySettings();
        } catch (...) {
            settings.reset();
        }
    } catch (const std::exception& e) {
        // Names then fall back to the records' own; nothing is shown.
        if (self)
            log::logFailure(log::ui(), u"GroupLocationScreenState.loadInitialData", QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self)
        co_return;

    const std::optional<platform::AuthUser> account = signedInAccount();
    const QString myId = account ? account->uid : currentUid_;
    std::optional<QString> myName;
    if (account && !account->displayName.isEmpty())
        myName = account->displayName;
    else if (account && !account->email.isEmpty())
        myName = account->email;
    const QString myPhoto = account ? account->photoUrl : QString();

    // Cleared only after the load has succeeded, so a failure leaves the earlier maps as they
    // were.
    names_.clear();
    photos_.clear();
    for (const User& u : users) {
        // The trimmed copy only decides whether the name is blank: a name of three spaces falls
        // through to the email, and without an email to the user id.
        const QString display = u.displayName.value_or(QString()).trimmed();
        names_.insert(u.id, !display.isEmpty() ? *u.displayName : !u.email.isEmpty() ? u.email : u.id);
        photos_.insert(u.id, u.photoUrl);
    }
    if (myName && !myId.isEmpty())
        names_.insert(myId, *myName);
    if (!myPhoto.isEmpty())
        photos_.insert(myId, myPhoto);

    if (settings && settings->sharingEnabled && LocationSharingService::isSharingExpired(*settings)) {
        // Sharing ended while the screen was closed: nothing of where the
        // member was stays behind.
        runInBackground(repo_.disableSharing(), u"GroupLocationScreenState.disableSharing"_s);
        // The local copy is switched off at once, because the write above runs in the background
        // and the check below must not start tracking for a run that is over.
        settings = settings->withSharingOff();
    }
    setOwn(settings);
    emit bodyChanged();
    if (ownSharingActive())
        co_await startTracking();
}

QCoro::Task<> GroupLocationScreenState::initNotifications()
{
    QPointer<GroupLocationScreenState> self(this);
    // The local shared pointer keeps the service alive until initialize() finishes, even if this
    // object is destroyed meanwhile.
    const std::shared_ptr<platform::LocalNotifications> service = notifications_;
    if (!service)
        co_return;
    co_await service->initialize();
    if (self)
        notificationsReady_ = true;
}

QCoro::Task<> GroupLocationScreenState::startTracking()
{
    QPointer<GroupLocationScreenState> self(this);
    stopTracking();
    // Read after stopTracking() has raised the counter. If a first start holds run 1 and a second
    // begins while it waits, the counter becomes 2 and the first gives up when it resumes.
    const quint64 run = trackingRun_;
    // Set before the first position is known, so isTracking() is already true while the device is
    // being asked.
    tracking_ = true;
    DevicePosition& device = *device_;
    const std::optional<DevicePositionFix> first = co_await LocationSharingService::getCurrentPosition(device);
    if (!self)
        co_return;
    // Stopped, or started again, while the first position was being asked
    // for: the later start (if any) listens, else every position would be
    // handled, and written, once per start.
    if (run != trackingRun_)
        co_return;
    // Without a fix nothing is written.
    if (first)
        runInBackground(repo_.updateMyLocation(first->latitude, first->longitude, first->accuracy),
            u"GroupLocationScreenState.updateMyLocation"_s);
    // Connected before startUpdates(), so that a position emitted right away is not missed.
    positionListener_ = connect(device_, &DevicePosition::positionUpdated, this, [this](const DevicePositionFix& fix) {
        runInBackground(handlePosition(fix), u"GroupLocationScreenState.handlePosition"_s);
    });
    device_->startUpdates();
}

void GroupLocationScreenState::stopTracking()
{
    // Read before the disconnect, which makes the connection invalid. stopUpdates() is called only
    // if this object was listening, so a stop during the wait for the first position does not end
    // updates it never began.
    const bool listening = bool(positionListener_);
    disconnect(positionListener_);
    positionListener_ = {};
    if (listening && device_)
        device_->stopUpdates();
    tracking_ = false;
    // Raised even when nothing was listening; this is what cancels a start that is still waiting
    // for its first position.
    ++trackingRun_;
}

QCoro::Task<> GroupLocationScreenState::handlePosition(DevicePositionFix fix)
{
    QPointer<GroupLocationScreenState> self(this);
    // A position that comes in after the end is not stored; it switches sharing off instead, even
    // if the timer has not fired yet.
    if (!own_ || LocationSharingService::isSharingExpired(*own_)) {
        co_await endRunOutSharing();
        co_return;
    }
    // A copy held by the coroutine, so the repository stays valid if this object goes away during
    // the write.
    const LocationRepository repo = repo_;
    try {
        co_await repo.updateMyLocation(fix.latitude, fix.longitude, fix.accuracy);
    } catch (const std::exception& e) {
        // No arrival test for a position that was not stored; the next one
        // tries again.
        log::logFailure(log::ui(), u"GroupLocationScreenState.updateMyLocation", QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self)
        co_return;
    // inside_ lives as long as this object: neither stopTracking() nor retry() clears it, so
    // tracking that restarts goes on with the same set.
    const QList<GroupPlace> arrived = LocationSharingService::checkGeofences(fix, places_, inside_);
    for (const GroupPlace& place : arrived)
        notifyArrival(place);
}

QCoro::Task<> GroupLocationScreenState::endRunOutSharing()
{
    // When a position leads here the timer may still be pending; stopping it keeps it from
    // starting a second disable during the write.
    expiryTimer_.stop();
    co_await disable();
}

void GroupLocationScreenState::notifyArrival(const GroupPlace& place)
{
    if (notificationsReady_ && notifications_) {
        platform::LocalNotification local;
        local.id = arrivalNoticeId(place.id);
        local.title = u"You arrived at "_s + place.name;
        local.body = groupName_;
        local.channelId = u"location_arrivals"_s;
        local.channelName = u"Location arrivals"_s;
        runInBackground(notifications_->show(std::move(local)), u"GroupLocationScreenState.notifyArrival"_s);
    }
    const QStringList recipients = arrivalRecipients();
    if (recipients.isEmpty())
        return;
    // "Someone" covers an arrival before the names have loaded, or after that load has failed.
    const QString who = names_.value(currentUid_, u"Someone"_s);
    // Not reported when it fails: the local notice stands on its own.
    runInBackground(notificationRepo_.sendToAll(recipients, arrivalNotice(who, place, groupId_, groupName_)), QString());
}

LocationSharingSheetArgs GroupLocationScreenState::sharingSheetArgs()
{
    LocationSharingSheetArgs args;
    args.groupId = groupId_;
    args.own = own_;
    // A member whose name is not loaded is listed under the user id.
    for (const QString& uid : memberIds_)
        if (uid != currentUid_)
            args.otherMembers.append({uid, names_.value(uid, uid)});
    // The callables hand the work to coroutines that hold their own copy of
    // the guard: a capturing lambda that is itself a coroutine reads its
    // captures from the callable, which the sheet may drop mid-save.
    QPointer<GroupLocationScreenState> self(this);
    args.save = [self](MemberLocation location, bool track) { return saveFor(self, std::move(location), track); };
    args.disable = [self]() { return disableFor(self); };
    return args;
}

QCoro::Task<> GroupLocationScreenState::saveFor(QPointer<GroupLocationScreenState> self, MemberLocation location, bool track)
{
    if (self)
        co_await self->save(std::move(location), track);
}

QCoro::Task<> GroupLocationScreenState::disableFor(QPointer<GroupLocationScreenState> self)
{
    if (self)
        co_await self->disable();
}

QCoro::Task<> GroupLocationScreenState::save(MemberLocation location, bool startTracking)
{
    QPointer<GroupLocationScreenState> self(this);
    const LocationRepository repo = repo_;
    // Written before anything changes here: if the write throws, own_ and the tracking stay as
    // they were and the exception reaches the awaiting caller.
    co_await repo.updateSharingSettings(location);
    if (!self)
        co_return;
    // Must come before tracking starts, because handlePosition treats a missing or expired own_ as
    // the end of sharing and would switch it off again.
    setOwn(location);
    emit bodyChanged();
    // The sheet waits for this save: it closes once the settings are
    // written, not after the first position has been asked for.
    if (startTracking)
        runInBackground(this->startTracking(), u"GroupLocationScreenState.startTracking"_s);
    else
        stopTracking();
}

QCoro::Task<> GroupLocationScreenState::disable()
{
    QPointer<GroupLocationScreenState> self(this);
    const LocationRepository repo = repo_;
    // Tracking stops only once the write has succeeded; a failure leaves own_ unchanged and
    // reaches the caller.
    co_await repo.disableSharing();
    if (!self)
        co_return;
    stopTracking();
    // Updated here without waiting for the live list; when the list then delivers the same flag,
    // onLocations leaves own_ alone.
    if (own_)
        setOwn(own_->withSharingOff());
    emit bodyChanged();
}

QString GroupLocationScreenState::formatDateTime(const QDateTime& time)
{
    return LocationSharingService::dateTimeText(time);
}

QString GroupLocationScreenState::timeAgo(const QDateTime& time, const QDateTime& now)
{
    const qint64 seconds = time.secsTo(now);
    // Also catches a time later than now, where the difference is negative.
    if (seconds < 60)
        return u"Just now"_s;
    // Integer division rounds down: 3599 seconds give "59 min ago", 7199 give "1h ago", and from
    // 86,400 on the date is shown.
    if (seconds < 3600)
        return QString::number(seconds / 60) + u" min ago"_s;
    if (seconds < 24 * 3600)
        return QString::number(seconds / 3600) + u"h ago"_s;
    return formatDateTime(time);
}

int GroupLocationScreenState::arrivalNoticeId(const QString& placeId)
{
    // FNV-1a over the UTF-8 bytes: the same number in every run, unlike
    // qHash's seeded one.
    quint32 hash = 2166136261u;
    for (const char c : placeId.toUtf8()) {
        // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed,
        // which would change the upper bits of the hash.
        hash ^= quint8(c);
        // Unsigned overflow wraps modulo 2^32, as the algorithm requires.
        hash *= 16777619u;
    }
    // Clearing the top bit keeps the id from being negative as an int: 0x811C9DC5 becomes
    // 0x011C9DC5.
    return int(hash & 0x7fffffffu);
}

} // namespace orvello
