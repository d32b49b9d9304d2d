/*
 * Reads and writes one group's location records and places in the document store, as one-shot
 * coroutines and as live lists. The one-shot calls establish who is signed in and, apart from
 * removing one's own record, read the group document to check membership; those that manage places
 * go on to check who owns the household. A live list runs two listeners, on the group document and
 * on the records, which fill one shared State; nothing is delivered until both have reported, and
 * the first failure ends the list for good. The returned subscription owns that State and the
 * callbacks hold it weakly, so dropping the subscription ends both listeners.
 */
#include "app/features/location/repositories/location_repository.h"

#include "app/shared/services/household_paths.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/location_paths.h"
#include "app/shared/services/user_paths.h"
#include "app/shared/utils/log.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/field_value.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace orvello {

namespace {

using docstore::FieldValue;

QString key(const char* name) { return QString::fromLatin1(name); }

docstore::StoreError permissionDenied(const QString& message) { return {QStringLiteral("permission-denied"), message}; }

// Entries that are not strings are left out, so a malformed one can never match a user id.
QStringList idsOf(const docstore::DocumentSnapshot& doc, const char* field)
{
    QStringList out;
    for (const docstore::Value& v : doc.get(field).toArray())
        if (v.isString())
            out << v.toString();
    return out;
}

// The store refuses more writes in one commit.
constexpr int kBatchLimit = docstore::detail::WriteQueue::kMaxWrites;

// Commits one batch after another, not all of them as one: when a later commit fails, the
// documents of the earlier ones are already gone. An empty list commits nothing. The list is taken
// by value so that it lives in the coroutine across the waits.
QCoro::Task<> removeInBatches(std::vector<docstore::DocumentReference> docs)
{
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    for (std::size_t start = 0; start < docs.size(); start += kBatchLimit) {
        docstore::WriteBatch batch = store->batch();
        // With one document more than the limit, the first pass takes a full batch and the second,
        // from `start` = kBatchLimit, takes the single one left; the min keeps that pass within
        // the list.
        for (std::size_t i = start; i < std::min(docs.size(), start + kBatchLimit); ++i)
            batch.remove(docs[i]);
        co_await batch.commit();
    }
}

void checkPlace(const GroupPlace& place)
{
    if (place.name.trimmed().isEmpty())
        throw docstore::StoreError::invalidArgument(QStringLiteral("A place needs a name"));
    // A place has no accuracy of its own, so 0 stands in for it and only the coordinates are
    // judged.
    if (!isUsableFix(place.lat, place.lng, 0))
        throw docstore::StoreError::invalidArgument(QStringLiteral("A place needs a position on the map"));
    // The finite test is needed beside the comparison: NaN <= 0 is false, so a NaN radius would
    // pass the second test alone, as would infinity.
    if (!std::isfinite(place.radiusMetres) || place.radiusMetres <= 0)
        throw docstore::StoreError::invalidArgument(QStringLiteral("A place's radius must be more than 0 m"));
}

} // namespace

// ---- Live lists ------------------------------------------------------------------
//
// Both lists follow the group document as well, so that a member who is
// taken out of the group stops receiving at once, and neither list shows
// anything before the membership is known.

struct LocationSubscription::State {
    QString me;
    QStringList members;
    // Tells a group whose members have not arrived yet from one that has none; update() waits in
    // the first case and refuses in the second.
    bool membersKnown = false;
    // Set once and never cleared: a failed list stays failed, and the caller has to open a new
    // one.
    bool failed = false;
    // Unset until the first snapshot; an empty vector is a real answer, a collection without
    // documents.
    std::optional<std::vector<docstore::DocumentSnapshot>> docs;
    std::function<void(const docstore::StoreError&)> onError;
    // Judges `docs` for the caller and delivers; false when a document
    // cannot be read.
    std::function<void(State&)> deliver;
    // What streamLocations last handed over. Unset at first, so that even an empty first list is
    // delivered. streamPlaces does not use it.
    std::optional<QList<MemberLocation>> lastLocations;
    // Wakes the list when a sharing window opens or closes; null for places, which do not depend
    // on the time.
    std::unique_ptr<QTimer> rejudge;
    docstore::ListenerRegistration group;
    docstore::ListenerRegistration records;

    ~State()
    {
        // Listeners first: nothing may reach a half-destroyed state.
        records.remove();
        group.remove();
    }

    // The one way a list ends with an error, whether from a listener, from lost membership or from
    // a stream method before anything was started. `failed` is set before the listeners are
    // removed and the handler runs, so a late callback finds the list closed and onError is called
    // once at most.
    void fail(const docstore::StoreError& e)
    {
        if (failed)
            return;
        failed = true;
        records.remove();
        group.remove();
        if (rejudge)
            rejudge->stop();
        if (onError)
            onError(e);
    }
    // Called after each snapshot of either listener and by the timer, in no fixed order; it does
    // nothing until both halves are there.
    void update()
    {
        if (failed || !membersKnown || !docs)
            return;
        // Checked again before each delivery, so a change of the members alone is enough to end
        // the list. A deleted group document counts as one without members and ends here too.
        if (!members.contains(me)) {
            fail(permissionDenied(LocationRepository::membersOnlyMessage()));
            return;
        }
        deliver(*this);
    }
};

LocationSubscription::LocationSubscription(std::shared_ptr<State> state)
    : state_(std::move(state))
{
}
LocationSubscription::LocationSubscription(LocationSubscription&&) noexcept = default;
LocationSubscription& LocationSubscription::operator=(LocationSubscription&&) noexcept = default;
LocationSubscription::~LocationSubscription() = default;
// Releases the State, whose destructor removes the listeners. A handler may call this from inside
// a delivery: the running callback holds its own lock on the State until it returns.
void LocationSubscription::remove() { state_.reset(); }

namespace {

using State = LocationSubscription::State;

// Starts both listeners of a list of the group's `collection` (ordered by
// `orderField` when given).
void listen(const std::shared_ptr<State>& state, const QString& groupId, const docstore::CollectionReference& collection,
    const char* orderField)
{
    const docstore::DocumentReference group = ledger::group(groupId);
    // The callbacks must not hold a strong pointer: they would keep the State alive after the
    // caller dropped the subscription, and its destructor would not run.
    const std::weak_ptr<State> weak = state;
    const auto onError = [weak](const docstore::StoreError& e) {
        if (const auto s = weak.lock())
            s->fail(e);
    };
    state->group = group.listen(
        [weak](const docstore::DocumentSnapshot& snapshot) {
            const auto s = weak.lock();
            if (!s)
                return;
            s->members = snapshot.exists() ? idsOf(snapshot, "members") : QStringList {};
            s->membersKnown = true;
            s->update();
        },
        onError);
    docstore::Query query = collection;
    if (orderField)
        query = query.orderBy(docstore::FieldPath(key(orderField)));
    state->records = query.listen(
        [weak](const docstore::QuerySnapshot& snapshot) {
            const auto s = weak.lock();
            if (!s)
                return;
            // Each snapshot replaces the whole list, so nothing has to be merged with what was
            // there.
            s->docs = snapshot.docs();
            s->update();
        },
        onError);
}

// The next instant after `now` at which a record's visibility to others can
// change: just after a start still ahead, or at an end not yet reached.
std::optional<QDateTime> nextTurn(const QList<MemberLocation>& records, const QDateTime& now)
{
    std::optional<QDateTime> next;
    const auto consider = [&](const QDateTime& t) {
        // Strictly later than `now`: an instant already reached would arm the timer for no change,
        // again and again.
        if (t > now && (!next || t < *next))
            next = t;
    };
    for (const MemberLocation& r : records) {
        if (!r.sharingEnabled)
            continue;
        // For a window from 10:00 to 11:00, at 09:00 the candidates are 10:00:00.001 and 11:00 and
        // the first wins; at 10:30 only 11:00 is left, and from 11:00 on there is none.
        consider(r.shareFrom.addMSecs(1));
        consider(r.shareUntil);
    }
    return next;
}

} // namespace

// ---- The repository ----------------------------------------------------------------

LocationRepository::LocationRepository(QString groupId, CurrentUserId currentUserId)
    : groupId_(std::move(groupId))
    , currentUserId_(std::move(currentUserId))
{
}

QString LocationRepository::membersOnlyMessage() { return QStringLiteral("Only the group's members can see its locations and places"); }
QString LocationRepository::placesOwnerMessage() { return QStringLiteral("Only the household's owner can manage its places"); }
QString LocationRepository::endBeforeStartMessage() { return QStringLiteral("The sharing end is before its start"); }

// Reads the group document anew on every call, so someone taken out of the group is refused at
// their next call. Returns the user's id, which the callers use as the id of the record they
// touch. The callers read groupId_ again after the wait, so the repository has to outlive the
// task.
QCoro::Task<QString> LocationRepository::requireMember(QStringView where) const
{
    (void)where;
    const QString me = signedInUserId(currentUserId_);
    if (me.isEmpty())
        throw NoUserLoggedInError(QStringLiteral("Not authenticated"));
    // Comes before the id is made part of a document path.
    checkId(groupId_);
    const docstore::DocumentSnapshot group = co_await ledger::group(groupId_).get();
    if (!group.exists() || !idsOf(group, "members").contains(me))
        throw permissionDenied(membersOnlyMessage());
    co_return me;
}

// Goes from the member to their profile, from there to the household, and back to this group; a
// break at any point gives the same refusal.
QCoro::Task<QString> LocationRepository::requirePlacesOwner(QStringView where) const
{
    const QString me = co_await requireMember(where);
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    const docstore::DocumentSnapshot profile = co_await users::doc(me, store).get();
    // The profile may hold the household under either of two field names; the second counts only
    // when the first gives nothing.
    QString householdId = profile.get("householdId").toString();
    if (householdId.isEmpty())
        householdId = profile.get("household_id").toString();
    // A slash would make the id more than one segment of the path.
    if (householdId.isEmpty() || householdId.contains(u'/'))
        throw permissionDenied(placesOwnerMessage());
    const docstore::DocumentSnapshot household = co_await households::doc(householdId, store).get();
    // The caller must have created the household, still be in it, and it must name this group as
    // its own. Without the last test, a member who owns some other household could manage the
    // places here.
    if (!household.exists() || household.get("createdBy").toString() != me || !idsOf(household, "members").contains(me)
        || household.get("locationGroupId").toString() != groupId_)
        throw permissionDenied(placesOwnerMessage());
    co_return me;
}

QCoro::Task<std::optional<MemberLocation>> LocationRepository::getMySettings() const
{
    const QString me = co_await requireMember(u"LocationRepository.getMySettings");
    const docstore::DocumentSnapshot doc = co_await location_paths::memberLocation(groupId_, me).get();
    // No document and an empty one both mean that nothing was saved. A document that is there but
    // cannot be read is an error instead, so that stored settings are not taken for missing ones.
    if (!doc.exists() || doc.data().empty())
        co_return std::nullopt;
    std::optional<MemberLocation> record = MemberLocation::fromFirestore(me, doc.data());
    if (!record)
        throw docstore::StoreError::dataLoss(QStringLiteral("Your location settings cannot be read"));
    co_return record;
}

QCoro::Task<> LocationRepository::updateSharingSettings(MemberLocation location) const
{
    const QString me = co_await requireMember(u"LocationRepository.updateSharingSettings");
    // A window that ends at the very instant it starts is accepted.
    if (location.shareUntil < location.shareFrom)
        throw docstore::StoreError::invalidArgument(endBeforeStartMessage());
    // An unusable position does not refuse the settings: it is dropped from the local copy and the
    // rest is still written.
    if (location.hasPosition && !isUsableFix(location.lat, location.lng, location.accuracy))
        location.hasPosition = false;

    std::optional<QString> name;
    std::optional<QString> photo;
    // `me` comes from currentUserId_, which need not be the account's user; another user's name
    // and photo must not end up on this record.
    if (const std::optional<platform::AuthUser> account = signedInAccount(); account && account->uid == me) {
        if (!account->displayName.isEmpty())
            name = account->displayName;
        if (!account->photoUrl.isEmpty())
            photo = account->photoUrl;
    }
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    // The profile is read only when the account leaves a gap, and each of the two is filled
    // separately.
    if (!name || !photo) {
        try {
            const docstore::DocumentSnapshot profile = co_await users::doc(me, store).get();
            // An empty string counts as missing, so the search goes on to the next field.
            const auto nonEmpty = [&](const char* field) -> std::optional<QString> {
                const docstore::Value v = profile.get(field);
                if (v.isString() && !v.toString().isEmpty())
                    return v.toString();
                return std::nullopt;
            };
            if (!name)
                name = nonEmpty("displayName") ? nonEmpty("displayName") : nonEmpty("full_name");
            // With `photoUrl` stored as "" and `photo_url` filled, the second is used; with
            // neither, `photo` stays unset.
            if (!photo)
                photo = nonEmpty("photoUrl") ? nonEmpty("photoUrl") : nonEmpty("photo_url");
        } catch (const std::exception&) {
            // The name and photo only decorate the marker: the settings are
            // written with what was found.
        }
    }
    docstore::Map data = location.toFirestore();
    // A name that was not found is left out, not written as empty, so the merge keeps the one
    // already stored.
    if (name)
        data[key("displayName")] = *name;
    if (photo)
        data[key("photoUrl")] = *photo;
    const docstore::DocumentReference doc = location_paths::memberLocation(groupId_, me);
    co_await doc.set(std::move(data), docstore::SetOptions::merge());
}

QCoro::Task<> LocationRepository::updateMyLocation(double lat, double lng, double accuracy) const
{
    const QString me = co_await requireMember(u"LocationRepository.updateMyLocation");
    if (!isUsableFix(lat, lng, accuracy))
        throw docstore::StoreError::invalidArgument(QStringLiteral("No usable position to share"));
    const docstore::DocumentReference doc = location_paths::memberLocation(groupId_, me);
    // Only the position and its time are written, so the merge leaves the sharing switch and
    // window as they are. The time comes from the server and does not depend on the device's
    // clock.
    docstore::Map data = fieldsOf(key("lat"), lat, key("lng"), lng, key("accuracy"), accuracy, key("updatedAt"),
        FieldValue::serverTimestamp());
    co_await doc.set(std::move(data), docstore::SetOptions::merge());
}

QCoro::Task<> LocationRepository::disableSharing() const
{
    const QString me = co_await requireMember(u"LocationRepository.disableSharing");
    const docstore::DocumentReference doc = location_paths::memberLocation(groupId_, me);
    // Leaving the position out of a merge would keep the stored one; the delete markers are what
    // takes it out.
    docstore::Map data = fieldsOf(key("sharingEnabled"), false, key("lat"), FieldValue::deleteField(), key("lng"),
        FieldValue::deleteField(), key("accuracy"), FieldValue::deleteField(), key("updatedAt"), FieldValue::serverTimestamp());
    co_await doc.set(std::move(data), docstore::SetOptions::merge());
}

QCoro::Task<> LocationRepository::removeMyRecord() const
{
    // The sign-in check of requireMember is repeated here because calling it would refuse a user
    // who has already left the group.
    const QString me = signedInUserId(currentUserId_);
    if (me.isEmpty())
        throw NoUserLoggedInError(QStringLiteral("Not authenticated"));
    checkId(groupId_);
    co_await location_paths::memberLocation(groupId_, me).remove();
}

// Without a signed-in user or with a bad group id, onError runs before this returns, so a handler
// cannot count on already holding the subscription. The subscription handed back then still
// reports itself active.
LocationSubscription LocationRepository::streamLocations(LocationsHandler onLocations, ErrorHandler onError) const
{
    auto state = std::make_shared<State>();
    state->onError = std::move(onError);
    state->me = signedInUserId(currentUserId_);
    if (state->me.isEmpty()) {
        state->fail(NoUserLoggedInError(QStringLiteral("Not authenticated")));
        return LocationSubscription(std::move(state));
    }
    state->rejudge = std::make_unique<QTimer>();
    state->rejudge->setSingleShot(true);
    // Gets the State as an argument and does not capture it, which would make the State own
    // itself.
    state->deliver = [onLocations = std::move(onLocations)](State& s) {
        QList<MemberLocation> all;
        for (const docstore::DocumentSnapshot& doc : *s.docs) {
            // Each member's client writes its own record: one that cannot
            // be read is left out, and the others still show.
            std::optional<MemberLocation> record = MemberLocation::fromFirestore(doc.id(), doc.data());
            if (!record) {
                log::logFailure(platform::log::store(), u"LocationRepository.streamLocations",
                    QStringLiteral("skipped an unreadable location record at %1").arg(doc.reference().path()));
                continue;
            }
            all << std::move(*record);
        }
        // One reading of the clock serves both the filter and the timer, so no turn can fall
        // between the two.
        const QDateTime now = Clock::now();
        QList<MemberLocation> visible;
        // The caller's own record shows even when sharing is off or outside its window. Others
        // also have to be current members, since a record can outlast the membership.
        for (const MemberLocation& r : all)
            if (r.uid == s.me || (s.members.contains(r.uid) && r.isActiveFor(s.me, s.members, now)))
                visible << r;
        // Looks at all the records, not just the visible ones: one that is still hidden is the
        // very one whose start has to be waited for.
        if (const std::optional<QDateTime> next = nextTurn(all, now)) {
            // The timer takes an int of milliseconds, at most about 24.8 days: a start 30 days
            // ahead is 2,592,000,000 ms and would not fit. Capped at a day, the timer wakes early,
            // finds nothing new and is set again.
            const qint64 wait = std::clamp<qint64>(now.msecsTo(*next), 0, 24 * 3600 * 1000);
            s.rejudge->start(int(wait));
        } else {
            s.rejudge->stop();
        }
        // Timer wakes and changes to the group document often leave the result as it was; the
        // handler hears only of a different list.
        if (s.lastLocations == visible)
            return;
        s.lastLocations = visible;
        onLocations(visible);
    };
    const std::weak_ptr<State> weak = state;
    // The timer belongs to the State, so the connection ends with it.
    QObject::connect(state->rejudge.get(), &QTimer::timeout, [weak] {
        if (const auto s = weak.lock())
            s->update();
    });
    // A bad group id reaches the caller through onError, like a failure of the listeners.
    try {
        checkId(groupId_);
        listen(state, groupId_, location_paths::memberLocations(groupId_), nullptr);
    } catch (const docstore::StoreError& e) {
        state->fail(e);
    }
    return LocationSubscription(std::move(state));
}

// Works as streamLocations does, without timer or comparison: a change to the group document
// delivers the same places again, so the handler must cope with repeats.
LocationSubscription LocationRepository::streamPlaces(PlacesHandler onPlaces, ErrorHandler onError) const
{
    auto state = std::make_shared<State>();
    state->onError = std::move(onError);
    state->me = signedInUserId(currentUserId_);
    if (state->me.isEmpty()) {
        state->fail(NoUserLoggedInError(QStringLiteral("Not authenticated")));
        return LocationSubscription(std::move(state));
    }
    state->deliver = [onPlaces = std::move(onPlaces)](State& s) {
        QList<GroupPlace> places;
        for (const docstore::DocumentSnapshot& doc : *s.docs) {
            std::optional<GroupPlace> place = GroupPlace::fromFirestore(doc.id(), doc.data());
            if (!place) {
                log::logFailure(platform::log::store(), u"LocationRepository.streamPlaces",
                    QStringLiteral("skipped an unreadable place at %1").arg(doc.reference().path()));
                continue;
            }
            places << std::move(*place);
        }
        onPlaces(places);
    };
    try {
        checkId(groupId_);
        listen(state, groupId_, location_paths::places(groupId_), "createdAt");
    } catch (const docstore::StoreError& e) {
        state->fail(e);
    }
    return LocationSubscription(std::move(state));
}

QCoro::Task<QString> LocationRepository::addPlace(GroupPlace place) const
{
    co_await requirePlacesOwner(u"LocationRepository.addPlace");
    // Trimmed before the check and the write, so that what is stored is what was checked.
    place.name = place.name.trimmed();
    checkPlace(place);
    const docstore::DocumentReference added = co_await location_paths::places(groupId_).add(place.toFirestore());
    co_return added.id();
}

QCoro::Task<> LocationRepository::updatePlace(GroupPlace place) const
{
    co_await requirePlacesOwner(u"LocationRepository.updatePlace");
    checkId(place.id);
    place.name = place.name.trimmed();
    checkPlace(place);
    const docstore::DocumentReference doc = location_paths::place(groupId_, place.id);
    // Names just the fields that can be edited; the update leaves the document's others as they
    // are.
    docstore::Map fields = fieldsOf(key("name"), place.name, key("lat"), place.lat, key("lng"), place.lng,
        key("radiusMetres"), place.radiusMetres, key("notifyOnArrival"), place.notifyOnArrival);
    try {
        co_await doc.update(std::move(fields));
    } catch (const docstore::StoreError& e) {
        // Only the text is replaced, by one fit for the screen; other errors pass on unchanged.
        if (e.code() == u"not-found")
            throw docstore::StoreError::notFound(QStringLiteral("This place no longer exists"));
        throw;
    }
}

QCoro::Task<> LocationRepository::deletePlace(QString placeId) const
{
    co_await requirePlacesOwner(u"LocationRepository.deletePlace");
    checkId(placeId);
    co_await location_paths::place(groupId_, placeId).remove();
}

// Collects every reference first and removes at the end, so a failed read or a bad id stops the
// call before anything is gone.
QCoro::Task<> LocationRepository::clearGroupData(QStringList memberIds) const
{
    co_await requirePlacesOwner(u"LocationRepository.clearGroupData");
    const docstore::QuerySnapshot places = co_await location_paths::places(groupId_).get();
    const docstore::DocumentSnapshot groupDoc = co_await ledger::group(groupId_).get();
    std::vector<docstore::DocumentReference> docs;
    for (const docstore::DocumentSnapshot& p : places.docs())
        docs.push_back(p.reference());
    // Records are found by user id and not by listing the collection, so people who have already
    // left the group must be named in `memberIds`. Given a and b, with b and c in the group and
    // two places, five documents go: the records of a, b and c, and the places.
    QStringList uids = memberIds + idsOf(groupDoc, "members");
    uids.removeDuplicates();
    for (const QString& uid : uids) {
        checkId(uid);
        docs.push_back(location_paths::memberLocation(groupId_, uid));
    }
    co_await removeInBatches(std::move(docs));
}

} // namespace orvello
