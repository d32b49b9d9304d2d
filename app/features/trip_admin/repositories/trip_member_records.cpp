/*
 * Reads and writes the trip profiles and medical records of a group's members, keeping their
 * protected values encrypted in the store. Each public method first asks for a signed-in user and
 * checks its ids, then settles permission where it is decided here. One walk per record type
 * visits the protected values, and different visitors reuse it to scan, decrypt, test for a needed
 * key or encrypt in place. Reads parse the stored map and then decrypt the record; saves encrypt
 * the record and only then turn it into a map. The validation methods touch only the status fields
 * and so need no key.
 */
#include "app/features/trip_admin/repositories/trip_admin_repository.h"

#include "app/features/trip_admin/repositories/field_secret_walk.h"
#include "app/features/trip_admin/repositories/trip_paths.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/trip_encryption_service.h"
#include "app/shared/utils/log.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/errors.h"
#include "platform/functions/functions.h"

#include <QVariantList>

#include <exception>
#include <memory>
#include <utility>

namespace orvello {

namespace {

const TripEncryptionService& tripMemberCrypto() { return TripEncryptionService::instance(); }

// The record's sections: the only names dataValidation holds, each one key
// of a field path.
const QStringList& tripMemberSections()
{
    static const QStringList sections {QStringLiteral("personalId"), QStringLiteral("passport"),
        QStringLiteral("emergencyContacts"), QStringLiteral("insurance"), QStringLiteral("accessibility"),
        QStringLiteral("visa"), QStringLiteral("financials"), QStringLiteral("legalForms"),
        QStringLiteral("communication"), QStringLiteral("destinationRequirements"), QStringLiteral("documents")};
    return sections;
}

// Throws "invalid-argument" for an unknown name. validateSection joins the name into a dotted
// field path, so a name such as "visa.number" must not get that far. The message quotes at most 64
// characters of the input.
void tripMemberCheckSection(const QString& section)
{
    if (!tripMemberSections().contains(section))
        throw docstore::StoreError::invalidArgument(QStringLiteral("Not a trip record section: \"%1\"").arg(section.left(64)));
}

// The keys of a stored profile under which the server looks for values of
// the older, operator-keyed form.
QStringList tripMemberProfileSecretKeys()
{
    // These are the six sections tripMemberEachProfileSecret visits. A section that gains its
    // first protected value there belongs here too, or values of the older form in it are not
    // looked for.
    return {QStringLiteral("passport"), QStringLiteral("emergencyContacts"), QStringLiteral("insurance"),
        QStringLiteral("visa"), QStringLiteral("financials"), QStringLiteral("legalForms")};
}
// The medical counterpart, handed to the legacy read by accessMedicalEmergency; the names are
// top-level keys of the stored record.
QStringList tripMemberMedicalSecretKeys()
{
    return {QStringLiteral("conditions"), QStringLiteral("allergies"), QStringLiteral("medications"),
        QStringLiteral("vaccinations"), QStringLiteral("specialRequirements"), QStringLiteral("bloodType"),
        QStringLiteral("gpContact")};
}

// An entry of a list is known by its id, so that an unreadable value stays
// with its contact or policy when the editor reorders or removes others;
// entries from before ids existed fall back to their place.
QString tripMemberEntryKey(const QString& id, qsizetype index)
{
    // For example, id "c7" gives "c7" wherever the entry stands, while an entry without an id at
    // index 2 gives "#2". The read and the save must build the same key, or an unreadable value is
    // not recognised when it comes back.
    return id.isEmpty() ? u'#' + QString::number(index) : id;
}

// Every protected value of a trip profile, with where it lies (the keys of
// UnreadableValues). The read, the save and the check for a key share this
// walk, so that they agree on which values are secret. `visit` has
// text(QString&, where) and optional(std::optional<QString>&, where).
template <class Visit>
void tripMemberEachProfileSecret(TripProfile& profile, Visit& visit)
{
    // A section the profile does not hold is skipped, so it neither calls for a key nor adds
    // anything unreadable.
    if (profile.passport) {
        PassportDetails& passport = *profile.passport;
        visit.text(passport.number, QStringLiteral("passport.number"));
        visit.optional(passport.mrz, QStringLiteral("passport.mrz"));
        visit.optional(passport.scanStoragePath, QStringLiteral("passport.scanStoragePath"));
    }
    for (qsizetype c = 0; c < qsizetype(profile.emergencyContacts.size()); ++c) {
        EmergencyContact& contact = profile.emergencyContacts[std::size_t(c)];
        // The second number of contact "c7" lies at "emergencyContacts.c7.phoneNumbers.1". Numbers
        // have no id of their own and go by their position within the contact.
        const QString base
            = QStringLiteral("emergencyContacts.") + tripMemberEntryKey(contact.id, c) + QStringLiteral(".phoneNumbers.");
        for (qsizetype i = 0; i < contact.phoneNumbers.size(); ++i)
            visit.text(contact.phoneNumbers[i], base + QString::number(i));
    }
    for (qsizetype p = 0; p < qsizetype(profile.insurance.size()); ++p) {
        TravelInsurance& policy = profile.insurance[std::size_t(p)];
        // The same scheme for policies: "insurance.p1.policyNumber" for a policy with id "p1",
        // "insurance.#0.policyNumber" for a first policy without one.
        const QString base = QStringLiteral("insurance.") + tripMemberEntryKey(policy.id, p) + u'.';
        visit.text(policy.policyNumber, base + QStringLiteral("policyNumber"));
        visit.optional(policy.certificateStoragePath, base + QStringLiteral("certificateStoragePath"));
    }
    if (profile.visa) {
        visit.optional(profile.visa->number, QStringLiteral("visa.number"));
        visit.optional(profile.visa->storagePath, QStringLiteral("visa.storagePath"));
    }
    if (profile.financials) {
        visit.optional(profile.financials->travelCards, QStringLiteral("financials.travelCards"));
        visit.optional(profile.financials->currencyArrangements, QStringLiteral("financials.currencyArrangements"));
    }
    if (profile.legalForms)
        visit.optional(profile.legalForms->notes, QStringLiteral("legalForms.notes"));
}

// Decrypts `record` in place (read from the document at `path` as `data`).
template <class Record, class Walk>
QCoro::Task<UnreadableValues> tripMemberDecrypt(
    Record& record, QString path, docstore::Map data, QStringList secretKeys, FieldKeyRef key, Walk walk)
{
    // The first walk changes nothing in the result; it finds out which forms of encrypted value
    // the record holds, so that the key and the server are asked only for what is needed.
    FieldSecretScan scan;
    walk(record, scan);
    // Awaited before the reading walk, because the visitors run synchronously and cannot fetch a
    // key themselves.
    co_await fieldSecretKeyForRead(scan.anyNew, key, log::ledger(), QStringLiteral("TripAdminRepository.read"));
    LegacyPlainTexts legacy;
    // Values of the older form are decrypted by a separate call that needs the document's path and
    // its stored map. Without such values the call is skipped and `legacy` stays empty.
    if (scan.anyLegacy)
        legacy = co_await tripMemberCrypto().readLegacyValues(std::move(path), std::move(data), std::move(secretKeys));
    UnreadableValues unreadable;
    FieldSecretReader reader {key, legacy, unreadable};
    // The second walk puts plain text into the record and collects in `unreadable` the places it
    // could not decrypt. The record is held by reference, so the caller must keep it alive until
    // this task is done.
    walk(record, reader);
    co_return unreadable;
}

// A function template cannot be passed as an argument by itself. The generic lambda can, and it
// lets tripMemberDecrypt call one walk with two visitor types, the scan and the reader.
const auto tripMemberProfileWalk = [](TripProfile& p, auto& visit) { tripMemberEachProfileSecret(p, visit); };
const auto tripMemberMedicalWalk = [](MedicalInfo& m, auto& visit) { eachMedicalSecret(m, visit); };

// The group's document as a check of who may do what reads it.
QCoro::Task<docstore::Map> tripMemberGroupData(QString groupId)
{
    // A missing group ends in "not-found", so the permission checks built on this report a deleted
    // group differently from a refused user.
    const docstore::DocumentReference group = ledger::group(groupId);
    const docstore::DocumentSnapshot snapshot = co_await group.get();
    if (!snapshot.exists())
        throw docstore::StoreError::notFound(QStringLiteral("This group no longer exists."));
    co_return snapshot.data();
}

docstore::StoreError tripMemberRefusal(const QString& what)
{
    return docstore::StoreError(QStringLiteral("permission-denied"), what);
}

// Returns normally only for an administrator of the group; otherwise it throws with the caller's
// wording. It has to be awaited before the work it guards.
QCoro::Task<> tripMemberRequireAdmin(QString groupId, QString uid, QString refusal)
{
    const docstore::Map group = co_await tripMemberGroupData(groupId);
    if (!GroupRepository::isAdmin(group, uid))
        throw tripMemberRefusal(refusal);
}

// A member's records are theirs and the administrators'.
QCoro::Task<> tripMemberRequireSelfOrAdmin(QString groupId, QString memberUid, QString uid, QString refusal)
{
    // Members reach their own records without the group document being read, which also means that
    // a missing group is not noticed here.
    if (memberUid == uid)
        co_return;
    co_await tripMemberRequireAdmin(std::move(groupId), std::move(uid), std::move(refusal));
}

docstore::Map tripMemberAdminEnteredFields(const QStringList& sections)
{
    // For "passport" and "visa" the result holds pendingValidation true and a dataValidation map
    // with just those two entries. It is meant for a merge: a plain set would drop the other
    // sections' statuses and the rest of the profile.
    docstore::Map statuses;
    for (const QString& section : sections)
        statuses[section] = validationStatusName(ValidationStatus::adminEntered);
    return {{QStringLiteral("pendingValidation"), true}, {QStringLiteral("dataValidation"), std::move(statuses)}};
}

// The paths of a merge that writes the named sections whole and every
// other value leaf by leaf, as a plain merge would.
void tripMemberLeafPaths(const docstore::Map& data, const docstore::FieldPath& prefix, std::vector<docstore::FieldPath>& out)
{
    // Under the prefix "visa", a map {a: {b: 1, c: {}}} gives the paths visa.a.b and visa.a.c. An
    // empty map gets a path of its own, since it has no leaves that could stand for it. Lists
    // count as leaves and are replaced as a unit.
    for (const auto& [key, value] : data) {
        const docstore::FieldPath path = prefix.isEmpty() ? docstore::FieldPath::of({key}) : prefix.child(key);
        if (value.isMap() && !value.toMap().empty())
            tripMemberLeafPaths(value.toMap(), path, out);
        else
            out.push_back(path);
    }
}

// With passport {number, mrz}, visa {number} and "visa" in wholeSections, the paths are
// passport.number, passport.mrz and visa. A stored visa.storagePath then disappears, because the
// path visa replaces the whole map, while other stored passport fields stay. A named section that
// is not in `fields` yields no path and is left as stored.
std::vector<docstore::FieldPath> tripMemberMergePaths(const docstore::Map& fields, const QStringList& wholeSections)
{
    std::vector<docstore::FieldPath> paths;
    for (const auto& [key, value] : fields) {
        const docstore::FieldPath path = docstore::FieldPath::of({key});
        if (wholeSections.contains(key) || !value.isMap() || value.toMap().empty())
            paths.push_back(path);
        else
            tripMemberLeafPaths(value.toMap(), path, paths);
    }
    return paths;
}

// Leaves out the section being confirmed, because the profile was read before the update and still
// shows its old status. With passport and visa both "adminEntered", confirming passport gives
// true; confirming visa afterwards gives false.
bool tripMemberStillPending(const TripProfile& profile, const QString& validated)
{
    for (const auto& [section, status] : profile.dataValidation) {
        if (section != validated && status == ValidationStatus::adminEntered)
            return true;
    }
    return false;
}

// The answer of the server function as the stored map it came from: texts
// and lists of texts, which is all a medical record holds.
docstore::Map tripMemberMedicalMap(const QVariantMap& answer)
{
    docstore::Map out;
    for (auto it = answer.constBegin(); it != answer.constEnd(); ++it) {
        // Compares the exact type instead of converting, so a number or a nested map is left out
        // of the result and not turned into text.
        if (it.value().typeId() == QMetaType::QString) {
            out[it.key()] = it.value().toString();
        } else if (it.value().typeId() == QMetaType::QVariantList || it.value().typeId() == QMetaType::QStringList) {
            docstore::Array texts;
            // toList also turns a QStringList into a list of variants, so both list types share
            // this loop. Elements that are not strings are dropped and the order of the others is
            // kept.
            for (const QVariant& element : it.value().toList()) {
                if (element.typeId() == QMetaType::QString)
                    texts.emplace_back(element.toString());
            }
            out[it.key()] = std::move(texts);
        }
    }
    return out;
}

// Throws "unavailable" when no functions plugin is registered, so callers may use the pointer
// without testing it.
std::shared_ptr<platform::Functions> tripMemberFunctions()
{
    std::shared_ptr<platform::Functions> functions = PlatformServices::get<platform::Functions>(platform::plugins::kFunctions);
    if (!functions)
        throw platform::FunctionsError(QStringLiteral("unavailable"), QStringLiteral("The server functions are not available."));
    return functions;
}

QVariantMap tripMemberEmergencyRequest(const QString& groupId, const QString& memberUid)
{
    QVariantMap request;
    request.insert(QStringLiteral("groupId"), groupId);
    request.insert(QStringLiteral("memberUid"), memberUid);
    return request;
}

} // namespace

QCoro::Task<std::optional<DecryptedRecord<TripProfile>>> TripAdminRepository::getProfile(QString groupId, QString memberUid) const
{
    // The user is settled first and the ids next, since the ids become parts of document paths in
    // the permission check and the read below.
    const QString uid = requireSignedInUser(u"TripAdminRepository.getProfile", currentUserId_);
    checkId(groupId);
    checkId(memberUid);
    const QString refusal = QStringLiteral("Only the member and the group's administrators can see this trip record.");
    co_await tripMemberRequireSelfOrAdmin(groupId, memberUid, uid, refusal);
    const docstore::DocumentReference doc = trip::profile(groupId, memberUid);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    if (!snapshot.exists())
        co_return std::nullopt;
    docstore::Map data = snapshot.data();
    DecryptedRecord<TripProfile> out;
    // Parsed before `data` is moved into the decryption, which needs the same stored map for
    // values of the older form. At this point the protected fields still hold their stored text.
    out.record = TripProfile::fromMap(memberUid, data);
    const QStringList keys = tripMemberProfileSecretKeys();
    const FieldKeyRef key = FieldKeyRef::group(groupId);
    const QString path = doc.path();
    out.unreadable = co_await tripMemberDecrypt(out.record, path, std::move(data), keys, key, tripMemberProfileWalk);
    co_return out;
}

QCoro::Task<> TripAdminRepository::saveProfile(
    QString groupId, TripProfile profile, UnreadableValues unreadable, QStringList wholeSections) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.saveProfile", currentUserId_);
    checkId(groupId);
    // The profile names the member it belongs to, which is not necessarily the signed-in user: an
    // administrator may save it for someone else.
    checkId(profile.uid);
    const QString refusal = QStringLiteral("Only the member and the group's administrators can change this trip record.");
    const QString memberUid = profile.uid;
    co_await tripMemberRequireSelfOrAdmin(groupId, memberUid, uid, refusal);
    const FieldKeyRef key = FieldKeyRef::group(groupId);
    // A profile without anything to encrypt can be saved even when the group's key cannot be had;
    // the walk only finds out whether there is something.
    FieldSecretNeed need;
    tripMemberEachProfileSecret(profile, need);
    co_await fieldSecretKeyForSave(need.any, key);
    // Everything is encrypted before anything is written: a value that
    // cannot be leaves the stored record as it was.
    FieldSecretSealer sealer {key, unreadable};
    // Encrypts in place. The profile is this method's own copy, so the caller's record keeps its
    // plain values. From here on it must not be walked by a sealer again, or the values would be
    // encrypted twice.
    tripMemberEachProfileSecret(profile, sealer);
    // Has to come after the sealing walk, as the map takes over whatever the profile holds at this
    // moment.
    const docstore::Map fields = profile.toMap();
    const docstore::DocumentReference doc = trip::profile(groupId, profile.uid);
    // A plain merge keeps every stored field that the map lacks, which is enough as long as no
    // emptied value has to be removed.
    if (wholeSections.isEmpty()) {
        co_await doc.set(fields, docstore::SetOptions::merge());
        co_return;
    }
    // An unknown name fails the whole save here, before the write.
    for (const QString& section : std::as_const(wholeSections))
        tripMemberCheckSection(section);
    const docstore::SetOptions options = docstore::SetOptions::mergeFields(tripMemberMergePaths(fields, wholeSections));
    co_await doc.set(fields, options);
}

QCoro::Task<> TripAdminRepository::setAdminEnteredSections(QString groupId, QString memberUid, QStringList sections) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.setAdminEnteredSections", currentUserId_);
    checkId(groupId);
    checkId(memberUid);
    // All names are checked before the group is read, so one wrong name refuses the whole call and
    // no status is changed.
    for (const QString& section : std::as_const(sections))
        tripMemberCheckSection(section);
    const QString refusal = QStringLiteral("Only the group's administrators can enter a member's trip record for them.");
    co_await tripMemberRequireAdmin(groupId, uid, refusal);
    const docstore::Map fields = tripMemberAdminEnteredFields(sections);
    const docstore::DocumentReference doc = trip::profile(groupId, memberUid);
    // Unlike the update in validateSection, a merging set also creates the profile when the member
    // has none yet.
    co_await doc.set(fields, docstore::SetOptions::merge());
}

QCoro::Task<> TripAdminRepository::validateSection(QString groupId, QString memberUid, QString section) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.validateSection", currentUserId_);
    checkId(groupId);
    checkId(memberUid);
    tripMemberCheckSection(section);
    // Administrators are refused as well: the confirmation means that the member has looked at
    // what was entered for them.
    if (memberUid != uid)
        throw tripMemberRefusal(QStringLiteral("Only the member can confirm their own trip record."));
    // Only the statuses are needed, so the key is not.
    const docstore::DocumentReference doc = trip::profile(groupId, memberUid);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    // A missing profile gives false here without an error of its own; the update below then fails
    // with "not-found", because it does not create documents.
    const bool pending = snapshot.exists() && tripMemberStillPending(TripProfile::fromMap(memberUid, snapshot.data()), section);
    const QString validated = validationStatusName(ValidationStatus::memberValidated);
    // The dotted path, for example "dataValidation.passport", changes a single status and leaves
    // the others. Both fields go in one update, so the status and the pending mark change
    // together.
    const docstore::Map fields
        = fieldsOf(QStringLiteral("dataValidation.") + section, validated, QStringLiteral("pendingValidation"), pending);
    co_await doc.update(fields);
}

QCoro::Task<> TripAdminRepository::saveMedicalToGroup(QString groupId, QString memberUid, MedicalInfo medical) const
{
    const QString uid = requireSignedInUser(u"TripAdminRepository.saveMedicalToGroup", currentUserId_);
    checkId(groupId);
    checkId(memberUid);
    if (memberUid != uid)
        throw tripMemberRefusal(QStringLiteral("Only the member can store their own medical information."));
    const FieldKeyRef key = FieldKeyRef::group(groupId);
    FieldSecretNeed need;
    eachMedicalSecret(medical, need);
    co_await fieldSecretKeyForSave(need.any, key);
    // The record is replaced whole and no earlier read is passed in, so there are no unreadable
    // values to write back as stored.
    const UnreadableValues none;
    FieldSecretSealer sealer {key, none};
    eachMedicalSecret(medical, sealer);
    const docstore::Map fields = medical.toMap();
    const docstore::DocumentReference doc = trip::medicalData(groupId, memberUid);
    // A set without merge, so values the new record lacks disappear from the store.
    co_await doc.set(fields);
    // The mark is written only after the record itself, so a failed record write does not leave a
    // profile claiming medical data that was not stored. The merge keeps the rest of the profile.
    const docstore::Map onFile = fieldsOf(QStringLiteral("medicalDataOnFile"), true);
    const docstore::DocumentReference profile = trip::profile(groupId, memberUid);
    co_await profile.set(onFile, docstore::SetOptions::merge());
}

QCoro::Task<std::optional<MedicalInfo>> TripAdminRepository::accessMedicalEmergency(QString groupId, QString memberUid) const
{
    // Only the check for a signed-in user matters here; the uid is not part of the request.
    static_cast<void>(requireSignedInUser(u"TripAdminRepository.accessMedicalEmergency", currentUserId_));
    checkId(groupId);
    checkId(memberUid);
    // Held in a local so that the functions object stays alive while the call below is suspended.
    const std::shared_ptr<platform::Functions> functions = tripMemberFunctions();
    const QVariantMap request = tripMemberEmergencyRequest(groupId, memberUid);
    const QVariantMap answer = co_await functions->call(QStringLiteral("accessMedicalEmergency"), request);
    // An answer without "found" reads as false, so it also ends in no record.
    if (!answer.value(QStringLiteral("found")).toBool())
        co_return std::nullopt;
    docstore::Map stored = tripMemberMedicalMap(answer.value(QStringLiteral("medical")).toMap());
    // Parsed before `stored` is moved into the decryption, as in getProfile. The values arrive
    // from the server still encrypted and are decrypted here under the group's key.
    MedicalInfo medical = MedicalInfo::fromMap(stored);
    // The document is not read directly in this method; its path is needed only for decrypting
    // values of the older form.
    const QString path = trip::medicalData(groupId, memberUid).path();
    const QStringList keys = tripMemberMedicalSecretKeys();
    const FieldKeyRef key = FieldKeyRef::group(groupId);
    // Nothing to hand back for what stays unreadable: the emergency view
    // shows what it can.
    static_cast<void>(co_await tripMemberDecrypt(medical, path, std::move(stored), keys, key, tripMemberMedicalWalk));
    co_return medical;
}

} // namespace orvello
