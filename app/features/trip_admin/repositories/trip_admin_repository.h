#pragma once

#include "app/features/trip_admin/models/group_kit_item.h"
#include "app/features/trip_admin/models/medical_info.h"
#include "app/features/trip_admin/models/personal_kit_item.h"
#include "app/features/trip_admin/models/suggested_kit_item.h"
#include "app/features/trip_admin/models/trip_booking.h"
#include "app/features/trip_admin/models/trip_group_info.h"
#include "app/features/trip_admin/models/trip_profile.h"
#include "app/features/trip_admin/repositories/traveller_profile_repository.h"
#include "app/shared/services/store_access.h"
#include "platform/docstore/document_store.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// The one way to a trip group's own records: kit lists, bookings, trip
// information, uploaded documents and the members' trip records. Cheap:
// each screen makes its own.
class TripAdminRepository {
public:
    using CountHandler = std::function<void(int count)>;
    using ErrorHandler = std::function<void(const docstore::StoreError&)>;
    using PersonalKitHandler = std::function<void(const std::vector<PersonalKitItem>&)>;
    using SuggestedKitHandler = std::function<void(const std::vector<SuggestedKitItem>&)>;
    using GroupKitHandler = std::function<void(const std::vector<GroupKitItem>&)>;
    using BookingsHandler = std::function<void(const std::vector<TripBooking>&)>;
    // Nothing while the group has no trip information yet.
    using GroupInfoHandler = std::function<void(const std::optional<TripGroupInfo>&)>;

    // The documents a clean-up reads and deletes at a time.
    static constexpr int kDeletePageSize = 100;
    // The largest trip document accepted, in bytes (15 MB).
    static constexpr qint64 kMaxDocumentBytes = 15 * 1024 * 1024;
    // The folder of the documents of group bookings; a member's own are in
    // the folder named by their uid.
    static inline const QString kGroupFolder = QStringLiteral("group");

    explicit TripAdminRepository(CurrentUserId currentUserId = {});

    // Every stream below delivers the current state first and again after
    // every change, until the registration ends. Kit lists come by sortOrder
    // ascending (ties in the store's order), bookings by date ascending; a
    // booking without a date is not delivered. A document of the wrong
    // shape reads with its fields' defaults.
    //
    // The writes fail with the store's error, and those that only the
    // group's administrators may make fail with "permission-denied" for
    // anyone else before anything is written. The adds place a new item
    // after the list's current items, counted by the server: without a
    // connection they fail and add nothing.

    // ---- a member's own kit list ----
    docstore::ListenerRegistration streamPersonalKitList(
        const QString& groupId, const QString& memberUid, PersonalKitHandler onItems, ErrorHandler onError = {}) const;
    // Returns the new item's id; the item's id and sortOrder are ignored.
    QCoro::Task<QString> addPersonalKitItem(QString groupId, QString memberUid, PersonalKitItem item) const;
    // One batch, in the given order; nothing for an empty list.
    QCoro::Task<> addPersonalKitItemsBatch(QString groupId, QString memberUid, std::vector<PersonalKitItem> items) const;
    // A category or notes the item lacks is removed from the stored item;
    // fails with "not-found" when the item is gone.
    QCoro::Task<> updatePersonalKitItem(QString groupId, QString memberUid, PersonalKitItem item) const;
    QCoro::Task<> deletePersonalKitItem(QString groupId, QString memberUid, QString itemId) const;
    QCoro::Task<> togglePersonalKitItemChecked(QString groupId, QString memberUid, QString itemId, bool packed) const;
    // Adds, in one batch, each suggested item whose title (compared in lower
    // case, untrimmed) the member's list did not hold before, as a
    // "suggested", unpacked item after the existing ones. A title the
    // suggestions hold twice is added twice. Returns how many were added.
    QCoro::Task<int> acceptSuggestedKitList(
        QString groupId, QString memberUid, std::vector<SuggestedKitItem> suggested) const;

    // ---- the group's suggested kit list (administrators write) ----
    docstore::ListenerRegistration streamSuggestedKitList(
        const QString& groupId, SuggestedKitHandler onItems, ErrorHandler onError = {}) const;
    QCoro::Task<QString> addSuggestedKitItem(QString groupId, SuggestedKitItem item) const;
    QCoro::Task<> addSuggestedKitItemsBatch(QString groupId, std::vector<SuggestedKitItem> items) const;
    QCoro::Task<> updateSuggestedKitItem(QString groupId, SuggestedKitItem item) const;
    QCoro::Task<> deleteSuggestedKitItem(QString groupId, QString itemId) const;

    // ---- the group kit list ----
    // Members add and tick provided; administrators also edit, delete and
    // reorder. An added item's addedBy is the signed-in user, whatever the
    // item says.
    docstore::ListenerRegistration streamGroupKitList(
        const QString& groupId, GroupKitHandler onItems, ErrorHandler onError = {}) const;
    // The number of items on the group kit list, now and after every
    // change, until the registration ends.
    docstore::ListenerRegistration streamGroupKitListCount(
        const QString& groupId, CountHandler onCount, ErrorHandler onError = {}) const;
    QCoro::Task<QString> addGroupKitItem(QString groupId, GroupKitItem item) const;
    QCoro::Task<> addGroupKitItemsBatch(QString groupId, std::vector<GroupKitItem> items) const;
    // Notes the item lacks are removed from the stored item.
    QCoro::Task<> updateGroupKitItem(QString groupId, GroupKitItem item) const;
    QCoro::Task<> deleteGroupKitItem(QString groupId, QString itemId) const;
    QCoro::Task<> setGroupKitItemProvided(QString groupId, QString itemId, bool provided) const;
    // One batch: each listed item's sortOrder becomes its position in the
    // list; items not listed keep theirs. Fails as a whole when one is gone.
    QCoro::Task<> reorderGroupKitList(QString groupId, QStringList itemIds) const;

    // ---- bookings ----
    // A member's own bookings: the member and the administrators list them;
    // another member may only read one by id (getBooking).
    docstore::ListenerRegistration streamBookings(
        const QString& groupId, const QString& memberUid, BookingsHandler onBookings, ErrorHandler onError = {}) const;
    docstore::ListenerRegistration streamGroupBookings(
        const QString& groupId, BookingsHandler onBookings, ErrorHandler onError = {}) const;
    // Nothing when the booking does not exist.
    QCoro::Task<std::optional<TripBooking>> getBooking(QString groupId, QString memberUid, QString bookingId) const;
    // A booking with an empty id becomes a new document; otherwise its
    // document is replaced whole (fields it lacks disappear). Returns the
    // booking's id.
    QCoro::Task<QString> saveBooking(QString groupId, QString memberUid, TripBooking booking) const;
    // Administrators only.
    QCoro::Task<QString> saveGroupBooking(QString groupId, TripBooking booking) const;
    // The attached document goes too, as far as it can: a document that
    // cannot be deleted does not keep the booking.
    QCoro::Task<> deleteBooking(QString groupId, QString memberUid, QString bookingId) const;
    QCoro::Task<> deleteGroupBooking(QString groupId, QString bookingId) const;
    // Moves the member's booking to the group bookings, covering
    // `memberUids`, in one batch: the booking is never in both places nor
    // in neither. Its document stays where it is and the group booking
    // refers to it. Returns the group booking's id.
    QCoro::Task<QString> promoteToGroupBooking(
        TripBooking booking, QString groupId, QString memberUid, QStringList memberUids) const;

    // ---- documents ----
    // The content types a trip document may have.
    static const QStringList& acceptedDocumentTypes();
    // The name a document is stored under: every UTF-16 unit but the ASCII
    // letters, digits, "_", "." and "-" becomes "_".
    static QString storedDocumentName(const QString& fileName);
    // Stores the bytes under trip_documents/{group}/{folder}/{stored name},
    // replacing what was there, and returns that path. An empty content type
    // is read from the bytes (and the name's extension when they say
    // nothing). Fails with "invalid-argument" for a type not accepted
    // ("Unsupported file type: " + type), then for more than
    // kMaxDocumentBytes ("File exceeds the 15 MB size limit."), before
    // anything is uploaded. `folder` is a member's uid or kGroupFolder.
    QCoro::Task<QString> uploadTripDocument(
        QByteArray bytes, QString contentType, QString fileName, QString groupId, QString folder) const;
    // The address the document viewer opens a stored document by.
    QCoro::Task<QString> getDownloadUrl(QString storagePath) const;
    // Removes an uploaded document, e.g. one whose booking was never saved.
    // Only paths under trip_documents/ are accepted ("invalid-argument");
    // a document already gone counts as deleted.
    QCoro::Task<> deleteTripDocument(QString storagePath) const;

    // ---- trip information (administrators write) ----
    docstore::ListenerRegistration streamGroupInfo(
        const QString& groupId, GroupInfoHandler onInfo, ErrorHandler onError = {}) const;
    // Nothing when the group has none yet.
    QCoro::Task<std::optional<TripGroupInfo>> getGroupInfo(QString groupId) const;
    // Replaces the stored record, so a field without a value is removed.
    QCoro::Task<> saveGroupInfo(QString groupId, TripGroupInfo info) const;

    // Removes every trip record and uploaded document of the group, before
    // the group itself is deleted for good. The uploaded documents, each
    // profile's medical record, the user's own sharing entry and the trip
    // information are removed as far as they can be; any other failure ends
    // the clean-up and reaches the caller, leaving what was deleted so far
    // deleted. The task holds everything it needs, so it may outlive the
    // repository that started it.
    QCoro::Task<> cleanupGroupTripData(QString groupId) const;

    // The members' own trip records: profiles, medical records and the
    // logged emergency read.
    //
    // Protected values (passport, visa and policy numbers, phone numbers,
    // document paths, money arrangements, legal notes, every medical value)
    // are stored encrypted under the group's key, which the group's members
    // and administrators hold; callers only ever see plain values. A
    // profile is its member's and the administrators'; the medical record
    // is its member's alone, which administrators open only through the
    // logged emergency read. Each operation refuses ("permission-denied")
    // what the signed-in user may not do before it writes anything, fails
    // ("unauthenticated") without a signed-in user and passes every other
    // failure to the caller. Ids must be one path segment.

    // None when the member has no profile in the group. What could not be
    // decrypted reads "" and is listed in `unreadable`; a key that cannot
    // be had makes every encrypted value unreadable rather than failing.
    QCoro::Task<std::optional<DecryptedRecord<TripProfile>>> getProfile(QString groupId, QString memberUid) const;
    // Encrypts every protected value the profile holds, each once, and
    // merges the map into trip_profiles/{profile.uid}: unset sections keep
    // their stored values, nested maps merge key by key, the two lists are
    // replaced. `unreadable` is what the read the profile was edited from
    // gave: a value listed there and still "" is written back as stored.
    // Fails before writing when there is something to encrypt and the
    // group's key cannot be had. Each section named in `wholeSections` is
    // written whole instead, so a field it no longer holds (an optional
    // value the editor emptied) is removed from the stored record too.
    QCoro::Task<> saveProfile(
        QString groupId, TripProfile profile, UnreadableValues unreadable = {}, QStringList wholeSections = {}) const;
    // An administrator entered `sections` for the member: each becomes
    // "adminEntered" in dataValidation (other entries stay) and
    // pendingValidation true. Sections are the record's section keys; any
    // other name is refused ("invalid-argument").
    QCoro::Task<> setAdminEnteredSections(QString groupId, QString memberUid, QStringList sections) const;
    // The member confirms one section: it becomes "memberValidated", and
    // pendingValidation stays true while another section is still
    // "adminEntered". Fails ("not-found") when the member has no profile.
    QCoro::Task<> validateSection(QString groupId, QString memberUid, QString section) const;
    // Replaces the member's medical record of the trip with `medical`,
    // encrypted, then marks the profile medicalDataOnFile (creating it when
    // needed). The member's own only.
    QCoro::Task<> saveMedicalToGroup(QString groupId, QString memberUid, MedicalInfo medical) const;
    // An administrator's emergency read of the member's medical record,
    // through the server function "accessMedicalEmergency", which writes the
    // access log entry in the same step: none (and no entry) when the member
    // has no record; else the record, decrypted (a value that cannot be
    // decrypted reads ""). The caller tells the member.
    QCoro::Task<std::optional<MedicalInfo>> accessMedicalEmergency(QString groupId, QString memberUid) const;

private:
    CurrentUserId currentUserId_;
};

} // namespace orvello
