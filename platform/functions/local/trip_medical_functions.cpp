/*
 * Gives a group's administrator one member's medical record and notes the access in the group's
 * log. After the sign-in and the ids are checked, a single transaction reads the group, decides
 * whether the caller administers it, reads the record and queues the log entry. The transaction
 * only reports what it found; the refusal or the answer is made from that afterwards. A record is
 * thus handed out only once the transaction that logs it has completed.
 */
#include "platform/functions/local/trip_medical_functions.h"

#include "platform/docstore/document_store.h"
#include "platform/docstore/field_value.h"
#include "platform/functions/functions.h"

#include <QVariantList>

#include <optional>

namespace platform {

namespace {

QString tripMedicalKey(const char* name) { return QString::fromLatin1(name); }

FunctionsError tripMedicalRefused(const char* code, const QString& message)
{
    return FunctionsError(tripMedicalKey(code), message);
}

// Both ids become parts of document paths, so they must pass checkSegment first. Its StoreError is
// turned into "invalid-argument", which tells the caller which field was wrong.
QString tripMedicalSegment(const QVariant& value, const char* what)
{
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        throw tripMedicalRefused("invalid-argument", QStringLiteral("%1 must be a non-empty text.").arg(QLatin1String(what)));
    const QString text = value.toString();
    try {
        docstore::DocumentStore::checkSegment(text);
    } catch (const docstore::StoreError&) {
        throw tripMedicalRefused("invalid-argument", QStringLiteral("%1 is not a valid id.").arg(QLatin1String(what)));
    }
    return text;
}

// As the access rules read a group: `admins`, else its creator.
bool tripMedicalAdministers(const docstore::DocumentSnapshot& group, const QString& uid)
{
    if (!group.exists())
        return false;
    QStringList admins;
    for (const docstore::Value& v : group.get("admins").toArray()) {
        if (v.isString())
            admins << v.toString();
    }
    // The creator counts only when admins holds no text at all. With admins ["a"] and createdBy
    // "b", b is refused; with an empty admins, b administers the group.
    if (admins.isEmpty() && group.get("createdBy").isString())
        admins << group.get("createdBy").toString();
    return admins.contains(uid);
}

// Only what a medical record holds travels back: texts and lists of texts.
// Anything else in the document is not the caller's to see.
QVariantMap tripMedicalAnswerValues(const docstore::Map& stored)
{
    QVariantMap out;
    for (const auto& [name, value] : stored) {
        if (value.isString()) {
            out.insert(name, value.toString());
        } else if (value.isArray()) {
            // Elements that are not texts are dropped one by one, so ["x", 3] is answered as
            // ["x"]. A list without texts still appears, as an empty one.
            QVariantList texts;
            for (const docstore::Value& element : value.toArray()) {
                if (element.isString())
                    texts << element.toString();
            }
            out.insert(name, texts);
        }
    }
    return out;
}

// Tells three outcomes apart: not an administrator, an administrator but no record, and a record
// to return. medical is filled only when administers is true.
struct TripMedicalRead {
    bool administers = false;
    std::optional<docstore::Map> medical;
};

QCoro::Task<TripMedicalRead> tripMedicalReadAndLog(docstore::Transaction& tx, docstore::DocumentReference groupRef,
    docstore::DocumentReference medicalRef, docstore::DocumentReference logRef, QString memberUid, QString callerUid)
{
    TripMedicalRead read;
    const docstore::DocumentSnapshot group = co_await tx.get(groupRef);
    read.administers = tripMedicalAdministers(group, callerUid);
    // Returns before the medical document is read, so a refused caller causes neither that read
    // nor a log entry.
    if (!read.administers)
        co_return read;
    const docstore::DocumentSnapshot medical = co_await tx.get(medicalRef);
    // No record means nothing was disclosed, and no log entry is made.
    if (!medical.exists())
        co_return read;
    read.medical = medical.data();
    docstore::Map entry;
    entry[tripMedicalKey("memberUid")] = memberUid;
    entry[tripMedicalKey("accessedByUid")] = callerUid;
    entry[tripMedicalKey("accessedAt")] = docstore::FieldValue::serverTimestamp();
    entry[tripMedicalKey("emergency")] = true;
    // The entry is written through the transaction that read the record, after both reads, so the
    // two belong to the same attempt.
    tx.set(logRef, std::move(entry));
    co_return read;
}

QCoro::Task<QVariantMap> accessMedicalEmergency(std::shared_ptr<docstore::DocumentStore> store, CallContext context, QVariantMap data)
{
    if (!context.signedIn())
        throw tripMedicalRefused("unauthenticated", QStringLiteral("Sign in to open medical information in an emergency."));
    const QString groupId = tripMedicalSegment(data.value(tripMedicalKey("groupId")), "groupId");
    const QString memberUid = tripMedicalSegment(data.value(tripMedicalKey("memberUid")), "memberUid");
    if (!store)
        throw tripMedicalRefused("unavailable", QStringLiteral("The document store is not available."));

    const QString group = QStringLiteral("groups/") + groupId;
    const docstore::DocumentReference groupRef = store->doc(group);
    const docstore::DocumentReference medicalRef
        = store->doc(group + QStringLiteral("/trip_profiles/") + memberUid + QStringLiteral("/medical_data/data"));
    // The id is drawn once: a retried transaction adds the one entry, not two.
    const docstore::DocumentReference logRef = store->collection(group + QStringLiteral("/medical_access_log")).doc();
    const QString callerUid = context.uid;
    // The captures are copies and are passed on as copies, since the body may run again on a retry
    // and must then start from the same references and ids.
    const std::function<QCoro::Task<TripMedicalRead>(docstore::Transaction&)> body
        = [groupRef, medicalRef, logRef, memberUid, callerUid](docstore::Transaction& tx) {
              return tripMedicalReadAndLog(tx, groupRef, medicalRef, logRef, memberUid, callerUid);
          };
    const TripMedicalRead read = co_await store->runTransaction<TripMedicalRead>(body);
    // Refused here and not inside the transaction, where this outcome is an ordinary result that
    // queues no write.
    if (!read.administers)
        throw tripMedicalRefused("permission-denied",
            QStringLiteral("Only the group's administrators may open a member's medical information in an emergency."));
    QVariantMap answer;
    // An administrator asking for a member without a record gets found = false and no medical
    // entry, which is an answer and not an error.
    answer.insert(tripMedicalKey("found"), read.medical.has_value());
    if (read.medical)
        answer.insert(tripMedicalKey("medical"), tripMedicalAnswerValues(*read.medical));
    co_return answer;
}

} // namespace

void registerTripMedicalFunctions(Functions& functions, TripMedicalStoreProvider store)
{
    functions.registerHandler(QStringLiteral("accessMedicalEmergency"), [store](CallContext context, QVariantMap data) {
        // A null store is passed on and refused inside, after the sign-in and the ids, so a
        // malformed request is reported as such even while no store is available.
        return accessMedicalEmergency(store ? store() : nullptr, std::move(context), std::move(data));
    });
}

} // namespace platform
