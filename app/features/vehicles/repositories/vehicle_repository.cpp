/*
 * Reads, writes and watches the signed-in user's vehicle records in one collection. Changes by
 * record id first fetch the record and compare its owner, while the net-worth path finds its
 * record through a query already limited to the user. New records come from one helper, so a
 * standalone and a linked vehicle start with the same fields filled. Registry refreshes likewise
 * share one helper, which writes the data together with its fetch time. The repository itself
 * keeps only the function that names the user.
 */
#include "app/features/vehicles/repositories/vehicle_repository.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"
#include "platform/docstore/errors.h"
#include "platform/docstore/field_value.h"

#include <utility>

namespace orvello {

namespace {

using docstore::FieldValue;
using docstore::Map;
using docstore::Value;

QString vehicleRepoKey(const char* name) { return QString::fromLatin1(name); }

docstore::CollectionReference vehicleRepoCollection()
{
    return defaultStore()->collection(vehicleRepoKey("vehicles"));
}

// Registry data refreshed now. The device's clock, not the server's: the
// detail screen compares it with its own "now" to tell stale data.
Map vehicleRepoDvlaFields(const DvlaVehicleData& data)
{
    // Both keys go out in one update, so the stored time belongs to the data beside it.
    Map m;
    m[vehicleRepoKey("dvlaData")] = data.toJson();
    m[vehicleRepoKey("dvlaFetchedAt")] = fields::timestamp(Clock::now());
    return m;
}

// Every new record, standalone or linked, is made after a look-up: it
// carries the registry data fetched now and the registration normalised.
VehicleEntry vehicleRepoNewRecord(QString uid, const QString& registration, DvlaVehicleData data,
    std::optional<QString> customName, std::optional<QString> linkedNetWorthItemId)
{
    VehicleEntry entry;
    entry.uid = std::move(uid);
    entry.vrn = normalisedRegistration(registration);
    entry.customName = std::move(customName);
    entry.linkedNetWorthItemId = std::move(linkedNetWorthItemId);
    entry.dvlaData = std::move(data);
    // The clock is read once and copied: a new record has exactly equal creation and fetch times,
    // which two readings could not promise.
    entry.createdAt = Clock::now();
    entry.dvlaFetchedAt = entry.createdAt;
    return entry;
}

// An update leaves keys it does not name as they were, so a cleared detail has to be sent as a
// delete marker. Leaving it out would keep the old value.
Value vehicleRepoOrDelete(const std::optional<QString>& value)
{
    return value ? Value(*value) : FieldValue::deleteField();
}

Value vehicleRepoOrDelete(const std::optional<QDateTime>& value)
{
    return value ? fields::timestamp(*value) : FieldValue::deleteField();
}

// Checked here so the user reads a clear message before a round trip; the
// server refuses the same.
QCoro::Task<bool> vehicleRepoRequireOwn(QString me, QString vehicleId, bool mustExist)
{
    // Comes before the id is used to name a document.
    checkId(vehicleId);
    const docstore::DocumentReference doc = vehicleRepoCollection().doc(vehicleId);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    if (!snapshot.exists()) {
        // The updates pass true and get an error. deleteVehicle passes false, so deleting the same
        // vehicle twice ends quietly the second time.
        if (mustExist)
            throw docstore::StoreError::notFound(QStringLiteral("Vehicle not found"));
        co_return false;
    }
    // The owner is taken from the record just fetched, not from a copy the caller may hold.
    if (fields::string(snapshot.data(), "uid") != me)
        throw docstore::StoreError(
            QStringLiteral("permission-denied"), QStringLiteral("Not authorised to change this vehicle"));
    co_return true;
}

} // namespace

// Parameters are taken by value, as in the other coroutines here: the coroutine keeps its own
// copies, while a reference could dangle once it is suspended at a co_await.
QCoro::Task<QString> VehicleRepository::addVehicle(
    std::optional<QString> nickname, DvlaVehicleData data, QString registration) const
{
    // "  Family car " is stored as "Family car". A nickname of spaces alone stays unset, so no
    // "customName" key is written.
    std::optional<QString> name;
    if (nickname && !nickname->trimmed().isEmpty())
        name = nickname->trimmed();
    const VehicleEntry entry
        = vehicleRepoNewRecord(signedInUserId(currentUser_), registration, std::move(data), std::move(name), std::nullopt);
    // The new document has its id before anything is stored, but the id is returned only after the
    // write has succeeded.
    const docstore::DocumentReference doc = vehicleRepoCollection().doc();
    co_await doc.set(entry.toFirestore());
    co_return doc.id();
}

QCoro::Task<> VehicleRepository::cacheDvlaData(DvlaVehicleData data, QString vehicleId) const
{
    // Throws when the record is missing or someone else's, so the update below is then not
    // reached.
    co_await vehicleRepoRequireOwn(signedInUserId(currentUser_), vehicleId, true);
    const docstore::DocumentReference doc = vehicleRepoCollection().doc(vehicleId);
    co_await doc.update(vehicleRepoDvlaFields(data));
}

QCoro::Task<std::optional<VehicleEntry>> VehicleRepository::findByNetWorthItemId(QString netWorthItemId) const
{
    // The oldest, ties by id, as the vehicles screen keeps of its live list
    // (newest first, ties by id the same way round), so the detail screen
    // and the tile show one record.
    const QString me = signedInUserId(currentUser_);
    // The owner is part of the query, so another user's record naming the same item is not found.
    // With ascending order and a limit of one, records made in January and March give the January
    // one.
    const docstore::Query query = vehicleRepoCollection()
                                      .where(vehicleRepoKey("uid"), docstore::Op::Equal, me)
                                      .where(vehicleRepoKey("linkedNetWorthItemId"), docstore::Op::Equal, netWorthItemId)
                                      .orderBy(vehicleRepoKey("createdAt"), docstore::Direction::Ascending)
                                      .limit(1);
    const docstore::QuerySnapshot found = co_await query.get();
    if (found.docs().empty())
        co_return std::nullopt;
    // A reference into `found`, which has to live until the record has been built from it.
    const docstore::DocumentSnapshot& doc = found.docs().front();
    co_return VehicleEntry::fromFirestore(doc.id(), doc.data());
}

QCoro::Task<> VehicleRepository::upsertForNetWorthItem(
    DvlaVehicleData data, QString netWorthItemId, QString registration) const
{
    // No ownership check is needed on this path, because the query matched the user's own id.
    // `registration` is used only when a record has to be added.
    const std::optional<VehicleEntry> linked = co_await findByNetWorthItemId(netWorthItemId);
    if (linked) {
        const docstore::DocumentReference doc = vehicleRepoCollection().doc(linked->id);
        co_await doc.update(vehicleRepoDvlaFields(data));
        co_return;
    }
    const VehicleEntry entry = vehicleRepoNewRecord(
        signedInUserId(currentUser_), registration, std::move(data), std::nullopt, netWorthItemId);
    const docstore::DocumentReference doc = vehicleRepoCollection().doc();
    co_await doc.set(entry.toFirestore());
}

// Mind the argument order: company and policy number share a type, and so do the two dates, with
// expiry before start. Swapped arguments compile and are stored under the wrong keys.
QCoro::Task<> VehicleRepository::updateInsuranceDetails(std::optional<QString> insuranceCompany,
    std::optional<double> insuranceCost, QString vehicleId, std::optional<QDateTime> expiryDate,
    std::optional<QString> policyNumber, std::optional<QDateTime> startDate) const
{
    co_await vehicleRepoRequireOwn(signedInUserId(currentUser_), vehicleId, true);
    Map changes;
    // The map names all five keys on each call, so a caller changing one detail must pass the
    // other four as well or they are removed.
    changes[vehicleRepoKey("insuranceStartDate")] = vehicleRepoOrDelete(startDate);
    changes[vehicleRepoKey("insuranceExpiryDate")] = vehicleRepoOrDelete(expiryDate);
    changes[vehicleRepoKey("insuranceCompany")] = vehicleRepoOrDelete(insuranceCompany);
    changes[vehicleRepoKey("insurancePolicyNumber")] = vehicleRepoOrDelete(policyNumber);
    // A premium of 0 is stored as 0; only a missing one deletes the key.
    changes[vehicleRepoKey("insuranceCost")] = insuranceCost ? Value(*insuranceCost) : FieldValue::deleteField();
    const docstore::DocumentReference doc = vehicleRepoCollection().doc(vehicleId);
    co_await doc.update(std::move(changes));
}

QCoro::Task<> VehicleRepository::deleteVehicle(QString vehicleId) const
{
    // Someone else's record still throws here; only a missing one gives false.
    const bool stored = co_await vehicleRepoRequireOwn(signedInUserId(currentUser_), vehicleId, false);
    if (!stored)
        co_return;
    const docstore::DocumentReference doc = vehicleRepoCollection().doc(vehicleId);
    co_await doc.remove();
}

docstore::ListenerRegistration VehicleRepository::streamAllVehicles(
    VehiclesHandler onVehicles, ErrorHandler onError) const
{
    // Read once, when listening starts. The query stays on this user after a change of account, so
    // the caller has to start a new stream then.
    const QString me = signedInUserId(currentUser_);
    // Without this the query would look for records whose owner is the empty text.
    if (me.isEmpty())
        return {};
    return vehicleRepoCollection()
        .where(vehicleRepoKey("uid"), docstore::Op::Equal, me)
        .orderBy(vehicleRepoKey("createdAt"), docstore::Direction::Descending)
        .listen(
            [onVehicles = std::move(onVehicles)](const docstore::QuerySnapshot& snapshot) {
                // Calling an empty std::function throws, so a missing handler is passed over.
                if (onVehicles)
                    onVehicles(vehiclesFromSnapshot(snapshot));
            },
            std::move(onError));
}

// Keeps the snapshot's order; newest first comes from the query in streamAllVehicles, not from
// here.
std::vector<VehicleEntry> VehicleRepository::vehiclesFromSnapshot(const docstore::QuerySnapshot& snapshot)
{
    std::vector<VehicleEntry> vehicles;
    vehicles.reserve(snapshot.docs().size());
    for (const docstore::DocumentSnapshot& doc : snapshot.docs())
        vehicles.push_back(VehicleEntry::fromFirestore(doc.id(), doc.data()));
    return vehicles;
}

} // namespace orvello
