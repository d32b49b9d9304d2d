/*
 * Stores net worth items, their value history and their co-ownership, and delivers a user's items
 * as a live list. Operations that change an item first read it and compare a uid: the owner's for
 * edits, the invited co-owner's for accepting or declining. A change of value is written in one
 * batch with its history entry. Co-ownership starts with setCoOwner as pending; accepting creates
 * a second item for the co-owner and links the two, and the list uses that link to count a shared
 * item once. Snapshots and a summary of the totals are kept under the user's own document.
 */
#include "app/features/net_worth/repositories/net_worth_repository.h"

#include "app/shared/models/document_fields.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/errors.h"
#include "platform/docstore/field_value.h"

#include <QSet>

#include <algorithm>
#include <memory>
#include <utility>

namespace orvello {

namespace {

using docstore::FieldValue;
using docstore::Map;
using docstore::Value;

QString key(const char* name) { return QString::fromLatin1(name); }

// The default store is asked for at each call, so no reference to it is held between operations.
docstore::CollectionReference items()
{
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    return store->collection(key("netWorthItems"));
}

// Only builds the error; the caller throws it. The code is the one a store uses for a denied
// request, so a screen can treat both alike.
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
    // Stored values are copied as they stand, without passing through NetWorthItem. A type name
    // this program does not know therefore reaches the copy unchanged instead of becoming
    // otherAsset.
    const Value* name = stored(owner, "name");
    copy[key("name")] = name ? *name : Value(QString());
    const Value* type = stored(owner, "type");
    copy[key("type")] = type ? *type : Value(key("otherAsset"));
    const Value* value = stored(owner, "currentValue");
    copy[key("currentValue")] = value ? *value : Value(0.0);
    if (const Value* notes = stored(owner, "notes"))
        copy[key("notes")] = *notes;
    // The copy belongs to the co-owner, so its ownerShare is the rest: 70 on the owner's item
    // becomes 30 here. An item without a stored share counts as wholly the owner's and gives 0.
    // Each of the two then counts their own item by its own ownerShare.
    copy[key("ownerShare")] = 100.0 - fields::number(owner, "ownerShare", 100);
    copy[key("coOwnerUid")] = ownerUid;
    copy[key("coOwnerEmail")] = ownerEmail;
    if (const Value* relationship = stored(owner, "coOwnerRelationship"))
        copy[key("coOwnerRelationship")] = *relationship;
    // The copy names the owner as its co-owner, so it also matches the owner's query for shared
    // items. The status "accepted" makes netWorthSharedItemShown leave it out there.
    copy[key("coOwnerStatus")] = key("accepted");
    copy[key("coOwnerMirrored")] = false;
    // Points to the owner's item. streamMyItems hides that item by this id, and a later acceptance
    // finds this copy by it.
    copy[key("linkedItemId")] = ownerItemId;
    if (const Value* loan = stored(owner, "loanDetails"))
        copy[key("loanDetails")] = *loan;
    if (const Value* asset = stored(owner, "assetDetails"))
        copy[key("assetDetails")] = *asset;
    copy[key("createdAt")] = FieldValue::serverTimestamp();
    copy[key("updatedAt")] = FieldValue::serverTimestamp();
    return copy;
}

// The owner's half of an acceptance. The mirrored flag stops a second acceptance and takes the
// item out of the co-owner's shared list, where their own copy now stands for it.
Map acceptedOwnerFields(const QString& copyId)
{
    Map fields;
    fields[key("coOwnerStatus")] = key("accepted");
    fields[key("coOwnerMirrored")] = true;
    fields[key("linkedItemId")] = copyId;
    fields[key("updatedAt")] = FieldValue::serverTimestamp();
    return fields;
}

// The fields common to creating and editing an item. createItem adds the owner and the creation
// time, which an edit must leave alone.
Map itemFields(const QString& name, const std::optional<QString>& notes, NetWorthItemType type, double value)
{
    Map fields;
    fields[key("name")] = name;
    fields[key("type")] = netWorthItemTypeName(type);
    fields[key("currentValue")] = value;
    // Missing notes are written as an empty value instead of being left out: an update keeps the
    // keys it is not given, so the old notes would stay.
    fields[key("notes")] = notes ? Value(*notes) : Value();
    fields[key("updatedAt")] = FieldValue::serverTimestamp();
    return fields;
}

// An entry holds the full value after the change, not the difference. Its time comes from the
// server, and streamHistory sorts by it.
Map historyEntry(double value, const std::optional<QString>& notes)
{
    Map entry;
    entry[key("value")] = value;
    entry[key("notes")] = notes ? Value(*notes) : Value();
    entry[key("recordedAt")] = FieldValue::serverTimestamp();
    return entry;
}

// Only the owner changes an item and its history: a co-owner's changes
// reach it as proposals that the owner accepts. Checked here for a clear
// message; the server holds the same rule.
QCoro::Task<> netWorthRequireOwnItem(QString me, QString itemId)
{
    // The strings are taken by value, so that they outlive the suspension at the read below.
    checkId(itemId);
    const docstore::DocumentReference doc = items().doc(itemId);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    // Told apart from a refusal, so the caller can tell an item that is gone from one owned by
    // somebody else.
    if (!snapshot.exists())
        throw itemNotFound();
    if (fields::string(snapshot.data(), "userId") != me)
        throw refused("Not authorised to change this item");
}

// Writes the item and a new history entry together. It checks no owner itself: updateItem and
// applyUpdateProposal must have done that before calling.
QCoro::Task<> netWorthWriteItem(QString itemId, QString name, std::optional<QString> notes, NetWorthItemType type,
    double currentValue, std::optional<QString> updateNote)
{
    const docstore::DocumentReference doc = items().doc(itemId);
    // Without an id, doc() picks a new one, so each change adds an entry and overwrites none.
    const docstore::DocumentReference history = doc.collection(key("history")).doc();
    docstore::WriteBatch batch = defaultStore()->batch();
    // The notes belong to the item and the updateNote only to this history entry.
    batch.update(doc, itemFields(name, notes, type, currentValue));
    batch.set(history, historyEntry(currentValue, updateNote));
    co_await batch.commit();
}

// Updates just the given keys and stamps the time. As with netWorthWriteItem, the owner must have
// been checked by the caller. No history entry is added, since its callers do not change the
// value.
QCoro::Task<> netWorthWriteFields(QString itemId, Map fields)
{
    fields[key("updatedAt")] = FieldValue::serverTimestamp();
    const docstore::DocumentReference doc = items().doc(itemId);
    co_await doc.update(std::move(fields));
}

} // namespace

QCoro::Task<std::optional<NetWorthItem>> NetWorthRepository::getItem(QString itemId) const
{
    // Called only to insist on a signed-in user; the uid is not needed here.
    requireSignedInUser(u"NetWorthRepository.getItem", currentUser_);
    checkId(itemId);
    const docstore::DocumentReference doc = items().doc(itemId);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    // A missing item is an empty result and not an error. applyUpdateProposal turns it into
    // itemNotFound for its own caller.
    if (!snapshot.exists())
        co_return std::nullopt;
    co_return NetWorthItem::fromJson(itemId, snapshot.data());
}

// Run by the invited user. It reads the owner's item, checks that the invitation is for this user
// and still open, then writes the user's own copy and marks the owner's item as mirrored.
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
    // The flag is tested, not the status. A new invitation through setCoOwner deletes the flag,
    // which makes the item open to acceptance again.
    if (fields::boolean(owner, "coOwnerMirrored"))
        throw docstore::StoreError::failedPrecondition(
            QStringLiteral("This co-ownership invitation has already been accepted"));

    // Invited again after being removed, the user still holds the copy of
    // the first time: it takes the new terms, so the item never counts twice
    // and its history goes on.
    const docstore::QuerySnapshot earlier = co_await collection.where(key("userId"), docstore::Op::Equal, me)
                                                .where(key("linkedItemId"), docstore::Op::Equal, itemId)
                                                .limit(1)
                                                .get();
    // The last four arguments are all strings, so a swapped pair would still compile: this user's
    // uid, the owner's email, the owner's uid, the owner's item.
    Map copy = mirroredCopy(owner, me, ownerEmail, ownerUid, itemId);
    // Only picks a fresh id; nothing is stored until the batch. If an earlier copy exists, its id
    // takes the place of this one.
    docstore::DocumentReference copyDoc = collection.doc();
    if (!earlier.docs().empty()) {
        copyDoc = collection.doc(earlier.docs().front().id());
        // The list is sorted by createdAt, so keeping the first time leaves the item where the
        // user is used to seeing it. Without a stored time, the server time set by mirroredCopy
        // stands.
        if (const Value* created = stored(earlier.docs().front().data(), "createdAt"))
            copy[key("createdAt")] = *created;
    }
    // Both documents change together. With only the owner's item marked, it would leave the
    // co-owner's list with no copy to replace it; with only the copy written, the invitation would
    // still be open.
    docstore::WriteBatch batch = defaultStore()->batch();
    batch.set(copyDoc, std::move(copy));
    batch.update(ownerDoc, acceptedOwnerFields(copyDoc.id()));
    co_await batch.commit();
}

// Run by the invited user. The item keeps its coOwnerUid and the other co-owner fields; the status
// "rejected" is enough for netWorthSharedItemShown to drop it from that user's list.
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

// Run by the owner to take over a co-owner's proposal. The item and its history entry are written
// first, and the loan details follow in a second write if the proposal has them.
QCoro::Task<> NetWorthRepository::applyUpdateProposal(QString itemId, std::optional<docstore::Map> loanDetails,
    QString name, std::optional<QString> notes, QString itemTypeName, double value,
    std::optional<QString> updateNote) const
{
    const QString me = requireSignedInUser(u"NetWorthRepository.applyUpdateProposal", currentUser_);
    const std::optional<NetWorthItem> item = co_await getItem(itemId);
    if (!item)
        throw itemNotFound();
    // Checked on the item just read, so netWorthRequireOwnItem and its second read are not needed.
    if (item->userId != me)
        throw refused("Not authorised to apply this update");

    // An empty note counts as none. Either way the history entry gets a text, by default the one
    // that marks an accepted update.
    const bool noted = updateNote && !updateNote->isEmpty();
    const std::optional<QString> note = noted ? updateNote : std::optional<QString>(key(kAcceptedUpdateNote));
    // The proposal carries the type as text, and a name that is not known becomes otherAsset.
    const NetWorthItemType type = netWorthItemTypeFromFirestore(itemTypeName);
    co_await netWorthWriteItem(itemId, name, notes, type, value, note);
    // A proposal without loan details leaves the stored ones in place; it does not remove them.
    if (loanDetails) {
        // Read into LoanDetails and written out again, so that only keys the class knows are
        // stored and values of the wrong kind are replaced by defaults or dropped.
        const LoanDetails details = LoanDetails::fromJson(*loanDetails);
        Map fields = fieldsOf(key("loanDetails"), details.toJson());
        co_await netWorthWriteFields(itemId, std::move(fields));
    }
}

// Replaces the name, notes, type and value as a whole, so the caller must pass the unchanged ones
// too: empty notes clear the stored notes. A history entry is added even if the value is the same.
QCoro::Task<> NetWorthRepository::updateItem(QString itemId, QString name, std::optional<QString> notes,
    NetWorthItemType type, double currentValue, std::optional<QString> updateNote) const
{
    const QString me = requireSignedInUser(u"NetWorthRepository.updateItem", currentUser_);
    co_await netWorthRequireOwnItem(me, itemId);
    co_await netWorthWriteItem(itemId, name, notes, type, currentValue, updateNote);
}

QCoro::Task<> NetWorthRepository::updateLoanDetails(QString itemId, LoanDetails details) const
{
    const QString me = requireSignedInUser(u"NetWorthRepository.updateLoanDetails", currentUser_);
    co_await netWorthRequireOwnItem(me, itemId);
    // The details go in as one map under a single key, beside the item's other fields.
    Map fields = fieldsOf(key("loanDetails"), details.toJson());
    co_await netWorthWriteFields(itemId, std::move(fields));
}

namespace {

// Every update of a co-owner's fields leaves the other keys alone.
Map netWorthCoOwnerRemoval()
{
    // Removing coOwnerUid takes the item out of the other user's shared query and makes
    // effectiveValueFor count it in full. A copy that user accepted earlier is a document of its
    // own and stays.
    Map fields;
    for (const char* name : {"coOwnerUid", "coOwnerEmail", "coOwnerRelationship", "coOwnerStatus", "coOwnerMirrored",
             "linkedItemId"})
        fields[key(name)] = FieldValue::deleteField();
    // Written and not deleted, so the item states plainly that the owner holds the whole.
    fields[key("ownerShare")] = qint64(100);
    return fields;
}

// Decides whether an item shared by somebody else belongs in this user's list: yes with no status
// or a pending one, no once it is accepted or rejected. A mirrored item is left out because the
// user has a copy of their own.
bool netWorthSharedItemShown(const NetWorthItem& item)
{
    return !item.coOwnerMirrored && (!item.coOwnerStatus || item.isCoOwnershipPending());
}

// Reads each document into an item, in the snapshot's order. With sharedOnly the filter above
// applies; the user's own items are taken without it.
std::vector<NetWorthItem> netWorthItemsOf(const docstore::QuerySnapshot& snapshot, bool sharedOnly)
{
    std::vector<NetWorthItem> read;
    read.reserve(snapshot.docs().size());
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        NetWorthItem item = NetWorthItem::fromJson(doc.id(), doc.data());
        if (!sharedOnly || netWorthSharedItemShown(item))
            read.push_back(std::move(item));
    }
    return read;
}

} // namespace

// What the two listeners of one stream share. Each replaces its own list with every answer and
// then calls publish, which builds the joined list anew from both.
struct NetWorthItemsStream::Merge {
    NetWorthRepository::ItemsHandler onItems;
    NetWorthRepository::ErrorHandler onError;
    std::vector<NetWorthItem> own;
    std::vector<NetWorthItem> shared;
    // Whether each query has answered (or failed) once. Until both have,
    // the list would lack one side's items, and a screen publishing totals
    // from it would publish a wrong figure.
    bool ownHeard = false;
    bool sharedHeard = false;

    void publish() const
    {
        if (!ownHeard || !sharedHeard)
            return;
        std::vector<NetWorthItem> joined;
        joined.reserve(own.size() + shared.size());
        // An invitation to an item the user already holds a copy of (kept
        // from before a removal) is that copy: it counts once.
        QSet<QString> seen;
        // Collects first the ids that the user's own items link to. If the user's copy has
        // linkedItemId "A", the shared item "A" is skipped below.
        for (const NetWorthItem& item : own)
            if (item.linkedItemId)
                seen.insert(*item.linkedItemId);
        // Own items come first, so if both queries return the same document, the one from the own
        // list is kept.
        for (const std::vector<NetWorthItem>* list : {&own, &shared})
            for (const NetWorthItem& item : *list)
                if (!seen.contains(item.id)) {
                    // Recorded as well, so that an id already joined is not added a second time.
                    seen.insert(item.id);
                    joined.push_back(item);
                }
        // The own items arrive sorted but the shared ones do not, so the joined list is sorted
        // here, oldest first. Being stable, the sort keeps own items before shared ones of the
        // same time.
        std::stable_sort(joined.begin(), joined.end(),
            [](const NetWorthItem& a, const NetWorthItem& b) { return a.createdAt < b.createdAt; });
        if (onItems)
            onItems(joined);
    }
};

NetWorthItemsStream::~NetWorthItemsStream() = default;

// Ends both listeners and then drops the only lasting reference to the merge. A callback that is
// running holds a reference of its own, so the merge lives until that callback returns.
void NetWorthItemsStream::cancel()
{
    own_.remove();
    shared_.remove();
    merge_.reset();
}

// Follows two queries, the items the user owns and those naming the user as co-owner, and hands
// over one joined list whenever either changes. The caller must keep the returned stream, since
// the listeners work only as long as it holds the merge.
NetWorthItemsStream NetWorthRepository::streamMyItems(ItemsHandler onItems, ErrorHandler onError) const
{
    const QString me = requireSignedInUser(u"NetWorthRepository.streamMyItems", currentUser_);
    NetWorthItemsStream stream;
    stream.merge_ = std::make_shared<NetWorthItemsStream::Merge>();
    // The handlers are in place before either listener starts, so that even the first answer finds
    // them.
    stream.merge_->onItems = std::move(onItems);
    stream.merge_->onError = std::move(onError);
    // The listeners hold the merge weakly: once the stream is cancelled or
    // destroyed, an answer already on its way finds nothing to deliver to.
    const std::weak_ptr<NetWorthItemsStream::Merge> weak = stream.merge_;
    // A failed query counts as heard, so that the other one's items still
    // show.
    auto failed = [weak](bool NetWorthItemsStream::Merge::*heard) {
        // Makes the error handler for one query; the member pointer says which of the two flags is
        // its own.
        return [weak, heard](const docstore::StoreError& error) {
            const auto merge = weak.lock();
            if (!merge)
                return;
            if (merge->onError)
                merge->onError(error);
            // Only a first failure publishes. If the query has answered before, its last items
            // stay in the merge and the list already shown still holds.
            if (!(merge.get()->*heard)) {
                merge.get()->*heard = true;
                merge->publish();
            }
        };
    };
    const docstore::CollectionReference collection = items();
    stream.own_ = collection.where(key("userId"), docstore::Op::Equal, me)
                      .orderBy(key("createdAt"))
                      .listen(
                          [weak](const docstore::QuerySnapshot& snapshot) {
                              if (const auto merge = weak.lock()) {
                                  // Unfiltered: an item the user owns is listed whatever its
                                  // co-owner status.
                                  merge->own = netWorthItemsOf(snapshot, false);
                                  merge->ownHeard = true;
                                  merge->publish();
                              }
                          },
                          failed(&NetWorthItemsStream::Merge::ownHeard));
    // Asks for no order, since publish sorts the joined list anyway. The filter on status and
    // mirroring is applied after reading, by netWorthItemsOf.
    stream.shared_ = collection.where(key("coOwnerUid"), docstore::Op::Equal, me)
                         .listen(
                             [weak](const docstore::QuerySnapshot& snapshot) {
                                 if (const auto merge = weak.lock()) {
                                     merge->shared = netWorthItemsOf(snapshot, true);
                                     merge->sharedHeard = true;
                                     merge->publish();
                                 }
                             },
                             failed(&NetWorthItemsStream::Merge::sharedHeard));
    return stream;
}

// Delivers the raw snapshots, newest entry first. historyFromSnapshot turns one into entries for
// the screen.
docstore::ListenerRegistration NetWorthRepository::streamHistory(
    QString itemId, SnapshotHandler onSnapshot, ErrorHandler onError) const
{
    checkId(itemId);
    return items()
        .doc(itemId)
        .collection(key("history"))
        .orderBy(key("recordedAt"), docstore::Direction::Descending)
        .listen(std::move(onSnapshot), std::move(onError));
}

std::vector<NetWorthHistoryEntry> NetWorthRepository::historyFromSnapshot(const docstore::QuerySnapshot& snapshot)
{
    std::vector<NetWorthHistoryEntry> entries;
    entries.reserve(snapshot.docs().size());
    // Keeps the snapshot's order, so entries from streamHistory stay newest first.
    for (const docstore::DocumentSnapshot& doc : snapshot.docs())
        entries.push_back(NetWorthHistoryEntry::fromJson(doc.id(), doc.data()));
    return entries;
}

QCoro::Task<QString> NetWorthRepository::createItem(
    QString name, std::optional<QString> notes, NetWorthItemType type, double currentValue) const
{
    const QString me = requireSignedInUser(u"NetWorthRepository.createItem", currentUser_);
    // The id is chosen before anything is written, so the history entry can be placed under it and
    // the id returned at the end.
    const docstore::DocumentReference doc = items().doc();
    Map item = itemFields(name, notes, type, currentValue);
    item[key("userId")] = me;
    item[key("createdAt")] = FieldValue::serverTimestamp();
    // One batch, so that a list never shows an item whose history is empty.
    docstore::WriteBatch batch = defaultStore()->batch();
    batch.set(doc, std::move(item));
    // The first entry records the starting value, so the history begins with the item and not with
    // its first change.
    batch.set(doc.collection(key("history")).doc(), historyEntry(currentValue, key(kInitialValueNote)));
    co_await batch.commit();
    // Reached only after the commit has succeeded, so the caller gets no id of an item that was
    // not stored.
    co_return doc.id();
}

// The short form of updateItem: only the value and the time change, while name, notes and type
// stay. The note goes to the history entry alone.
QCoro::Task<> NetWorthRepository::updateValue(QString itemId, std::optional<QString> note, double value) const
{
    const QString me = requireSignedInUser(u"NetWorthRepository.updateValue", currentUser_);
    co_await netWorthRequireOwnItem(me, itemId);
    const docstore::DocumentReference doc = items().doc(itemId);
    docstore::WriteBatch batch = defaultStore()->batch();
    batch.update(doc, fieldsOf(key("currentValue"), value, key("updatedAt"), FieldValue::serverTimestamp()));
    batch.set(doc.collection(key("history")).doc(), historyEntry(value, note));
    co_await batch.commit();
}

QCoro::Task<> NetWorthRepository::deleteItem(QString itemId) const
{
    const QString me = requireSignedInUser(u"NetWorthRepository.deleteItem", currentUser_);
    co_await netWorthRequireOwnItem(me, itemId);
    const docstore::DocumentReference doc = items().doc(itemId);
    const docstore::CollectionReference entries = doc.collection(key("history"));
    // The entries are documents of their own under the item, so they must be read to learn which
    // ones to remove.
    const docstore::QuerySnapshot history = co_await entries.get();
    // One batch, so that a failure deletes nothing; a history longer than a
    // batch holds is refused as a whole rather than half deleted.
    docstore::WriteBatch batch = defaultStore()->batch();
    for (const docstore::DocumentSnapshot& entry : history.docs())
        batch.remove(entry.reference());
    // Only this item goes. A co-owner's accepted copy is a separate document and is not removed
    // with it.
    batch.remove(doc);
    co_await batch.commit();
}

// Serves both a new invitation and a change of terms. Without isNewInvite only the co-owner's
// details, the share and the relationship are written, so an accepted co-ownership stays accepted
// and linked.
QCoro::Task<> NetWorthRepository::setCoOwner(QString coOwnerEmail, QString coOwnerUid, QString itemId,
    bool isNewInvite, Relationship relationship, double ownerShare) const
{
    const QString me = requireSignedInUser(u"NetWorthRepository.setCoOwner", currentUser_);
    co_await netWorthRequireOwnItem(me, itemId);
    Map fields = fieldsOf(key("coOwnerUid"), coOwnerUid, key("coOwnerEmail"), coOwnerEmail, key("ownerShare"),
        ownerShare, key("coOwnerRelationship"), relationshipName(relationship));
    if (isNewInvite) {
        // A link to an earlier co-owner's copy would hide the item from the
        // new invitee and make their acceptance look like a second answer.
        fields[key("coOwnerStatus")] = key("pending");
        fields[key("coOwnerMirrored")] = FieldValue::deleteField();
        fields[key("linkedItemId")] = FieldValue::deleteField();
    }
    co_await netWorthWriteFields(itemId, std::move(fields));
}

// Ends the co-ownership from the owner's side, whether it is pending, accepted or rejected.
QCoro::Task<> NetWorthRepository::removeCoOwner(QString itemId) const
{
    const QString me = requireSignedInUser(u"NetWorthRepository.removeCoOwner", currentUser_);
    co_await netWorthRequireOwnItem(me, itemId);
    Map fields = netWorthCoOwnerRemoval();
    co_await netWorthWriteFields(itemId, std::move(fields));
}

QCoro::Task<> NetWorthRepository::removeLoanDetails(QString itemId) const
{
    const QString me = requireSignedInUser(u"NetWorthRepository.removeLoanDetails", currentUser_);
    co_await netWorthRequireOwnItem(me, itemId);
    // Deletes the key itself. The item then has no loan schedule, and its stored currentValue
    // counts again in place of the loan balance.
    Map fields = fieldsOf(key("loanDetails"), FieldValue::deleteField());
    co_await netWorthWriteFields(itemId, std::move(fields));
}

// The write also renews updatedAt, which projectedCurrentValue counts from, so a new growth rate
// applies from now on and not to the time before.
QCoro::Task<> NetWorthRepository::updateAssetDetails(AssetDetails details, QString itemId) const
{
    const QString me = requireSignedInUser(u"NetWorthRepository.updateAssetDetails", currentUser_);
    co_await netWorthRequireOwnItem(me, itemId);
    Map fields = fieldsOf(key("assetDetails"), details.toJson());
    co_await netWorthWriteFields(itemId, std::move(fields));
}

QCoro::Task<> NetWorthRepository::removeAssetDetails(QString itemId) const
{
    const QString me = requireSignedInUser(u"NetWorthRepository.removeAssetDetails", currentUser_);
    co_await netWorthRequireOwnItem(me, itemId);
    // Without asset details there is no growth rate, so the item counts at its stored value.
    Map fields = fieldsOf(key("assetDetails"), FieldValue::deleteField());
    co_await netWorthWriteFields(itemId, std::move(fields));
}

// Returns the latest snapshots as plain maps, oldest first.
QCoro::Task<std::vector<docstore::Map>> NetWorthRepository::getRecentSnapshots() const
{
    const QString me = requireSignedInUser(u"NetWorthRepository.getRecentSnapshots", currentUser_);
    // Sorted newest first so that the limit keeps the latest entries; ascending order would keep
    // the oldest ones instead.
    const docstore::Query newest = defaultStore()
                                       ->collection(QStringLiteral("users/%1/netWorthSnapshots").arg(me))
                                       .orderBy(key("recordedAt"), docstore::Direction::Descending)
                                       .limit(kRecentSnapshotCount);
    const docstore::QuerySnapshot snapshot = co_await newest.get();
    std::vector<docstore::Map> snapshots;
    snapshots.reserve(snapshot.docs().size());
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        Map map = doc.data();
        // The id is not among the document's fields, so it is added to the map for the caller.
        map[key("id")] = doc.id();
        snapshots.push_back(std::move(map));
    }
    // Oldest first for the chart. An entry without a time stays where it
    // was, compared as equal to any other.
    std::reverse(snapshots.begin(), snapshots.end());
    std::stable_sort(snapshots.begin(), snapshots.end(), [](const Map& a, const Map& b) {
        const auto at = a.find(key("recordedAt"));
        const auto bt = b.find(key("recordedAt"));
        // Tested before the times are read, as the comparison below needs a timestamp on both
        // sides.
        if (at == a.end() || bt == b.end() || !at->second.isTimestamp() || !bt->second.isTimestamp())
            return false;
        return *at->second.asTimestamp() < *bt->second.asTimestamp();
    });
    co_return snapshots;
}

// Adds one point to the series that getRecentSnapshots reads. The net worth is stored with its
// parts: assets of 300000 and debts of 120000 give 180000. Potential liabilities are not part of
// it.
QCoro::Task<> NetWorthRepository::recordSnapshot(double totalAssets, double totalDebts) const
{
    const QString me = requireSignedInUser(u"NetWorthRepository.recordSnapshot", currentUser_);
    Map snapshot = fieldsOf(key("totalAssets"), totalAssets, key("totalDebts"), totalDebts, key("netWorth"),
        totalAssets - totalDebts, key("recordedAt"), FieldValue::serverTimestamp());
    const docstore::CollectionReference snapshots
        = defaultStore()->collection(QStringLiteral("users/%1/netWorthSnapshots").arg(me));
    // A new id each time, so earlier points are kept.
    const docstore::DocumentReference doc = snapshots.doc();
    co_await doc.set(std::move(snapshot));
}

// Keeps the latest totals on the user's own document, where each call replaces the figures before
// it, while recordSnapshot builds up a series. Potential liabilities have a figure of their own
// and are not taken off the assets.
QCoro::Task<> NetWorthRepository::updateNwSummary(double totalAssets, double totalDebts, double totalPotential) const
{
    const QString me = requireSignedInUser(u"NetWorthRepository.updateNwSummary", currentUser_);
    Map summary = fieldsOf(key("nwAssets"), totalAssets, key("nwDebts"), totalDebts, key("nwPotential"),
        totalPotential, key("nwUpdatedAt"), FieldValue::serverTimestamp());
    const docstore::DocumentReference profile = defaultStore()->doc(QStringLiteral("users/") + me);
    // An update and not a set, because the document also serves as the user's profile and its
    // other keys must stay.
    co_await profile.update(std::move(summary));
}

} // namespace orvello
