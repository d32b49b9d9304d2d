#include "app/features/net_worth/repositories/net_worth_repository.h"

#include "app/shared/models/document_fields.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/errors.h"
#include "platform/docstore/field_value.h"

#include <memory>

namespace orvello {

namespace {

using docstore::FieldValue;
using docstore::Map;
using docstore::Value;

QString key(const char* name) { return QString::fromLatin1(name); }

docstore::CollectionReference items()
{
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    return store->collection(key("netWorthItems"));
}

docstore::StoreError refused(const char* message)
{
    return docstore::StoreError(QStringLiteral("permission-denied"), QString::fromLatin1(message));
}

docstore::StoreError itemNotFound() { return docstore::StoreError::notFound(QStringLiteral("Item not found")); }

// The stored value under `name` when it is there and not null.
const Value* stored(const Map& map, const char* name) { return fields::find(map, name); }

// The co-owner's own copy of the owner's item: the stored fields as they
// are, the shares turned round and the co-ownership pointing back at the
// owner.
Map mirroredCopy(const Map& owner, const QString& me, const QString& ownerEmail, const QString& ownerUid,
    const QString& ownerItemId)
{
    Map copy;
    copy[key("userId")] = me;
    const Value* name = stored(owner, "name");
    copy[key("name")] = name ? *name : Value(QString());
    const Value* type = stored(owner, "type");
    copy[key("type")] = type ? *type : Value(key("otherAsset"));
    const Value* value = stored(owner, "currentValue");
    copy[key("currentValue")] = value ? *value : Value(0.0);
    if (const Value* notes = stored(owner, "notes"))
        copy[key("notes")] = *notes;
    copy[key("ownerShare")] = 100.0 - fields::number(owner, "ownerShare", 100);
    copy[key("coOwnerUid")] = ownerUid;
    copy[key("coOwnerEmail")] = ownerEmail;
    if (const Value* relationship = stored(owner, "coOwnerRelationship"))
        copy[key("coOwnerRelationship")] = *relationship;
    copy[key("coOwnerStatus")] = key("accepted");
    copy[key("coOwnerMirrored")] = false;
    copy[key("linkedItemId")] = ownerItemId;
    if (const Value* loan = stored(owner, "loanDetails"))
        copy[key("loanDetails")] = *loan;
    if (const Value* asset = stored(owner, "assetDetails"))
        copy[key("assetDetails")] = *asset;
    copy[key("createdAt")] = FieldValue::serverTimestamp();
    copy[key("updatedAt")] = FieldValue::serverTimestamp();
    return copy;
}

Map acceptedOwnerFields(const QString& copyId)
{
    Map fields;
    fields[key("coOwnerStatus")] = key("accepted");
    fields[key("coOwnerMirrored")] = true;
    fields[key("linkedItemId")] = copyId;
    fields[key("updatedAt")] = FieldValue::serverTimestamp();
    return fields;
}

Map itemFields(const QString& name, const std::optional<QString>& notes, NetWorthItemType type, double value)
{
    Map fields;
    fields[key("name")] = name;
    fields[key("type")] = netWorthItemTypeName(type);
    fields[key("currentValue")] = value;
    fields[key("notes")] = notes ? Value(*notes) : Value();
    fields[key("updatedAt")] = FieldValue::serverTimestamp();
    return fields;
}

Map historyEntry(double value, const std::optional<QString>& notes)
{
    Map entry;
    entry[key("value")] = value;
    entry[key("notes")] = notes ? Value(*notes) : Value();
    entry[key("recordedAt")] = FieldValue::serverTimestamp();
    return entry;
}

} // namespace

QCoro::Task<std::optional<NetWorthItem>> NetWorthRepository::getItem(QString itemId) const
{
    requireSignedInUser(u"NetWorthRepository.getItem", currentUser_);
    checkId(itemId);
    const docstore::DocumentReference doc = items().doc(itemId);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    if (!snapshot.exists())
        co_return std::nullopt;
    co_return NetWorthItem::fromJson(itemId, snapshot.data());
}

QCoro::Task<> NetWorthRepository::acceptCoOwnership(QString itemId, QString ownerEmail, QString ownerUid) const
{
    const QString me = requireSignedInUser(u"NetWorthRepository.acceptCoOwnership", currentUser_);
    checkId(itemId);
    const docstore::CollectionReference collection = items();
    const docstore::DocumentReference ownerDoc = collection.doc(itemId);
    const docstore::DocumentSnapshot snapshot = co_await ownerDoc.get();
    if (!snapshot.exists())
        throw itemNotFound();
    const Map owner = snapshot.data();
    if (fields::string(owner, "coOwnerUid") != me)
        throw refused("Not authorised to accept this co-ownership invitation");
    if (fields::boolean(owner, "coOwnerMirrored"))
        throw docstore::StoreError::failedPrecondition(
            QStringLiteral("This co-ownership invitation has already been accepted"));

    const docstore::DocumentReference copyDoc = collection.doc();
    docstore::WriteBatch batch = defaultStore()->batch();
    batch.set(copyDoc, mirroredCopy(owner, me, ownerEmail, ownerUid, itemId));
    batch.update(ownerDoc, acceptedOwnerFields(copyDoc.id()));
    co_await batch.commit();
}

QCoro::Task<> NetWorthRepository::rejectCoOwnership(QString itemId) const
{
    const QString me = requireSignedInUser(u"NetWorthRepository.rejectCoOwnership", currentUser_);
    checkId(itemId);
    const docstore::DocumentReference doc = items().doc(itemId);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    if (!snapshot.exists())
        throw itemNotFound();
    if (fields::string(snapshot.data(), "coOwnerUid") != me)
        throw refused("Not authorised to decline this co-ownership invitation");
    Map fields = fieldsOf(key("coOwnerStatus"), key("rejected"), key("updatedAt"), FieldValue::serverTimestamp());
    co_await doc.update(std::move(fields));
}

QCoro::Task<> NetWorthRepository::applyUpdateProposal(QString itemId, std::optional<docstore::Map> loanDetails,
    QString name, std::optional<QString> notes, QString itemTypeName, double value,
    std::optional<QString> updateNote) const
{
    const QString me = requireSignedInUser(u"NetWorthRepository.applyUpdateProposal", currentUser_);
    const std::optional<NetWorthItem> item = co_await getItem(itemId);
    if (!item)
        throw itemNotFound();
    if (item->userId != me)
        throw refused("Not authorised to apply this update");

    const bool noted = updateNote && !updateNote->isEmpty();
    const std::optional<QString> note = noted ? updateNote : std::optional<QString>(key(kAcceptedUpdateNote));
    const NetWorthItemType type = netWorthItemTypeFromFirestore(itemTypeName);
    co_await updateItem(itemId, name, notes, type, value, note);
    if (loanDetails) {
        const LoanDetails details = LoanDetails::fromJson(*loanDetails);
        co_await updateLoanDetails(itemId, details);
    }
}

QCoro::Task<> NetWorthRepository::updateItem(QString itemId, QString name, std::optional<QString> notes,
    NetWorthItemType type, double currentValue, std::optional<QString> updateNote) const
{
    checkId(itemId);
    const docstore::DocumentReference doc = items().doc(itemId);
    const docstore::DocumentReference history = doc.collection(key("history")).doc();
    docstore::WriteBatch batch = defaultStore()->batch();
    batch.update(doc, itemFields(name, notes, type, currentValue));
    batch.set(history, historyEntry(currentValue, updateNote));
    co_await batch.commit();
}

QCoro::Task<> NetWorthRepository::updateLoanDetails(QString itemId, LoanDetails details) const
{
    checkId(itemId);
    const docstore::DocumentReference doc = items().doc(itemId);
    Map fields = fieldsOf(key("loanDetails"), details.toJson(), key("updatedAt"), FieldValue::serverTimestamp());
    co_await doc.update(std::move(fields));
}

} // namespace orvello

namespace orvello {

struct NetWorthItemsStream::Merge { };

NetWorthItemsStream::~NetWorthItemsStream() = default;
void NetWorthItemsStream::cancel()
{
    own_.remove();
    shared_.remove();
    merge_.reset();
}

NetWorthItemsStream NetWorthRepository::streamMyItems(ItemsHandler, ErrorHandler) const { return {}; }
docstore::ListenerRegistration NetWorthRepository::streamHistory(QString, SnapshotHandler, ErrorHandler) const
{
    return {};
}
std::vector<NetWorthHistoryEntry> NetWorthRepository::historyFromSnapshot(const docstore::QuerySnapshot&)
{
    return {};
}
QCoro::Task<QString> NetWorthRepository::createItem(QString, std::optional<QString>, NetWorthItemType, double) const
{
    co_return QString();
}
QCoro::Task<> NetWorthRepository::updateValue(QString, std::optional<QString>, double) const { co_return; }
QCoro::Task<> NetWorthRepository::deleteItem(QString) const { co_return; }
QCoro::Task<> NetWorthRepository::setCoOwner(QString, QString, QString, bool, Relationship, double) const
{
    co_return;
}
QCoro::Task<> NetWorthRepository::removeCoOwner(QString) const { co_return; }
QCoro::Task<> NetWorthRepository::removeLoanDetails(QString) const { co_return; }
QCoro::Task<> NetWorthRepository::updateAssetDetails(AssetDetails, QString) const { co_return; }
QCoro::Task<> NetWorthRepository::removeAssetDetails(QString) const { co_return; }
QCoro::Task<std::vector<docstore::Map>> NetWorthRepository::getRecentSnapshots() const
{
    co_return std::vector<docstore::Map>();
}
QCoro::Task<> NetWorthRepository::recordSnapshot(double, double) const { co_return; }
QCoro::Task<> NetWorthRepository::updateNwSummary(double, double, double) const { co_return; }

} // namespace orvello
