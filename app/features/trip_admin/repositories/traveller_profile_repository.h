#pragma once

#include "app/features/trip_admin/models/medical_info.h"
#include "app/features/trip_admin/models/traveller_profile.h"
#include "app/shared/services/store_access.h"
#include "platform/docstore/document_store.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// The values of one read that could not be decrypted (damaged, under a key
// this computer does not hold, or of a form nobody can read any more), by
// where they lie, to their stored text. The record holds "" for each of
// them; the screen shows "Could not decrypt" there, and a save handed the
// same map back writes the stored text again for every such value still
// empty, so that an unreadable value is never replaced by "".
//
// Where: "passport.number", "passport.mrz", "passport.scanStoragePath",
// "emergencyContacts.<contact id>.phoneNumbers.<index>",
// "insurance.<policy id>.policyNumber",
// "insurance.<policy id>.certificateStoragePath"; in the medical record
// "<list key>.<index>" ("conditions.0") and the text's key ("bloodType").
using UnreadableValues = QHash<QString, QString>;

template <class Record>
struct DecryptedRecord {
    Record record;
    UnreadableValues unreadable;
};

using DecryptedProfile = DecryptedRecord<TravellerProfile>;
using DecryptedMedical = DecryptedRecord<MedicalInfo>;

// The only writer of the signed-in user's two traveller documents
// (users/{uid}/traveller_profile/data and users/{uid}/traveller_medical/data)
// and of their uploaded documents (traveller_documents/{uid}/…). Values are
// encrypted under the user's own field key on the way in and decrypted on
// the way out, so callers only see plain values. Cheap: made where needed.
// Every operation works on whoever is signed in at the call, fails
// ("unauthenticated") without one, and passes every failure to the caller.
class TravellerProfileRepository {
public:
    explicit TravellerProfileRepository(CurrentUserId currentUserId = {});

    // None when the document does not exist.
    QCoro::Task<std::optional<DecryptedProfile>> getProfile() const;
    // Live: one call per change of the profile document, decrypted and in
    // the order of the changes (a change whose decryption finishes after a
    // later one's is not delivered); the call holds none (std::nullopt)
    // while the document does not exist, so the first call comes at once
    // either way. Empty registration when signed out.
    using ProfileHandler = std::function<void(const std::optional<DecryptedProfile>&)>;
    using ErrorHandler = std::function<void(const docstore::StoreError&)>;
    docstore::ListenerRegistration streamProfile(ProfileHandler onProfile, ErrorHandler onError = {}) const;
    // Encrypts and merges the whole profile: keys the profile lacks (an
    // unset section or optional value) keep their stored values; the two
    // lists are replaced whole; other groups' sharing entries stay.
    // `unreadable` is what the read the profile was edited from gave.
    // Fails before writing anything when the key is not loaded and there is
    // a value to encrypt.
    QCoro::Task<> saveProfile(TravellerProfile profile, UnreadableValues unreadable = {}) const;
    // Merges only the emergencyContacts list (encrypted), replaced whole.
    QCoro::Task<> updateEmergencyContacts(
        std::vector<EmergencyContact> contacts, UnreadableValues unreadable = {}) const;
    // The group's entry of sharedWithGroups becomes `sectionKeys`; other
    // groups stay.
    QCoro::Task<> updateSharing(QString groupId, QStringList sectionKeys) const;
    // Forgets which profile sections went to the group; other groups'
    // entries stay. Fails when the profile does not exist.
    QCoro::Task<> removeGroupFromSharing(QString groupId) const;

    // Encrypts and replaces the whole medical document.
    QCoro::Task<> saveMedical(MedicalInfo medical, UnreadableValues unreadable = {}) const;
    // None when the document does not exist.
    QCoro::Task<std::optional<DecryptedMedical>> getMedical() const;

    // Stores `bytes` as traveller_documents/{uid}/{fileName} (replacing an
    // object of that name) and returns that path. `fileName` must be one
    // path segment ("invalid-argument" otherwise).
    QCoro::Task<QString> uploadPersonalDocument(QByteArray bytes, QString contentType, QString fileName) const;
    // Where the object at `storagePath` can be downloaded.
    QCoro::Task<QString> getDownloadUrl(QString storagePath) const;

private:
    CurrentUserId currentUserId_;
};

} // namespace orvello
