/*
 * Reads, streams and saves the signed-in user's own traveller profile and medical details, and
 * stores their uploaded documents. Values are encrypted under the user's own key: a read scans the
 * record, gets the key and any older plain texts, then decrypts in place, and a save checks, gets
 * the key, encrypts and only then writes. Values that could not be read travel beside the record
 * and must be handed back to the save, which restores them. The profile is written by merge, the
 * medical document whole.
 */
#include "app/features/trip_admin/repositories/traveller_profile_repository.h"

#include "app/features/trip_admin/repositories/field_secret_walk.h"
#include "app/features/trip_admin/repositories/traveller_paths.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/trip_encryption_service.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/errors.h"
#include "platform/docstore/field_value.h"
#include "platform/storage/object_storage.h"

#include <exception>
#include <memory>
#include <utility>

namespace orvello {

namespace {

const TripEncryptionService& travellerCrypto() { return TripEncryptionService::instance(); }

// The profile's own sections, the only keys a group's sharing entry names.
const QStringList& travellerShareableSections()
{
    static const QStringList sections {QStringLiteral("personalId"), QStringLiteral("passport"),
        QStringLiteral("emergencyContacts"), QStringLiteral("insurance"), QStringLiteral("accessibility")};
    return sections;
}

// The keys of each stored document under which the server looks for values
// of the older form.
QStringList travellerProfileSecretKeys()
{
    // The sections travellerEachProfileSecret visits; personalId and accessibility hold nothing it
    // treats as secret. A secret added to another section needs its key here too.
    return {QStringLiteral("passport"), QStringLiteral("emergencyContacts"), QStringLiteral("insurance")};
}
// The same seven keys eachMedicalSecret walks, so an older value found by the scan lies under a
// key the server is asked about.
QStringList travellerMedicalSecretKeys()
{
    return {QStringLiteral("conditions"), QStringLiteral("allergies"), QStringLiteral("medications"),
        QStringLiteral("vaccinations"), QStringLiteral("specialRequirements"), QStringLiteral("bloodType"),
        QStringLiteral("gpContact")};
}

// Every encrypted value of a record, with where it lies (the keys of
// UnreadableValues). The walk is shared by the read, the save and the check
// for a key, so that all three agree on which values are secret. `visit`
// has text(QString&, where) and optional(std::optional<QString>&, where).
template <class Visit>
void travellerEachProfileSecret(TravellerProfile& profile, Visit& visit)
{
    if (profile.passport) {
        PassportDetails& passport = *profile.passport;
        visit.text(passport.number, QStringLiteral("passport.number"));
        visit.optional(passport.mrz, QStringLiteral("passport.mrz"));
        visit.optional(passport.scanStoragePath, QStringLiteral("passport.scanStoragePath"));
    }
    for (EmergencyContact& contact : profile.emergencyContacts) {
        // Contacts are named by id, not by position, so reordering them between read and save
        // still finds the right stored text. The numbers within one go by index: the first number
        // of contact c1 lies at emergencyContacts.c1.phoneNumbers.0.
        const QString base = QStringLiteral("emergencyContacts.") + contact.id + QStringLiteral(".phoneNumbers.");
        for (qsizetype i = 0; i < contact.phoneNumbers.size(); ++i)
            visit.text(contact.phoneNumbers[i], base + QString::number(i));
    }
    for (TravelInsurance& policy : profile.insurance) {
        // Policies are named by id for the same reason as contacts.
        const QString base = QStringLiteral("insurance.") + policy.id + u'.';
        visit.text(policy.policyNumber, base + QStringLiteral("policyNumber"));
        visit.optional(policy.certificateStoragePath, base + QStringLiteral("certificateStoragePath"));
    }
}

// Puts the contacts into an otherwise empty profile and runs the full walk, which then meets
// nothing else. The place names therefore equal those of a full read, so the unreadable values
// from getProfile also fit a save of contacts alone. The list is moved in and back out, so the
// caller's vector ends up holding whatever the visitor changed.
template <class Visit>
void travellerEachContactSecret(std::vector<EmergencyContact>& contacts, Visit& visit)
{
    TravellerProfile holder;
    holder.emergencyContacts = std::move(contacts);
    travellerEachProfileSecret(holder, visit);
    contacts = std::move(holder.emergencyContacts);
}

// Parameters are taken by value because the coroutine outlives the call that starts it: they must
// still be there after each suspension.
template <class Record, class Walk>
QCoro::Task<DecryptedRecord<Record>> travellerDecrypt(
    docstore::DocumentReference doc, docstore::Map data, QStringList secretKeys, Walk walk)
{
    DecryptedRecord<Record> out;
    out.record = Record::fromMap(data);
    // The first walk changes nothing; it only finds out whether the key, the server or neither is
    // needed.
    FieldSecretScan scan;
    walk(out.record, scan);
    co_await fieldSecretKeyForRead(scan.anyNew, FieldKeyRef::own(), log::user(), QStringLiteral("TravellerProfileRepository.read"));
    LegacyPlainTexts legacy;
    // Older values are read by the server, so the extra request is made only when the scan met
    // one.
    if (scan.anyLegacy) {
        // The record was already built from data above, so the map can be moved away here.
        const QString path = doc.path();
        legacy = co_await travellerCrypto().readLegacyValues(path, std::move(data), std::move(secretKeys));
    }
    // The reader keeps references to legacy and out.unreadable; both live in this coroutine until
    // the walk is done.
    FieldSecretReader reader {FieldKeyRef::own(), legacy, out.unreadable};
    walk(out.record, reader);
    co_return out;
}

// Generic lambdas, because travellerDecrypt calls the same walk with two visitor types, first the
// scan and then the reader; a function template could not be passed by name.
const auto travellerProfileWalk = [](TravellerProfile& p, auto& visit) { travellerEachProfileSecret(p, visit); };
const auto travellerMedicalWalk = [](MedicalInfo& m, auto& visit) { eachMedicalSecret(m, visit); };

// A merge replaces an empty map whole: a profile that names no group
// leaves the sharing map out, so the groups' entries stay.
docstore::Map travellerProfileFields(const TravellerProfile& profile)
{
    docstore::Map fields = profile.toMap();
    const auto sharing = fields.find(QStringLiteral("sharedWithGroups"));
    // Only an empty map is dropped; one that names groups is written as it is.
    if (sharing != fields.end() && sharing->second.isMap() && sharing->second.toMap().empty())
        fields.erase(sharing);
    return fields;
}

// Holds the one key, so a merge leaves the other sections alone while the contact list is replaced
// as a whole.
docstore::Map travellerContactsFields(const std::vector<EmergencyContact>& contacts)
{
    docstore::Array list;
    list.reserve(contacts.size());
    for (const EmergencyContact& contact : contacts)
        list.emplace_back(contact.toMap());
    return {{QStringLiteral("emergencyContacts"), std::move(list)}};
}

// Builds a nested map, such as sharedWithGroups holding g1 with the list of passport and
// insurance. Merged, it replaces the list of g1 and keeps the other groups' entries. No section
// keys gives an empty list, which leaves the group's entry in place; removeGroupFromSharing is
// what deletes it.
docstore::Map travellerSharingFields(const QString& groupId, const QStringList& sectionKeys)
{
    docstore::Array sections;
    for (const QString& key : sectionKeys)
        sections.emplace_back(key);
    docstore::Map entry {{groupId, std::move(sections)}};
    return {{QStringLiteral("sharedWithGroups"), std::move(entry)}};
}

std::shared_ptr<platform::ObjectStorage> travellerDocumentStorage()
{
    std::shared_ptr<platform::ObjectStorage> storage
        = PlatformServices::get<platform::ObjectStorage>(platform::plugins::kObjectStorage);
    // Turned into an error here, so callers can use the result without a null check.
    if (!storage)
        throw docstore::StoreError::unavailable(QStringLiteral("object storage is not available"));
    return storage;
}

// What streamProfile hands out, shared with the decryptions still running.
// Only the listener's callback owns it: once the listener is gone, a
// decryption finishing late finds it gone too and delivers nothing.
struct TravellerProfileStream {
    TravellerProfileRepository::ProfileHandler onProfile;
    // The number of the latest change received, and below it the highest one shown. They differ
    // while a decryption is running.
    quint64 started = 0;
    quint64 delivered = 0;

    // Changes can finish out of order. If change 1 waits for the server and change 2 is shown at
    // once, delivered is 2 when change 1 arrives, and 1 is dropped. If 1 finishes first, both are
    // shown.
    void deliver(quint64 change, const std::optional<DecryptedProfile>& profile)
    {
        // A later change already shown: this one is out of date.
        if (change <= delivered)
            return;
        delivered = change;
        if (onProfile)
            onProfile(profile);
    }
};

// Takes a weak pointer so that a running decryption does not keep the stream alive after its
// listener is gone.
QCoro::Task<> travellerDeliverLater(
    std::weak_ptr<TravellerProfileStream> weak, quint64 change, docstore::DocumentReference doc, docstore::Map data)
{
    const QStringList keys = travellerProfileSecretKeys();
    const DecryptedProfile profile = co_await travellerDecrypt<TravellerProfile>(doc, std::move(data), keys, travellerProfileWalk);
    // Locked only after the await: the listener may go away during it, and the lock then holds the
    // stream until deliver returns.
    if (const std::shared_ptr<TravellerProfileStream> stream = weak.lock())
        stream->deliver(change, profile);
}

} // namespace

TravellerProfileRepository::TravellerProfileRepository(CurrentUserId currentUserId)
    : currentUserId_(std::move(currentUserId))
{
}

QCoro::Task<std::optional<DecryptedProfile>> TravellerProfileRepository::getProfile() const
{
    const QString uid = requireSignedInUser(u"TravellerProfileRepository.getProfile", currentUserId_);
    const docstore::DocumentReference doc = traveller::profileDoc(uid);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    // No document is told apart from an empty profile: the caller gets no value instead of a
    // record with nothing in it.
    if (!snapshot.exists())
        co_return std::nullopt;
    const QStringList keys = travellerProfileSecretKeys();
    docstore::Map data = snapshot.data();
    DecryptedProfile profile = co_await travellerDecrypt<TravellerProfile>(doc, std::move(data), keys, travellerProfileWalk);
    co_return profile;
}

docstore::ListenerRegistration TravellerProfileRepository::streamProfile(ProfileHandler onProfile, ErrorHandler onError) const
{
    const QString uid = signedInUserId(currentUserId_);
    // With nobody signed in there is nothing to listen to: the caller gets an empty registration
    // and neither handler is called.
    if (uid.isEmpty())
        return {};
    auto stream = std::make_shared<TravellerProfileStream>();
    stream->onProfile = std::move(onProfile);
    const docstore::DocumentReference doc = traveller::profileDoc(uid);
    // The callback's copy of the shared pointer is the one that lasts; the local one ends with
    // this method.
    return doc.listen(
        [stream](const docstore::DocumentSnapshot& snapshot) {
            // Numbered on arrival, before the paths part, so the order of the snapshots is known
            // however long each one takes.
            const quint64 change = ++stream->started;
            if (!snapshot.exists()) {
                // A missing document goes through deliver as well, so a slower decryption of an
                // earlier change cannot bring the deleted profile back.
                stream->deliver(change, std::nullopt);
                return;
            }
            // With the key at hand and nothing for the server to read, the
            // change is shown at once, in the listener's own order.
            DecryptedProfile profile {TravellerProfile::fromMap(snapshot.data()), {}};
            FieldSecretScan scan;
            travellerEachProfileSecret(profile.record, scan);
            // An older value always takes the slow path. New values take it only while the key is
            // not loaded, and a profile without encrypted values is shown at once even without a
            // key.
            if (!scan.anyLegacy && (!scan.anyNew || EncryptionKeyService::instance().isLoaded(FieldKeyRef::own()))) {
                // Empty is enough here, since the scan found no older value to look up.
                const LegacyPlainTexts none;
                FieldSecretReader reader {FieldKeyRef::own(), none, profile.unreadable};
                travellerEachProfileSecret(profile.record, reader);
                stream->deliver(change, profile);
                return;
            }
            // Passes the stored map, not the record built above: travellerDecrypt builds its own
            // and may need the map for the server.
            runInBackground(travellerDeliverLater(stream, change, snapshot.reference(), snapshot.data()),
                QStringLiteral("TravellerProfileRepository.streamProfile"), log::user());
        },
        std::move(onError));
}

// The profile is a copy of the caller's, and it is encrypted in place, so what the caller holds
// stays plain.
QCoro::Task<> TravellerProfileRepository::saveProfile(TravellerProfile profile, UnreadableValues unreadable) const
{
    // Read before the first await, so the write goes to the user who started the save even if the
    // sign-in changes meanwhile.
    const QString uid = requireSignedInUser(u"TravellerProfileRepository.saveProfile", currentUserId_);
    FieldSecretNeed need;
    travellerEachProfileSecret(profile, need);
    // Has to finish before the sealer runs, which encrypts without waiting. A profile with empty
    // secret fields skips it.
    co_await fieldSecretKeyForSave(need.any, FieldKeyRef::own());
    // Everything is encrypted before anything is written: a value that
    // cannot be leaves the stored document as it was.
    FieldSecretSealer sealer {FieldKeyRef::own(), unreadable};
    travellerEachProfileSecret(profile, sealer);
    const docstore::Map fields = travellerProfileFields(profile);
    const docstore::DocumentReference doc = traveller::profileDoc(uid);
    // Merged, so sections and group entries left out of the fields keep their stored values.
    co_await doc.set(fields, docstore::SetOptions::merge());
}

QCoro::Task<> TravellerProfileRepository::updateEmergencyContacts(
    std::vector<EmergencyContact> contacts, UnreadableValues unreadable) const
{
    const QString uid = requireSignedInUser(u"TravellerProfileRepository.updateEmergencyContacts", currentUserId_);
    FieldSecretNeed need;
    // Only asks whether a phone number is filled in; an empty list needs no key and is still
    // written.
    travellerEachContactSecret(contacts, need);
    co_await fieldSecretKeyForSave(need.any, FieldKeyRef::own());
    FieldSecretSealer sealer {FieldKeyRef::own(), unreadable};
    // Unreadable numbers go back as stored, which matters because the write replaces the whole
    // list.
    travellerEachContactSecret(contacts, sealer);
    const docstore::Map fields = travellerContactsFields(contacts);
    const docstore::DocumentReference doc = traveller::profileDoc(uid);
    co_await doc.set(fields, docstore::SetOptions::merge());
}

QCoro::Task<> TravellerProfileRepository::updateSharing(QString groupId, QStringList sectionKeys) const
{
    const QString uid = requireSignedInUser(u"TravellerProfileRepository.updateSharing", currentUserId_);
    // The id becomes a key of the sharing map, one name of a field path.
    checkId(groupId);
    // The whole list is checked before anything is written, so one unknown key leaves the sharing
    // as it was.
    for (const QString& key : std::as_const(sectionKeys)) {
        // The key is cut to 64 characters to keep the message short, whatever was passed in.
        if (!travellerShareableSections().contains(key))
            throw docstore::StoreError::invalidArgument(QStringLiteral("Not a profile section: \"%1\"").arg(key.left(64)));
    }
    // Passport given twice is stored once; the first of each stays in its place.
    sectionKeys.removeDuplicates();
    const docstore::Map fields = travellerSharingFields(groupId, sectionKeys);
    const docstore::DocumentReference doc = traveller::profileDoc(uid);
    co_await doc.set(fields, docstore::SetOptions::merge());
}

QCoro::Task<> TravellerProfileRepository::removeGroupFromSharing(QString groupId) const
{
    const QString uid = requireSignedInUser(u"TravellerProfileRepository.removeGroupFromSharing", currentUserId_);
    // The id becomes a key of a dotted path: a dot in it would reach into
    // another group's entry.
    checkId(groupId);
    const docstore::DocumentReference doc = traveller::profileDoc(uid);
    // For group g1 the path is sharedWithGroups.g1, so only that entry is deleted and the map
    // keeps the others.
    const docstore::Map fields
        = fieldsOf(QStringLiteral("sharedWithGroups.") + groupId, docstore::FieldValue::deleteField());
    co_await doc.update(fields);
}

QCoro::Task<> TravellerProfileRepository::saveMedical(MedicalInfo medical, UnreadableValues unreadable) const
{
    const QString uid = requireSignedInUser(u"TravellerProfileRepository.saveMedical", currentUserId_);
    FieldSecretNeed need;
    // Counts a value as soon as it is not empty, so one filled-in allergy is enough to require the
    // key.
    eachMedicalSecret(medical, need);
    co_await fieldSecretKeyForSave(need.any, FieldKeyRef::own());
    FieldSecretSealer sealer {FieldKeyRef::own(), unreadable};
    // Must come before toMap below, which copies the values as they stand into the map to be
    // stored.
    eachMedicalSecret(medical, sealer);
    const docstore::Map fields = medical.toMap();
    const docstore::DocumentReference doc = traveller::medicalDoc(uid);
    // Written without merge, so a field the user cleared disappears from the store. Whatever the
    // sealer did not put back would be lost as well.
    co_await doc.set(fields);
}

QCoro::Task<std::optional<DecryptedMedical>> TravellerProfileRepository::getMedical() const
{
    const QString uid = requireSignedInUser(u"TravellerProfileRepository.getMedical", currentUserId_);
    const docstore::DocumentReference doc = traveller::medicalDoc(uid);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    if (!snapshot.exists())
        co_return std::nullopt;
    // Keys of the medical document, which is read and decrypted apart from the profile with its
    // own walk.
    const QStringList keys = travellerMedicalSecretKeys();
    docstore::Map data = snapshot.data();
    DecryptedMedical medical = co_await travellerDecrypt<MedicalInfo>(doc, std::move(data), keys, travellerMedicalWalk);
    co_return medical;
}

QCoro::Task<QString> TravellerProfileRepository::uploadPersonalDocument(
    QByteArray bytes, QString contentType, QString fileName) const
{
    const QString uid = requireSignedInUser(u"TravellerProfileRepository.uploadPersonalDocument", currentUserId_);
    // Checked before storage is looked up, so a refused file name sends nothing.
    const QString path = traveller::documentPath(uid, fileName);
    const std::shared_ptr<platform::ObjectStorage> storage = travellerDocumentStorage();
    co_await storage->putData(path, bytes, contentType);
    // Handed back only after the upload has finished; a failed one throws from the await and gives
    // no path.
    co_return path;
}

QCoro::Task<QString> TravellerProfileRepository::getDownloadUrl(QString storagePath) const
{
    // Called only for its check that someone is signed in; the id itself is not used.
    static_cast<void>(requireSignedInUser(u"TravellerProfileRepository.getDownloadUrl", currentUserId_));
    const std::shared_ptr<platform::ObjectStorage> storage = travellerDocumentStorage();
    QString url = co_await storage->downloadUrl(storagePath);
    co_return url;
}

} // namespace orvello
