/*
 * Reads, streams and changes a group's trip data: kit lists, bookings and trip information in the
 * document store, and their files in object storage. The public add, edit and delete calls begin
 * by asking who is signed in; ids and, where one is needed, the right to make the change are
 * checked before the write, through shared helpers in the unnamed namespace. Live lists go through
 * one helper that turns a bad id into a call of the error handler. The group's cleanup is a
 * separate walk over members and lists that tolerates some failures. The repository itself holds
 * only the means to find the current user.
 */
#include "app/features/trip_admin/repositories/trip_admin_repository.h"

#include "app/features/trip_admin/repositories/traveller_profile_repository.h"
#include "app/features/trip_admin/repositories/trip_paths.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/utils/content_type.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/utils/log.h"
#include "platform/core/plugin_names.h"
#include "platform/storage/object_storage.h"

#include <QSet>

#include <exception>
#include <memory>
#include <utility>

namespace orvello {

namespace {

// Pages keep each batch far below the store's limit on one commit.
QCoro::Task<> deleteSubCollection(docstore::CollectionReference collection)
{
    // No cursor is kept: each page is deleted before the next is read, so the first page of what
    // is left is the next one. Were the page size 100, 250 documents would go in rounds of 100,
    // 100 and 50. Leaving the commit out of the loop would read the same page for ever.
    for (;;) {
        const docstore::Query page = collection.limit(TripAdminRepository::kDeletePageSize);
        const docstore::QuerySnapshot snapshot = co_await page.get();
        // Reached for an empty collection, and when the number of documents is an exact multiple
        // of the page size: the last full page cannot tell that nothing follows it, so one more
        // read does.
        if (snapshot.empty())
            co_return;
        docstore::WriteBatch batch = defaultStore()->batch();
        for (const docstore::DocumentSnapshot& doc : snapshot.docs())
            batch.remove(doc.reference());
        co_await batch.commit();
        // A short page was the last one, which saves the extra read.
        if (snapshot.size() < TripAdminRepository::kDeletePageSize)
            co_return;
    }
}

// Walks the folder depth first, removing its objects and then doing the same for each folder below
// it. The first failure ends the whole walk by exception; what was removed until then stays
// removed. The storage is passed by value so that every suspended level keeps it alive.
QCoro::Task<> deleteFolderContents(std::shared_ptr<platform::ObjectStorage> storage, QString folder)
{
    const platform::ListResult listing = co_await storage->list(folder);
    for (const QString& item : listing.items)
        co_await storage->remove(item);
    for (const QString& prefix : listing.prefixes)
        co_await deleteFolderContents(storage, prefix);
}

// The documents may hold passports and medical letters, so the group's
// deletion tries to take them with it; a folder that cannot be emptied must
// not keep the rest of the group's data alive, though.
QCoro::Task<> deleteStorageFolder(QString folder)
{
    // The lookup of the storage is inside the try as well, so a missing storage is logged and
    // passed over just like a failed removal.
    try {
        const std::shared_ptr<platform::ObjectStorage> storage
            = PlatformServices::get<platform::ObjectStorage>(platform::plugins::kObjectStorage);
        if (!storage)
            throw docstore::StoreError::unavailable(QStringLiteral("object storage is not available"));
        co_await deleteFolderContents(storage, folder);
    } catch (const std::exception& e) {
        log::logFailure(log::ledger(), u"TripAdminRepository._deleteStorageFolder", e);
    }
}

// For documents whose removal may fail without stopping the cleanup. `where` is a view that is
// still read after the suspension, so it must refer to text that outlives the task, as the string
// literals passed here do.
QCoro::Task<> removeIgnoringFailure(docstore::DocumentReference doc, QStringView where)
{
    try {
        co_await doc.remove();
    } catch (const std::exception& e) {
        log::logFailure(log::ledger(), where, e);
    }
}

// Clears the group's files first, then each member's records, then the lists of the group as a
// whole. Failures with files, medical records, the trip information and the sharing entry are
// logged and passed over; a failure in any other step ends the cleanup and reaches the caller,
// with the earlier steps already done.
QCoro::Task<> cleanup(CurrentUserId currentUserId, QString groupId)
{
    checkId(groupId);
    const QString folder = trip::documentsFolder(groupId);
    co_await deleteStorageFolder(folder);

    const docstore::CollectionReference profiles = trip::profiles(groupId);
    // The profiles are read before anything below them goes, because their ids are the member uids
    // from which the paths of bookings, kit and medical data are built.
    const docstore::QuerySnapshot snapshot = co_await profiles.get();
    const TravellerProfileRepository travellers(currentUserId);
    for (const docstore::DocumentSnapshot& profile : snapshot.docs()) {
        const QString uid = profile.id();
        const docstore::CollectionReference bookings = trip::bookings(groupId, uid);
        co_await deleteSubCollection(bookings);
        const docstore::CollectionReference personalKit = trip::personalKit(groupId, uid);
        co_await deleteSubCollection(personalKit);
        const docstore::DocumentReference medical = trip::medicalData(groupId, uid);
        co_await removeIgnoringFailure(medical, u"TripAdminRepository.cleanupGroupTripData");
        // The profile goes after the bookings and the kit list: should one of those deletions
        // throw, the profile is still there and another cleanup finds the member again. Removed
        // first, it would leave the rest with nothing pointing to it.
        const docstore::DocumentReference profileDoc = profile.reference();
        co_await profileDoc.remove();
        // Most users never made a traveller profile; for them there is
        // nothing to forget.
        try {
            co_await travellers.removeGroupFromSharing(groupId);
        } catch (const std::exception& e) {
            qCDebug(log::ledger).noquote() << "TripAdminRepository.cleanupGroupTripData: sharing not changed:" << e.what();
        }
    }

    const docstore::DocumentReference info = trip::tripInfo(groupId);
    co_await removeIgnoringFailure(info, u"TripAdminRepository.cleanupGroupTripData");
    const docstore::CollectionReference accessLog = trip::accessLog(groupId);
    co_await deleteSubCollection(accessLog);
    const docstore::CollectionReference groupKit = trip::groupKitList(groupId);
    co_await deleteSubCollection(groupKit);
    const docstore::CollectionReference suggestedKit = trip::suggestedKitList(groupId);
    co_await deleteSubCollection(suggestedKit);
    const docstore::CollectionReference groupBookings = trip::groupBookings(groupId);
    co_await deleteSubCollection(groupBookings);
}

// ---- shared by the group-data operations ----

std::shared_ptr<platform::ObjectStorage> tripRepoStorage()
{
    // Throws rather than returning null, so callers can use the pointer without a check of their
    // own.
    std::shared_ptr<platform::ObjectStorage> storage
        = PlatformServices::get<platform::ObjectStorage>(platform::plugins::kObjectStorage);
    if (!storage)
        throw docstore::StoreError::unavailable(QStringLiteral("Document storage is not available."));
    return storage;
}

// One code for every refusal made here, whether for want of administrator rights or because the
// record is another member's; only the message differs.
docstore::StoreError tripRepoRefusal(const QString& message)
{
    return docstore::StoreError(QStringLiteral("permission-denied"), message);
}

// The server refuses the same; asking first gives a clear message and keeps
// a refused write out of the local cache, where it would show until the
// server's refusal came back.
QCoro::Task<> tripRepoRequireAdmin(QString groupId, QString uid, QString action)
{
    // Checked before the id becomes part of a document path.
    checkId(groupId);
    const docstore::DocumentReference groupDoc = ledger::group(groupId);
    const docstore::DocumentSnapshot snapshot = co_await groupDoc.get();
    // A deleted group is told apart from a refusal; otherwise its former administrator would read
    // that only administrators may do this.
    if (!snapshot.exists())
        throw docstore::StoreError::notFound(QStringLiteral("This group no longer exists."));
    // `action` completes the sentence, so callers pass a verb phrase: "change the group bookings"
    // gives "Only the group's administrators can change the group bookings."
    if (!GroupRepository::isAdmin(snapshot.data(), uid))
        throw tripRepoRefusal(QStringLiteral("Only the group's administrators can %1.").arg(action));
}

// A member's own records may be changed by that member and by the group's
// administrators.
QCoro::Task<> tripRepoRequireSelfOrAdmin(QString groupId, QString uid, QString memberUid, QString action)
{
    checkId(groupId);
    checkId(memberUid);
    // Changing one's own records needs no read of the group, so this path does not notice a group
    // that no longer exists.
    if (memberUid == uid)
        co_return;
    co_await tripRepoRequireAdmin(std::move(groupId), std::move(uid), std::move(action));
}

// A kit list is the member's own: nobody else changes it.
void tripRepoRequireSelf(const QString& groupId, const QString& uid, const QString& memberUid)
{
    // Needs no read, hence a plain function that throws at once. Administrators get no exception
    // here, unlike in tripRepoRequireSelfOrAdmin.
    checkId(groupId);
    checkId(memberUid);
    if (memberUid != uid)
        throw tripRepoRefusal(QStringLiteral("Only the member can change their own kit list."));
}

// Keeps the order of the snapshot, so the order asked for in the query is the one the screen gets.
// The id is handed over beside the fields because it is the document's name.
template <typename Record>
std::vector<Record> tripRepoRecords(const docstore::QuerySnapshot& snapshot)
{
    std::vector<Record> out;
    out.reserve(snapshot.docs().size());
    for (const docstore::DocumentSnapshot& doc : snapshot.docs())
        out.push_back(Record::fromMap(doc.id(), doc.data()));
    return out;
}

// A bad id fails the stream through its error handler, as the store's own
// failures do, rather than throwing into the screen that asked.
template <typename Record>
docstore::ListenerRegistration tripRepoListen(const std::function<docstore::Query()>& query,
    std::function<void(const std::vector<Record>&)> onItems, TripAdminRepository::ErrorHandler onError)
{
    // `query` is run here, before the function returns, and is not kept. That is why the callers'
    // lambdas may capture their arguments by reference; storing it for later would leave those
    // references dangling.
    docstore::Query q;
    try {
        q = query();
    } catch (const docstore::StoreError& e) {
        // The handler is called before the caller has its registration, which is then an empty
        // one. Only store errors take this way; any other exception still reaches the caller.
        if (onError)
            onError(e);
        return {};
    }
    // The handlers are moved into the listener since they are needed long after this call has
    // ended. Each change delivers the whole list anew, not the difference.
    return q.listen(
        [onItems = std::move(onItems)](const docstore::QuerySnapshot& snapshot) {
            if (onItems)
                onItems(tripRepoRecords<Record>(snapshot));
        },
        std::move(onError));
}

docstore::Query tripRepoBySortOrder(const docstore::CollectionReference& collection)
{
    return collection.orderBy(docstore::FieldPath(QStringLiteral("sortOrder")));
}

// Positions belong to the reorder; an edit made from a list read before a
// reorder must not put the item back where it was.
// The notes (and a category, for lists that have one) that the edited item
// lacks are removed from the stored one.
docstore::Map tripRepoEditedFields(docstore::Map map, bool hasCategory)
{
    // The result is meant for an update, which leaves fields not named in it as they are: erasing
    // the key here keeps the stored position.
    map.erase(QStringLiteral("sortOrder"));
    std::vector<QString> optional {QStringLiteral("notes")};
    // True for personal and suggested items. The group kit list passes false, so its edits never
    // ask for the removal of a category.
    if (hasCategory)
        optional.push_back(QStringLiteral("category"));
    // Leaving a key out would keep the old text in the store, so a note the user has cleared would
    // come back. The delete marker is what takes it away.
    for (const QString& key : optional) {
        if (map.find(key) == map.end())
            map[key] = docstore::FieldValue::deleteField();
    }
    return map;
}

// Overwrites any position the map already had, so the one an item was given by its maker does not
// count when it is added.
docstore::Map tripRepoPlaced(docstore::Map map, qint64 sortOrder)
{
    map[QStringLiteral("sortOrder")] = sortOrder;
    return map;
}

// One batch of new documents placed after the `count` already in the list.
QCoro::Task<> tripRepoAddAll(docstore::CollectionReference collection, std::vector<docstore::Map> maps)
{
    // Saves both the count and an empty commit.
    if (maps.empty())
        co_return;
    const qint64 count = co_await collection.count();
    docstore::WriteBatch batch = defaultStore()->batch();
    qint64 next = count;
    // With 3 items stored, two new ones get positions 3 and 4, in the order they were handed in.
    // Being one batch, they are added together or not at all.
    for (docstore::Map& map : maps)
        batch.set(collection.doc(), tripRepoPlaced(std::move(map), next++));
    co_await batch.commit();
}

// The new document's id is made locally by collection.doc(), before the write, so it can be
// returned without reading anything back. The first item of an empty list gets position 0.
QCoro::Task<QString> tripRepoAddOne(docstore::CollectionReference collection, docstore::Map map)
{
    const qint64 count = co_await collection.count();
    const docstore::DocumentReference doc = collection.doc();
    co_await doc.set(tripRepoPlaced(std::move(map), count));
    co_return doc.id();
}

// Only an object under the booking's own folder is removed with it: a
// booking copied from another member's refers to that member's file, which
// their booking still needs; a path from anywhere else was never ours.
bool tripRepoOwnsDocument(const QString& groupId, const QString& folder, const QString& path)
{
    // The member's folder is closed with a slash, so that the folder of "u1" does not also match
    // files of "u10". An empty `folder` widens the test to everything of the group.
    const QString own = folder.isEmpty() ? trip::documentsFolder(groupId) : trip::documentsFolder(groupId) + folder + u'/';
    // A path equal to the folder names no object in it.
    if (!path.startsWith(own) || path.size() == own.size())
        return false;
    // The prefix alone is not enough: for the folder "u1", a path going on with "u1/../u2/a.pdf"
    // begins correctly but leads elsewhere. Empty segments, from a double or a closing slash, are
    // refused too.
    for (const QStringView segment : QStringView(path).mid(own.size()).split(u'/')) {
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            return false;
    }
    return true;
}

// The file goes before the booking because the booking holds the only path used to find it. A
// booking that is already gone skips the file, and the removal is still asked for. Failure to
// remove the booking itself reaches the caller.
QCoro::Task<> tripRepoDeleteBooking(docstore::DocumentReference doc, QString groupId, QString folder, QStringView where)
{
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    if (snapshot.exists()) {
        const QString path = fields::string(snapshot.data(), "documentStoragePath");
        if (!path.isEmpty() && tripRepoOwnsDocument(groupId, folder, path)) {
            // A document that cannot go must not keep the booking alive.
            try {
                // Fetched inside the try, so that unavailable storage does not keep the booking
                // either.
                const std::shared_ptr<platform::ObjectStorage> storage = tripRepoStorage();
                co_await storage->remove(path);
            } catch (const std::exception& e) {
                log::logFailure(log::ledger(), where, e);
            }
        }
    }
    co_await doc.remove();
}

// An empty id means a new booking, which gets an id of its own; otherwise the booking with that id
// is written. The id in use is returned in both cases, so a caller can go on with a booking it has
// just made.
QCoro::Task<QString> tripRepoSaveBooking(docstore::CollectionReference collection, TripBooking booking)
{
    if (!booking.id.isEmpty())
        checkId(booking.id);
    const docstore::DocumentReference doc = booking.id.isEmpty() ? collection.doc() : collection.doc(booking.id);
    co_await doc.set(booking.toMap());
    co_return doc.id();
}

// Recognises only the object storage's own error type; a document store error that says "not
// found" gives false.
bool tripRepoIsNotFound(const std::exception& e)
{
    if (const auto* storageError = dynamic_cast<const platform::StorageError*>(&e))
        return storageError->code() == QLatin1String("object-not-found");
    return false;
}

} // namespace

TripAdminRepository::TripAdminRepository(CurrentUserId currentUserId)
    : currentUserId_(std::move(currentUserId))
{
}

// ---- a member's own kit list ----

docstore::ListenerRegistration TripAdminRepository::streamPersonalKitList(
    const QString& groupId, const QString& memberUid, PersonalKitHandler onItems, ErrorHandler onError) const
{
    // The id checks sit inside the function handed over, not before it, so that tripRepoListen can
    // pass their failure to onError.
    return tripRepoListen<PersonalKitItem>(
        [&] {
            checkId(groupId);
            checkId(memberUid);
            return tripRepoBySortOrder(trip::personalKit(groupId, memberUid));
        },
        std::move(onItems), std::move(onError));
}

// The arguments are taken by value, here and in the other coroutines, because the body goes on
// after a suspension, when the caller's own may be gone.
QCoro::Task<QString> TripAdminRepository::addPersonalKitItem(QString groupId, QString memberUid, PersonalKitItem item) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.addPersonalKitItem", currentUserId_);
    tripRepoRequireSelf(groupId, uid, memberUid);
    const docstore::CollectionReference items = trip::personalKit(groupId, memberUid);
    QString id = co_await tripRepoAddOne(items, item.toMap());
    co_return id;
}

QCoro::Task<> TripAdminRepository::addPersonalKitItemsBatch(
    QString groupId, QString memberUid, std::vector<PersonalKitItem> items) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.addPersonalKitItemsBatch", currentUserId_);
    tripRepoRequireSelf(groupId, uid, memberUid);
    std::vector<docstore::Map> maps;
    // An empty list still goes through the sign-in and ownership checks above, then ends in
    // tripRepoAddAll without a write.
    for (const PersonalKitItem& item : items)
        maps.push_back(item.toMap());
    const docstore::CollectionReference collection = trip::personalKit(groupId, memberUid);
    co_await tripRepoAddAll(collection, std::move(maps));
}

QCoro::Task<> TripAdminRepository::updatePersonalKitItem(QString groupId, QString memberUid, PersonalKitItem item) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.updatePersonalKitItem", currentUserId_);
    tripRepoRequireSelf(groupId, uid, memberUid);
    checkId(item.id);
    const docstore::DocumentReference doc = trip::personalKit(groupId, memberUid).doc(item.id);
    // An update rather than a set, so that the position, which was taken out of the map, survives
    // the edit.
    co_await doc.update(tripRepoEditedFields(item.toMap(), true));
}

QCoro::Task<> TripAdminRepository::deletePersonalKitItem(QString groupId, QString memberUid, QString itemId) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.deletePersonalKitItem", currentUserId_);
    tripRepoRequireSelf(groupId, uid, memberUid);
    checkId(itemId);
    const docstore::DocumentReference doc = trip::personalKit(groupId, memberUid).doc(itemId);
    co_await doc.remove();
}

QCoro::Task<> TripAdminRepository::togglePersonalKitItemChecked(
    QString groupId, QString memberUid, QString itemId, bool packed) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.togglePersonalKitItemChecked", currentUserId_);
    tripRepoRequireSelf(groupId, uid, memberUid);
    checkId(itemId);
    const docstore::DocumentReference doc = trip::personalKit(groupId, memberUid).doc(itemId);
    // Writes this one field alone: ticking an item from a list read earlier must not bring back an
    // old title or note.
    co_await doc.update(fieldsOf(QStringLiteral("isChecked"), packed));
}

QCoro::Task<int> TripAdminRepository::acceptSuggestedKitList(
    QString groupId, QString memberUid, std::vector<SuggestedKitItem> suggested) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.acceptSuggestedKitList", currentUserId_);
    tripRepoRequireSelf(groupId, uid, memberUid);
    const docstore::CollectionReference collection = trip::personalKit(groupId, memberUid);
    // One read serves two purposes: the titles to compare with, and the number of items from which
    // the new positions go on.
    const docstore::QuerySnapshot existing = co_await collection.get();
    // Only what the member had before: a suggestion listed twice is meant
    // twice (two of them to pack).
    QSet<QString> had;
    // Titles are compared without regard to case but otherwise exactly: "Tent" and "tent" are the
    // same, while "tent " with a closing space is a different item.
    for (const docstore::DocumentSnapshot& doc : existing.docs())
        had.insert(fields::string(doc.data(), "title").toLower());
    // With 4 items stored and 3 suggestions, one of them already there, the other two get
    // positions 4 and 5 and the result is 2. A skipped suggestion uses up no position.
    qint64 next = existing.size();
    int added = 0;
    docstore::WriteBatch batch = defaultStore()->batch();
    for (const SuggestedKitItem& s : suggested) {
        if (had.contains(s.title.toLower()))
            continue;
        // Built anew from the fields that carry over, so the suggestion's id and position stay
        // behind; the source records where the item came from.
        PersonalKitItem item;
        item.title = s.title;
        item.category = s.category;
        item.notes = s.notes;
        item.source = PersonalKitItem::kSourceSuggested;
        batch.set(collection.doc(), tripRepoPlaced(item.toMap(), next++));
        ++added;
    }
    co_await batch.commit();
    co_return added;
}

// ---- the group's suggested kit list ----

docstore::ListenerRegistration TripAdminRepository::streamSuggestedKitList(
    const QString& groupId, SuggestedKitHandler onItems, ErrorHandler onError) const
{
    return tripRepoListen<SuggestedKitItem>(
        [&] {
            checkId(groupId);
            return tripRepoBySortOrder(trip::suggestedKitList(groupId));
        },
        std::move(onItems), std::move(onError));
}

QCoro::Task<QString> TripAdminRepository::addSuggestedKitItem(QString groupId, SuggestedKitItem item) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.addSuggestedKitItem", currentUserId_);
    // Awaited before the collection is touched: the refusal is an exception, which leaves the
    // coroutine here with nothing written.
    co_await tripRepoRequireAdmin(groupId, uid, QStringLiteral("change the suggested kit list"));
    const docstore::CollectionReference items = trip::suggestedKitList(groupId);
    QString id = co_await tripRepoAddOne(items, item.toMap());
    co_return id;
}

QCoro::Task<> TripAdminRepository::addSuggestedKitItemsBatch(QString groupId, std::vector<SuggestedKitItem> items) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.addSuggestedKitItemsBatch", currentUserId_);
    // Nothing to add needs no right to add it, so the group is not read. An empty list therefore
    // succeeds for a user who is no administrator.
    if (items.empty())
        co_return;
    co_await tripRepoRequireAdmin(groupId, uid, QStringLiteral("change the suggested kit list"));
    std::vector<docstore::Map> maps;
    for (const SuggestedKitItem& item : items)
        maps.push_back(item.toMap());
    const docstore::CollectionReference collection = trip::suggestedKitList(groupId);
    co_await tripRepoAddAll(collection, std::move(maps));
}

QCoro::Task<> TripAdminRepository::updateSuggestedKitItem(QString groupId, SuggestedKitItem item) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.updateSuggestedKitItem", currentUserId_);
    // The item's id is checked before the rights, so a bad one fails without a read of the group.
    checkId(item.id);
    co_await tripRepoRequireAdmin(groupId, uid, QStringLiteral("change the suggested kit list"));
    const docstore::DocumentReference doc = trip::suggestedKitList(groupId).doc(item.id);
    co_await doc.update(tripRepoEditedFields(item.toMap(), true));
}

QCoro::Task<> TripAdminRepository::deleteSuggestedKitItem(QString groupId, QString itemId) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.deleteSuggestedKitItem", currentUserId_);
    checkId(itemId);
    co_await tripRepoRequireAdmin(groupId, uid, QStringLiteral("change the suggested kit list"));
    const docstore::DocumentReference doc = trip::suggestedKitList(groupId).doc(itemId);
    co_await doc.remove();
}

// ---- the group kit list ----

docstore::ListenerRegistration TripAdminRepository::streamGroupKitList(
    const QString& groupId, GroupKitHandler onItems, ErrorHandler onError) const
{
    return tripRepoListen<GroupKitItem>(
        [&] {
            checkId(groupId);
            return tripRepoBySortOrder(trip::groupKitList(groupId));
        },
        std::move(onItems), std::move(onError));
}

docstore::ListenerRegistration TripAdminRepository::streamGroupKitListCount(
    const QString& groupId, CountHandler onCount, ErrorHandler onError) const
{
    // Follows the whole list but passes on only its size, so no order is asked for and no records
    // are built.
    return trip::groupKitList(groupId).listen(
        [onCount = std::move(onCount)](const docstore::QuerySnapshot& snapshot) {
            if (onCount)
                onCount(snapshot.size());
        },
        std::move(onError));
}

QCoro::Task<QString> TripAdminRepository::addGroupKitItem(QString groupId, GroupKitItem item) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.addGroupKitItem", currentUserId_);
    checkId(groupId);
    // Replaces whatever the caller filled in, so the entry always names the signed-in user. Adding
    // asks for no administrator, unlike editing, deleting and reordering.
    item.addedBy = uid;
    const docstore::CollectionReference items = trip::groupKitList(groupId);
    QString id = co_await tripRepoAddOne(items, item.toMap());
    co_return id;
}

QCoro::Task<> TripAdminRepository::addGroupKitItemsBatch(QString groupId, std::vector<GroupKitItem> items) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.addGroupKitItemsBatch", currentUserId_);
    checkId(groupId);
    std::vector<docstore::Map> maps;
    // By reference, since addedBy must be set before the item is turned into a map; `items` is
    // this call's own copy.
    for (GroupKitItem& item : items) {
        item.addedBy = uid;
        maps.push_back(item.toMap());
    }
    const docstore::CollectionReference collection = trip::groupKitList(groupId);
    co_await tripRepoAddAll(collection, std::move(maps));
}

QCoro::Task<> TripAdminRepository::updateGroupKitItem(QString groupId, GroupKitItem item) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.updateGroupKitItem", currentUserId_);
    checkId(item.id);
    co_await tripRepoRequireAdmin(groupId, uid, QStringLiteral("edit the group kit list"));
    // Who added it stays as it was.
    docstore::Map map = tripRepoEditedFields(item.toMap(), false);
    // Left out of the update, the stored value stays; an administrator's edit would otherwise
    // write whatever the edited copy holds.
    map.erase(QStringLiteral("addedBy"));
    const docstore::DocumentReference doc = trip::groupKitList(groupId).doc(item.id);
    co_await doc.update(std::move(map));
}

QCoro::Task<> TripAdminRepository::deleteGroupKitItem(QString groupId, QString itemId) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.deleteGroupKitItem", currentUserId_);
    checkId(itemId);
    co_await tripRepoRequireAdmin(groupId, uid, QStringLiteral("delete from the group kit list"));
    const docstore::DocumentReference doc = trip::groupKitList(groupId).doc(itemId);
    co_await doc.remove();
}

QCoro::Task<> TripAdminRepository::setGroupKitItemProvided(QString groupId, QString itemId, bool provided) const
{
    // Only the check that somebody is signed in matters; the uid is dropped on purpose, as no
    // administrator check follows.
    static_cast<void>(requireSignedInUser(u"TripAdminRepository.setGroupKitItemProvided", currentUserId_));
    checkId(groupId);
    checkId(itemId);
    const docstore::DocumentReference doc = trip::groupKitList(groupId).doc(itemId);
    co_await doc.update(fieldsOf(QStringLiteral("isProvided"), provided));
}

QCoro::Task<> TripAdminRepository::reorderGroupKitList(QString groupId, QStringList itemIds) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.reorderGroupKitList", currentUserId_);
    // All ids are checked before the group is read and the batch begun, so one bad id stops the
    // whole reorder.
    for (const QString& id : itemIds)
        checkId(id);
    co_await tripRepoRequireAdmin(groupId, uid, QStringLiteral("reorder the group kit list"));
    const docstore::CollectionReference collection = trip::groupKitList(groupId);
    docstore::WriteBatch batch = defaultStore()->batch();
    // The place in the list becomes the position: "c", "a", "b" get 0, 1 and 2. An item missing
    // from `itemIds` keeps its old number and can end up between the others, so the whole list has
    // to be passed. The single batch keeps a failure from leaving the list half renumbered.
    for (qsizetype i = 0; i < itemIds.size(); ++i)
        batch.update(collection.doc(itemIds[i]), fieldsOf(QStringLiteral("sortOrder"), qint64(i)));
    co_await batch.commit();
}

// ---- bookings ----

docstore::ListenerRegistration TripAdminRepository::streamBookings(
    const QString& groupId, const QString& memberUid, BookingsHandler onBookings, ErrorHandler onError) const
{
    return tripRepoListen<TripBooking>(
        [&] {
            checkId(groupId);
            checkId(memberUid);
            // Bookings have no position of their own as kit items do; the date alone orders them.
            return trip::bookings(groupId, memberUid).orderBy(docstore::FieldPath(QStringLiteral("date")));
        },
        std::move(onBookings), std::move(onError));
}

docstore::ListenerRegistration TripAdminRepository::streamGroupBookings(
    const QString& groupId, BookingsHandler onBookings, ErrorHandler onError) const
{
    return tripRepoListen<TripBooking>(
        [&] {
            checkId(groupId);
            return trip::groupBookings(groupId).orderBy(docstore::FieldPath(QStringLiteral("date")));
        },
        std::move(onBookings), std::move(onError));
}

QCoro::Task<std::optional<TripBooking>> TripAdminRepository::getBooking(
    QString groupId, QString memberUid, QString bookingId) const
{
    checkId(groupId);
    checkId(memberUid);
    checkId(bookingId);
    const docstore::DocumentReference doc = trip::bookings(groupId, memberUid).doc(bookingId);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    // A missing booking is an ordinary answer, not a failure; failures of the read come as
    // exceptions.
    if (!snapshot.exists())
        co_return std::nullopt;
    std::optional<TripBooking> booking = TripBooking::fromMap(snapshot.id(), snapshot.data());
    co_return booking;
}

QCoro::Task<QString> TripAdminRepository::saveBooking(QString groupId, QString memberUid, TripBooking booking) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.saveBooking", currentUserId_);
    // The ids are copied, not moved, into the check because they are needed again for the path
    // below.
    co_await tripRepoRequireSelfOrAdmin(groupId, uid, memberUid, QStringLiteral("change another member's bookings"));
    const docstore::CollectionReference collection = trip::bookings(groupId, memberUid);
    QString id = co_await tripRepoSaveBooking(collection, std::move(booking));
    co_return id;
}

QCoro::Task<QString> TripAdminRepository::saveGroupBooking(QString groupId, TripBooking booking) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.saveGroupBooking", currentUserId_);
    co_await tripRepoRequireAdmin(groupId, uid, QStringLiteral("change the group bookings"));
    const docstore::CollectionReference collection = trip::groupBookings(groupId);
    QString id = co_await tripRepoSaveBooking(collection, std::move(booking));
    co_return id;
}

QCoro::Task<> TripAdminRepository::deleteBooking(QString groupId, QString memberUid, QString bookingId) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.deleteBooking", currentUserId_);
    checkId(bookingId);
    co_await tripRepoRequireSelfOrAdmin(groupId, uid, memberUid, QStringLiteral("change another member's bookings"));
    const docstore::DocumentReference doc = trip::bookings(groupId, memberUid).doc(bookingId);
    // The member's uid serves as the folder name, which limits the file removal to what was
    // uploaded for that member.
    co_await tripRepoDeleteBooking(doc, groupId, memberUid, u"TripAdminRepository.deleteBooking");
}

QCoro::Task<> TripAdminRepository::deleteGroupBooking(QString groupId, QString bookingId) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.deleteGroupBooking", currentUserId_);
    checkId(bookingId);
    co_await tripRepoRequireAdmin(groupId, uid, QStringLiteral("change the group bookings"));
    const docstore::DocumentReference doc = trip::groupBookings(groupId).doc(bookingId);
    // A group booking may have come from a member's, keeping that member's
    // file: anything of the group's is its own.
    co_await tripRepoDeleteBooking(doc, groupId, QString(), u"TripAdminRepository.deleteGroupBooking");
}

QCoro::Task<QString> TripAdminRepository::promoteToGroupBooking(
    TripBooking booking, QString groupId, QString memberUid, QStringList memberUids) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.promoteToGroupBooking", currentUserId_);
    // The id is needed to find the member's booking that is to go, so it is checked before
    // anything else is done with it.
    checkId(booking.id);
    co_await tripRepoRequireSelfOrAdmin(groupId, uid, memberUid, QStringLiteral("move another member's bookings"));
    const docstore::DocumentReference own = trip::bookings(groupId, memberUid).doc(booking.id);
    const docstore::DocumentReference shared = trip::groupBookings(groupId).doc();
    // `own` was made from booking.id above, which has to happen before this move and before the id
    // is cleared. The group's booking has a new id, and the old one is no use afterwards.
    TripBooking moved = std::move(booking);
    moved.id.clear();
    moved.memberUids = std::move(memberUids);
    // Together, so that a failure leaves the booking where it was and a
    // success never leaves a copy behind.
    docstore::WriteBatch batch = defaultStore()->batch();
    // What is stored is the booking as the caller passed it, not as the store has it. Its file is
    // not moved and stays under the member's folder, which is why deleteGroupBooking accepts files
    // from the whole group's folder.
    batch.set(shared, moved.toMap());
    batch.remove(own);
    co_await batch.commit();
    co_return shared.id();
}

// ---- documents ----

const QStringList& TripAdminRepository::acceptedDocumentTypes()
{
    // Compared as whole strings, so a type with parameters added, or "image/jpg", does not match.
    static const QStringList types {QStringLiteral("image/jpeg"), QStringLiteral("image/png"),
        QStringLiteral("image/gif"), QStringLiteral("image/webp"), QStringLiteral("application/pdf")};
    return types;
}

QString TripAdminRepository::storedDocumentName(const QString& fileName)
{
    QString out = fileName;
    // Works on UTF-16 units and keeps the length: "my pass é.pdf" becomes "my_pass__.pdf", and an
    // emoji made of two units becomes two underscores. A slash is replaced too, so the result is
    // always a single path segment.
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // Spelled out as ranges because QChar::isLetter would also accept letters beyond ASCII.
        const bool kept = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || u == u'_' || u == u'.' || u == u'-';
        if (!kept)
            c = u'_';
    }
    return out;
}

QCoro::Task<QString> TripAdminRepository::uploadTripDocument(
    QByteArray bytes, QString contentType, QString fileName, QString groupId, QString folder) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.uploadTripDocument", currentUserId_);
    checkId(groupId);
    checkId(folder);
    // What the bytes are wins over what the caller was told: a PNG picked
    // as "scan.jpg" is stored, and later shown, as a PNG. The given type
    // counts only when the bytes say nothing.
    const QString sniffed = contentTypeOf(bytes, QString());
    // These two are the answers that count as the bytes saying nothing.
    const bool bytesKnown = sniffed != QLatin1String("application/octet-stream") && sniffed != QLatin1String("text/plain");
    // PDF bytes announced as "image/png" are stored as "application/pdf". For bytes that say
    // nothing the announced type is taken, and only without one is the file name asked as well.
    const QString type = bytesKnown ? sniffed : contentType.isEmpty() ? contentTypeOf(bytes, fileName) : contentType;
    if (!acceptedDocumentTypes().contains(type))
        throw docstore::StoreError::invalidArgument(QStringLiteral("Unsupported file type: ") + type);
    // A file of exactly the limit is accepted. The size in the message is plain text and has to be
    // changed together with the constant.
    if (bytes.size() > kMaxDocumentBytes)
        throw docstore::StoreError::invalidArgument(QStringLiteral("File exceeds the 15 MB size limit."));
    const QString name = storedDocumentName(fileName);
    // Checked after the replacement, which keeps dots: "." and ".." come through it unchanged and
    // would not name a file. Only an empty file name gives an empty result.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw docstore::StoreError::invalidArgument(QStringLiteral("The file needs a name."));
    // The user's own folder needs no read of the group; any other folder is for administrators.
    // The checks that need no read come first, so an unsuitable file fails before the group is
    // asked for.
    if (folder != uid)
        co_await tripRepoRequireAdmin(groupId, uid, QStringLiteral("add documents for others"));
    const QString path = trip::documentPath(groupId, folder, name);
    const std::shared_ptr<platform::ObjectStorage> storage = tripRepoStorage();
    const platform::ObjectMetadata stored = co_await storage->putData(path, bytes, type);
    // The path the storage reports wins over the one asked for, which is used only when the
    // storage reports none.
    QString fullPath = stored.fullPath.isEmpty() ? path : stored.fullPath;
    co_return fullPath;
}

QCoro::Task<QString> TripAdminRepository::getDownloadUrl(QString storagePath) const
{
    static_cast<void>(requireSignedInUser(u"TripAdminRepository.getDownloadUrl", currentUserId_));
    const std::shared_ptr<platform::ObjectStorage> storage = tripRepoStorage();
    QString url = co_await storage->downloadUrl(storagePath);
    co_return url;
}

QCoro::Task<> TripAdminRepository::deleteTripDocument(QString storagePath) const
{
    static_cast<void>(requireSignedInUser(u"TripAdminRepository.deleteTripDocument", currentUserId_));
    // A path needs at least four parts: "trip_documents/g1/u1/scan.pdf" passes,
    // "trip_documents/g1/scan.pdf" does not. The empty string in the test catches a leading,
    // double or closing slash.
    const QStringList parts = storagePath.split(u'/');
    if (parts.size() < 4 || parts[0] != QLatin1String("trip_documents") || parts.contains(QString())
        || parts.contains(QStringLiteral("..")) || parts.contains(QStringLiteral(".")))
        throw docstore::StoreError::invalidArgument(QStringLiteral("Not a trip document: ") + storagePath);
    const std::shared_ptr<platform::ObjectStorage> storage = tripRepoStorage();
    try {
        co_await storage->remove(storagePath);
    } catch (const std::exception& e) {
        // A file that is already gone counts as deleted, so deleting twice succeeds. The bare
        // throw passes every other failure on with its own type.
        if (!tripRepoIsNotFound(e))
            throw;
    }
}

// ---- trip information ----

docstore::ListenerRegistration TripAdminRepository::streamGroupInfo(
    const QString& groupId, GroupInfoHandler onInfo, ErrorHandler onError) const
{
    // Does for a single document what tripRepoListen does for a query: a bad id goes to onError,
    // and the caller gets an empty registration.
    docstore::DocumentReference doc;
    try {
        checkId(groupId);
        doc = trip::tripInfo(groupId);
    } catch (const docstore::StoreError& e) {
        if (onError)
            onError(e);
        return {};
    }
    return doc.listen(
        [onInfo = std::move(onInfo)](const docstore::DocumentSnapshot& snapshot) {
            if (!onInfo)
                return;
            // The handler is called for a missing document too, with no value, so a screen can
            // tell "nothing entered yet" from "still loading".
            if (snapshot.exists())
                onInfo(TripGroupInfo::fromMap(snapshot.data()));
            else
                onInfo(std::nullopt);
        },
        std::move(onError));
}

QCoro::Task<std::optional<TripGroupInfo>> TripAdminRepository::getGroupInfo(QString groupId) const
{
    checkId(groupId);
    const docstore::DocumentReference doc = trip::tripInfo(groupId);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    if (!snapshot.exists())
        co_return std::nullopt;
    std::optional<TripGroupInfo> info = TripGroupInfo::fromMap(snapshot.data());
    co_return info;
}

QCoro::Task<> TripAdminRepository::saveGroupInfo(QString groupId, TripGroupInfo info) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.saveGroupInfo", currentUserId_);
    // Reading the trip information asks for no such right; only changing it does.
    co_await tripRepoRequireAdmin(groupId, uid, QStringLiteral("change the trip information"));
    const docstore::DocumentReference doc = trip::tripInfo(groupId);
    co_await doc.set(info.toMap());
}

// Not a coroutine: the task gets its own copies, so a repository made for
// this one call (as the group deletion does) may go at once.
QCoro::Task<> TripAdminRepository::cleanupGroupTripData(QString groupId) const
{
    // The id is checked inside the coroutine, so a bad one fails the task when it is awaited
    // instead of throwing from this call.
    return cleanup(currentUserId_, std::move(groupId));
}

} // namespace orvello
