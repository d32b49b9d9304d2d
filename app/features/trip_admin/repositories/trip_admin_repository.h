#pragma once

#include "app/features/trip_admin/models/medical_info.h"
#include "app/features/trip_admin/models/trip_profile.h"
#include "app/features/trip_admin/repositories/traveller_profile_repository.h"
#include "app/shared/services/store_access.h"
#include "platform/docstore/document_store.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace orvello {

// The one way to a trip group's own records: kit lists, bookings, trip
// information, uploaded documents and the members' trip records. Cheap:
// each screen makes its own.
class TripAdminRepository {
public:
    using CountHandler = std::function<void(int count)>;
    using ErrorHandler = std::function<void(const docstore::StoreError&)>;

    // The documents a clean-up reads and deletes at a time.
    static constexpr int kDeletePageSize = 100;

    explicit TripAdminRepository(CurrentUserId currentUserId = {});

    // The number of items on the group kit list, now and after every
    // change, until the registration ends.
    docstore::ListenerRegistration streamGroupKitListCount(
        const QString& groupId, CountHandler onCount, ErrorHandler onError = {}) const;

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
    // group's key cannot be had.
    QCoro::Task<> saveProfile(QString groupId, TripProfile profile, UnreadableValues unreadable = {}) const;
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
