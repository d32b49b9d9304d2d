/*
 * Loads the trip hub's data and turns it into the texts, cards and page requests of the hub. The
 * first load, a refresh and the live watcher all end in reload, which awaits the static load,
 * stores the result in data_ and emits changed. Loads may overlap, so generation_ decides which
 * one may write to the object, and a QPointer tells whether the object still exists after a wait.
 * Once a result is stored, watchLoaded follows the documents behind it, and a later write to them
 * comes back as a quiet reload.
 */
#include "app/features/trip_admin/screens/trip_admin_state.h"

#include "app/features/trip_admin/repositories/trip_admin_repository.h"
#include "app/features/trip_admin/repositories/trip_paths.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/live_reload.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/utils/timed_attempt.h"

#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Reads the member ids in the document's order and keeps duplicates. A missing field or one that
// is not an array gives an empty list, and entries that are not strings or are empty are skipped:
// "a", "", 5, "b" gives "a", "b".
QStringList tripHubMembersOf(const docstore::Map& group)
{
    QStringList members;
    const auto it = group.find(u"members"_s);
    if (it == group.end() || !it->second.isArray())
        return members;
    for (const docstore::Value& value : it->second.toArray())
        if (value.isString() && !value.toString().isEmpty())
            members << value.toString();
    return members;
}

QCoro::Task<docstore::Map> tripHubReadGroup(QString groupId)
{
    // The id is checked before it goes into a document reference. A group that does not exist
    // gives an empty map, which tripHubMembersOf reads as no members.
    checkId(groupId);
    const docstore::DocumentReference doc = ledger::group(groupId);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    docstore::Map data = snapshot.exists() ? snapshot.data() : docstore::Map();
    co_return data;
}

// The cards count sections and never show a value, so the stored record is
// read as it is: an encrypted value is set exactly when its plain text is.
QCoro::Task<std::optional<TripProfile>> tripHubReadProfile(QString groupId, QString uid)
{
    checkId(groupId);
    checkId(uid);
    const docstore::DocumentReference doc = trip::profile(groupId, uid);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    // No document is a normal answer, not an error: load then makes no entry in profiles, and the
    // member's card stays at 0 of 12 sections.
    if (!snapshot.exists())
        co_return std::nullopt;
    std::optional<TripProfile> profile = TripProfile::fromMap(uid, snapshot.data());
    co_return profile;
}

// The stream's first value is what one read gives, and a read cannot be
// left listening when the store never answers.
QCoro::Task<std::optional<TripGroupInfo>> tripHubFirstGroupInfo(QString groupId)
{
    const TripAdminRepository repository;
    std::optional<TripGroupInfo> info = co_await repository.getGroupInfo(std::move(groupId));
    co_return info;
}

} // namespace

TripAdminBackend defaultTripAdminBackend()
{
    TripAdminBackend backend;
    backend.viewerUid = [] { return signedInUserId(); };
    backend.readGroup = tripHubReadGroup;
    backend.getProfile = tripHubReadProfile;
    backend.getUsers = [](QStringList uids) -> QCoro::Task<std::vector<User>> {
        const UserRepository users;
        std::vector<User> found = co_await users.getUsersByIds(std::move(uids));
        co_return found;
    };
    backend.firstGroupInfo = tripHubFirstGroupInfo;
    // Called after every stored load, so each target is looked up by its key first and only new
    // ones are added. The keys are "group", "info" and one per profile, such as "profile:u1" for
    // the uid "u1".
    backend.watch = [](LiveReload& live, QString groupId, QStringList profileUids) {
        try {
            if (!live.isWatching(u"group"_s))
                live.watch(ledger::group(groupId), u"group"_s);
            if (!live.isWatching(u"info"_s))
                live.watch(trip::tripInfo(groupId), u"info"_s);
            // One document each: a member who is not an admin may not list
            // the others' profiles.
            for (const QString& uid : profileUids) {
                const QString key = u"profile:"_s + uid;
                if (!live.isWatching(key))
                    live.watch(trip::profile(groupId, uid), key);
            }
        } catch (const std::exception& e) {
            // The exception must stop here: watchLoaded runs before reload emits changed, so a
            // throw would leave the page without its new data. Targets not reached this time are
            // tried again after the next load, since isWatching is still false for them.
            log::logFailure(log::ui(), u"TripAdminState.watch", e);
        }
    };
    return backend;
}

QString TripMemberCard::progressText() const { return QString::number(completed) + u'/' + QString::number(kSections); }

TripAdminState::TripAdminState(QString groupId, QString groupName, TripAdminBackend backend, QObject* parent)
    : QObject(parent)
    , groupId_(std::move(groupId))
    , groupName_(std::move(groupName))
    , backend_(std::move(backend))
{
    navigate_ = [](QString screen, QVariantMap params) -> QCoro::Task<std::optional<QVariant>> {
        std::optional<QVariant> result = co_await ScreenRegistry::instance().push(std::move(screen), std::move(params));
        co_return result;
    };
    // A backend without a watch function leaves live_ null. watchLoaded then does nothing, and the
    // hub reloads only when it is asked to.
    if (backend_.watch) {
        live_ = new LiveReload([this] { runInBackground(reload(true), u"TripAdminState.reload"_s); }, this);
    }
}

TripAdminState::~TripAdminState() = default;

// Further calls are ignored, so a page that calls this more than once still starts one first load.
// Use refresh to load again.
void TripAdminState::start()
{
    if (started_)
        return;
    started_ = true;
    runInBackground(refresh(), u"TripAdminState.refresh"_s);
}

QString TripAdminState::title() const { return groupName_ + u" — Trip Admin"_s; }

// Runs one load and applies its result if no newer load has started meanwhile. A quiet run changes
// nothing until it has new data, while any other run shows the loading view at once. Code after
// the wait goes through self, because this object may be gone by then.
QCoro::Task<> TripAdminState::reload(bool quiet)
{
    const QPointer<TripAdminState> self(this);
    const int generation = ++generation_;
    // Quiet only makes sense over a page that already shows data. During the first load or after a
    // failure the run becomes an ordinary one, so that its own failure is shown and the view
    // cannot stay at loading.
    quiet = quiet && view_ == TripAdminView::loaded;
    if (!quiet) {
        view_ = TripAdminView::loading;
        emit changed();
    }
    const TripAdminBackend backend = backend_;
    const TripAdminLimits limits = limits_;
    const QString groupId = groupId_;
    std::optional<TripAdminData> loaded;
    QString error;
    try {
        // load is static and takes its arguments by value, so it does not touch this object and
        // can run on after the object is destroyed.
        loaded = co_await load(backend, groupId, limits);
    } catch (...) {
        error = log::shownText(std::current_exception());
        log::logFailure(log::ui(), u"TripAdminState.load", std::current_exception());
    }
    // Drops a result that came too late. If load 1 is still waiting when load 2 starts,
    // generation_ is 2, so load 1 returns here whichever of them finishes first.
    if (!self || generation != self->generation_)
        co_return;
    if (loaded) {
        // Must be worked out before data_ is replaced. After an ordinary reload view_ is loading,
        // so this is false and changed is emitted even for equal data, which takes the page out of
        // its loading view.
        const bool same = self->view_ == TripAdminView::loaded && self->data_ == loaded;
        self->data_ = std::move(loaded);
        self->error_.clear();
        self->view_ = TripAdminView::loaded;
        self->watchLoaded();
        // A quiet reload that found nothing new leaves the page as it is.
        if (same)
            co_return;
    } else if (!quiet) {
        // The old data goes too, so viewerIsAdmin turns false and memberCards is empty while the
        // failure is shown.
        self->data_.reset();
        self->error_ = error;
        self->view_ = TripAdminView::failed;
    } else {
        co_return;
    }
    emit self->changed();
}

// Follows the documents behind the stored load. The backend's watch function needs no check here,
// because live_ exists only when there is one.
void TripAdminState::watchLoaded()
{
    if (!live_ || !data_)
        return;
    // What was watched before this load is what it read; a target new to
    // this load takes its first snapshot as what the page shows.
    const QStringList readBefore = live_->watchedKeys();
    backend_.watch(*live_, groupId_, data_->shownMembers);
    for (const QString& key : readBefore)
        live_->markRead(key);
}

// Gathers one complete picture of the hub. Without a signed-in user or a readable group there is
// nothing to show, so those cases throw. Profiles, users and trip information may each fail or
// time out, which is made up for by leaving their part of the result empty.
QCoro::Task<TripAdminData> TripAdminState::load(TripAdminBackend backend, QString groupId, TripAdminLimits limits)
{
    TripAdminData data;
    data.viewerUid = backend.viewerUid ? backend.viewerUid() : QString();
    if (data.viewerUid.isEmpty())
        throw NoUserLoggedInError();

    TimedAttempt<docstore::Map> group = co_await attemptWithin(backend.readGroup(groupId), limits.groupMs);
    if (group.error)
        std::rethrow_exception(group.error);
    // Neither an error nor a value means that the limit ran out. With the default limit this
    // happens when the group has not answered after 15000 ms.
    if (!group.value)
        throw docstore::StoreError(u"deadline-exceeded"_s, u"The group could not be read in time."_s);
    data.admins = GroupRepository::adminsFromData(*group.value);
    data.viewerIsAdmin = data.admins.contains(data.viewerUid);
    // An admin loads every member of the group, anyone else only themselves, even when the group's
    // list does not name them.
    const QStringList uids = data.viewerIsAdmin ? tripHubMembersOf(*group.value) : QStringList {data.viewerUid};

    // Profiles are read one after another, each with its own limit, so the waits add up: three
    // that time out at the default 8000 ms take 24 seconds.
    for (const QString& uid : uids) {
        TimedAttempt<std::optional<TripProfile>> profile
            = co_await attemptWithin(backend.getProfile(groupId, uid), limits.profileMs);
        if (profile.error)
            log::logFailure(log::ui(), u"TripAdminState.getProfile", profile.error);
        // Two levels of optional: the outer one says that the read answered in time, the inner one
        // that the profile exists. Only when both hold is there an entry in profiles.
        if (profile.value && profile.value->has_value())
            data.profiles.emplace(uid, std::move(**profile.value));
    }

    // Names of every member, not only of the cards shown: a member's
    // bookings screen names the others on the group bookings they share.
    QStringList named = tripHubMembersOf(*group.value);
    for (const QString& uid : uids)
        if (!named.contains(uid))
            named << uid;
    TimedAttempt<std::vector<User>> users = co_await attemptWithin(backend.getUsers(named), limits.usersMs);
    if (users.error)
        log::logFailure(log::ui(), u"TripAdminState.getUsersByIds", users.error);
    if (users.value) {
        for (const User& user : *users.value) {
            data.names[user.id] = memberName(user);
            if (user.photoUrl && !user.photoUrl->isEmpty())
                data.photos[user.id] = *user.photoUrl;
        }
    }
    // Only members with a name get a card, which memberCards and openMember rely on. For an admin,
    // the members a, b, b, c with no user found for c give a, b. If the users could not be read at
    // all, no card is shown though the load succeeds.
    for (const QString& uid : uids)
        if (data.names.count(uid) && !data.shownMembers.contains(uid))
            data.shownMembers << uid;

    TimedAttempt<std::optional<TripGroupInfo>> info
        = co_await attemptWithin(backend.firstGroupInfo(groupId), limits.groupInfoMs);
    if (info.error)
        log::logFailure(log::ui(), u"TripAdminState.streamGroupInfo", info.error);
    if (info.value)
        data.groupInfo = std::move(*info.value);
    co_return data;
}

// Trimming only tests whether the name is blank; the name itself is returned with its spaces. A
// display name of two spaces falls through to the e-mail address.
QString TripAdminState::memberName(const User& user)
{
    if (user.displayName && !user.displayName->trimmed().isEmpty())
        return *user.displayName;
    if (!user.email.isEmpty())
        return user.email;
    return user.id;
}

QStringList TripAdminState::groupInfoLines() const
{
    QStringList lines;
    // No load yet, a failed read and information that does not exist all end in the same single
    // line, worded for admins or members. Information with none of the three fields set gives an
    // empty list instead.
    const std::optional<TripGroupInfo> info = data_ ? data_->groupInfo : std::nullopt;
    if (!info)
        return {viewerIsAdmin() ? u"Tap to add group trip information."_s : u"No group information entered yet."_s};
    if (info->groupLeaderName)
        lines << u"Group leader: "_s + *info->groupLeaderName;
    if (info->whatsappGroup)
        lines << u"WhatsApp: "_s + *info->whatsappGroup;
    if (info->headcount)
        lines << u"Headcount: "_s + QString::number(*info->headcount);
    return lines;
}

QString TripAdminState::kitListSubtitle() const
{
    return viewerIsAdmin() ? u"Manage the suggested kit list for members."_s
                           : u"View suggested kit and manage your personal list."_s;
}

QString TripAdminState::bookingsSubtitle() const
{
    return viewerIsAdmin() ? u"View and manage bookings for all members."_s : u"View and manage your trip bookings."_s;
}

QString TripAdminState::membersHeading() const
{
    // A true viewerIsAdmin implies that data_ is set, so data_ can be read below without another
    // check. The number counts the cards shown, which can be fewer than the group's members.
    if (!viewerIsAdmin())
        return {};
    return u"Members ("_s + QString::number(data_->shownMembers.size()) + u')';
}

std::vector<TripMemberCard> TripAdminState::memberCards() const
{
    std::vector<TripMemberCard> cards;
    if (!data_)
        return cards;
    for (const QString& uid : data_->shownMembers) {
        TripMemberCard card;
        card.uid = uid;
        // at cannot throw here, because load puts a uid in shownMembers only after it has found
        // its name.
        card.name = data_->names.at(uid);
        if (const auto photo = data_->photos.find(uid); photo != data_->photos.end())
            card.photoUrl = photo->second;
        // Without a loaded profile the card keeps its defaults, 0 completed and not pending, so a
        // profile that timed out looks the same as one that was never filled in.
        if (const auto profile = data_->profiles.find(uid); profile != data_->profiles.end()) {
            card.completed = profile->second.completedSections();
            card.pending = profile->second.pendingValidation;
        }
        card.isViewer = uid == data_->viewerUid;
        card.showsAdminChip = !card.isViewer && data_->admins.contains(uid);
        cards.push_back(std::move(card));
    }
    return cards;
}

// Opens a page and waits until it closes. With reload set, the hub then loads again whatever the
// page returned, since the result is dropped.
QCoro::Task<> TripAdminState::openAndReload(QString screen, QVariantMap params, bool reload)
{
    const QPointer<TripAdminState> self(this);
    // A copy in the coroutine keeps the function alive while the page is open, even if setNavigate
    // replaces it or this object is destroyed.
    const Navigate navigate = navigate_;
    if (!navigate)
        co_return;
    static_cast<void>(co_await navigate(std::move(screen), std::move(params)));
    if (self && reload)
        co_await self->refresh();
}

QCoro::Task<> TripAdminState::openGroupInfo()
{
    QVariantMap params;
    params.insert(u"groupId"_s, groupId_);
    params.insert(u"isAdmin"_s, viewerIsAdmin());
    co_await openAndReload(screens::kTripGroupInfo, std::move(params), true);
}

QCoro::Task<> TripAdminState::openKitList()
{
    QVariantMap params;
    params.insert(u"groupId"_s, groupId_);
    params.insert(u"groupName"_s, groupName_);
    params.insert(u"isAdmin"_s, viewerIsAdmin());
    co_await openAndReload(screens::kIndividualKitList, std::move(params), false);
}

QCoro::Task<> TripAdminState::openGroupKitList()
{
    QVariantMap params;
    params.insert(u"groupId"_s, groupId_);
    params.insert(u"groupName"_s, groupName_);
    co_await openAndReload(screens::kGroupKitList, std::move(params), false);
}

QCoro::Task<> TripAdminState::openBookings()
{
    if (!data_)
        co_return;
    QVariantMap names;
    // Takes all loaded names, not only those in shownMembers, so a member who sees just their own
    // card still passes on the others' names.
    for (const auto& [uid, name] : data_->names)
        names.insert(uid, name);
    QVariantMap params;
    params.insert(u"groupId"_s, groupId_);
    params.insert(u"groupName"_s, groupName_);
    params.insert(u"memberIds"_s, data_->shownMembers);
    params.insert(u"memberNames"_s, names);
    params.insert(u"isAdmin"_s, data_->viewerIsAdmin);
    params.insert(u"currentUid"_s, data_->viewerUid);
    co_await openAndReload(screens::kTripBookings, std::move(params), true);
}

QCoro::Task<> TripAdminState::openMember(QString uid)
{
    // Ignores a uid without a loaded name, as the at call below would throw for it.
    if (!data_ || !data_->names.count(uid))
        co_return;
    QVariantMap params;
    params.insert(u"groupId"_s, groupId_);
    params.insert(u"groupName"_s, groupName_);
    params.insert(u"memberUid"_s, uid);
    params.insert(u"memberName"_s, data_->names.at(uid));
    params.insert(u"viewerIsAdmin"_s, data_->viewerIsAdmin);
    params.insert(u"viewerIsMember"_s, uid == data_->viewerUid);
    co_await openAndReload(screens::kTripMemberDetail, std::move(params), true);
}

std::vector<HelpSection> TripAdminState::helpSections()
{
    // Said as the hub works: the trip information is edited on its own page,
    // the kit list card leads to the suggested list and the viewer's own
    // list only, and the page reloads from its header.
    return {
        {u"info"_s, u"Trip Overview"_s,
            u"Shows the trip leader, WhatsApp group link, and total headcount for the group. Open the Group Trip "
            u"Information card for all the details; admins edit them there."_s},
        {u"checklist"_s, u"Kit List"_s,
            u"Open the Individual Kit List card to see the suggested kit and keep your own packing list. Admins "
            u"manage the suggested kit there."_s},
        {u"person"_s, u"Member Profiles"_s,
            u"Member cards show profile completion progress with warnings for missing information (e.g. passport "
            u"details, emergency contacts). Tap a card to view the full travel profile."_s},
        {u"admin_panel_settings"_s, u"Admin View"_s,
            u"Admins see all member cards with a completion percentage and any outstanding warnings. Non-admins see "
            u"only their own card."_s},
        {u"refresh"_s, u"Refreshing"_s,
            u"Press F5 or the Refresh button to reload all member data from the server. The page also follows what "
            u"other members save."_s},
    };
}

} // namespace orvello
