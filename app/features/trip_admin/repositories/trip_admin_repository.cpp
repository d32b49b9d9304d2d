#include "app/features/trip_admin/repositories/trip_admin_repository.h"

#include "app/features/trip_admin/repositories/traveller_profile_repository.h"
#include "app/features/trip_admin/repositories/trip_paths.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/utils/log.h"
#include "platform/core/plugin_names.h"
#include "platform/storage/object_storage.h"

#include <exception>
#include <memory>
#include <utility>

namespace orvello {

namespace {

// Pages keep each batch far below the store's limit on one commit.
QCoro::Task<> deleteSubCollection(docstore::CollectionReference collection)
{
    for (;;) {
        const docstore::Query page = collection.limit(TripAdminRepository::kDeletePageSize);
        const docstore::QuerySnapshot snapshot = co_await page.get();
        if (snapshot.empty())
            co_return;
        docstore::WriteBatch batch = defaultStore()->batch();
        for (const docstore::DocumentSnapshot& doc : snapshot.docs())
            batch.remove(doc.reference());
        co_await batch.commit();
        if (snapshot.size() < TripAdminRepository::kDeletePageSize)
            co_return;
    }
}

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

QCoro::Task<> removeIgnoringFailure(docstore::DocumentReference doc, QStringView where)
{
    try {
        co_await doc.remove();
    } catch (const std::exception& e) {
        log::logFailure(log::ledger(), where, e);
    }
}

QCoro::Task<> cleanup(CurrentUserId currentUserId, QString groupId)
{
    checkId(groupId);
    const QString folder = trip::documentsFolder(groupId);
    co_await deleteStorageFolder(folder);

    const docstore::CollectionReference profiles = trip::profiles(groupId);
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

[[noreturn]] void tripAdminNotYet(QStringView operation)
{
    throw docstore::StoreError::unavailable(QStringLiteral("TripAdminRepository.") + operation.toString() + QStringLiteral(" is not available yet"));
}

} // namespace

TripAdminRepository::TripAdminRepository(CurrentUserId currentUserId)
    : currentUserId_(std::move(currentUserId))
{
}

docstore::ListenerRegistration TripAdminRepository::streamGroupKitListCount(
    const QString& groupId, CountHandler onCount, ErrorHandler onError) const
{
    return trip::groupKitList(groupId).listen(
        [onCount = std::move(onCount)](const docstore::QuerySnapshot& snapshot) {
            if (onCount)
                onCount(snapshot.size());
        },
        std::move(onError));
}

// Not a coroutine: the task gets its own copies, so a repository made for
// this one call (as the group deletion does) may go at once.
QCoro::Task<> TripAdminRepository::cleanupGroupTripData(QString groupId) const
{
    return cleanup(currentUserId_, std::move(groupId));
}

docstore::ListenerRegistration TripAdminRepository::streamPersonalKitList( const QString& groupId, const QString& memberUid, PersonalKitHandler onItems, ErrorHandler onError) const
{
    tripAdminNotYet(u"streamPersonalKitList");
    return {};
}

QCoro::Task<QString> TripAdminRepository::addPersonalKitItem(QString groupId, QString memberUid, PersonalKitItem item) const
{
    tripAdminNotYet(u"addPersonalKitItem");
    co_return {};
}

QCoro::Task<> TripAdminRepository::addPersonalKitItemsBatch(QString groupId, QString memberUid, std::vector<PersonalKitItem> items) const
{
    tripAdminNotYet(u"addPersonalKitItemsBatch");
    co_return;
}

QCoro::Task<> TripAdminRepository::updatePersonalKitItem(QString groupId, QString memberUid, PersonalKitItem item) const
{
    tripAdminNotYet(u"updatePersonalKitItem");
    co_return;
}

QCoro::Task<> TripAdminRepository::deletePersonalKitItem(QString groupId, QString memberUid, QString itemId) const
{
    tripAdminNotYet(u"deletePersonalKitItem");
    co_return;
}

QCoro::Task<> TripAdminRepository::togglePersonalKitItemChecked(QString groupId, QString memberUid, QString itemId, bool packed) const
{
    tripAdminNotYet(u"togglePersonalKitItemChecked");
    co_return;
}

QCoro::Task<int> TripAdminRepository::acceptSuggestedKitList( QString groupId, QString memberUid, std::vector<SuggestedKitItem> suggested) const
{
    tripAdminNotYet(u"acceptSuggestedKitList");
    co_return {};
}

docstore::ListenerRegistration TripAdminRepository::streamSuggestedKitList( const QString& groupId, SuggestedKitHandler onItems, ErrorHandler onError) const
{
    tripAdminNotYet(u"streamSuggestedKitList");
    return {};
}

QCoro::Task<QString> TripAdminRepository::addSuggestedKitItem(QString groupId, SuggestedKitItem item) const
{
    tripAdminNotYet(u"addSuggestedKitItem");
    co_return {};
}

QCoro::Task<> TripAdminRepository::addSuggestedKitItemsBatch(QString groupId, std::vector<SuggestedKitItem> items) const
{
    tripAdminNotYet(u"addSuggestedKitItemsBatch");
    co_return;
}

QCoro::Task<> TripAdminRepository::updateSuggestedKitItem(QString groupId, SuggestedKitItem item) const
{
    tripAdminNotYet(u"updateSuggestedKitItem");
    co_return;
}

QCoro::Task<> TripAdminRepository::deleteSuggestedKitItem(QString groupId, QString itemId) const
{
    tripAdminNotYet(u"deleteSuggestedKitItem");
    co_return;
}

docstore::ListenerRegistration TripAdminRepository::streamGroupKitList( const QString& groupId, GroupKitHandler onItems, ErrorHandler onError) const
{
    tripAdminNotYet(u"streamGroupKitList");
    return {};
}

QCoro::Task<QString> TripAdminRepository::addGroupKitItem(QString groupId, GroupKitItem item) const
{
    tripAdminNotYet(u"addGroupKitItem");
    co_return {};
}

QCoro::Task<> TripAdminRepository::addGroupKitItemsBatch(QString groupId, std::vector<GroupKitItem> items) const
{
    tripAdminNotYet(u"addGroupKitItemsBatch");
    co_return;
}

QCoro::Task<> TripAdminRepository::updateGroupKitItem(QString groupId, GroupKitItem item) const
{
    tripAdminNotYet(u"updateGroupKitItem");
    co_return;
}

QCoro::Task<> TripAdminRepository::deleteGroupKitItem(QString groupId, QString itemId) const
{
    tripAdminNotYet(u"deleteGroupKitItem");
    co_return;
}

QCoro::Task<> TripAdminRepository::setGroupKitItemProvided(QString groupId, QString itemId, bool provided) const
{
    tripAdminNotYet(u"setGroupKitItemProvided");
    co_return;
}

QCoro::Task<> TripAdminRepository::reorderGroupKitList(QString groupId, QStringList itemIds) const
{
    tripAdminNotYet(u"reorderGroupKitList");
    co_return;
}

docstore::ListenerRegistration TripAdminRepository::streamBookings( const QString& groupId, const QString& memberUid, BookingsHandler onBookings, ErrorHandler onError) const
{
    tripAdminNotYet(u"streamBookings");
    return {};
}

docstore::ListenerRegistration TripAdminRepository::streamGroupBookings( const QString& groupId, BookingsHandler onBookings, ErrorHandler onError) const
{
    tripAdminNotYet(u"streamGroupBookings");
    return {};
}

QCoro::Task<std::optional<TripBooking>> TripAdminRepository::getBooking(QString groupId, QString memberUid, QString bookingId) const
{
    tripAdminNotYet(u"getBooking");
    co_return {};
}

QCoro::Task<QString> TripAdminRepository::saveBooking(QString groupId, QString memberUid, TripBooking booking) const
{
    tripAdminNotYet(u"saveBooking");
    co_return {};
}

QCoro::Task<QString> TripAdminRepository::saveGroupBooking(QString groupId, TripBooking booking) const
{
    tripAdminNotYet(u"saveGroupBooking");
    co_return {};
}

QCoro::Task<> TripAdminRepository::deleteBooking(QString groupId, QString memberUid, QString bookingId) const
{
    tripAdminNotYet(u"deleteBooking");
    co_return;
}

QCoro::Task<> TripAdminRepository::deleteGroupBooking(QString groupId, QString bookingId) const
{
    tripAdminNotYet(u"deleteGroupBooking");
    co_return;
}

QCoro::Task<QString> TripAdminRepository::promoteToGroupBooking( TripBooking booking, QString groupId, QString memberUid, QStringList memberUids) const
{
    tripAdminNotYet(u"promoteToGroupBooking");
    co_return {};
}

const QStringList& TripAdminRepository::acceptedDocumentTypes()
{
    static const QStringList none;
    return none;
}

QString TripAdminRepository::storedDocumentName(const QString& fileName)
{
    return {};
}

QCoro::Task<QString> TripAdminRepository::uploadTripDocument( QByteArray bytes, QString contentType, QString fileName, QString groupId, QString folder) const
{
    tripAdminNotYet(u"uploadTripDocument");
    co_return {};
}

QCoro::Task<QString> TripAdminRepository::getDownloadUrl(QString storagePath) const
{
    tripAdminNotYet(u"getDownloadUrl");
    co_return {};
}

QCoro::Task<> TripAdminRepository::deleteTripDocument(QString storagePath) const
{
    tripAdminNotYet(u"deleteTripDocument");
    co_return;
}

docstore::ListenerRegistration TripAdminRepository::streamGroupInfo( const QString& groupId, GroupInfoHandler onInfo, ErrorHandler onError) const
{
    tripAdminNotYet(u"streamGroupInfo");
    return {};
}

QCoro::Task<std::optional<TripGroupInfo>> TripAdminRepository::getGroupInfo(QString groupId) const
{
    tripAdminNotYet(u"getGroupInfo");
    co_return {};
}

QCoro::Task<> TripAdminRepository::saveGroupInfo(QString groupId, TripGroupInfo info) const
{
    tripAdminNotYet(u"saveGroupInfo");
    co_return;
}

} // namespace orvello
